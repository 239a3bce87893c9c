// How deep a JSON text nests its arrays and objects, told before it is parsed: the game's JSON
// readers refuse a text deeper than kJsonMaxDepth, as copying and printing a parsed document walk
// it recursively and a hostile file must not be able to exhaust the stack.
#pragma once

#include <string_view>

namespace plat {

inline constexpr int kJsonMaxDepth = 512;

// Deepest nesting of arrays and objects in the text, strings skipped. Stops counting once the
// limit is passed.
int JsonNestingDepth(std::string_view text, int limit = kJsonMaxDepth);

}  // namespace plat

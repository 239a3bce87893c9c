// How deep a JSON text nests its arrays and objects, told before it is parsed: the game's JSON
// readers refuse a text deeper than kJsonMaxDepth, as copying and printing a parsed document walk
// it recursively and a hostile file must not be able to exhaust the stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr int kJsonMaxDepth = 512;

// Deepest nesting of arrays and objects in the text, strings skipped. Stops counting once the
// limit is passed.
int JsonNestingDepth(std::string_view text, int limit = kJsonMaxDepth);

// The strings of a JSON text mended where they hold what the parser refuses or a reader would cut
// short: ill-formed UTF-8, a surrogate escape without its pair, a control character not escaped,
// and the escape of NUL each become U+FFFD, so that one bad text costs one mark, not the document.
// The number of strings mended; when it is above 0, out holds the mended text.
int32_t MendJsonStrings(std::string_view text, std::string& out);

}  // namespace plat

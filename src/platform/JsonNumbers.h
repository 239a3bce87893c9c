// Numbers of a JSON text that no double holds, mended before it is parsed: the parser refuses the
// whole document for one of them, and a reader of the player's files must not lose every value
// for one number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The numbers of a JSON text too large for a double (1e999, -1e999, an integer of 400 digits)
// each become null: read as no value, so one such number costs that value alone. The number of
// numbers mended; when it is above 0, out holds the mended text.
int32_t MendJsonNumbers(std::string_view text, std::string& out);

}  // namespace plat

// Diagnostics: debugger output and the "FYQ: " log line.
#pragma once

#include <string_view>

namespace plat {

// What the game sends to a debugger. Silent unless FYQ_DEBUG_OUTPUT is set:
// "-" sends it to standard error, any other value appends to that file.
void DebugOutput(std::u16string_view text);
void DebugOutputA(std::string_view text);

// "FYQ: <text>" to the debugger output and, in UTF-8 with a newline, to standard error.
void LogLine(std::u16string_view text);

}  // namespace plat

// The network log is read line by line (by people and by tests that count lines), and peers
// choose the names and texts it repeats.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte (below 0x20, and 0x7F) written as \xNN, so that nothing a
// peer sends can break a line or forge one.
std::string EscapeLogText(std::string_view text);

// Logs are read line by line (by people, in a terminal, and by tests that count lines), and
// servers, peers and files choose the names and texts they repeat.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// More than a log line needs of any one text: a server's 300 KB reason is not a line.
constexpr std::size_t kLogTextBytes = 1024;

// The text with every control byte (below 0x20, and 0x7F) and every byte that is not well-formed
// UTF-8 written as \xNN, and the characters that break a line or turn text around without showing
// (C1 controls, bidirectional marks, embeddings, overrides and isolates, line and paragraph
// separators) as \uNNNN, so that nothing a peer sends can break a line, forge one or disguise one.
// A text longer than cap bytes is cut at a whole character there, and "... (N bytes)" says how
// long it was.
std::string EscapeLogText(std::string_view text, std::size_t cap = kLogTextBytes);
// The same for a wide text (the cap counts its UTF-8 bytes), for a line the game logs in UTF-16.
std::u16string EscapeLogText(std::u16string_view text, std::size_t cap = kLogTextBytes);

// The network log is read line by line (by people and by tests that count lines), and peers
// choose the names and texts it repeats.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte (below 0x20, and 0x7F) and every byte that is not well-formed
// UTF-8 written as \xNN, and the characters that break a line or turn text around without showing
// (C1 controls, bidirectional marks, embeddings, overrides and isolates, line and paragraph
// separators) as \uNNNN, so that nothing a peer sends can break a line, forge one or disguise one.
std::string EscapeLogText(std::string_view text);

// Lines for people and for tests that count lines (the error output, the network log) repeat texts
// that others choose: a peer, a server, the display server turning the game away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// The text with every control byte (below 0x20, and 0x7F) and every byte that is not well-formed
// UTF-8 written as \xNN, and the characters that break a line or turn text around without showing
// (C1 controls, bidirectional marks, embeddings, overrides and isolates, line and paragraph
// separators) as \uNNNN, so that nothing a peer sends can break a line, forge one or disguise one.
// Of a text longer than most bytes, only as many are shown (cut between characters), then "...".
std::string EscapeLogText(std::string_view text, std::size_t most = std::string_view::npos);

}  // namespace plat

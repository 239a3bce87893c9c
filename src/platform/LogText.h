// Lines for people and for tests that count lines (the error output, the network log) repeat texts
// that others choose: a peer, a server, a file, the display server turning the game away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// More than a log line needs of any one text: a server's 300 KB reason is not a line.
constexpr std::size_t kLogTextBytes = 1024;

// Characters that show nothing yet make a text differ, or change how the rest of a line shows:
// the C1 controls (U+0085 ends a line in some readers), the marks, embeddings, overrides and
// isolates that turn text around (U+202E), the line and paragraph separators, and every
// character a reader is meant to draw as nothing (zero-width spaces and joiners, the soft hyphen,
// fillers, variation selectors, the byte order mark, tags, interlinear annotation). A name with
// one of them in it would read as the name without it, both in a log and on a screen.
bool IsHiddenCharacter(char32_t c);

// The text with every control byte (below 0x20, and 0x7F) and every byte that is not well-formed
// UTF-8 written as \xNN, and the hidden characters above as \uNNNN (\UNNNNNNNN beyond the basic
// plane), so that nothing a peer sends can break a line, forge one or disguise one. Of a text
// longer than cap bytes, only as many are shown (cut between characters), then "... (N bytes)"
// says how long it was.
std::string EscapeLogText(std::string_view text, std::size_t cap = kLogTextBytes);
// The same for a wide text (the cap counts its UTF-8 bytes), for a line the game logs in UTF-16.
std::u16string EscapeLogText(std::u16string_view text, std::size_t cap = kLogTextBytes);

}  // namespace plat

// Text from outside the game (a server, another machine, a file) as a screen may show it: nothing
// in it may break a line, hide itself, turn the rest of the text around, or run on for pages.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/TString.h"

// The character as a screen shows it: a space for one that breaks a line or tabs (tab, line
// feed, vertical tab, form feed, carriage return, U+0085, U+2028, U+2029), 0 (dropped) for any
// other control or hidden character, and anything else as it is.
char32_t ShownCharacter(char32_t c);

// Enough for a name, a room code, a level's name or a server's message.
constexpr std::size_t kShownTextUnits = 256;
// Enough for a release's or a pack's notes.
constexpr std::size_t kShownNotesUnits = 4096;

// The text with each character as ShownCharacter shows it and a lone surrogate as U+FFFD, cut at
// a whole character after cap UTF-16 units with "..." in place of the rest.
CTString ShownText(std::u16string_view text, std::size_t cap = kShownTextUnits);

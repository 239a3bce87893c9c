// Text from outside the game (a server, another machine, a file) as a screen may show it: nothing
// in it may break a line, hide itself, turn the rest of the text around, or run on for pages.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/TString.h"

// What a screen shows in place of a character that would show nothing: the replacement mark
// (the faces without it draw their own mark), so that a name with a hidden character in it
// never reads as the name without it.
constexpr char32_t kHiddenMark = 0xFFFD;

// The character of text at at as a screen shows it, and at moved past it: a space for one that
// breaks a line or tabs (tab, line feed, vertical tab, form feed, carriage return, U+0085,
// U+2028, U+2029), kHiddenMark for any other control, hidden character (plat::IsHiddenCharacter)
// or lone half of a surrogate pair, and anything else (a pair taken whole) as it is. at must be
// inside text.
char32_t NextShownCharacter(std::u16string_view text, std::size_t& at);

// c written as UTF-16 at out, which has room for two units; the number of units written.
std::size_t PutUtf16(char32_t c, char16_t* out);

// Enough for a name, a room code, a level's name or a server's message.
constexpr std::size_t kShownTextUnits = 256;
// Enough for a release's or a pack's notes.
constexpr std::size_t kShownNotesUnits = 4096;

// The text with each character as NextShownCharacter shows it, cut at a whole character after
// cap UTF-16 units with "..." in place of the rest.
CTString ShownText(std::u16string_view text, std::size_t cap = kShownTextUnits);

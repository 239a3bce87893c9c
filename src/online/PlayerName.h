// The rules a name must pass here and at the server, counted in UTF-16 characters; and those of
// the player id a server gives a key.
#pragma once

#include <string_view>

#include "foundation/TString.h"

constexpr int kShortestName = 3;
constexpr int kLongestName = 16;
constexpr int kPlayerIdLength = 16;

// Empty when the text is a valid name, else the first broken rule as a sentence.
CTString CheckPlayerName(const CTString& text);
// A letter, a digit or a mark (space ' - . _), ASCII only.
bool IsNameCharacter(WCHAR ch);
// What may be typed into a name: the same characters.
bool IsPlayerNameCharacter(WCHAR ch);
// The text made into a name that passes, or empty when nothing of it passes.
CTString TidyPlayerName(const CTString& text);
// Empty when the text is a player id: 16 printable ASCII characters, none of them a space. It goes
// into a request's head and a table's address, where a line break or a space would add to them.
// Else the first broken rule as a sentence.
CTString CheckPlayerId(std::string_view id);

// The rules a name must pass here and at the server, counted in UTF-16 characters.
#pragma once

#include "foundation/TString.h"

constexpr int kShortestName = 3;
constexpr int kLongestName = 16;

// Empty when the text is a valid name, else the first broken rule as a sentence.
CTString CheckPlayerName(const CTString& text);
// A letter, a digit or a mark (space ' - . _), ASCII only.
bool IsNameCharacter(WCHAR ch);
// What may be typed into a name: the same characters.
bool IsPlayerNameCharacter(WCHAR ch);
// The text made into a name that passes, or empty when nothing of it passes.
CTString TidyPlayerName(const CTString& text);

// How far outside its own plane a level may place things, and how many it may place. A current reaches at most 16384 px
// from its centre (the largest radius or half-length a level may give one), so nothing placed
// farther than that outside the plane can touch anything in it; the bound is four times that, so
// that no level made by hand is refused, and small enough that every sum and product a run makes
// of a position stays far inside the numbers it is held in.
#pragma once

#include <cstdint>

#include "content/Level.h"
#include "foundation/TString.h"

inline constexpr int32_t kLevelReachPx = 65536;
// Each thing a level places is a body or a piece of scenery of the run's world, stepped and drawn
// every frame; a document may hold millions. Five times what a published level may place.
inline constexpr int32_t kLevelMostThings = 10000;

// The longest text a level may give, in UTF-8 bytes: its description, and any other (a header's
// name, id, author, dates, tileset and menu picture, a thing's type and object). A level is held for
// as long as it flies, listed for as long as the game runs, and copied to the screens: a text of
// 60 MiB cost a capture half a GB and twenty seconds.
inline constexpr int32_t kLevelMostDescriptionBytes = 4096;
inline constexpr int32_t kLevelMostTextBytes = 256;

// False, with a message naming the level's file, when the level places more than kLevelMostThings
// things; when a text of it is longer than it may be ("%s has a \"description\" longer than 4096
// bytes", "%s has a thing whose \"type\" is longer than 256 bytes"); or, naming the thing and
// where it stands too, when an entity stands more than kLevelReachPx outside the level's plane
// (width x height cells of tileSize).
bool CheckLevelReach(const Level& level, CTString& message);
// The texts' part of that: the header's in the order of CheckHeaderText's words, then each thing's.
bool CheckLevelTexts(const Level& level, CTString& message);
// Whether a header text of the member named (as a document names it: "name", "description") fits;
// when not, the words naming the level's file.
bool CheckHeaderText(const WCHAR* path, const char* member, const CTString& text, CTString& message);
// The words for a level of that file that places count things, more than kLevelMostThings.
void SayTooManyThings(const WCHAR* path, size_t count, CTString& message);

// What a level costs to fly, bounded when it is loaded for flying. Every body is stepped on every
// step, and a body or a particle asks each current and vent that reaches where it stands: a level
// may place only so many bodies, and only so many currents or vents may reach any one spot. The
// bounds keep the slowest level a reader accepts within the 8 ms step, with room to draw it.
#pragma once

#include <cstdint>
#include <vector>

#include "content/Level.h"
#include "content/Tileset.h"
#include "foundation/TString.h"

// Things the world steps: the tileset's objects on the body layer, moving parts among them, and the
// drums a co-operative level places (its run tows them all). The
// world's pairs and breaks take 64 bodies at most: a level may place many times that.
inline constexpr int32_t kLevelMostBodies = 256;
// Each current and vent takes its turn on every step.
inline constexpr int32_t kLevelMostCurrents = 1000;
inline constexpr int32_t kLevelMostVents = 1000;
// Currents whose boxes reach into one square of the plane, and vents whose blasts may.
inline constexpr int32_t kMostCurrentsAtASpot = 16;
inline constexpr int32_t kMostVentsAtASpot = 16;
// The side of those squares, in px: the world finds currents by squares of this size.
inline constexpr double kSpotPx = 128.0;

// The box a placed current covers: its centre and radius for a disc; for a strip, its length
// and width turned by its heading.
PlaneBox CurrentBox(const CurrentSpec& spec, const CurrentPlacement& place);
// The box a vent placed at (x, y) may blow over: its reach from every place its mouth can take.
PlaneBox VentBox(const TileObject& object, double x, double y);

// The most boxes that reach into one square of kSpotPx, and where that square lies (its column
// and row); 0 for no boxes.
int32_t MostBoxesAtOneSpot(const std::vector<PlaneBox>& boxes, int64_t& column, int64_t& row);

// False, with a message naming the level's file, when the level places more bodies, currents or
// vents than it may, or when more currents or vents reach one spot than may (the message names
// the spot). The tileset says what each thing is.
bool CheckLevelCost(const Level& level, const Tileset& tileset, CTString& message);

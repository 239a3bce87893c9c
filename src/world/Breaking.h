// Breaking a fragile body into pieces cut from its own picture. The world's members
// (World::ProcessBreaks, World::BreakIntoPieces, World::RetireSmallestObject) are declared in
// World.h and live in Breaking.cpp; this header holds what goes with them.
//
//   int32_t World::BreakIntoPieces(CRotatableSprite* sprite, double energy, double hitX, double hitY,
//                                  Catalogue* level);
//     Breaks the sprite now: 2..4 new CObjectSprites in the main list, the break sound and burst;
//     the sprite itself is deleted when RemovedWhenBroken(), else BeginFade(level) is called
//     (the towed drum). Returns the number of pieces, 0 when nothing broke (nothing changed then,
//     apart from objects retired for room and generator draws already made).
//   int32_t World::RetireSmallestObject(CRotatableSprite* except);
//     Deletes the CObjectSprite of smallest art area (oldest on a tie) with a puff of smoke;
//     1 when one went, else 0.
#pragma once

#include <cstdint>

#include "world/Shatter.h"
#include "world/World.h"

// The pairwise pass looks at no more bodies than this; breaking keeps the main list within it.
inline constexpr int32_t kMaxMainBodies = 64;
// A new piece cannot break again for this long.
inline constexpr double kPieceBreakCooldownMs = 300.0;
// Each piece is pushed away from the parent's centre by the knock's energy times this.
inline constexpr double kPiecePush = 0.3;

// The sound id a body of this sound kind makes when it breaks.
int32_t BreakSoundOf(int32_t soundKind);

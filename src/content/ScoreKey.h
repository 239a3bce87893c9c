// The key of a level's score tables: a new major edition of the level or of its tileset, or
// another physics generation, starts fresh tables; a minor edition keeps them.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

// The physics generation of this build, as score keys carry it.
constexpr int32_t kScorePhysics = 2;

struct ScoreKey {
    CTString packId;
    CTString levelId;
    int32_t levelMajor = 1;
    int32_t tilesetMajor = 1;
    int32_t physics = 0;

    // "pack/level/levelMajor/tilesetMajor/physics": the table's one name on this machine.
    CTString KeyText() const;
};

// Texts are equal when both are empty, or both are not and equal with case significant;
// the three numbers must be equal.
bool operator==(const ScoreKey& a, const ScoreKey& b);

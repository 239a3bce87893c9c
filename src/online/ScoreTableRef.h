// The key of a world score table on the server: the same fields, in the same order, as the
// local table's ScoreKey.
#pragma once

#include "content/ScoreKey.h"
#include "foundation/TString.h"

struct ScoreTableRef : ScoreKey {
    // Both texts empty, majors 1, physics 0.
    ScoreTableRef() = default;
    explicit ScoreTableRef(const ScoreKey& key) : ScoreKey(key) {}

    // "pack/level/levelMajor/tilesetMajor/physics", the table's name on the server.
    void Key(CTString& out) const;
};

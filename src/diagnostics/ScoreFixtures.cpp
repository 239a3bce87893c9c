/*
 * Fills a ghost with made-up but repeatable data, so that the same arguments in the same build
 * give the same run.
 */
#include "diagnostics/ScoreFixtures.h"

#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"

void MakeTestGhost(Ghost& ghost, const CTString& level, const CTString& pack, const std::string& revision,
                   int32_t finish, int32_t steps, uint32_t salt) {
    ghost = Ghost();
    ghost.level = level;
    ghost.name = u"self test";
    ghost.seed = 4242;
    ghost.finish = finish;
    // The finish is a step index counted from 0, at 8 ms a step: finish 150 gives 151 * 8 = 1208,
    // stored as 12.
    ghost.time = static_cast<uint32_t>(((finish + 1) * 8) / 100);
    ghost.pack = pack;
    ghost.revision = revision;
    ghost.levelEdition.Set(1, 0);
    ghost.tilesetEdition.Set(1, 0);
    ghost.physics = 2;
    ghost.build = WideToUtf8(FormatVersion(BuildVersion()));
    ghost.inputs.resize(static_cast<size_t>(steps));
    for (int32_t i = 0; i < steps; ++i) ghost.inputs[static_cast<size_t>(i)] = static_cast<uint8_t>((i + salt) & 15);
    ghost.poses.resize(static_cast<size_t>(steps) + 1);
    // One hash for each whole 32 steps: 200 steps give 6, and the last 8 steps add none.
    for (int32_t i = 0; i < steps / 32; ++i) ghost.hashes.push_back((salt + 1u + static_cast<uint32_t>(i)) * 0x9E3779B9u);
}

std::string RepeatedId(char letter) { return std::string(64, letter); }

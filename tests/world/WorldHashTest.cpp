// The world hash and snapshot: what goes into the hash and in which order, that a one-bit change
// anywhere in a body's state (or the seed) shows, and a fixed world's hash after 2,000 steps.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "world/BurstParticle.h"
#include "support/StepChain.h"
#include "world/RockWorldFixture.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

uint32_t Fold(uint32_t h, const void* data, size_t n) { return Fnv1a32(h, data, n); }

double NextUp(double v) { return std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^ 1u); }

TEST(WorldHash, AnEmptyWorldHashesTheCountAndTheValue) {
    World world;
    const uint8_t bytes[8] = {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(world.Hash(0x12345678u), Fold(kFnv1aBasis, bytes, sizeof bytes));
}

TEST(WorldHash, FoldsKindPoseVelocitySpinAndTheDrumState) {
    World world;
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, 44));
    drum->x = 1.5;
    drum->y = -2.25;
    drum->angle = 17.0;
    drum->vx = 0.125;
    drum->vy = -0.5;
    drum->angularVelocity = 0.1f;
    drum->state = 0x103;

    std::vector<uint8_t> stream;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        stream.insert(stream.end(), b, b + n);
    };
    stream.push_back(2);
    for (double v : {1.5, -2.25, 17.0, 0.125, -0.5, static_cast<double>(0.1f)}) put(&v, 8);
    stream.push_back(0x03);
    const uint32_t count = 1;
    const uint32_t value = 99;
    put(&count, 4);
    put(&value, 4);
    EXPECT_EQ(world.Hash(value), Fold(kFnv1aBasis, stream.data(), stream.size()));
}

TEST(WorldHash, EveryHashedFieldAndTheSeedChangeIt) {
    World world;
    world.CreateSprite(4, 48);
    auto* rock = static_cast<CRotatableSprite*>(world.CreateSprite(8, 5));
    rock->x = 300.0;
    rock->y = 200.0;
    rock->angle = 12.0;
    rock->vx = 0.25;
    rock->vy = 0.5;
    rock->angularVelocity = 0.125f;
    const uint32_t base = world.Hash(1);

    EXPECT_NE(world.Hash(2), base);
    double* fields[] = {&rock->x, &rock->y, &rock->angle, &rock->vx, &rock->vy};
    for (double* field : fields) {
        const double saved = *field;
        *field = NextUp(saved);
        EXPECT_NE(world.Hash(1), base);
        *field = saved;
    }
    rock->angularVelocity = std::bit_cast<float>(std::bit_cast<uint32_t>(rock->angularVelocity) ^ 1u);
    EXPECT_NE(world.Hash(1), base);
    rock->angularVelocity = 0.125f;
    EXPECT_EQ(world.Hash(1), base);

    // What the hash leaves out: particles, scenery and fields it does not read.
    world.CreateSprite(2, 0);
    world.CreateSprite(11, 0);
    world.CreateSprite(9, 0);
    world.CreateSprite(1, 0);
    rock->previousX = 1.0;
    rock->tint = 0;
    EXPECT_EQ(world.Hash(1), base);
}

TEST(WorldHash, SnapshotListsTheRotatableBodiesInOrder) {
    World world;
    world.CreateSprite(1, 0);  // a plain sprite is not listed
    auto* ship = static_cast<CRotatableSprite*>(world.CreateSprite(4, 48));
    world.CreateSprite(6, 44);
    auto* rock = static_cast<CRotatableSprite*>(world.CreateSprite(8, 5));
    ship->x = 5.0;
    rock->angularVelocity = 0.5f;
    std::vector<WorldSnapshotEntry> entries(3);
    world.Snapshot(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, 1);
    EXPECT_EQ(entries[0].x, 5.0);
    EXPECT_EQ(entries[1].kind, 2);
    EXPECT_EQ(entries[2].kind, 3);
    EXPECT_EQ(entries[2].angularVelocity, 0.5);
}

// A fixed world flown for 2,000 steps by a fixed script. The constants are what every build must
// compute; a change means the simulation itself changed. The chain holds every step's hash.
constexpr uint32_t kRockWorldHashAfter2000Steps = 0x3A4312F1u;
constexpr uint32_t kRockWorldStepChain = 0x946CFE81u;
constexpr uint32_t kRockWorldSeed = 0x2545F491u;

TEST(Determinism, RockWorldHashAfterTwoThousandSteps) {
    const double savedBlend = g_FrameBlend();
    rock_world::RockWorld fixture;
    ASSERT_TRUE(fixture.Build(true));
    test_support::StepChain steps;
    for (int32_t i = 0; i < 2000; ++i) {
        fixture.world.Advance(8.0, nullptr, nullptr);
        steps.Add(fixture.world.Hash(kRockWorldSeed));
    }
    steps.Write("rock-world");
    EXPECT_EQ(fixture.world.GetStep(), 2000u);
    // The script kept the rocks busy and none left the room.
    int32_t moving = 0;
    for (const rock_world::CScriptedRock* rock : fixture.rocks) {
        EXPECT_GT(g_LevelField().SampleBilinear(rock->x, rock->y), 0.0) << rock->index;
        if (rock->vx != 0.0 || rock->vy != 0.0) ++moving;
    }
    EXPECT_GT(moving, 0);
    const uint32_t hash = fixture.world.Hash(kRockWorldSeed);
    EXPECT_EQ(hash, kRockWorldHashAfter2000Steps) << std::hex << "0x" << hash;
    EXPECT_EQ(steps.chain, kRockWorldStepChain) << std::hex << "0x" << steps.chain;
    g_FrameBlend() = savedBlend;
}

}  // namespace

// Breaking bodies: where ShatterImage stops, which object is retired for room, a full list with
// nothing to retire, a body that survives its own break, and the break sounds.
#include "world/Breaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "world/AtlasPlane.h"
#include "world/Shape.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/WorldSound.h"

#include "support/SoundCapture.h"

namespace {

using fyqtest::SoundCapture;

// A blank plane with an opaque 48 x 48 block at its top-left, released afterwards.
class BlockPlane : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ClearShapeCache();
        ASSERT_TRUE(g_AtlasPlane().CreateBlank(64));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x) g_AtlasPlane().pixels[size_t(y) * size_t(g_AtlasPlane().width) + size_t(x)] = 0xFF806040u;
    }
    void TearDown() override {
        ClearShapeCache();
        g_AtlasPlane().Release();
    }

    static CObjectSprite* Rock(World& world) {
        TileObject def;
        def.tile = -1;
        def.w = 48;
        def.h = 48;
        def.mass = 4.0;
        def.shatters = true;
        def.toughness = 0.2;
        def.minFragment = 12;
        CObjectSprite* rock = world.AddObjectSprite(0, def);
        rock->x = rock->previousX = 200.0;
        rock->y = rock->previousY = 200.0;
        return rock;
    }
};

// Sprites that stand in for a drum: they stay when broken and start fading.
class CFadingObject : public CObjectSprite {
public:
    int32_t fades = 0;
    CFadingObject() : CObjectSprite(0) {}
    bool RemovedWhenBroken() override { return false; }
    void BeginFade(Catalogue*) override { ++fades; }
};

TEST(ShatterImage, NeedsFortyEightOpaquePixels) {
    // Two blobs at the ends of a strip: 24 + 24 pixels can make two pieces, 24 + 23 cannot be tried.
    struct Row {
        int32_t opaque;
        bool canBreak;
    };
    for (const Row& row : {Row{47, false}, Row{48, true}}) {
        std::vector<uint32_t> pixels(100 * 2, 0u);
        int32_t painted = 0;
        for (int32_t x = 0; x < 12 && painted < row.opaque; ++x)
            for (int32_t y = 0; y < 2 && painted < row.opaque; ++y, ++painted) pixels[size_t(y) * 100 + size_t(x)] = 0xFF000000u;
        for (int32_t x = 99; x >= 88 && painted < row.opaque; --x)
            for (int32_t y = 0; y < 2 && painted < row.opaque; ++y, ++painted) pixels[size_t(y) * 100 + size_t(x)] = 0xFF000000u;
        ASSERT_EQ(painted, row.opaque);
        bool broke = false;
        for (uint32_t start = 1; start <= 64 && !broke; ++start) {
            uint32_t seed = start;
            uint8_t map[200];
            FragmentInfo info[kMaxShatterPieces];
            const int32_t pieces = ShatterImage(pixels.data(), 100, Rect{0, 0, 100, 2}, 0.0, 0.0, 2, seed, map, info);
            if (pieces >= 2) broke = true;
            // Too few pixels: refused before any draw.
            if (!row.canBreak) {
                EXPECT_EQ(seed, start);
            }
        }
        EXPECT_EQ(broke, row.canBreak) << row.opaque << " opaque pixels";
    }
}

TEST(ShatterImage, AlphaOf128IsOpaqueAnd127IsNot) {
    for (uint32_t alpha : {127u, 128u}) {
        std::vector<uint32_t> pixels(48 * 48, alpha << 24);
        uint32_t seed = 7;
        std::vector<uint8_t> map(48 * 48);
        FragmentInfo info[kMaxShatterPieces];
        const int32_t pieces = ShatterImage(pixels.data(), 48, Rect{0, 0, 48, 48}, 10.0, 10.0, 3, seed, map.data(), info);
        if (alpha == 127u)
            EXPECT_EQ(pieces, 0);
        else
            EXPECT_GE(pieces, 2);
    }
}

TEST(ShatterImage, TheKnockOutsideThePictureSeedsTheNearestOpaquePixel) {
    // Opaque only in the right half: a knock far to the left seeds the first piece at the
    // top-left opaque pixel, so that pixel belongs to piece 0 (or the crack).
    std::vector<uint32_t> pixels(64 * 64, 0u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 32; x < 64; ++x) pixels[size_t(y) * 64 + size_t(x)] = 0xFFFFFFFFu;
    uint32_t seed = 12345;
    std::vector<uint8_t> map(64 * 64);
    FragmentInfo info[kMaxShatterPieces];
    const int32_t pieces = ShatterImage(pixels.data(), 64, Rect{0, 0, 64, 64}, -500.0, 31.0, 4, seed, map.data(), info);
    ASSERT_GE(pieces, 2);
    EXPECT_EQ(map[31 * 64 + 32], 0);
    for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(map[31 * 64 + size_t(x)], kNoFragment);
}

struct RetireCase {
    const char* name;
    std::vector<std::array<int32_t, 3>> bodies;  // width, height, birth step
    int32_t expectGone;                          // index, -1 for none
};

class RetireOrder : public ::testing::TestWithParam<RetireCase> {};

TEST_P(RetireOrder, SmallestAreaThenOldest) {
    const RetireCase& c = GetParam();
    World world;
    std::vector<CObjectSprite*> made;
    for (const auto& b : c.bodies) {
        auto* o = static_cast<CObjectSprite*>(world.CreateSprite(8, 0));
        o->artRect = Rect{0, 0, b[0], b[1]};
        o->birthStep = b[2];
        made.push_back(o);
    }
    const int32_t retired = world.RetireSmallestObject(nullptr);
    EXPECT_EQ(retired, c.expectGone >= 0 ? 1 : 0);
    EXPECT_EQ(world.breaks, retired);
    std::vector<CLinkedListObject*> left;
    for (CLinkedListObject* e = world.lists[kListMain].GetHead(); e; e = e->next) left.push_back(e);
    for (size_t i = 0; i < made.size(); ++i) {
        const bool present = std::find(left.begin(), left.end(), made[i]) != left.end();
        EXPECT_EQ(present, int32_t(i) != c.expectGone) << "body " << i;
    }
    if (retired) {
        EXPECT_GE(world.CountBurstParticles(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    World, RetireOrder,
    ::testing::Values(RetireCase{"SmallerAreaFirst", {{16, 16, -1}, {8, 8, 40}}, 1},
                      RetireCase{"EqualAreaOlderFirst", {{16, 16, 5}, {16, 16, 3}, {16, 16, 9}}, 1},
                      RetireCase{"ALevelObjectBeforeAPieceOfItsSize", {{16, 16, 0}, {16, 16, -1}}, 1},
                      RetireCase{"AreaNotShape", {{32, 8, 7}, {16, 16, 2}, {4, 80, 1}}, 1},
                      RetireCase{"EmptyArtIsNeverTaken", {{0, 0, -5}}, -1}),
    [](const ::testing::TestParamInfo<RetireCase>& info) { return std::string(info.param.name); });

// A break among hundreds of objects retires as many as make room, one at a time as
// RetireSmallestObject would choose them: the smallest art first, of equal art the earliest born,
// of those the first in the list. Each leaves its dust where it stood, in the order it went.
TEST_F(BlockPlane, ABreakAmongHundredsRetiresThemInTheOrderTheSmallestGoesFirst) {
    World world;
    CObjectSprite* rock = Rock(world);
    struct Made {
        CObjectSprite* object;
        int64_t area;
        int32_t birth;
        int32_t at;  // place in the list
    };
    std::vector<Made> made;
    const int32_t sides[] = {8, 12, 16, 12, 8, 20};
    for (int32_t i = 0; i < 300; ++i) {
        auto* o = static_cast<CObjectSprite*>(world.CreateSprite(8, 0));
        const int32_t side = sides[(i * 7) % 6];
        o->artRect = Rect{0, 0, side, side};
        o->birthStep = (i * 13) % 5 - 1;
        o->x = o->previousX = 1000.0 * (i + 1);
        o->y = o->previousY = 50.0;
        made.push_back({o, int64_t(side) * side, o->birthStep, i});
    }
    std::vector<Made> order = made;
    std::stable_sort(order.begin(), order.end(), [](const Made& a, const Made& b) {
        return a.area < b.area || (a.area == b.area && a.birth < b.birth);
    });
    const int32_t pieces = world.BreakIntoPieces(rock, 0.45, 220.0, 200.0, nullptr);
    ASSERT_GE(pieces, 2);
    ASSERT_EQ(world.lists[kListMain].GetCount(), uint32_t(kMaxMainBodies));
    const size_t gone = 301 - (kMaxMainBodies - size_t(pieces)) - 1;
    EXPECT_EQ(world.breaks, int32_t(gone));
    // Whose dust each particle is, in the order they were thrown.
    std::vector<int32_t> retired;
    for (CLinkedListObject* e = world.lists[kListBurstsOver].GetHead(); e; e = e->next) {
        const int32_t who = int32_t(std::lround(static_cast<CGraphicObject*>(e)->x / 1000.0)) - 1;
        if (retired.empty() || retired.back() != who) retired.push_back(who);
    }
    ASSERT_EQ(retired.size(), gone);
    for (size_t k = 0; k < gone; ++k) EXPECT_EQ(retired[k], order[k].at) << "the " << k << "th to go";
    world.Clear();
}

TEST_F(BlockPlane, AFullListWithNothingToRetireBreaksNothing) {
    World world;
    CObjectSprite* rock = Rock(world);
    while (world.lists[kListMain].GetCount() < uint32_t(kMaxMainBodies)) world.CreateSprite(3, 0);
    const uint32_t seedBefore = RunSeed();
    EXPECT_EQ(world.BreakIntoPieces(rock, 0.45, 220.0, 200.0, nullptr), 0);
    EXPECT_EQ(world.lists[kListMain].GetCount(), uint32_t(kMaxMainBodies));
    EXPECT_EQ(CountFragmentBlocksInUse(), 0);
    EXPECT_EQ(world.breaks, 0);
    // The draws already made stay made.
    EXPECT_NE(RunSeed(), seedBefore);
    world.Clear();
}

TEST_F(BlockPlane, ABodyThatStaysFadesAndKeepsItsPlace) {
    SoundCapture sounds;
    World world;
    auto* drum = new CFadingObject();
    world.lists[kListMain].AddTail(drum);
    TileObject def;
    def.tile = -1;
    def.w = 48;
    def.h = 48;
    def.mass = 2.0;
    def.shatters = true;
    def.sound = kImpactMetal;
    drum->ApplyObjectDef(def);
    drum->x = drum->previousX = 100.0;
    drum->y = drum->previousY = 100.0;
    const int32_t pieces = world.BreakIntoPieces(drum, 0.5, 120.0, 100.0, nullptr);
    ASSERT_GE(pieces, 2);
    EXPECT_EQ(world.lists[kListMain].GetCount(), uint32_t(pieces + 1));
    EXPECT_EQ(drum->fades, 1);
    ASSERT_EQ(sounds.Heard().size(), 1u);
    EXPECT_EQ(sounds.Heard()[0].id, 13);
    world.Clear();
}

// A step cuts at most kMostShatteredPixels of art: the bodies past that, in the list's order,
// keep their breaks and break in the steps after.
TEST_F(BlockPlane, AStepCutsItsShareOfArtAndTheRestBreakInTheStepsAfter) {
    World world;
    std::vector<CObjectSprite*> rocks;
    for (int32_t i = 0; i < 30; ++i) {
        CObjectSprite* rock = Rock(world);
        rock->x = rock->previousX = 200.0 + 300.0 * i;
        rock->pendingBreakEnergy = 0.45;
        rock->pendingBreakX = rock->x + 20.0;
        rock->pendingBreakY = rock->y;
        rocks.push_back(rock);
    }
    const auto waiting = [&world, &rocks] {
        std::vector<size_t> pending;
        for (CLinkedListObject* e = world.lists[kListMain].GetHead(); e; e = e->next)
            for (size_t i = 0; i < rocks.size(); ++i)
                if (e == rocks[i] && rocks[i]->pendingBreakEnergy > 0.0) pending.push_back(i);
        return pending;
    };
    const size_t perStep = size_t(kMostShatteredPixels / (48 * 48));
    ASSERT_LT(perStep, rocks.size());
    EXPECT_GT(world.ProcessBreaks(nullptr), 0);
    std::vector<size_t> left = waiting();
    ASSERT_EQ(left.size(), rocks.size() - perStep);
    for (size_t k = 0; k < left.size(); ++k) EXPECT_EQ(left[k], perStep + k) << "the first in the list go first";
    EXPECT_GT(world.ProcessBreaks(nullptr), 0);
    EXPECT_EQ(waiting().size(), rocks.size() - 2 * perStep);
    EXPECT_GT(world.ProcessBreaks(nullptr), 0);
    EXPECT_TRUE(waiting().empty());
    world.Clear();
}

// A picture larger than a step may cut is never cut: a knock that would break its body only
// knocks, a drum's included, and told to break it, the world leaves it whole.
TEST_F(BlockPlane, ABodyWithMoreArtThanAStepMayCutOnlyKnocks) {
    struct Art {
        int32_t w;
        int32_t h;
        bool cut;
    };
    for (const Art& art : {Art{181, 181, true}, Art{182, 181, false}, Art{64, 512, true}, Art{64, 513, false},
                           Art{16, 2048, true}, Art{17, 2000, false}, Art{9, 30, false}}) {
        SoundCapture sounds;
        CObjectSprite body(0);
        body.shatters = 1;
        body.minFragment = 10;
        body.toughness = 0.2;
        body.artRect = Rect{0, 0, art.w, art.h};
        body.OnImpact(0.5, 10.0, 10.0);
        EXPECT_EQ(body.pendingBreakEnergy > 0.0, art.cut) << art.w << " x " << art.h;
        EXPECT_EQ(sounds.Heard().empty(), art.cut) << art.w << " x " << art.h << ": a knock that breaks nothing sounds";
        CTowObject drum(44);
        drum.shatters = 1;
        drum.minFragment = 10;
        drum.artRect = body.artRect;
        drum.WriteOff(0.5, 10.0, 10.0);
        EXPECT_EQ(drum.pendingBreakEnergy > 0.0, art.cut) << "a drum of " << art.w << " x " << art.h;
    }
    // Opaque all over, so that the picture could be cut.
    for (int32_t y = 0; y < 181; ++y)
        for (int32_t x = 0; x < 182; ++x) g_AtlasPlane().pixels[size_t(y) * size_t(g_AtlasPlane().width) + size_t(x)] = 0xFF806040u;
    World world;
    CObjectSprite* rock = Rock(world);
    rock->artRect = Rect{0, 0, 182, 181};
    EXPECT_EQ(world.BreakIntoPieces(rock, 0.45, 220.0, 200.0, nullptr), 0);
    EXPECT_EQ(world.lists[kListMain].GetCount(), 1u);
    world.Clear();
}

TEST(BreakSound, ByKind) {
    const std::array<std::array<int32_t, 2>, 8> table{{{kImpactHard, 7},
                                                       {kImpactSnow, 10},
                                                       {kImpactMetal, 13},
                                                       {kImpactStone, 15},
                                                       {kImpactOwnFirst, 33},
                                                       {kImpactOwnFirst + 7, 47},
                                                       {kImpactOwnFirst + 8, 7},
                                                       {9, 7}}};
    for (const auto& row : table) EXPECT_EQ(BreakSoundOf(row[0]), row[1]) << "kind " << row[0];
}

}  // namespace

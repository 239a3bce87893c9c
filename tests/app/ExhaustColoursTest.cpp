// A ship's plume is drawn in its own pack's five exhaust colours: set when a level is loaded for
// flight or for the menus' background, and set again for the next level, even when that level's
// art was still on the plane from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/Tileset.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/SurfaceBlock.h"
#include "world/CollisionField.h"
#include "world/RunState.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr uint8_t kThrust = 4;
constexpr int32_t kView = 400;

std::set<uint32_t> RampOf(Catalogue& catalogue, CLevelObject* level) {
    const TileObject* ship = catalogue.PackTilesetAt(level->pack).FindObject(u"ship");
    const uint32_t* ramp = ship && ship->hasExhaust ? ship->exhaust : kClassicExhaust;
    return std::set<uint32_t>(ramp, ramp + 5);
}

struct Plume {
    int32_t own = 0;    // pixels in a colour of the level's own ramp
    int32_t other = 0;  // pixels in a colour only another ramp has
};

// The level flown for a second with the thrust held, and its exhaust drawn around the ship.
Plume FlyAndDrawPlume(Catalogue& catalogue, CLevelObject* level, const std::set<uint32_t>& others) {
    Plume plume;
    EXPECT_TRUE(LoadLevelForFlight(level));
    EXPECT_TRUE(BuildLevelCollisionField(&catalogue, LevelMask()));
    AttachPlayers(1, 0, nullptr);
    CShipSprite* ship = g_RunRoster.LocalShip();
    EXPECT_NE(ship, nullptr);
    if (!ship) return plume;
    SetLocalInput(kThrust);
    for (int32_t step = 0; step < 60; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
    SetLocalInput(0);

    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock picture(kView, kView);
    const int32_t viewX = kView / 2 - static_cast<int32_t>(ship->x);
    const int32_t viewY = kView / 2 - static_cast<int32_t>(ship->y);
    for (CLinkedListObject* o = g_World.lists[kListSmall].GetHead(); o; o = o->next)
        static_cast<CGraphicObject*>(o)->DrawSoftware(&picture.surface, nullptr, viewX, viewY);
    const std::set<uint32_t> own = RampOf(catalogue, level);
    for (uint32_t word : picture.words) {
        const uint32_t rgb = word & 0xFFFFFFu;
        if (rgb == 0) continue;
        plume.own += own.count(rgb) != 0;
        plume.other += own.count(rgb) == 0 && others.count(rgb) != 0;
    }
    fyqtest::EmptyTheFlownWorld();
    return plume;
}

class ExhaustColours : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        SetWorldSoundOutput(nullptr);
        BackdropDisabled = true;
    }
    void TearDown() override {
        StopBackdropRun();
        BackdropDisabled = false;
        fyqtest::EmptyTheFlownWorld();
    }
    Catalogue& catalogue = fyqtest::BuiltCatalogue();
};

TEST_F(ExhaustColours, EachFlightDrawsItsPacksPlumeAndTheNextLevelItsOwn) {
    // Deepfield, clockwork and reactor ships have plumes of their own; the first pack's ship the
    // classic one.
    const char16_t* const flights[] = {u"black-ice", u"rock-garden", u"cogworks", u"hot-cargo", u"rock-garden",
                                       u"black-ice"};
    std::set<uint32_t> all;
    for (const char16_t* id : flights) {
        CLevelObject* level = catalogue.FindLevel(id);
        ASSERT_NE(level, nullptr) << plat::Utf16ToUtf8(id);
        const std::set<uint32_t> ramp = RampOf(catalogue, level);
        all.insert(ramp.begin(), ramp.end());
    }
    ASSERT_EQ(RampOf(catalogue, catalogue.FindLevel(u"black-ice")).count(0xF0FFFF), 1u) << "deepfield's own ramp";
    for (const char16_t* id : flights) {
        SCOPED_TRACE(plat::Utf16ToUtf8(id));
        const Plume plume = FlyAndDrawPlume(catalogue, catalogue.FindLevel(id), all);
        EXPECT_GT(plume.own, 20) << "the plume is not in the pack's colours";
        EXPECT_EQ(plume.other, 0) << "the plume has colours of another pack's ship";
    }
}

TEST_F(ExhaustColours, TheLevelBehindTheMenusHasItsPlumeAndTheFlightAfterItGetsItsOwnBack) {
    CLevelObject* deepfield = catalogue.FindLevel(u"black-ice");
    CLevelObject* classic = catalogue.FindLevel(u"rock-garden");
    ASSERT_NE(deepfield, nullptr);
    ASSERT_NE(classic, nullptr);
    const std::set<uint32_t> all = [&] {
        std::set<uint32_t> both = RampOf(catalogue, deepfield);
        const std::set<uint32_t> more = RampOf(catalogue, classic);
        both.insert(more.begin(), more.end());
        return both;
    }();
    // The flight's plane keeps the first level's art for the flight after the menus.
    ASSERT_GT(FlyAndDrawPlume(catalogue, classic, all).own, 20);

    ASSERT_TRUE(StartBackdropRun(deepfield, nullptr, CTString()));
    const std::set<uint32_t> behind(g_ExhaustRamp, g_ExhaustRamp + 5);
    EXPECT_EQ(behind, RampOf(catalogue, deepfield)) << "the level behind the menus flies the classic plume";
    StopBackdropRun();

    const Plume again = FlyAndDrawPlume(catalogue, classic, all);
    EXPECT_GT(again.own, 20);
    EXPECT_EQ(again.other, 0) << "the flight kept the plume of the level behind the menus";
}

}  // namespace

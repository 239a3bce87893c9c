// A run flown by two seats on this machine: the ghost kept at its end holds the run up to the
// finish and names its seats, and a name tag flips to its ship's other side at the level's own
// edges, not those of a fixed 1024 x 768.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppNetplay.h"
#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/ScriptedRun.h"
#include "app/WorldBanners.h"
#include "support/AppTestSupport.h"
#include "support/SurfaceBlock.h"
#include "render/FontAtlas.h"
#include "world/NameTags.h"
#include "app/GhostRecorder.h"
#include "world/ShipSprite.h"
#include "world/TextSprite.h"

namespace {

class TwoSeatRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        CLevelObject* level = catalogue.FindLevel(u"rock-garden");
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(LoadLevelForFlight(level));
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue, LevelMask()));
        RunSeed() = 0x5EED2;
        PlayerCount = 2;
        AttachPlayers(2, 0, nullptr);
        ASSERT_EQ(g_RunRoster.SeatCount(), 2);
        g_World.ResetClock();
        g_RunClock.Start(&g_World, 0);
    }
    void TearDown() override {
        // A run's end takes the front end to its banner: the tests after this one start on the menus.
        FrontEnd().SetState(kStateMainMenu);
        SetRunEndListener(nullptr);
        fyqtest::EmptyTheFlownWorld();
    }
    Catalogue& catalogue = fyqtest::BuiltCatalogue();
};

TEST_F(TwoSeatRun, TheKeptGhostIsCutAfterTheFinishAndNamesItsSeats) {
    // The local drum is home on the first step; the world flies on for a while before the end.
    ASSERT_TRUE(StageAtFinish(g_RunRoster, catalogue));
    for (int32_t step = 0; step < 90; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
    const int32_t finish = g_RunRoster.FinishStep();
    ASSERT_GE(finish, 0);
    ASSERT_LT(finish + 1, g_GhostRecorder.ghost.StepCount());

    fyqtest::TheKeptRuns() = {};
    SetRunEndListener(fyqtest::KeepFinishedRun);
    FrontEndState = kStateFlying;
    EndOfRun(true);
    ASSERT_GT(fyqtest::TheKeptRuns().count, 0);
    const Ghost& kept = fyqtest::TheKeptRuns().last;
    EXPECT_EQ(kept.finish, finish);
    EXPECT_EQ(kept.StepCount(), finish + 1);
    EXPECT_EQ(kept.poses.size(), static_cast<size_t>(finish + 2));
    ASSERT_EQ(kept.seatTracks.size(), 2u);
    for (const auto& track : kept.seatTracks) EXPECT_EQ(track.size(), static_cast<size_t>(finish + 1));
    ASSERT_EQ(kept.team.size(), 2u);
    EXPECT_EQ(kept.team[0], CTString(u"Player 1"));
    EXPECT_EQ(kept.team[1], CTString(u"Player 2"));
}

CNameTags* TheNameTags() {
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next)
        if (auto* found = dynamic_cast<CNameTags*>(o)) return found;
    return nullptr;
}

void PutShip(CShipSprite* ship, double x, double y) {
    ship->x = ship->previousX = x;
    ship->y = ship->previousY = y;
}

TEST_F(TwoSeatRun, ATagNearTheLevelsEdgeFlipsToTheShipsOtherSide) {
    // Names measured as the game measures them, so the boxes have their true widths.
    LoadGameFonts();
    MakeNameTags();
    const CNameTags* tags = TheNameTags();
    ASSERT_NE(tags, nullptr);
    const int32_t width = catalogue.widthPx, height = catalogue.heightPx;
    // The other seat's ship, where its tag goes; the local one stays out of its way.
    PutShip(g_RunRoster.Seat(0).ship, 40.0, height / 2.0);
    const struct {
        const char* where;
        double x, y;
        int32_t h, v;
    } cases[] = {
        {"in the open", width / 2.0, height / 2.0, +1, -1},
        {"at the right edge", width - 30.0, height / 2.0, -1, -1},
        {"at the top", width / 2.0, 8.0, +1, +1},
        {"in the top right corner", width - 30.0, 8.0, -1, +1},
        // Near where a level 1024 wide would end, but this one goes on.
        {"short of the level's edge", std::min(1000.0, width - 200.0), height / 2.0, +1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        PutShip(g_RunRoster.Seat(1).ship, c.x, c.y);
        const std::vector<NameTagPlacement> placed = tags->LayOut();
        ASSERT_EQ(placed.size(), 2u);
        const NameTagPlacement& p = placed[1];
        ASSERT_GT(p.box.Width(), 15) << "no name measured";
        EXPECT_EQ(p.h, c.h);
        EXPECT_EQ(p.v, c.v);
        EXPECT_GE(p.box.left, 0);
        EXPECT_LE(p.box.right, width) << "the box leaves the level";
        EXPECT_GE(p.box.top, 0);
        EXPECT_LE(p.box.bottom, height);
        if (c.h < 0) {
            EXPECT_LT(p.box.right, static_cast<int32_t>(c.x)) << "the box is not on the ship's left";
        }
    }
}

// A session with the game's usual count-in of 375 steps (3 s).
class CountInSession : public IAppNetplay {
public:
    bool SessionExists() override { return true; }
    int32_t Countdown() override { return 375; }
};

// The recording of a run flown together says how many steps its count-in took, so the run's time
// (here, on the tables and on the server that flies it again) leaves the count-in out.
TEST_F(TwoSeatRun, TheRecordingOfARunFlownTogetherHoldsItsCountIn) {
    EXPECT_EQ(g_GhostRecorder.ghost.countdown, 0) << "a run flown alone has no count-in";
    fyqtest::EmptyTheFlownWorld();
    CountInSession session;
    SetAppNetplay(&session);
    AttachPlayers(2, 0, nullptr);
    SetAppNetplay(nullptr);
    EXPECT_EQ(g_GhostRecorder.ghost.countdown, 375);
    g_GhostRecorder.ghost.finish = 375 + 99;
    EXPECT_EQ(g_GhostRecorder.ghost.FinishMs(), 800);
}

TEST_F(TwoSeatRun, TheTagsLastTheCountInAndKeepClearOfWhereItIsDrawn) {
    LoadGameFonts();
    const int32_t width = catalogue.widthPx, height = catalogue.heightPx;
    // The other ship just left of this one: its tag would sit where the count-in is drawn. Near
    // the level's edges the count-in is moved inside the level, and its box with it.
    const struct {
        const char* where;
        double x, y;     // the local ship
        double ox, oy;   // the other ship
    } cases[] = {
        {"in the open", width / 2.0, height / 2.0, width / 2.0 - 30.0, height / 2.0 - 4.0},
        {"at the top", width / 2.0, 10.0, width / 2.0 - 30.0, 14.0},
        {"in the top left corner", 6.0, 6.0, 2.0, 12.0},
        {"in the top right corner", width - 6.0, 10.0, width - 40.0, 14.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The tags and texts of the case before go.
        while (CLinkedListObject* o = g_World.lists[kListText].GetHead()) g_World.lists[kListText].Delete(o);
        PutShip(g_RunRoster.Seat(0).ship, c.x, c.y);
        PutShip(g_RunRoster.Seat(1).ship, c.ox, c.oy);
        CountInSession session;
        SetAppNetplay(&session);
        MakeNameTags();
        SetAppNetplay(nullptr);
        CNameTags* tags = TheNameTags();
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->showTime, 375 * 8 + 3000.0) << "the tags fade before the count-in is over";
        EXPECT_EQ(tags->lifetime, 375 * 8 + 3000 + 750);
        const Rect other = tags->LayOut()[1].box;

        // Every place each count-in text is drawn at while it rises, on one picture.
        g_FrameBlend() = 1.0;
        test_support::SurfaceBlock picture(width, height);
        for (int32_t seconds : {3, 2, 1, 0}) {
            ShowCountIn(g_World, seconds, c.x, c.y, width, height);
            auto* text = dynamic_cast<CTextSprite*>(g_World.lists[kListText].GetTail());
            ASSERT_NE(text, nullptr);
            while (text->Opacity() > 0) {
                text->DrawSoftware(&picture.surface, nullptr, 0, 0);
                text->Update(kStepMs, nullptr, nullptr, nullptr);
            }
        }
        int32_t drawn = 0, underTag = 0;
        for (int32_t py = 0; py < height; ++py) {
            for (int32_t px = 0; px < width; ++px) {
                if (picture.At(px, py) == 0) continue;
                ++drawn;
                if (px >= other.left && px < other.right && py >= other.top && py < other.bottom) ++underTag;
            }
        }
        EXPECT_GT(drawn, 100) << "no count-in drawn";
        EXPECT_EQ(underTag, 0) << "the count-in is drawn over the other player's tag";
        EXPECT_GE(other.top, 0);
        EXPECT_LE(other.bottom, height) << "the tag leaves the level";
    }
}

}  // namespace

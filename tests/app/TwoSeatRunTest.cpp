// A run flown by two seats on this machine: the ghost kept at its end holds the run up to the
// finish and names its seats, and the name tags keep inside the level, not a fixed 1024 x 768.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/ScriptedRun.h"
#include "support/AppTestSupport.h"
#include "world/NameTags.h"

namespace {

class TwoSeatRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        CLevelObject* level = catalogue.FindLevel(u"rock-garden");
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(LoadLevelForFlight(level));
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue.level, LevelMask()));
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

TEST_F(TwoSeatRun, NameTagsKeepInsideTheLevel) {
    ASSERT_NE(catalogue.widthPx, 1024);
    MakeNameTags();
    CNameTags* tags = nullptr;
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next)
        if (auto* found = dynamic_cast<CNameTags*>(o)) tags = found;
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->viewWidth, catalogue.widthPx);
    EXPECT_EQ(tags->viewHeight, catalogue.heightPx);
    EXPECT_EQ(tags->tags.size(), 2u);
}

}  // namespace

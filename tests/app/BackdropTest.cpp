// The level behind the menus with the player's stored runs: the best one is flown pose for pose
// and changes no score, ghost or setting; a damaged run, another level's run and a run that parts
// from its recording are each refused once, with one line in the backdrop log, and never retried.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Backdrop.h"
#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/HighScoreTable.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/LoopDriving.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/RunState.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

// The log is named once per process, on first use.
const std::string& LogPath() {
    static const std::string path = [] {
        const std::string p = fyqtest::MakeScratchFolder("backdrop-log") + "/backdrop.log";
        ::setenv("FYQ_BACKDROP_LOG", p.c_str(), 1);
        return p;
    }();
    return path;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t Count(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct BackdropRuns : ::testing::Test {
    std::string scratch;
    CLevelObject* level = nullptr;
    Ghost flown;
    void SetUp() override {
        LogPath();
        fyqtest::PointTheGameAtTheBuild();
        BuildTrigTables();
        scratch = fyqtest::MakeScratchFolder("backdrop");
        SetGhostFolderOverride(CTString(plat::Utf8ToUtf16(scratch + "/ghosts")));
        RefusedBackdropGhosts.clear();
        g_Settings.scores.DeleteAll();
        flown = fyqtest::FlyFirstLevel(400, 4242);
        level = TheCatalogue().FindLevel(u"rock-garden");
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(flown.poses.size(), 401u);
    }
    void TearDown() override {
        plat::SetFixedClock(false);
        StopBackdropRun();
        g_Settings.scores.DeleteAll();
        SetGhostFolderOverride(CTString());
        RefusedBackdropGhosts.clear();
    }
    // The run kept as this machine's table and the player's ghost folder keep it.
    std::string Keep(const Ghost& ghost, uint32_t time, uint32_t date) {
        g_Settings.scores.AddTeamRun(TheCatalogue().ScoreKeyOf(level), time, date, {});
        const CTString path = GhostFilePath(level->id, time, date);
        std::filesystem::create_directories(std::filesystem::path(plat::Utf16ToUtf8(path.View())).parent_path());
        EXPECT_TRUE(fyqtest::WriteGhost(ghost, plat::Utf16ToUtf8(path.View())));
        return plat::Utf16ToUtf8(path.View());
    }
};

TEST_F(BackdropRuns, TheBestStoredRunIsFlownPoseForPoseAndChangesNothingOfThePlayers) {
    const std::string path = Keep(flown, 300, 1000);
    const std::string bytes = ReadText(path);
    const int32_t runs = FindMergedScoreLevel(g_Settings.scores, TheCatalogue().ScoreKeyOf(level))->RunCount();
    ASSERT_TRUE(TryBackdropLevel(level));
    EXPECT_TRUE(TheBackdrop.isBest);
    EXPECT_EQ(plat::Utf16ToUtf8(TheBackdrop.ghostPath.View()), path);
    AdvanceBackdrop(400);
    EXPECT_EQ(BackdropPosesAgreed(), 401);
    EXPECT_EQ(TheBackdrop.partedAt, -1);
    EXPECT_TRUE(BackdropRunOver());
    AdvanceBackdrop(400);  // the pause after it, then flown again
    EXPECT_TRUE(TheBackdrop.active);
    EXPECT_EQ(TheBackdrop.partedAt, -1);
    EXPECT_TRUE(RefusedBackdropGhosts.empty());
    EXPECT_EQ(ReadText(path), bytes) << "the ghost file is left as it was";
    EXPECT_EQ(FindMergedScoreLevel(g_Settings.scores, TheCatalogue().ScoreKeyOf(level))->RunCount(), runs);
}

TEST_F(BackdropRuns, TheMenusFramesFlyTheRunByTheClockAndFlyItAgainAfterItsPause) {
    Keep(flown, 300, 1000);
    plat::SetFixedClock(true);
    ASSERT_TRUE(TryBackdropLevel(level));
    const CShipSprite* ship = g_RunRoster.LocalShip();
    ASSERT_NE(ship, nullptr);
    const double startX = ship->x;
    const double startY = ship->y;
    // Fifty frames of 16 ms on the menus: 800 ms of flight, a hundred steps.
    for (int32_t frame = 0; frame < 50; ++frame) {
        plat::AdvanceFixedClock(16'000'000);
        TickBackdrop();
    }
    EXPECT_EQ(BackdropPosesAgreed(), 101) << "the frames moved the backdrop's world by the time elapsed";
    EXPECT_TRUE(g_RunRoster.LocalShip()->x != startX || g_RunRoster.LocalShip()->y != startY) << "the ship flew";
    for (int32_t frame = 0; frame < 150 && TheBackdrop.nextRunAt == 0; ++frame) {
        plat::AdvanceFixedClock(16'000'000);
        TickBackdrop();
    }
    EXPECT_EQ(BackdropPosesAgreed(), 401) << "flown to its end, pose for pose";
    ASSERT_NE(TheBackdrop.nextRunAt, 0u) << "the run's end starts its pause";
    plat::AdvanceFixedClock(2'400'000'000);
    TickBackdrop();
    EXPECT_EQ(BackdropPosesAgreed(), 401) << "the pause holds the end";
    plat::AdvanceFixedClock(100'000'000);
    TickBackdrop();
    EXPECT_EQ(TheBackdrop.nextRunAt, 0u) << "the pause over, the run is flown again";
    EXPECT_EQ(BackdropPosesAgreed(), 1);
    EXPECT_TRUE(RefusedBackdropGhosts.empty());
}

TEST_F(BackdropRuns, ALevelThatOnlyStandsKeepsNoRecordingThatGrowsWithTheMenus) {
    plat::SetFixedClock(true);
    ASSERT_TRUE(StartBackdropRun(level, nullptr, CTString()));
    ASSERT_TRUE(TheBackdrop.ghostPath.IsEmpty());
    const Ghost& g = g_GhostRecorder.ghost;
    // Two minutes and more of menu frames (two steps each): the recording starts again each minute.
    size_t most = 0;
    for (size_t frame = 0; frame < kStandingRecordingSteps + 500; ++frame) {
        plat::AdvanceFixedClock(16'000'000);
        TickBackdrop();
        most = std::max(most, g.inputs.size());
        ASSERT_EQ(g.poses.size(), g.inputs.size() + 1) << "frame " << frame;
    }
    EXPECT_LE(most, kStandingRecordingSteps + 1);
    EXPECT_LT(g.inputs.size(), kStandingRecordingSteps / 2);
    EXPECT_EQ(g.level.View(), level->id.View());
    // The menu's frames fly it on after each new start of its recording.
    ASSERT_TRUE(TheBackdrop.active);
}

TEST_F(BackdropRuns, FliesInARunOfItsOwnAndLeavesTheCurrentRunAsItWas) {
    Keep(flown, 300, 1000);
    RunState* const game = &CurrentRun();
    ASSERT_NE(game, &BackdropRun());
    RunSeed() = 0x600D5EED;
    ASSERT_TRUE(TryBackdropLevel(level));
    AdvanceBackdrop(100);
    EXPECT_EQ(BackdropPosesAgreed(), 101);
    EXPECT_TRUE(BackdropRun().levelField.HasGrid()) << "the backdrop's field is not in its own run";
    EXPECT_EQ(&CurrentRun(), game) << "the backdrop's run stayed current after its use";
    EXPECT_EQ(RunSeed(), 0x600D5EEDu) << "the backdrop drew from the game's seed";
    EXPECT_FALSE(game->levelField.HasGrid()) << "the backdrop built its field in the game's run";
    StopBackdropRun();
    EXPECT_FALSE(BackdropRun().levelField.HasGrid());
    EXPECT_EQ(&CurrentRun(), game);
}

TEST_F(BackdropRuns, ADamagedRunAndAnotherLevelsRunAreRefusedOnceAndNeverRetried) {
    const std::string damaged = Keep(flown, 300, 1000);
    { std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "not a ghost at all"; }
    Ghost other = flown;
    other.level = u"overgrowth";
    const std::string foreign = Keep(other, 310, 1001);
    const std::string before = ReadText(LogPath());
    EXPECT_FALSE(TryBackdropLevel(level));
    EXPECT_EQ(RefusedBackdropGhosts.size(), 2u);
    std::string lines = ReadText(LogPath()).substr(before.size());
    EXPECT_EQ(Count(lines, "refused " + damaged), 1) << lines;
    EXPECT_EQ(Count(lines, "refused " + foreign + ": it is a run of another level"), 1) << lines;
    EXPECT_FALSE(TryBackdropLevel(level));
    EXPECT_EQ(ReadText(LogPath()).substr(before.size()), lines) << "a refused run is not read again";
    EXPECT_EQ(RefusedBackdropGhosts.size(), 2u);
}

TEST_F(BackdropRuns, ARunThatPartsFromItsRecordingIsRefusedAfterItsPause) {
    Ghost changed = flown;
    changed.inputs[100] ^= 4;
    const std::string path = Keep(changed, 300, 1000);
    const std::string before = ReadText(LogPath());
    ASSERT_TRUE(TryBackdropLevel(level));
    AdvanceBackdrop(200);
    EXPECT_GE(TheBackdrop.partedAt, 100);
    EXPECT_LE(TheBackdrop.partedAt, 106);
    AdvanceBackdrop(200);  // the shorter pause after a parting, then the next choice
    ASSERT_EQ(RefusedBackdropGhosts.size(), 1u);
    EXPECT_EQ(plat::Utf16ToUtf8(RefusedBackdropGhosts[0].View()), path);
    const std::string lines = ReadText(LogPath()).substr(before.size());
    EXPECT_EQ(Count(lines, "parted after step"), 1) << lines;
    EXPECT_EQ(Count(lines, "refused " + path + "; trying the next"), 1) << lines;
    EXPECT_FALSE(TryBackdropLevel(level)) << "never tried again";
}

// A race behind the menus is over once its drum is home, not when a recording that flew on past
// the finish runs out; the menus' pause follows at once.
TEST_F(BackdropRuns, ARaceIsOverWhenItsDrumIsHomeThoughTheRecordingFliesOn) {
    const Ghost finished = fyqtest::FlyFirstLevel(7500, 0x2545F491u, 600);
    ASSERT_GE(finished.finish, 0) << "the pilot did not finish";
    ASSERT_GE(finished.StepCount(), finished.finish + 600);
    Keep(finished, 300, 1000);
    ASSERT_TRUE(TryBackdropLevel(level));
    ASSERT_FALSE(g_RunRoster.coop) << "the first level is a race";
    int32_t steps = 0;
    while (!BackdropRunOver() && steps < finished.StepCount() + 10) {
        AdvanceBackdrop(1);
        ++steps;
    }
    EXPECT_EQ(TheBackdrop.partedAt, -1) << "the flight parted from the recording";
    EXPECT_TRUE(BackdropRunOver());
    EXPECT_EQ(TheBackdrop.raceWon, 1) << "the backdrop's own race-won flag is not set";
    // Home once the delivery's 700 ms are flown after the finish step.
    EXPECT_LE(steps, finished.finish + 100) << "over only when the recording ran out";
    EXPECT_GT(TheBackdrop.lingerSteps, 0) << "the pause before the next flight did not start";
}

struct DetailCase {
    const char* name;
    bool ghostLow;
    int32_t playerSetting;
};

// The level behind the menus flies with the detail its recording was flown with, whatever the
// player's own setting, and leaves the player's setting and the world's switch as they were.
TEST_F(BackdropRuns, AStoredRunIsFlownWithItsOwnDetail) {
    const DetailCase cases[] = {{"a low-detail run, full-detail player", true, 0},
                                {"a full-detail run, low-detail player", false, 1}};
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        StopBackdropRun();
        RefusedBackdropGhosts.clear();
        g_Settings.scores.DeleteAll();
        Ghost ghost = flown;
        ghost.lowDetail = c.ghostLow;
        Keep(ghost, 300, 1000);
        const int32_t setting = g_Settings.lowDetail;
        const int32_t worldSwitch = LowDetail;
        g_Settings.lowDetail = c.playerSetting;
        LowDetail = c.playerSetting;
        ASSERT_TRUE(TryBackdropLevel(level));
        int32_t most = 0;
        for (int32_t step = 0; step < 300; ++step) {
            AdvanceBackdrop(1);
            most = std::max(most, fyqtest::ExhaustParticles(g_World));
        }
        EXPECT_EQ(TheBackdrop.partedAt, -1);
        if (c.ghostLow) EXPECT_EQ(most, 0) << "exhaust behind the menus of a low-detail run";
        else EXPECT_GT(most, 0) << "no exhaust behind the menus of a full-detail run";
        EXPECT_EQ(g_Settings.lowDetail, c.playerSetting);
        EXPECT_EQ(LowDetail, c.playerSetting);
        g_Settings.lowDetail = setting;
        LowDetail = worldSwitch;
    }
}

}  // namespace

// The first built-in level flown from start to finish through the real main loop: a hidden window
// with its GL context, a clock that moves 16 ms a frame, and a pilot in place of the keyboard. The
// run ends with the finish banner, takes first place in a fresh local table, leaves a ghost file,
// and the built program's verify mode re-flies that ghost to the same end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/AppTestSupport.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/GameView.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Events.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/DeliveringPilot.h"
#include "world/TextSprite.h"
#include "world/World.h"

namespace {

fyqtest::DeliveringPilot g_pilot;

uint8_t PilotScript(uint32_t) { return g_pilot.Next(); }

bool WorldShowsText(const char16_t* text) {
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next) {
        auto* sprite = dynamic_cast<CTextSprite*>(o);
        if (sprite && sprite->text.View() == std::u16string_view(text)) return true;
    }
    return false;
}

TEST(FlownRun, TheFirstLevelFlownToItsFinishThroughTheLoopIsKeptAndVerifies) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    const std::string scratch = fyqtest::MakeScratchFolder("flown-run");
    SetGhostFolderOverride(CTString(plat::Utf8ToUtf16(scratch + "/ghosts").c_str()));

    plat::SetFixedClock(true);
    ResetFlyingLongSleeps();
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    SetFrameWait(false);
    SetLoopInputScript(PilotScript);
    int exitCode = 0;
    // The main menu: Enter on Play, then Enter on the level select's first level.
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    for (int32_t press = 0; press < 2; ++press) {
        plat::PostKeyDown(13);
        for (int32_t pass = 0; pass < 3; ++pass) {
            plat::AdvanceFixedClock(16 * 1000000LL);
            ASSERT_TRUE(MainLoopPass(exitCode));
        }
    }
    ASSERT_EQ(FrontEndState, kStateFlying) << "Play and the first level did not start a run";

    bool sawBanner = false;
    bool sawFinished = false;
    int32_t placeAtBanner = -1;
    // 90 s of frames at most: the pilot needs about 40.
    for (int32_t frame = 0; frame < 90 * 60 && FrontEndState != kStateResult; ++frame) {
        plat::AdvanceFixedClock(16 * 1000000LL);
        ASSERT_TRUE(MainLoopPass(exitCode));
        if (FrontEndState == kStateFlying && !g_pilot.ship) {
            g_pilot.ship = g_RunRoster.LocalShip();
            g_pilot.drum = g_RunRoster.LocalTowedObject();
        }
        if (FrontEndState == kStateBanner && !sawBanner) {
            sawBanner = true;
            sawFinished = WorldShowsText(u"FINISHED");
            placeAtBanner = LastRunPlace;
        }
    }
    EXPECT_TRUE(sawBanner) << "the run did not end; the pilot was in mode " << g_pilot.mode;
    EXPECT_TRUE(sawFinished) << "no FINISHED banner in the world";
    EXPECT_EQ(placeAtBanner, 1);
    EXPECT_EQ(FrontEndState, kStateResult) << "the banner did not close into the result screen";
    EXPECT_EQ(LastRun.finished, 1);
    EXPECT_EQ(FlyingLongSleeps(), 0);

    SetLoopInputScript(nullptr);
    DestroyMainWindow(0);
    plat::SetFixedClock(false);

    std::string ghostPath;
    const std::filesystem::path folder = std::filesystem::path(scratch) / "ghosts" / "rock-garden";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) ghostPath = entry.path().string();
    }
    ASSERT_FALSE(ghostPath.empty()) << "no ghost file under " << folder;
    EXPECT_NE(ghostPath.find(std::to_string(LastRun.tenths) + "-"), std::string::npos) << ghostPath;

    const fyqtest::ChildRun run = fyqtest::RunGame(scratch, {"--verify", ghostPath});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\"result\":\"matched\""), std::string::npos) << run.out;
}

}  // namespace

namespace {

// The time one pass of the loop takes on the fixed clock, where a sleep moves the clock.
int64_t PassNs() {
    int exitCode = 0;
    const int64_t before = plat::PerfCounter();
    MainLoopPass(exitCode);
    return plat::PerfCounter() - before;
}

TEST(FlownRun, MenusSleep16MsAPassAndAFlyingPassWithoutAStepAtMost1) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    plat::SetFixedClock(true);
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    SetFrameWait(false);

    // A pass in a flown level without time passing takes no step and sleeps 1 ms.
    PlayChosenLevel(1);
    ASSERT_EQ(FrontEndState, kStateFlying);
    PassNs();
    EXPECT_EQ(PassNs(), 1000000);
    // A paused run shows the pause screen: a menu, 16 ms a pass.
    PauseRun();
    EXPECT_EQ(PassNs(), 16000000);
    ResumeRun();
    plat::AdvanceFixedClock(16000000);
    EXPECT_EQ(PassNs(), 0) << "a pass that took steps sleeps nothing";

    DestroyMainWindow(0);
    plat::SetFixedClock(false);
}

}  // namespace

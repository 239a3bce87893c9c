// The detail chosen on the options screen is the detail a run flies with: the player switches it
// with the keys, plays the first level through the real main loop with the pilot at the controls,
// and the run throws exhaust only with full detail; the ghost it keeps says which, and the built
// program's verify mode re-flies it to the same end. A frame of each flight is written as a PNG
// under the build folder's "screens" for a person to compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/OptionsScreen.h"
#include "support/AppTestSupport.h"
#include "support/LoopDriving.h"
#include "support/WindowFrame.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/World.h"

namespace low_detail_run {

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkPageDown = 34;
constexpr int32_t kVkDown = 40;

class LowDetailRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        fyqtest::PointTheGameAtTheBuild();
        scratch = fyqtest::MakeScratchFolder(GetParam() ? "low-detail-run" : "full-detail-run");
        SetGhostFolderOverride(CTString(plat::Utf8ToUtf16(scratch + "/ghosts").c_str()));
        g_Settings.scores.DeleteAll();  // a fresh table: the run takes its first place and is kept
        savedSetting = g_Settings.lowDetail;
        savedSwitch = LowDetail;
        // The switch starts the other way: the player turns it to the detail wanted.
        g_Settings.lowDetail = GetParam() ? 0 : 1;
        plat::SetFixedClock(true);
        ConnectFrontEndToApp();
        ASSERT_EQ(CreateMainWindow(), 1);
        SetFrameWait(false);
        SetLoopInputScript(fyqtest::LoopPilotScript);
    }
    void TearDown() override {
        SetLoopInputScript(nullptr);
        DestroyMainWindow(0);
        plat::SetFixedClock(false);
        SetGhostFolderOverride(CTString());
        g_Settings.lowDetail = savedSetting;
        LowDetail = savedSwitch;
    }
    static void Press(int32_t vk) { ASSERT_NO_FATAL_FAILURE(fyqtest::PressKey(vk, 3)); }
    // The one ghost file the run left.
    std::string KeptGhost() const {
        std::string path;
        const std::filesystem::path folder = std::filesystem::path(scratch) / "ghosts" / "rock-garden";
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) path = entry.path().string();
        return path;
    }
    std::string scratch;
    int32_t savedSetting = 0;
    int32_t savedSwitch = 0;
};

TEST_P(LowDetailRun, TheOptionsDetailIsFlownKeptInTheGhostAndVerified) {
    const bool low = GetParam();
    // Main menu: Options is the fourth item; the switch is toggled with Enter, Esc goes back.
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    ASSERT_TRUE(CurrentScreen()->Focus(2));
    for (int32_t i = 0; i < 3; ++i) Press(kVkDown);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateOptions);
    // Page Down to the Video tab (the screen opens on the tab last shown), Down to Low detail.
    for (int32_t i = 0; i < 4 && OptionsScreen.Tab() != 1; ++i) Press(kVkPageDown);
    ASSERT_EQ(OptionsScreen.Tab(), 1);
    const auto focusedId = [] { return OptionsScreen.FocusedWidget() ? OptionsScreen.FocusedWidget()->id : 0; };
    for (int32_t i = 0; i < 3 && focusedId() != kOptionLowDetail; ++i) Press(kVkDown);
    ASSERT_EQ(focusedId(), kOptionLowDetail);
    Press(kVkReturn);
    EXPECT_EQ(g_Settings.lowDetail, low ? 1 : 0) << "the switch did not change the setting";
    Press(kVkEscape);
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    ASSERT_TRUE(CurrentScreen()->Focus(2));
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateFlying) << "Play and the first level did not start a run";
    fyqtest::PilotTheRunInPlay();
    ASSERT_NE(fyqtest::LoopPilot().ship, nullptr);

    int32_t mostExhaust = 0;
    int32_t mostAtShot = -1;
    for (int32_t frame = 0; frame < 90 * 60 && FrontEndState != kStateResult; ++frame) {
        ASSERT_NO_FATAL_FAILURE(fyqtest::LoopPass());
        if (FrontEndState == kStateFlying) mostExhaust = std::max(mostExhaust, fyqtest::ExhaustParticles(g_World));
        // The pilot thrusts away from the start: the plume is long by then.
        if (frame == 60) {
            mostAtShot = fyqtest::ExhaustParticles(g_World);
            fyqtest::Shoot(scratch, low ? "low-detail-flying" : "full-detail-flying");
        }
    }
    ASSERT_EQ(FrontEndState, kStateResult) << "the pilot did not finish; it was in mode " << fyqtest::LoopPilot().mode;
    if (low) {
        EXPECT_EQ(mostExhaust, 0) << "a low-detail run threw exhaust";
    } else {
        EXPECT_GT(mostAtShot, 0) << "no plume in the frame written";
        EXPECT_GT(mostExhaust, 0) << "a full-detail run threw no exhaust";
    }
    Press(kVkReturn);  // keeps the name typed for the run
    Press(kVkReturn);  // Done

    const std::string ghostPath = KeptGhost();
    ASSERT_FALSE(ghostPath.empty()) << "the run kept no ghost";
    Ghost kept;
    CTString message;
    ASSERT_TRUE(kept.LoadFile(CTString(plat::Utf8ToUtf16(ghostPath).c_str()), message))
        << plat::Utf16ToUtf8(message.View());
    EXPECT_EQ(kept.lowDetail, low);
    const fyqtest::ChildRun run = fyqtest::RunGame(scratch, {"--verify", ghostPath});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\"result\":\"matched\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(low ? "\"detail\":\"low\"" : "\"detail\":\"full\""), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Detail, LowDetailRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Low" : "Full"; });

}  // namespace low_detail_run

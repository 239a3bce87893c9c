// The first built-in level flown from start to finish through the real main loop: a hidden window
// with its GL context, a clock that moves 16 ms a frame, keys for the menus and a pilot in place of
// the keyboard in flight. The player goes from the main menu through the level select, pauses on
// the way, and the run ends with the finish banner and the result; it takes first place in a fresh
// local table, leaves a ghost file, and the built program's verify mode re-flies that ghost to the
// same end. Each screen is written as a PNG under the build folder's "screens" for a person to
// look at, and its pixels are checked where the screen must have put them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/GameView.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Events.h"
#include "platform/Clock.h"
#include "platform/PngWriter.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "screens/HudScreen.h"
#include "content/Catalogue.h"
#include "ui/UIKit.h"
#include "ui/UIScreen.h"
#include "support/DeliveringPilot.h"
#include "support/HangGuard.h"
#include "support/WindowFrame.h"
#include "world/TextSprite.h"
#include "world/World.h"

namespace {

fyqtest::DeliveringPilot g_runPilot;

using fyqtest::Frame;
using fyqtest::Shoot;

// How many pixels of a colour (give or take a little) a band of rows holds.
int32_t CountColour(const Frame& frame, uint32_t rgb, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    int32_t n = 0;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, frame.height); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(right, frame.width); ++x) {
            const uint32_t p = frame.At(x, y);
            const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 6; };
            if (near(p >> 16, rgb >> 16) && near((p >> 8) & 0xFF, (rgb >> 8) & 0xFF) && near(p & 0xFF, rgb & 0xFF)) ++n;
        }
    return n;
}

// A focused widget is filled amber: more than half of its place on the frame is.
bool AmberRowAt(const Frame& frame, const CUIScreen& screen, int32_t id) {
    const CUIWidget* widget = screen.WidgetById(id);
    if (!widget || frame.width == 0) return false;
    const double scale = UILayoutScale(frame.width, frame.height);
    const UIRect r = screen.DisplayRect(*widget);
    const int32_t left = UIRound(r.x * scale), right = UIRound(r.Right() * scale);
    const int32_t top = UIRound(r.y * scale), bottom = UIRound(r.Bottom() * scale);
    const int32_t area = (right - left - 4) * (bottom - top - 4);
    return area > 0 && CountColour(frame, 0xF2B33D, top + 2, bottom - 2, left + 2, right - 2) > area / 2;
}

uint8_t PilotScript(uint32_t) { return g_runPilot.Next(); }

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
    g_Settings.scores.DeleteAll();  // the fresh local table the run takes first place in

    plat::SetFixedClock(true);
    ResetFlyingLongSleeps();
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    SetFrameWait(false);
    SetLoopInputScript(PilotScript);
    int exitCode = 0;
    const auto press = [&](int32_t vk) {
        plat::PostKeyDown(vk);
        for (int32_t pass = 0; pass < 3; ++pass) {
            plat::AdvanceFixedClock(16 * 1000000LL);
            ASSERT_TRUE(MainLoopPass(exitCode));
        }
    };
    // The main menu: Enter on Play, then Enter on the level select's first level.
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    CUIScreen* mainMenu = CurrentScreen();
    ASSERT_NE(mainMenu, nullptr);
    Frame frame = Shoot(scratch, "01-main-menu");
    ASSERT_GT(frame.width, 0) << "the frame could not be read back";
    EXPECT_TRUE(AmberRowAt(frame, *mainMenu, 2)) << "no amber bar on Play";
    EXPECT_GT(CountColour(frame, 0x0D1013, 0, frame.height, 0, frame.width / 4), frame.width * frame.height / 8)
        << "no dark slab down the left";
    press(13);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    CUIScreen* select = CurrentScreen();
    frame = Shoot(scratch, "02-level-select");
    const int32_t first = select->FocusedWidget() ? select->FocusedWidget()->id : 0;
    EXPECT_NE(first, 0);
    press(13);
    ASSERT_EQ(FrontEndState, kStateFlying) << "Play and the first level did not start a run";

    bool sawBanner = false;
    bool sawFinished = false;
    int32_t placeAtBanner = -1;
    // 90 s of frames at most: the pilot needs about 40.
    for (int32_t frame = 0; frame < 90 * 60 && FrontEndState != kStateResult; ++frame) {
        plat::AdvanceFixedClock(16 * 1000000LL);
        ASSERT_TRUE(MainLoopPass(exitCode));
        if (FrontEndState == kStateFlying && !g_runPilot.ship) {
            g_runPilot.ship = g_RunRoster.LocalShip();
            g_runPilot.drum = g_RunRoster.LocalTowedObject();
        }
        if (frame == 90) {
            Frame flying = Shoot(scratch, "03-flying");
            // The time box at the top left: dark, with near-white digits in it.
            const double scale = UILayoutScale(flying.width, flying.height);
            EXPECT_GT(CountColour(flying, 0xF4F6F8, UIRound(24 * scale), UIRound(94 * scale), UIRound(24 * scale),
                                  UIRound(140 * scale)),
                      10)
                << "no time on the HUD";
            press(27);
            EXPECT_EQ(RunPaused, 1) << "Esc did not pause";
            const std::string pausedTitle = GameWindow()->Title();
            EXPECT_EQ(pausedTitle, "[PAUSED] Rock Garden (FYQ)");
            Frame paused = Shoot(scratch, "04-paused");
            EXPECT_TRUE(AmberRowAt(paused, *CurrentScreen(), 14)) << "no amber bar on Resume";
            press(27);
            EXPECT_EQ(RunPaused, 0) << "Esc on the pause menu did not resume";
            EXPECT_EQ(GameWindow()->Title(), "Rock Garden (FYQ)");
        }
        if (FrontEndState == kStateBanner && !sawBanner) {
            sawBanner = true;
            sawFinished = WorldShowsText(u"FINISHED");
            placeAtBanner = LastRunPlace;
        }
    }
    EXPECT_TRUE(sawBanner) << "the run did not end; the pilot was in mode " << g_runPilot.mode;
    EXPECT_TRUE(sawFinished) << "no FINISHED banner in the world";
    EXPECT_EQ(placeAtBanner, 1);
    EXPECT_EQ(FrontEndState, kStateResult) << "the banner did not close into the result screen";
    if (FrontEndState == kStateResult) {
        Shoot(scratch, "05-result-name");
        press(13);  // keeps the name typed for the run
        Frame result = Shoot(scratch, "06-result");
        EXPECT_TRUE(AmberRowAt(result, *CurrentScreen(), 2)) << "Done is not focused once the name is kept";
        press(13);
        EXPECT_EQ(FrontEndState, kStateLevelSelect) << "Done did not go back to the level select";
        Shoot(scratch, "07-back-on-the-level-select");
    }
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

TEST(FlownRun, MenusSleep16MsAPassAndAFlyingPassWithNothingToStepOrDrawSleepsUntilTheStepIsDue) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    // A fresh player's settings (window size and place among them), whatever an earlier test left:
    // a window as large as one an earlier test saves (2000 x 1200 is enough) shows its first flown
    // frame twice, and this test counts the frames after it.
    static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
    plat::SetFixedClock(true);
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);

    // Waiting for the display or not, a pass without time passing takes no step and has nothing
    // new to draw: it presents nothing and sleeps until the next step is due, so that the pass
    // after it, with no more time given, takes that step.
    PlayChosenLevel(1);
    ASSERT_EQ(FrontEndState, kStateFlying);
    for (const bool frameWait : {true, false}) {
        SCOPED_TRACE(frameWait ? "frame wait on" : "frame wait off");
        SetFrameWait(frameWait);
        RedrawNextFrame();
        PassNs();
        const int32_t presented = FramesPresented();
        const int64_t slept = PassNs();
        EXPECT_EQ(g_World.GetStepsThisFrame(), 0);
        EXPECT_EQ(FramesPresented(), presented) << "the same picture is not presented again";
        EXPECT_GT(slept, 1000000) << "the pass did not wait for the step";
        EXPECT_LE(slept, 8000000) << "the pass slept past the step";
        PassNs();
        EXPECT_EQ(g_World.GetStepsThisFrame(), 1) << "the step was not due after the sleep";
    }
    // A paused run shows the pause screen: a menu, 16 ms a pass.
    PauseRun();
    EXPECT_EQ(PassNs(), 16000000);
    ResumeRun();
    plat::AdvanceFixedClock(16000000);
    SetFrameWait(false);
    EXPECT_EQ(PassNs(), 0) << "a pass that took steps sleeps nothing";

    DestroyMainWindow(0);
    plat::SetFixedClock(false);
}

}  // namespace

namespace {

// The HUD's frame rate over a flight where passes outnumber the pictures: every other pass is
// given no time, takes no step and has nothing new to show.
TEST(FlownRun, TheFrameRateCountsTheFramesPresentedNotThePasses) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    plat::SetFixedClock(true);
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    SetFrameWait(true);
    g_Settings.showFrameRate = 1;
    PlayChosenLevel(1);
    ASSERT_EQ(FrontEndState, kStateFlying);
    int exitCode = 0;
    plat::Msg waiting;
    while (plat::PeekEvent(waiting)) {
    }
    ResetHudTexts();
    const uint32_t start = plat::TimeMs();
    const int32_t startFrames = FramesPresented();
    int32_t passes = 0;
    for (; passes < 2000 && HudScreen.fpsText.IsEmpty(); ++passes) {
        if (passes % 2 == 1) plat::AdvanceFixedClock(8 * 1000000LL);
        const uint32_t now = plat::TimeMs();
        const int32_t frames = FramesPresented();
        ASSERT_TRUE(MainLoopPass(exitCode));
        if (HudScreen.fpsText.IsEmpty()) continue;
        ASSERT_GE(now - start, 1000u);
        const uint32_t expected = static_cast<uint32_t>(frames - startFrames) * 1000 / (now - start);
        EXPECT_LT(static_cast<uint32_t>(frames - startFrames), static_cast<uint32_t>(passes)) << "every pass presented";
        EXPECT_EQ(plat::Utf16ToUtf8(HudScreen.fpsText.View()), std::to_string(expected) + " fps");
    }
    EXPECT_FALSE(HudScreen.fpsText.IsEmpty()) << "no frame rate after " << passes << " passes";
    DestroyMainWindow(0);
    plat::SetFixedClock(false);
}

// Closing the window ends the loop from every screen; a run cut short keeps no ghost and no
// table entry, and the next window starts clean on the main menu.
TEST(FlownRun, TheWindowClosedFromAnyScreenEndsCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    const std::string scratch = fyqtest::MakeScratchFolder("closing");
    SetGhostFolderOverride(CTString(plat::Utf8ToUtf16(scratch + "/ghosts").c_str()));
    // A player with no runs yet: a table with rows would have the menus look for their ghosts.
    g_Settings.scores.DeleteAll();
    plat::SetFixedClock(true);
    ConnectFrontEndToApp();
    struct Road {
        const char* name;
        std::vector<int32_t> keys;
        int32_t state;
        int32_t paused;
    };
    const Road roads[] = {
        {"main menu", {}, kStateMainMenu, 0},
        {"level select", {13}, kStateLevelSelect, 0},
        {"a notice", {40, 40, 40, 13}, kStateOptions, 0},
        {"flying", {13, 13}, kStateFlying, 0},
        {"paused", {13, 13, 27}, kStateFlying, 1},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The display server can refuse a connection made the moment the last one closed; the
        // game makes one window a run, the test one a road.
        int32_t made = 0;
        fyqtest::WaitUntil([&] { return (made = CreateMainWindow()) == 1; }, std::chrono::milliseconds(200));
        ASSERT_EQ(made, 1);
        SetFrameWait(false);
        ASSERT_EQ(FrontEndState, kStateMainMenu);
        CurrentScreen()->Focus(2);
        int exitCode = 0;
        for (int32_t vk : road.keys) {
            plat::PostKeyDown(vk);
            for (int32_t pass = 0; pass < 3; ++pass) {
                plat::AdvanceFixedClock(16 * 1000000LL);
                ASSERT_TRUE(MainLoopPass(exitCode));
            }
        }
        EXPECT_EQ(FrontEndState, road.state);
        EXPECT_EQ(RunPaused, road.paused);
        plat::PostClose();
        int32_t passes = 0;
        while (MainLoopPass(exitCode) && passes < 100) ++passes;
        EXPECT_LT(passes, 100) << "the loop did not end";
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(GameWindow(), nullptr);
        EXPECT_EQ(LastRunPlace, 0);
        EXPECT_FALSE(std::filesystem::exists(scratch + "/ghosts")) << "a run cut short left a ghost";
        // The system's own word that the last window went is not for the next window.
        plat::Msg left;
        while (plat::PeekEvent(left)) {
        }
    }
    plat::SetFixedClock(false);
}

}  // namespace

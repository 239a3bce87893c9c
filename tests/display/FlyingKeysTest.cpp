// A level flown through the real main loop in a hidden window, on a clock that moves only when
// told: the bound keys held fly the ship, C leaves the camera where it is so that the level can be
// dragged, losing the focus lets go of what was held, and the loop sleeps no longer than it must
// on the menus and between steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/GhostRecorder.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "support/AppTestSupport.h"
#include "support/PointerMessage.h"
#include "ui/InputMapping.h"
#include "ui/UIScreen.h"
#include "world/World.h"

namespace {

constexpr int64_t kMs = 1000000;

struct FlyingKeys : ::testing::Test {
    int32_t keptBindings[kBindingActions][kBindingSlots] = {};
    int exitCode = 0;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        fyqtest::PointTheGameAtTheBuild();
        std::copy(&g_Settings.keyBindings[0][0], &g_Settings.keyBindings[0][0] + kBindingActions * kBindingSlots,
                  &keptBindings[0][0]);
        plat::SetFixedClock(true);
        ConnectFrontEndToApp();
        ASSERT_EQ(CreateMainWindow(), 1);
        SetFrameWait(false);
    }
    void TearDown() override {
        plat::ReleaseHeldKeys();
        DestroyMainWindow(0);
        plat::Msg left;
        while (plat::PeekEvent(left)) {
        }
        plat::SetFixedClock(false);
        std::copy(&keptBindings[0][0], &keptBindings[0][0] + kBindingActions * kBindingSlots,
                  &g_Settings.keyBindings[0][0]);
    }
    void Fly() {
        PlayChosenLevel(1);
        ASSERT_EQ(FrontEndState, kStateFlying);
        plat::Msg waiting;
        while (plat::PeekEvent(waiting)) MainWndProc(waiting);
    }
    // One pass with time for one step.
    void Step() {
        plat::AdvanceFixedClock(8 * kMs);
        ASSERT_TRUE(MainLoopPass(exitCode));
    }
    static uint8_t LastInput() {
        const auto& inputs = g_GhostRecorder.ghost.inputs;
        return inputs.empty() ? 0xFF : inputs.back();
    }
    // The time one pass takes on the fixed clock, where a sleep moves the clock.
    int64_t PassNs() {
        const int64_t before = plat::PerfCounter();
        MainLoopPass(exitCode);
        return plat::PerfCounter() - before;
    }
};

using fyqtest::Mouse;

TEST_F(FlyingKeys, TheLoopFliesTheShipWithTheKeysTheSettingsBind) {
    const int32_t bound[kBindingActions][kBindingSlots] = {{'Q', 'W'}, {37, 65}, {39, 68}, {40, 'E'}};
    std::copy(&bound[0][0], &bound[0][0] + kBindingActions * kBindingSlots, &g_Settings.keyBindings[0][0]);
    Fly();
    Step();
    EXPECT_EQ(LastInput(), 0) << "nothing held";
    const struct {
        const char* what;
        int32_t key;
        uint8_t input;
    } cases[] = {
        {"thrust's first key, rebound", 'Q', 4},   {"thrust's second key", 'W', 4},
        {"turn left", 37, 2},                      {"turn right", 39, 1},
        {"grapple's second key, rebound", 'E', 8}, {"a key bound to nothing", 38, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::SetKeyHeld(c.key, true);
        Step();
        EXPECT_EQ(LastInput(), c.input);
        plat::SetKeyHeld(c.key, false);
    }
    plat::SetKeyHeld('Q', true);
    plat::SetKeyHeld(37, true);
    Step();
    EXPECT_EQ(LastInput(), 4 | 2) << "two controls at once";
}

TEST_F(FlyingKeys, CLeavesTheCameraWhereItIsAndTheLevelCanThenBeDragged) {
    Fly();
    ASSERT_TRUE(CameraFollowsShip());
    plat::PostKeyDown('C');
    Step();
    EXPECT_FALSE(CameraFollowsShip()) << "C did not leave the camera where it was";

    int32_t x = 0, y = 0;
    CameraPoint(x, y);
    MainWndProc(Mouse(plat::kMsgLButtonDown, 300, 300));
    MainWndProc(Mouse(plat::kMsgMouseMove, 280, 310));
    MainWndProc(Mouse(plat::kMsgLButtonUp, 280, 310));
    int32_t draggedX = 0, draggedY = 0;
    CameraPoint(draggedX, draggedY);
    EXPECT_GT(draggedX, x) << "the pointer went left: the camera goes right";
    EXPECT_LT(draggedY, y) << "the pointer went down: the camera goes up";

    plat::PostKeyDown('C');
    Step();
    EXPECT_TRUE(CameraFollowsShip()) << "C again follows the ship";
    MainWndProc(Mouse(plat::kMsgLButtonDown, 300, 300));
    MainWndProc(Mouse(plat::kMsgMouseMove, 200, 200));
    MainWndProc(Mouse(plat::kMsgLButtonUp, 200, 200));
    EXPECT_TRUE(CameraFollowsShip()) << "no drag while the camera follows";

    // A player who flies with C keeps C for the ship.
    g_Settings.keyBindings[kControlGrapple][1] = 'C';
    plat::PostKeyDown('C');
    Step();
    EXPECT_TRUE(CameraFollowsShip()) << "a bound C moved the camera";
}

// The key that holds the view is the first of C, V, H and B that no control takes; with all four
// taken, none.
TEST_F(FlyingKeys, TheViewIsHeldByTheFirstOfCVHAndBThatNoControlTakes) {
    constexpr int32_t kCandidates[] = {'C', 'V', 'H', 'B'};
    Fly();
    for (int32_t taken = 0; taken <= 4; ++taken) {
        // The first `taken` of them put on the controls' second keys.
        for (int32_t control = 0; control < kBindingActions; ++control)
            g_Settings.keyBindings[control][1] = control < taken ? kCandidates[control] : 0;
        for (const int32_t key : kCandidates) {
            SCOPED_TRACE(std::to_string(taken) + " taken, " + static_cast<char>(key) + " pressed");
            const bool holds = taken < 4 && key == kCandidates[taken];
            const bool followed = CameraFollowsShip();
            plat::PostKeyDown(key);
            Step();
            EXPECT_EQ(CameraFollowsShip() != followed, holds);
            if (CameraFollowsShip() == followed) continue;
            plat::PostKeyDown(key);
            Step();
            EXPECT_EQ(CameraFollowsShip(), followed) << "the same key again";
        }
    }
}

// At ten frames a second a tap of a key falls between two frames: it went down and came up before
// the next frame read the keys. The step after it sees the key once, and the step after that no
// more; a frame that takes no step leaves it to the next that does.
TEST_F(FlyingKeys, AKeyTappedBetweenTwoFramesReachesTheNextStepOnce) {
    g_Settings.keyBindings[kControlGrapple][0] = 'E';
    g_Settings.keyBindings[kControlThrust][0] = 38;
    Fly();
    const auto tap = [](int32_t key) {
        plat::Msg message;
        message.vk = key;
        message.id = plat::kMsgKeyDown;
        plat::SetKeyHeld(key, true);
        MainWndProc(message);
        message.id = plat::kMsgKeyUp;
        plat::SetKeyHeld(key, false);
        MainWndProc(message);
    };
    // A frame 100 ms after the last: the passes until it has stepped (a pass may take a window
    // message instead).
    const auto slowFrame = [this] {
        const uint32_t before = g_World.GetStep();
        plat::AdvanceFixedClock(100 * kMs);
        for (int32_t pass = 0; pass < 50 && g_World.GetStep() == before; ++pass) ASSERT_TRUE(MainLoopPass(exitCode));
        ASSERT_EQ(FrontEndState, kStateFlying);
        ASSERT_NE(g_World.GetStep(), before) << "the frame took no step";
    };
    slowFrame();
    ASSERT_EQ(LastInput(), 0) << "nothing held";
    const struct {
        const char* what;
        int32_t keys[2];
        uint8_t input;
    } cases[] = {
        {"grapple tapped", {'E', 0}, 8},
        {"grapple and thrust tapped", {'E', 38}, 8 | 4},
        {"a key bound to nothing tapped", {'Z', 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int32_t key : c.keys)
            if (key != 0) tap(key);
        slowFrame();
        EXPECT_EQ(LastInput(), c.input) << "the step after the tap";
        // Every step of that frame took it (the recording keeps a byte a step).
        const auto& inputs = g_GhostRecorder.ghost.inputs;
        for (size_t k = inputs.size() - static_cast<size_t>(g_World.GetStepsThisFrame()); k < inputs.size(); ++k)
            EXPECT_EQ(inputs[k], c.input) << "step " << k;
        slowFrame();
        EXPECT_EQ(LastInput(), 0) << "the frame after: the tap was counted again";
    }
    // A pass that takes no step (no time passed) keeps the tap for the next that does.
    tap('E');
    for (int32_t pass = 0; pass < 50 && g_World.GetStepsThisFrame() != 0; ++pass) ASSERT_TRUE(MainLoopPass(exitCode));
    ASSERT_EQ(g_World.GetStepsThisFrame(), 0);
    slowFrame();
    EXPECT_EQ(LastInput(), 8) << "a tap before a frame without a step";
    // A tap as the focus goes is let go with what was held.
    tap('E');
    plat::Msg focus;
    focus.id = plat::kMsgActivate;
    focus.active = false;
    MainWndProc(focus);
    focus.active = true;
    MainWndProc(focus);
    FrontEnd().Resume();
    slowFrame();
    EXPECT_EQ(LastInput(), 0) << "a tap before the focus went";
}

TEST_F(FlyingKeys, LosingTheFocusLetsGoOfTheKeysAndTheControllerAndPausesTheRun) {
    g_Settings.keyBindings[kControlThrust][0] = 38;
    Fly();
    plat::SetKeyHeld(38, true);
    Step();
    ASSERT_EQ(LastInput(), 4);
    ThePad.queue[0] = kActionAccept;
    ThePad.queued = 1;
    plat::Msg lost;
    lost.id = plat::kMsgActivate;
    lost.active = false;
    MainWndProc(lost);
    EXPECT_FALSE(plat::IsKeyDown(38)) << "the key stays held after the focus went";
    EXPECT_EQ(ThePad.queued, 0) << "the controller's actions wait for the next window";
    EXPECT_EQ(RunPaused, 1);
    plat::Msg back;
    back.id = plat::kMsgActivate;
    back.active = true;
    MainWndProc(back);
    FrontEnd().Resume();
    Step();
    EXPECT_EQ(LastInput(), 0) << "the ship still thrusts with no key held";
}

// With the level behind the menus and the frame wait on, the wait for the display paces the
// menus; without either, a menu pass sleeps 16 ms.
TEST_F(FlyingKeys, MenusGoOnAtOnceWithTheLevelBehindThemAndTheFrameWaitOn) {
    for (int32_t pass = 0; pass < 20 && !TheBackdrop.active; ++pass) {
        plat::AdvanceFixedClock(16 * kMs);
        ASSERT_TRUE(MainLoopPass(exitCode));
    }
    ASSERT_TRUE(TheBackdrop.active) << "no level came behind the main menu";
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    SetFrameWait(true);
    EXPECT_EQ(PassNs(), 0) << "the frame wait on";
    // No time has passed, so the level behind has not moved: nothing is presented, nothing waited
    // for the display, and the pass sleeps instead of spinning.
    const int32_t presented = FramesPresented();
    EXPECT_EQ(PassNs(), 16 * kMs) << "a pass with nothing new to show";
    EXPECT_EQ(FramesPresented(), presented);
    SetFrameWait(false);
    EXPECT_EQ(PassNs(), 16 * kMs) << "the frame wait off";
    SetFrameWait(true);
    StopBackdropRun();
    BackdropDisabled = true;
    EXPECT_EQ(PassNs(), 16 * kMs) << "nothing behind the menus";
    BackdropDisabled = false;
}

// Time already stored towards the next step shortens the sleep: a pass that takes no step and has
// nothing new to draw sleeps only what is left of the step, and the next pass takes it.
TEST_F(FlyingKeys, AFlyingPassSleepsOnlyWhatIsLeftOfTheStep) {
    Fly();
    for (const bool frameWait : {true, false}) {
        SCOPED_TRACE(frameWait ? "frame wait on" : "frame wait off");
        SetFrameWait(frameWait);
        g_World.ResetClock();
        plat::AdvanceFixedClock(3 * kMs);
        int64_t waited = 3 * kMs;
        int32_t passes = 0;
        do {
            waited += PassNs();
        } while (g_World.GetStepsThisFrame() == 0 && ++passes < 10);
        EXPECT_EQ(g_World.GetStepsThisFrame(), 1);
        EXPECT_EQ(waited, 8 * kMs) << "the step came late, after " << passes << " passes";
    }
}

}  // namespace

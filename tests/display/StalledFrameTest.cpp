// A frame of a second or more pauses a flown run only when it stalled in flight: the time a level
// takes to start (its first frame, the work that waited for a first frame, the messages before
// it), the time the window takes to change (a full-screen switch, a resize) and the banner after
// a run's end (its table and ghost written) are no stall. The
// level is flown through the real main loop in a hidden window, on a clock that moves only when
// told, so that the slow moment is exactly where the case puts it whatever else the machine does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/StartupMark.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "support/AppTestSupport.h"
#include "support/ForwardingFrontEnd.h"
#include "support/HangGuard.h"
#include "world/World.h"

namespace stalled_frame {

constexpr int64_t kMs = 1000000;
// Longer than the gap that drops a frame.
constexpr int64_t kSlowMs = 1500;
constexpr int32_t kVkF11 = 122;

// The real front end, whose next HUD (the frame being drawn) takes as long as the test says.
class SlowHudFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit SlowHudFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    IUIOverlay* UpdateHud() override {
        if (slowNextHud) {
            slowNextHud = false;
            plat::AdvanceFixedClock(kSlowMs * kMs);
        }
        return real_.UpdateHud();
    }
    bool slowNextHud = false;
};

enum class Slow {
    kBeforeTheFirstFrame,  // the messages of a level's start, before its first flying pass
    kFirstFrame,           // the first frame of the level, with its HUD
    kWorkAfterFirstFrame,  // what waited for the window's first frame (a level started at start-up)
    kFullScreenSwitch,     // the switch to full screen, pressed in flight
    kWindowResized,        // the window given another size in flight
    kFrameInFlight,        // a frame of the flight itself
    kRunsEnd,              // the end of the run: its place in the table and its ghost written
};

// The end of a run that takes as long as a busy machine or a folder another copy holds makes it.
void SlowEndOfRun(const Ghost* finishedRun) {
    if (finishedRun != nullptr) plat::AdvanceFixedClock(kSlowMs * kMs);
}

struct StalledFrame : ::testing::Test {
    int exitCode = 0;
    SlowHudFrontEnd* hud = nullptr;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        fyqtest::PointTheGameAtTheBuild();
        plat::SetFixedClock(true);
        ConnectFrontEndToApp();
        static SlowHudFrontEnd wrapped(FrontEnd());
        hud = &wrapped;
        SetFrontEnd(hud);
        ASSERT_EQ(CreateMainWindow(), 1);
        SetFrameWait(false);
    }
    void TearDown() override {
        if (IsFullScreen()) SetFullScreen(false);
        DestroyMainWindow(0);
        plat::Msg left;
        while (plat::PeekEvent(left)) {
        }
        plat::SetFixedClock(false);
    }
    // One pass of the real loop with time for one step.
    void Pass() {
        plat::AdvanceFixedClock(8 * kMs);
        ASSERT_TRUE(MainLoopPass(exitCode));
    }
    // Waits (on the real clock, to the hang guard) until the display server shows the window
    // filling the display: its word of the change is then on its way to the game, before the slow
    // moment comes. On a busy machine the server takes a while, and the game would see the slow
    // moment first.
    static bool ServerShowsItFull() {
        plat::Window* window = GameWindow();
        if (window == nullptr) return false;
        return fyqtest::WaitUntil([&] {
            plat::ScreenRect placed, display;
            if (!window->PlacedInside(placed)) return false;
            return window->DisplayBounds(display) && placed.width == display.width && placed.height == display.height;
        });
    }
    // Waits (as above) until the display server shows the window out of full screen; where it
    // stands then, in placed. The size SDL keeps may still be the full screen's until the game
    // hears of the change, and a size asked from it would not fit the display.
    static bool ServerShowsItWindowed(plat::ScreenRect& placed) {
        plat::Window* window = GameWindow();
        if (window == nullptr) return false;
        return fyqtest::WaitUntil([&] {
            plat::ScreenRect display;
            if (!window->PlacedInside(placed) || !window->DisplayBounds(display)) return false;
            return placed.width < display.width && placed.height < display.height;
        });
    }
    static bool ServerShowsTheSize(int32_t width, int32_t height) {
        plat::Window* window = GameWindow();
        if (window == nullptr) return false;
        return fyqtest::WaitUntil([&] {
            plat::ScreenRect placed;
            return window->PlacedInside(placed) && placed.width == width && placed.height == height;
        });
    }
    // Passes until the run pauses itself or has flown 40 more steps (with a bound on passes that
    // take none): whether it paused, and what it did.
    bool PausesBeforeFlying(std::string& seen) {
        const uint32_t from = g_World.GetStep();
        for (int32_t pass = 0; pass < 400 && g_World.GetStep() < from + 40; ++pass) {
            Pass();
            if (RunPaused != 0 || FrontEndState != kStateFlying) break;
        }
        seen = "from step " + std::to_string(from) + " to step " + std::to_string(g_World.GetStep()) +
               ", state " + std::to_string(FrontEndState) + (RunPaused != 0 ? ", paused" : ", not paused");
        return RunPaused != 0;
    }
};

TEST_F(StalledFrame, AStartOrAWindowChangeThatTookOverASecondIsNoStallButAFrameOfTheFlightIs) {
    const struct {
        const char* what;
        Slow slow;
        bool pauses;
    } cases[] = {
        {"the messages before the first frame", Slow::kBeforeTheFirstFrame, false},
        {"the level's first frame", Slow::kFirstFrame, false},
        {"the work that waited for the first frame", Slow::kWorkAfterFirstFrame, false},
        {"a switch to full screen", Slow::kFullScreenSwitch, false},
        {"the window given another size", Slow::kWindowResized, false},
        {"a frame in flight", Slow::kFrameInFlight, true},
        {"the run's end", Slow::kRunsEnd, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.slow == Slow::kWorkAfterFirstFrame) {
            // A new window's first frame is still to come, as at start-up with a level named.
            NoteWindowOpened();
            AfterFirstFrame([] { plat::AdvanceFixedClock(kSlowMs * kMs); });
        }
        PlayChosenLevel(1);
        ASSERT_EQ(FrontEndState, kStateFlying);
        switch (c.slow) {
            case Slow::kBeforeTheFirstFrame: plat::AdvanceFixedClock(kSlowMs * kMs); break;
            case Slow::kFirstFrame: hud->slowNextHud = true; break;
            case Slow::kWorkAfterFirstFrame: break;
            case Slow::kFullScreenSwitch:
            case Slow::kWindowResized:
            case Slow::kFrameInFlight:
            case Slow::kRunsEnd: {
                // Flown a while first: what comes is in the middle of the flight.
                for (int32_t pass = 0; pass < 400 && g_World.GetStep() < 100; ++pass) Pass();
                ASSERT_EQ(RunPaused, 0);
                ASSERT_GE(g_World.GetStep(), 100u);
                if (c.slow == Slow::kFrameInFlight) hud->slowNextHud = true;
                if (c.slow == Slow::kRunsEnd) {
                    // Every drum home: the next pass ends the run, and its writing is slow.
                    SetRunEndListener(SlowEndOfRun);
                    for (CTowObject* item : g_RunRoster.items) item->state = kTowHome;
                    ItemDelivered = 1;
                    Pass();
                    SetRunEndListener(nullptr);
                    ASSERT_EQ(FrontEndState, kStateBanner) << "the run did not end";
                    // The banner is no flight: nothing of it may pause, up to the result.
                    for (int32_t pass = 0; pass < 1000 && FrontEndState == kStateBanner && RunPaused == 0; ++pass)
                        Pass();
                    EXPECT_EQ(RunPaused, 0) << "the banner paused itself, state " << FrontEndState;
                    EXPECT_EQ(FrontEndState, kStateResult);
                    CloseLevel(kStateMainMenu);
                    continue;
                }
                if (c.slow == Slow::kFullScreenSwitch) {
                    plat::PostKeyDown(kVkF11);
                    Pass();
                    ASSERT_TRUE(IsFullScreen()) << "F11 was not taken";
                    ASSERT_TRUE(ServerShowsItFull()) << "the window never filled the display";
                    plat::AdvanceFixedClock(kSlowMs * kMs);
                }
                if (c.slow == Slow::kWindowResized) {
                    plat::Window* window = GameWindow();
                    ASSERT_NE(window, nullptr);
                    plat::ScreenRect was;
                    ASSERT_TRUE(ServerShowsItWindowed(was)) << "the window never left full screen";
                    // Smaller where the smallest size leaves room (the largest is the level's, which
                    // a window left by an earlier test in this process may already have), else larger.
                    const bool smaller = was.width - 64 >= 640 && was.height - 48 >= 480;
                    const int32_t width = smaller ? was.width - 64 : was.width + 64;
                    const int32_t height = smaller ? was.height - 48 : was.height + 48;
                    window->PlaceInside(was.x, was.y, width, height, true);
                    ASSERT_TRUE(ServerShowsTheSize(width, height))
                        << "the window never took its new size, " << width << " x " << height << " from "
                        << was.width << " x " << was.height;
                    // Drawn again at the new size when the window says it has it, which takes a while.
                    plat::AdvanceFixedClock(kSlowMs * kMs);
                }
                break;
            }
        }
        std::string seen;
        EXPECT_EQ(PausesBeforeFlying(seen), c.pauses) << seen;
        CloseLevel(kStateMainMenu);
        if (IsFullScreen()) SetFullScreen(false);
    }
}

}  // namespace stalled_frame

// A window larger than the level, as a tiling desktop or a large display gives it whatever the
// game's limits say: flight and the pause menu are laid out as full screen lays them out and
// fill the window, read from what the display shows in it (written as PNGs under the build
// folder's "screens").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/ShownWindow.h"
#include "support/WindowFrame.h"

namespace {

using fyqtest::Frame;

constexpr int32_t kWide = 2560;
constexpr int32_t kTall = 1440;

// The share (in thousandths) of a band's pixels that are pure black: what a picture pinned in a
// corner leaves beside and below it.
int32_t BlackShare(const Frame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t black = 0, all = 0;
    for (int32_t y = top; y < bottom; y += 2)
        for (int32_t x = left; x < right; x += 2) {
            black += frame.At(x, y) == 0 ? 1 : 0;
            ++all;
        }
    return all == 0 ? 1000 : int32_t(black * 1000 / all);
}

// Each edge of the window, an eighth of it deep, holds the picture, not black.
void ExpectNoBars(const Frame& frame, const char* what) {
    const int32_t w = frame.width, h = frame.height;
    EXPECT_LT(BlackShare(frame, w - w / 8, 0, w, h), 20) << what << ": black down the right";
    EXPECT_LT(BlackShare(frame, 0, h - h / 8, w, h), 20) << what << ": black along the bottom";
    EXPECT_LT(BlackShare(frame, 0, 0, w / 8, h), 20) << what << ": black down the left";
    EXPECT_LT(BlackShare(frame, 0, 0, w, h / 8), 20) << what << ": black along the top";
}

class LargeWindow : public fyqtest::ShownWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShownWindowTest::SetUp());
        plat::ScreenRect display;
        ASSERT_TRUE(window->DisplayBounds(display));
        ASSERT_GE(display.width, kWide) << "the display is too small: run it as ctest does (a 2560x1440 screen)";
        ASSERT_GE(display.height, kTall) << "the display is too small: run it as ctest does (a 2560x1440 screen)";
    }
    // The first level flown, as the level select starts it.
    static void FlyFirstLevel() {
        CLevelObject* level = TheCatalogue().FindLevel(u"rock-garden");
        ASSERT_NE(level, nullptr);
        StopBackdropRun();
        ASSERT_TRUE(LoadLevelForFlight(level));
        CurrentLevelNumber = level->number;
        StartLevel();
        ASSERT_TRUE(InPlay);
    }
};

TEST_F(LargeWindow, FlightAndThePauseMenuFillAWindowLargerThanTheLevel) {
    // A level of 1920 x 1152 pixels.
    ASSERT_NO_FATAL_FAILURE(FlyFirstLevel());
    const int32_t levelWidth = TheCatalogue().level.width * 64;
    const int32_t levelHeight = TheCatalogue().level.height * 64;
    ASSERT_LT(levelWidth, kWide);
    ASSERT_LT(levelHeight, kTall);

    // The desktop tiles the window over the whole display, past the largest size the level asks.
    window->SetMaximumSize(16384, 16384);
    window->Place(plat::ScreenRect{0, 0, kWide, kTall});
    plat::Window::Settle();
    int32_t clientWidth = 0, clientHeight = 0;
    window->ClientSize(clientWidth, clientHeight);
    ASSERT_EQ(clientWidth, kWide);
    ASSERT_EQ(clientHeight, kTall);
    Pass(5);
    ASSERT_TRUE(InPlay);

    // As in full screen: the view is the window's shape within the level, scaled up to the window.
    const double s = std::min({1.0, double(levelWidth) / kWide, double(levelHeight) / kTall});
    const Frame flight = Shown("large-window-01-flight");
    ASSERT_EQ(flight.width, kWide);
    ASSERT_EQ(flight.height, kTall);
    int32_t viewWidth = 0, viewHeight = 0;
    g_ViewHost.ViewSize(TheCatalogue().level, viewWidth, viewHeight);
    EXPECT_EQ(viewWidth, int32_t(s * kWide));
    EXPECT_EQ(viewHeight, int32_t(s * kTall));
    ExpectNoBars(flight, "flight");

    // The picture the view host laid out is the one the window shows.
    const Frame presented = fyqtest::Shoot(fyqtest::MakeScratchFolder("large-window"), "large-window-02-presented");
    ASSERT_EQ(presented.width, kWide);
    ASSERT_EQ(presented.height, kTall);
    int64_t alike = 0, samples = 0;
    for (int32_t y = 3; y < kTall; y += 29)
        for (int32_t x = 5; x < kWide; x += 31) {
            const uint32_t a = flight.At(x, y), b = presented.At(x, y);
            bool near = true;
            for (int32_t shift : {0, 8, 16}) {
                const int32_t d = int32_t((a >> shift) & 255u) - int32_t((b >> shift) & 255u);
                near = near && d <= 40 && d >= -40;
            }
            alike += near ? 1 : 0;
            ++samples;
        }
    EXPECT_GT(alike * 100, samples * 90) << "the window does not show the frame that was laid out";

    // The pause menu over the run fills it as well.
    PauseRun();
    Pass(2);
    ASSERT_NE(FrontEnd().Overlay(), nullptr) << "no pause menu over the run";
    const Frame paused = Shown("large-window-03-paused");
    ASSERT_EQ(paused.width, kWide);
    ExpectNoBars(paused, "the pause menu");
}

// A level flown limits how large the window can be dragged; once the player leaves it (the pause
// menu's Leave level) the limit is the display's again, not the last level's.
TEST_F(LargeWindow, LeavingALevelLiftsItsLimitOnTheWindowsSize) {
    ASSERT_NO_FATAL_FAILURE(FlyFirstLevel());
    const int32_t levelWidth = TheCatalogue().level.width * 64;
    const int32_t levelHeight = TheCatalogue().level.height * 64;
    const plat::ScreenRect at = window->OuterRect();
    const auto dragLarge = [&] {
        window->Place(plat::ScreenRect{at.x, at.y, kWide, kTall});
        plat::Window::Settle();
        int32_t width = 0, height = 0;
        window->ClientSize(width, height);
        return std::pair<int32_t, int32_t>(width, height);
    };
    const auto flying = dragLarge();
    EXPECT_EQ(flying.first, levelWidth) << "the level does not limit the window";
    EXPECT_EQ(flying.second, levelHeight);

    const auto press = [&](int32_t vk) {
        plat::PostKeyDown(vk);
        Pass(3);
    };
    press(27);
    ASSERT_TRUE(RunPaused);
    ASSERT_TRUE(CurrentScreen()->Focus(16));  // Leave level
    press(13);
    ASSERT_FALSE(InPlay) << "the level was not left";
    const auto onTheMenus = dragLarge();
    EXPECT_GT(onTheMenus.first, levelWidth) << "the level left behind still limits the window";
    EXPECT_GT(onTheMenus.second, levelHeight);
}

}  // namespace

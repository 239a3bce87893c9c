// F11 asks for full screen; the window manager carries it out, or, with none (a bare X server,
// Xvfb here), the game puts its window over the display itself. Either way the screens are laid out for
// the window as it really is, read from what the display shows in it (written as PNGs under the
// build folder's "screens").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/Backdrop.h"
#include "app/GameView.h"
#include "app/MainWindow.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "support/ShownWindow.h"
#include "support/WindowFrame.h"
#include "ui/UIKit.h"

namespace {

using fyqtest::Frame;

constexpr int32_t kVkF11 = 122;
constexpr int32_t kWindowWidth = 1280;
constexpr int32_t kWindowHeight = 800;

class FullScreenLayout : public fyqtest::ShownWindowTest {
protected:
    void SetUp() override {
        // Nothing flies behind the menus: two frames of the same screen at the same size are alike.
        BackdropDisabled = true;
        ASSERT_NO_FATAL_FAILURE(ShownWindowTest::SetUp());
        StopBackdropRun();
        ResizeClientArea(kWindowWidth, kWindowHeight);
        plat::Window::Settle();
        Pass(3);
    }
    void TearDown() override {
        if (IsFullScreen()) ToggleFullScreen();
        ShownWindowTest::TearDown();
        BackdropDisabled = false;
    }
    static void PressF11() {
        plat::Msg key;
        key.id = plat::kMsgKeyDown;
        key.vk = kVkF11;
        MainWndProc(key);
        plat::Window::Settle();
    }
    // A frame drawn once the window's news has come in, as the display shows it.
    Frame ShownAfterPasses(const std::string& name) {
        Pass(2);
        return Shown(name);
    }
};

// Pixels that differ between two pictures of one size.
int64_t Differing(const Frame& a, const Frame& b) {
    int64_t n = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return n;
}

// The hazard stripes along the top of the menu's panel: in a row of its first pixels, amber
// stripes, each ended by a dark one.
int32_t StripesAlongTheTop(const Frame& frame) {
    const int32_t y = std::max(UIRound(5 * UILayoutScale(frame.width, frame.height)), 1);
    int32_t stripes = 0;
    bool inAmber = false;
    for (int32_t x = 0; x < frame.width / 4 && y < frame.height; ++x) {
        const bool amber = frame.At(x, y) == (kUIAmber & 0xFFFFFF);
        if (inAmber && !amber) ++stripes;
        inAmber = amber;
    }
    return stripes;
}

TEST_F(FullScreenLayout, TheScreensAreLaidOutForTheWindowAsItReallyIs) {
    ASSERT_EQ(FrontEndState, kStateMainMenu);
    const Frame windowed = ShownAfterPasses("full-screen-01-windowed");
    ASSERT_EQ(windowed.width, kWindowWidth);
    ASSERT_EQ(windowed.height, kWindowHeight);
    ASSERT_GT(StripesAlongTheTop(windowed), 3) << "no stripes along the top of the menu";

    PressF11();
    ASSERT_TRUE(IsFullScreen());
    const Frame full = ShownAfterPasses("full-screen-02-full");
    int32_t laidWidth = 0, laidHeight = 0;
    g_ViewHost.ClientSize(laidWidth, laidHeight);
    EXPECT_EQ(laidWidth, full.width) << "the screens are laid out wider than the window is";
    EXPECT_EQ(laidHeight, full.height) << "the screens are laid out taller than the window is";
    EXPECT_GT(StripesAlongTheTop(full), 3) << "the top of the menu runs off the window";
    plat::ScreenRect display;
    ASSERT_TRUE(window->DisplayBounds(display));
    // With a window manager or without one (the game covers the display itself), the whole display.
    EXPECT_EQ(full.width, display.width);
    EXPECT_EQ(full.height, display.height);

    PressF11();
    ASSERT_FALSE(IsFullScreen());
    const Frame back = ShownAfterPasses("full-screen-03-windowed-again");
    ASSERT_EQ(back.width, windowed.width);
    ASSERT_EQ(back.height, windowed.height);
    EXPECT_EQ(Differing(back, windowed), 0) << "the window back from full screen is not as it was";
}

}  // namespace

// The game's main window shown on the display, on a clock that moves only when a pass of the loop
// says so; what the display shows in it is read back after a frame drawn as the game draws one,
// and written as a PNG under the build folder's "screens".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "support/AppTestSupport.h"
#include "support/WindowFrame.h"

namespace fyqtest {

class ShownWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        PointTheGameAtTheBuild();
        static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
        plat::SetFixedClock(true);
        ConnectFrontEndToApp();
        ASSERT_EQ(CreateMainWindow(), 1);
        SetFrameWait(false);
        window = GameWindow();
        ASSERT_NE(window, nullptr);
        window->Show();
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        // The shown window has the keyboard's focus (the pointer is over it): it is hidden and
        // hears of losing it while it lives, or that news would reach the next test's window.
        if (window != nullptr) {
            window->Hide();
            plat::Window::Settle();
            Pass(3);
        }
        DestroyMainWindow(0);
        plat::SetFixedClock(false);
    }
    void Pass(int32_t n) {
        int exitCode = 0;
        for (int32_t i = 0; i < n; ++i) {
            plat::AdvanceFixedClock(16 * 1000000LL);
            ASSERT_TRUE(MainLoopPass(exitCode));
        }
    }
    // What the display shows in the window now, after a frame drawn as the game draws one.
    Frame Shown(const std::string& name) {
        RedrawNextFrame();
        if (InPlay) PresentGameFrame(&TheCatalogue(), FrontEnd().Overlay());
        else FrontEnd().Tick();
        Frame frame;
        EXPECT_TRUE(window->ReadShownPicture(frame.pixels, frame.width, frame.height))
            << "the display cannot be asked for the window's picture";
        WritePng(frame, name);
        return frame;
    }
    plat::Window* window = nullptr;
};

}  // namespace fyqtest

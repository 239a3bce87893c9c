// The window a fresh machine opens: the settings' stored size is below the smallest window, so
// the game opens at 640 x 480 and keeps it when a level starts; a size the player then chooses
// is remembered for the next start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Window.h"
#include "support/AppTestSupport.h"

namespace {

TEST(FirstRunWindow, OpensAtTheSmallestSizeAndThenAtThePlayersSize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
    ASSERT_EQ(g_Settings.windowWidth, 200);
    ASSERT_EQ(g_Settings.windowHeight, 200);

    ASSERT_EQ(CreateMainWindow(), 1);
    plat::Window* window = GameWindow();
    ASSERT_NE(window, nullptr);
    plat::Window::Settle();
    plat::ScreenRect outer = window->OuterRect();
    EXPECT_EQ(outer.width, 640);
    EXPECT_EQ(outer.height, 480);

    // A level wider and taller than that keeps the remembered (smallest) size.
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    FitWindowToLevel(catalogue);
    plat::Window::Settle();
    outer = window->OuterRect();
    EXPECT_EQ(outer.width, 640);
    EXPECT_EQ(outer.height, 480);

    // The player makes it larger; closing keeps that size for the next start.
    window->Place(plat::ScreenRect{outer.x, outer.y, 900, 700});
    plat::Window::Settle();
    RememberWindowPlacement();
    DestroyMainWindow(0);
    EXPECT_EQ(g_Settings.windowWidth, 900);
    EXPECT_EQ(g_Settings.windowHeight, 700);
}

}  // namespace

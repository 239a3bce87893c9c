// The main window's size and place follow the level and stay on the work area; full screen
// comes and goes back to where the window was. Under Xvfb the work area is the whole screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/Level.h"
#include "platform/Window.h"
#include "render/ViewHost.h"

namespace {

Level MakeLevel(int32_t columns, int32_t rows) {
    Level level;
    level.width = columns;
    level.height = rows;
    level.grid.assign(size_t(columns) * size_t(rows), 1);
    return level;
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        plat::WindowOptions options;
        options.width = 800;
        options.height = 600;
        std::string error;
        window = plat::Window::Create(options, error);
        ASSERT_NE(window, nullptr) << "no window: " << error;
        ASSERT_TRUE(window->WorkArea(area));
        host.window = window.get();
        host.placement = &settings;
        plat::Window::Settle();
    }
    void TearDown() override {
        host.window = nullptr;
        window.reset();
    }
    std::unique_ptr<plat::Window> window;
    plat::ScreenRect area;
    WindowPlacement settings;
    ViewHost host;
};

TEST_F(Placement, TheLargestSizeFollowsTheLevelButNeverBelow640By480) {
    const struct {
        int32_t columns, rows;
        int32_t width, height;  // -1: the work area's
    } cases[] = {{5, 3, 640, 480}, {12, 9, 768, 576}, {200, 200, -1, -1}, {0, 0, -1, -1}};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window->FrameBorders(left, top, right, bottom);
    for (const auto& c : cases) {
        const Level level = MakeLevel(c.columns, c.rows);
        int32_t w = 0, h = 0;
        host.FitToWorkArea(&level, w, h);
        EXPECT_EQ(w, c.width < 0 ? area.width : std::max(640, c.width + left + right)) << c.columns;
        EXPECT_EQ(h, c.height < 0 ? area.height : std::max(480, c.height + top + bottom)) << c.rows;
    }
}

TEST_F(Placement, AWindowOffTheRightEdgeIsMovedBackOntoTheWorkArea) {
    const Level level = MakeLevel(100, 100);
    settings.width = 800;
    settings.height = 600;
    window->Place(plat::ScreenRect{area.x + area.width - 300, area.y + 50, 800, 600});
    plat::Window::Settle();
    host.ApplyWindowSize(&level);
    plat::Window::Settle();
    const plat::ScreenRect placed = window->OuterRect();
    EXPECT_EQ(placed.x + placed.width, area.x + area.width);
    EXPECT_EQ(placed.width, 800);
    EXPECT_EQ(host.lastAppliedWidth, 800);
    // A size the program applied itself is not taken as the player's.
    settings.width = 1000;
    host.RememberPlacement();
    EXPECT_EQ(settings.width, 1000);
    EXPECT_EQ(settings.x, placed.x);
}

TEST_F(Placement, FullScreenComesAndGoesBackToTheSamePlace) {
    window->Place(plat::ScreenRect{area.x + 100, area.y + 80, 800, 600});
    plat::Window::Settle();
    host.SetFullscreen(true);
    plat::Window::Settle();
    EXPECT_TRUE(host.fullscreen);
    EXPECT_EQ(settings.fullscreen, 1);
    const plat::ScreenRect before = window->OuterRect();
    EXPECT_EQ(before.width, area.width);  // the display has no panels under Xvfb
    host.SetFullscreen(true);  // asked twice: nothing changes
    plat::Window::Settle();
    EXPECT_EQ(window->OuterRect().width, before.width);
    host.SetFullscreen(false);
    plat::Window::Settle();
    EXPECT_FALSE(host.fullscreen);
    EXPECT_EQ(settings.fullscreen, 0);
    const plat::ScreenRect after = window->OuterRect();
    EXPECT_EQ(after.x, area.x + 100);
    EXPECT_EQ(after.y, area.y + 80);
    EXPECT_EQ(after.width, 800);
    EXPECT_EQ(after.height, 600);
}

TEST_F(Placement, AWindowCannotBeDraggedLargerThanItsLevelNeeds) {
    // A 768 x 512 level: a larger window would only add black margins.
    const Level level = MakeLevel(12, 8);
    settings.width = 640;
    settings.height = 480;
    host.ApplyWindowSize(&level);
    plat::Window::Settle();
    int32_t maxWidth = 0, maxHeight = 0;
    host.FitToWorkArea(&level, maxWidth, maxHeight);
    ASSERT_LT(maxWidth, 1200);
    ASSERT_LT(maxHeight, 780);
    const plat::ScreenRect at = window->OuterRect();
    window->Place(plat::ScreenRect{at.x, at.y, 1200, 780});
    plat::Window::Settle();
    const plat::ScreenRect dragged = window->OuterRect();
    EXPECT_EQ(dragged.width, maxWidth);
    EXPECT_EQ(dragged.height, maxHeight);
    host.RememberPlacement();
    EXPECT_LE(settings.width, maxWidth);
    EXPECT_LE(settings.height, maxHeight);

    // Full screen lifts the limit and leaving it puts it back.
    host.SetFullscreen(true);
    plat::Window::Settle();
    EXPECT_EQ(window->OuterRect().width, area.width);
    host.SetFullscreen(false);
    plat::Window::Settle();
    window->Place(plat::ScreenRect{at.x, at.y, 1200, 780});
    plat::Window::Settle();
    EXPECT_EQ(window->OuterRect().width, maxWidth);
}

// Made where it belongs, a window has nowhere to move: placing it there again leaves it, and a
// real move or resize still happens.
TEST(WindowMadeInPlace, IsMadeWhereItWasAskedAndPlacesLikeAnyOther) {
    plat::WindowOptions options;
    options.width = 700;
    options.height = 500;
    options.positioned = true;
    options.x = 120;
    options.y = 90;
    std::string error;
    const std::unique_ptr<plat::Window> window = plat::Window::Create(options, error);
    ASSERT_NE(window, nullptr) << "no window: " << error;
    plat::Window::Settle();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window->FrameBorders(left, top, right, bottom);
    const plat::ScreenRect made = window->OuterRect();
    EXPECT_EQ(made.x + left, 120);
    EXPECT_EQ(made.y + top, 90);
    EXPECT_EQ(made.width - left - right, 700);
    // Where it is already, then a move, then a move and a resize.
    for (const plat::ScreenRect& to : {made, plat::ScreenRect{made.x + 40, made.y, made.width, made.height},
                                       plat::ScreenRect{made.x + 40, made.y + 30, made.width + 60, made.height}}) {
        window->Place(to);
        plat::Window::Settle();
        const plat::ScreenRect placed = window->OuterRect();
        EXPECT_EQ(placed.x, to.x);
        EXPECT_EQ(placed.y, to.y);
        EXPECT_EQ(placed.width, to.width);
        EXPECT_EQ(placed.height, to.height);
    }
}

}  // namespace

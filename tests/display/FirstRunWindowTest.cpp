// The window a fresh machine opens: the settings' stored size is below the smallest window, so
// the game opens at 640 x 480 and keeps it when a level starts; a size the player then chooses
// is remembered for the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Window.h"
#include "render/QuadShaders.h"
#include "render/ViewHost.h"
#include "app/FrontEndHook.h"
#include "frontend/AppFrontEnd.h"
#include "support/AppTestSupport.h"
#include "support/WindowFrame.h"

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

// A size or place the settings hold that no display can show (a hand-edited file, a monitor
// since unplugged) is brought onto the work area before the window is made.
TEST(FirstRunWindow, ASavedSizeLargerThanAnyDisplayStillStarts) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    // Beyond any back buffer the game makes, and one it could make that no display shows.
    for (const auto& [width, height] : {std::pair{30000, 20000}, std::pair{7000, 5000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
        g_Settings.windowWidth = width;
        g_Settings.windowHeight = height;
        g_Settings.windowX = -40000;
        g_Settings.windowY = 90000;

        ASSERT_EQ(CreateMainWindow(), 1);
        plat::Window* window = GameWindow();
        ASSERT_NE(window, nullptr);
        plat::Window::Settle();
        plat::ScreenRect area;
        ASSERT_TRUE(window->WorkArea(area));
        // The first frame's back buffer was made for the display, not for the size in the file.
        EXPECT_TRUE(g_ViewHost.backBuffer.IsUsable());
        EXPECT_LE(g_ViewHost.backBufferCapacityWidth, area.width + 383);
        EXPECT_LE(g_ViewHost.backBufferCapacityHeight, area.height + 383);
        const plat::ScreenRect outer = window->OuterRect();
        EXPECT_GE(outer.width, 640);
        EXPECT_GE(outer.height, 480);
        EXPECT_LE(outer.width, area.width);
        EXPECT_LE(outer.height, area.height);
        EXPECT_GE(outer.x, area.x);
        EXPECT_GE(outer.y, area.y);
        EXPECT_LE(outer.x + outer.width, area.x + area.width);
        EXPECT_LE(outer.y + outer.height, area.y + area.height);
        DestroyMainWindow(0);
        // What is written back is what the window had, not the impossible value.
        EXPECT_LE(g_Settings.windowWidth, area.width);
        EXPECT_LE(g_Settings.windowHeight, area.height);
        EXPECT_GE(g_Settings.windowX, area.x);
        EXPECT_LE(g_Settings.windowY + g_Settings.windowHeight, area.y + area.height);
    }
}

// A driver whose compiler refuses the game's shaders still gets a game: the window opens, the
// software renderer draws and the GL context only presents its frames.
TEST(FirstRunWindow, ShadersThatDoNotCompileLeaveTheSoftwareRenderer) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
    QuadShaderSources& sources = ActiveQuadShaderSources();
    const QuadShaderSources kept = sources;
    sources.fragments[2] = "#version 330 core\nthis is not a shader\n";

    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    sources = kept;
    EXPECT_EQ(RendererKind, 0);
    plat::Window* window = GameWindow();
    ASSERT_NE(window, nullptr);
    window->Show();
    plat::Window::Settle();
    // The menu's frame is drawn into the software back buffer and reaches the window: what the
    // display shows there is the part of the buffer the frame laid out, as the frame dump writes
    // it, pixel for pixel (the window is no larger than the level behind the menu, so nothing is
    // scaled).
    const std::string dump = fyqtest::MakeScratchFolder("software-renderer") + "/frame.ppm";
    g_ViewHost.captureOutputPath = dump;
    RedrawNextFrame();
    FrontEnd().Tick();
    g_ViewHost.captureOutputPath.clear();
    plat::PixelRows shown;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(window->ReadShownPicture(shown, width, height)) << "the display cannot be asked for the picture";
    fyqtest::WritePng(fyqtest::Frame{{shown, width, height}}, "software-renderer-window");
    std::ifstream in(dump, std::ios::binary);
    const std::string drawnBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ASSERT_EQ(drawnBytes.size(), head.size() + size_t(width) * size_t(height) * 3u)
        << "the frame laid out is not the window's size";
    ASSERT_EQ(drawnBytes.substr(0, head.size()), head);
    int32_t lit = 0, same = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* rgb = reinterpret_cast<const uint8_t*>(drawnBytes.data()) + head.size() +
                                 (size_t(y) * size_t(width) + size_t(x)) * 3u;
            const uint32_t drawn = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            const uint32_t onWindow = shown[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu;
            lit += onWindow != 0 ? 1 : 0;
            same += onWindow == drawn ? 1 : 0;
        }
    EXPECT_GT(lit, width * height / 2) << "the window is mostly black";
    EXPECT_GT(int64_t(same) * 100, int64_t(width) * height * 99) << "the window does not show the frame drawn";
    DestroyMainWindow(0);
}

// The quit message a closed window leaves behind belongs to it: a window opened afterwards in the
// same process runs its loop until it is closed itself.
TEST(FirstRunWindow, AWindowOpenedAfterAnotherClosedRunsUntilItIsClosed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    DestroyMainWindow(3);

    ASSERT_EQ(CreateMainWindow(), 1);
    int exitCode = -1;
    for (int32_t pass = 0; pass < 10; ++pass) ASSERT_TRUE(MainLoopPass(exitCode)) << "pass " << pass;
    DestroyMainWindow(5);
    int32_t passes = 0;
    while (MainLoopPass(exitCode) && passes < 100) ++passes;
    EXPECT_EQ(exitCode, 5);
}

}  // namespace

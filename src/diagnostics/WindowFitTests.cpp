#include "diagnostics/WindowFitTests.h"

#include <memory>
#include <string>

#include "content/Level.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "render/ViewHost.h"

namespace {

// A level of the given size in tiles; only its size matters to the window.
Level LevelOfTiles(int32_t columns, int32_t rows) {
    Level level;
    level.width = columns;
    level.height = rows;
    return level;
}

}  // namespace

void TestWindowFit() {
    ReportPrintf("\n42. the window: the player's size, never larger than the level\n");

    // A hidden window of the game's own kind: resizable, with a GL context and a menu that, kept
    // as data, adds nothing to the frame.
    plat::WindowOptions options;
    options.title = "fit";
    options.width = 800;
    options.height = 720;
    options.hidden = true;
    std::string error;
    std::unique_ptr<plat::Window> window;
    // Without a display there is no window to make; asking the video drivers anyway loads GL
    // libraries that are never unloaded.
    if (plat::HasEnv("DISPLAY") || plat::HasEnv("WAYLAND_DISPLAY")) window = plat::Window::Create(options, error);
    else error = "there is no display to open a window on";
    g_SelfTestReport.ExpectBool("a hidden window of the game's style", window != nullptr, 1);
    if (!window) {
        ReportPrintf("       %s\n", error.c_str());
        return;
    }
    window->Place(plat::ScreenRect{100, 100, 800, 720});

    // The placement the settings keep, as the game's view host reads and writes it.
    WindowPlacement placement;
    placement.x = 100;
    placement.y = 100;
    placement.width = 800;
    placement.height = 720;
    auto host = std::make_unique<ViewHost>();
    host->window = window.get();
    host->placement = &placement;

    // Levels are whole tiles: 30 x 8 (1920 x 512), 30 x 22 (1920 x 1408), 30 x 14 (1920 x 896).
    const Level shortLevel = LevelOfTiles(30, 8);
    const Level tallLevel = LevelOfTiles(30, 22);
    const Level middleLevel = LevelOfTiles(30, 14);

    int32_t w0 = 0, h0 = 0;
    window->ClientSize(w0, h0);
    ReportPrintf("       the player's window has a client of %dx%d\n", w0, h0);

    host->ApplyWindowSize(&shortLevel);
    host->RememberPlacement();
    int32_t w1 = 0, h1 = 0;
    window->ClientSize(w1, h1);
    CheckNear("a short level: the client is the level's height", h1, 512, 0);
    CheckNear("and the player's width", w1, w0, 0);
    CheckNear("and the player's size is still the player's", placement.height, 720, 0);

    const plat::ScreenRect outer = window->OuterRect();
    window->Place(plat::ScreenRect{150, 120, outer.width, outer.height});
    host->RememberPlacement();
    CheckNear("moving it keeps the player's size", placement.height, 720, 0);
    CheckNear("and takes where it went", placement.x, 150, 0);

    host->ApplyWindowSize(&tallLevel);
    host->RememberPlacement();
    int32_t w2 = 0, h2 = 0;
    window->ClientSize(w2, h2);
    CheckNear("a tall level after it has the player's window back", h2, h0, 0);

    const plat::ScreenRect moved = window->OuterRect();
    window->Place(plat::ScreenRect{moved.x, moved.y, 760, 640});
    host->RememberPlacement();
    CheckNear("a size the player chose is kept", placement.height, 640, 0);

    host->ApplyWindowSize(&middleLevel);
    CheckNear("and a level it fits leaves it alone", window->OuterRect().height, 640, 0);

    host->window = nullptr;
    host->placement = nullptr;
    host.reset();
    window.reset();
}

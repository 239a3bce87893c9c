#include "app/GameView.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "render/QuadRenderer.h"
#include "render/ViewHost.h"
#include "world/AtlasPlane.h"
#include "world/RunState.h"
#include "world/World.h"

namespace {

std::unique_ptr<plat::Window> g_window;
WindowPlacement g_placement;
bool g_frameWait = true;

// On a software rasteriser the level behind the menus is drawn at most this often: it is
// scenery, and each of its frames costs the CPU a whole rasterisation.
constexpr uint32_t kSoftwareBackdropFrameMs = 33;
uint32_t g_lastBackdropFrame = 0;
bool g_backdropFrameDue = true;

bool BackdropFrameWaits() {
    const QuadRenderer* renderer = g_ViewHost.renderer.get();
    if (renderer == nullptr || !renderer->SoftwareRasteriser() || RendererKind != 1) return false;
    if (!g_ViewHost.captureOutputPath.empty() || std::getenv("FYQ_DUMP_FRAME") != nullptr) return false;
    const uint32_t now = plat::TimeMs();
    if (!g_backdropFrameDue && now - g_lastBackdropFrame < kSoftwareBackdropFrameMs) return true;
    g_backdropFrameDue = false;
    g_lastBackdropFrame = now;
    return false;
}


void TakePlacementFromSettings() {
    g_placement.x = g_Settings.windowX;
    g_placement.y = g_Settings.windowY;
    g_placement.width = std::max<int32_t>(g_Settings.windowWidth, 640);
    g_placement.height = std::max<int32_t>(g_Settings.windowHeight, 480);
    g_placement.fullscreen = g_Settings.fullScreen;
}

// The settings' size and place brought onto the work area, the frame the window wears counted: a
// size no display holds (a hand-edited file, a monitor since unplugged) would keep the window from
// being made or shown, and a place near an edge would start it partly off the display.
void FitPlacementTo(const plat::ScreenRect& area, const plat::Window& window) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window.FrameBorders(left, top, right, bottom);
    g_placement.width = std::max(std::min(g_placement.width, area.width - left - right), 640);
    g_placement.height = std::max(std::min(g_placement.height, area.height - top - bottom), 480);
    const int32_t outerWidth = g_placement.width + left + right;
    const int32_t outerHeight = g_placement.height + top + bottom;
    g_placement.x = std::max(std::min(g_placement.x, area.x + area.width - outerWidth), area.x);
    g_placement.y = std::max(std::min(g_placement.y, area.y + area.height - outerHeight), area.y);
}

void GivePlacementToSettings() {
    g_Settings.windowX = g_placement.x;
    g_Settings.windowY = g_placement.y;
    g_Settings.windowWidth = g_placement.width;
    g_Settings.windowHeight = g_placement.height;
    g_Settings.fullScreen = g_placement.fullscreen;
}

}  // namespace

int32_t OpenGameWindow(bool hidden) {
    TakePlacementFromSettings();
    // The first frame's back buffer is made ready beside the window, at the size asked for as far
    // as the display holds it: a hand-edited size is brought onto the display below.
    plat::ScreenRect display;
    int32_t firstWidth = 0;
    int32_t firstHeight = 0;
    if (plat::Window::PrimaryWorkArea(display)) {
        firstWidth = std::min(g_placement.width, display.width);
        firstHeight = std::min(g_placement.height, display.height);
    }
    std::future<ViewHost::PreparedBackBuffer> backBuffer =
        std::async(std::launch::async, ViewHost::PrepareBackBuffer, firstWidth, firstHeight);
    plat::WindowOptions options;
    options.width = g_placement.width;
    options.height = g_placement.height;
    // Made where the player left it: moving it after would wait on the window manager.
    options.positioned = true;
    options.x = g_placement.x;
    options.y = g_placement.y;
    options.hidden = hidden;
    std::string error;
    g_window = plat::Window::Create(options, error);
    if (!g_window) {
        plat::LogLine(plat::Utf8ToUtf16(error));
        return 1;
    }
    // Put back where the player left it, as near as the display allows.
    plat::ScreenRect area;
    if (g_window->WorkArea(area)) {
        FitPlacementTo(area, *g_window);
        g_window->PlaceInside(g_placement.x, g_placement.y, g_placement.width, g_placement.height);
    }
    g_ViewHost.window = g_window.get();
    g_ViewHost.placement = &g_placement;
    g_ViewHost.world = &g_World;
    g_ViewHost.AdoptBackBuffer(backBuffer.get());
    // The software renderer draws into the back buffer; the GL renderer still presents it.
    ChooseRendererFromEnvironment();
    // Shaders that do not compile leave the software renderer, presented through the same context.
    // The compiled programs are kept beside the player's other caches.
    const std::u16string caches = plat::UserCacheHome();
    std::unique_ptr<QuadRenderer> renderer =
        CreateQuadRenderer(*g_window, &error, caches.empty() ? std::u16string() : caches + u"/quorvane");
    if (!renderer) {
        plat::LogLine(plat::Utf8ToUtf16(error));
        return 2;
    }
    g_ViewHost.renderer = std::move(renderer);
    SetFontRenderer(g_ViewHost.renderer.get());
    g_window->SetMinimumSize(640, 480);
    FitWindowToNoLevel();
    // The manager may frame the window after it is shown: once it has, the frame too is on the display.
    if (!hidden) g_ViewHost.FitOnceFramed();
    return 0;
}

void KeepWindowPlacement() { GivePlacementToSettings(); }

void CloseGameWindow() {
    GivePlacementToSettings();
    SetFontRenderer(nullptr);
    g_ViewHost.overlay = nullptr;
    g_ViewHost.Destroy();
    g_window.reset();
}

plat::Window* GameWindow() { return g_window.get(); }

void SetCameraTarget(CGraphicObject* sprite) { g_ViewHost.cameraTarget = sprite; }

void SetCameraPoint(int32_t x, int32_t y) {
    g_ViewHost.cameraX = x;
    g_ViewHost.cameraY = y;
}

void CameraPoint(int32_t& x, int32_t& y) {
    x = g_ViewHost.cameraX;
    y = g_ViewHost.cameraY;
}

bool CameraFollowsShip() { return g_ViewHost.cameraTarget != nullptr; }

void LevelPixelsPerPointerPixel(double& x, double& y) {
    g_ViewHost.LevelPixelsPerClientPixel(TheCatalogue().level, x, y);
}

void FitWindowToLevel(Catalogue& catalogue) { g_ViewHost.ApplyWindowSize(&catalogue.level); }

void FitWindowToNoLevel() { g_ViewHost.ApplyTrackingLimits(nullptr); }

void RememberWindowPlacement() {
    g_ViewHost.WindowMoved();
    g_ViewHost.RememberPlacement();
    GivePlacementToSettings();
}

void SettleWindowFrame() { g_ViewHost.SettleFrame(); }

void SetFullScreen(bool on) {
    g_ViewHost.SetFullscreen(on);
    GivePlacementToSettings();
}

bool IsFullScreen() { return g_ViewHost.fullscreenWanted; }

bool PresentGameFrame(Catalogue* level, IUIOverlay* screen) {
    if (!g_window) return false;
    // No level given: the one behind the menus.
    if (level == nullptr && BackdropFrameWaits()) return true;
    // The level behind the menus is drawn from its own run's plane and frame blend.
    std::optional<ScopedRun> backdrop;
    if (level == nullptr && TheBackdrop.active) backdrop.emplace(BackdropRun());
    g_ViewHost.overlay = screen;
    g_window->SetVerticalSync(g_frameWait);
    Catalogue& catalogue = level ? *level : TheCatalogue();
    // Without a loaded level the menus are drawn over the plain back buffer.
    if (!catalogue.grid) return PresentMenuFrame(screen);
    g_ViewHost.tileset = &catalogue.CurrentTileset();
    g_ViewHost.cells = catalogue.grid;
    return g_ViewHost.PresentFrame(&catalogue.level);
}

int32_t FramesPresented() { return g_ViewHost.renderer ? g_ViewHost.renderer->Stats().frames : 0; }

void WarmUpMenuPresent() {
    // Nothing is presented on a hidden window (quiet runs, the capture mode read their frames
    // back): the GL would compile for a draw that never comes.
    if (!g_window || g_window->IsHidden() || !g_ViewHost.renderer) return;
    g_ViewHost.renderer->WarmUpPresent();
}

bool PresentMenuFrame(IUIOverlay* screen) {
    if (!g_window) return false;
    int32_t width = 0;
    int32_t height = 0;
    g_ViewHost.ClientSize(width, height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Nothing changed on the screen: the window keeps its picture.
    if (g_ViewHost.StillUnchanged(screen, width, height)) return true;
    if (!g_ViewHost.EnsureBackBuffer(width, height)) return false;
    g_ViewHost.backBuffer.FillRect(Rect{0, 0, width, height}, 0xFF0A0C10u);
    if (screen) screen->DrawCanvas(g_ViewHost.backBuffer, Rect{0, 0, width, height}, 0, 0);
    return g_ViewHost.Repaint();
}

void RedrawNextFrame() {
    g_backdropFrameDue = true;
    g_ViewHost.RedrawNextFrame();
}

void SetHudOverlay(IUIOverlay* hud) { g_ViewHost.hudOverlay = hud; }

void SetWindowTitle(std::u16string_view title) {
    if (g_window) g_window->SetTitle(plat::Utf16ToUtf8(title));
}

bool FrameWaitOn() { return g_frameWait; }
void SetFrameWait(bool on) { g_frameWait = on; }

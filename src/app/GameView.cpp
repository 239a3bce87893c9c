#include "app/GameView.h"

#include <memory>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/GpuDevice.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace {

std::unique_ptr<plat::Window> g_window;
plat::GpuDevice g_device;
bool g_frameWait = true;
bool g_fullScreen = false;

}  // namespace

int32_t OpenGameWindow(bool hidden) {
    plat::WindowOptions options;
    options.width = 1024;
    options.height = 768;
    options.hidden = hidden;
    std::string error;
    g_window = plat::Window::Create(options, error);
    if (!g_window) {
        plat::LogLine(plat::Utf8ToUtf16(error));
        return 1;
    }
    if (!g_device.Init(4096, error)) {
        plat::LogLine(plat::Utf8ToUtf16(error));
        return 2;
    }
    return 0;
}

void CloseGameWindow() {
    g_device.Release();
    g_window.reset();
}

plat::Window* GameWindow() { return g_window.get(); }

void SetCameraTarget(CGraphicObject*) {}
void SetCameraPoint(int32_t, int32_t) {}
void FitWindowToLevel(Catalogue&) {}
void RememberWindowPlacement() {}

void SetFullScreen(bool on) {
    if (g_window && g_window->SetDesktopFullscreen(on)) g_fullScreen = on;
}

bool IsFullScreen() { return g_fullScreen; }

bool PresentGameFrame(Catalogue*, const std::vector<StandInLine>&) {
    if (!g_window) return false;
    int32_t width = 0;
    int32_t height = 0;
    g_window->ClientSize(width, height);
    g_device.BindTarget(0, width, height);
    g_device.Clear(0.04f, 0.05f, 0.06f, 1.0f);
    g_window->SetVerticalSync(g_frameWait);
    g_window->Swap();
    return true;
}

void SetWindowTitle(std::u16string_view title) {
    if (g_window) g_window->SetTitle(plat::Utf16ToUtf8(title));
}

bool FrameWaitOn() { return g_frameWait; }
void SetFrameWait(bool on) { g_frameWait = on; }

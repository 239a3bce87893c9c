/*
 * Runs the kit board in its own 1280 by 720 window until back, a close or a quit ends the loop.
 * Each turn drains the window's events into KitScreen, polls the controller, then draws the board
 * once at the client area's present size. Whatever device an action came from, its outcome goes
 * through one handler, and only back is acted on. The fonts and the UI faces depend on the
 * renderer, so they are set up after it and released before it.
 */
#include "frontend/KitBoardWindow.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "render/QuadRenderer.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIKitScreen.h"

namespace {

// Bounds the pad actions taken in one frame, so that a long queue cannot hold up drawing; those
// left over stay queued for the next turn.
constexpr int32_t kMaxPadActionsPerFrame = 16;

}  // namespace

int32_t RunKitBoardWindow() {
    plat::WindowOptions options;
    options.width = 1280;
    options.height = 720;
    std::string error;
    std::unique_ptr<plat::Window> window = plat::Window::Create(options, error);
    if (!window) {
        plat::LogLine(u"the kit board needs a window: " + plat::Utf8ToUtf16(error));
        return 1;
    }
    // The loop allows for a null renderer: input is still handled, nothing is drawn and each turn
    // sleeps 16 ms.
    std::unique_ptr<QuadRenderer> renderer = CreateQuadRenderer(*window);
    SetFontRenderer(renderer.get());
    LoadGameFonts();
    if (!InstallUIFaces()) plat::LogLine(u"some UI faces are missing from the program's resources");
    plat::SetTextInput(true);
    KitScreen.Build(false);

    std::vector<uint32_t> pixels;
    bool running = true;
    while (running) {
        plat::Msg event;
        // Clearing the flag does not leave at once: the rest of the events and this turn's drawing
        // still run.
        const auto handle = [&](const UIOutcome& out) {
            if (out.kind == kOutcomeBack) running = false;
        };
        while (plat::PeekEvent(event)) {
            switch (event.id) {
                case plat::kMsgQuit:
                case plat::kMsgClose: running = false; break;
                case plat::kMsgKeyDown:
                    InputMode = kInputKeyboard;
                    handle(KitScreen.KeyDown(event.vk));
                    break;
                // Asked before every unit, as one character may change whether a field is still
                // being edited.
                case plat::kMsgChar:
                    for (char16_t unit : event.text)
                        if (KitScreen.FocusedIsEditing()) KitScreen.Char(unit);
                    break;
                case plat::kMsgMouseMove:
                    InputMode = kInputMouse;
                    KitScreen.Hover(event.x, event.y);
                    break;
                case plat::kMsgLButtonDown:
                    InputMode = kInputMouse;
                    handle(KitScreen.Click(event.x, event.y));
                    break;
                default: break;
            }
        }
        PollController(plat::TimeMs());
        int32_t action = 0;
        for (int32_t n = 0; n < kMaxPadActionsPerFrame && ThePad.PopAction(action); ++n) handle(KitScreen.Act(action));

        int32_t width = 0, height = 0;
        window->ClientSize(width, height);
        // There is nothing to draw on, so the turn sleeps instead of spinning; events are still
        // read at the top of the next one.
        if (width <= 0 || height <= 0 || window->IsMinimised()) {
            plat::SleepMs(16);
            continue;
        }
        const Rect view{0, 0, width, height};
        if (renderer && RendererKind == 1) {
            if (renderer->BeginFrame(width, height, 0.0f, width, height) && renderer->BeginScreenPass()) {
                const QuadTarget target{&renderer->Batch(), nullptr, 1};
                KitScreen.DrawQuads(target, view);
                renderer->EndFrame(nullptr);
            }
        } else if (renderer) {
            // Refilled every frame, which clears the last picture and follows a resized window;
            // the surface draws straight into this buffer.
            pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
            Surface surface;
            surface.Init(pixels.data(), width, height, 0);
            KitScreen.DrawCanvas(surface, view, 0, 0);
            renderer->PresentSurface(surface, view);
        } else {
            plat::SleepMs(16);
        }
    }
    plat::SetTextInput(false);
    ReleaseUIFaces();  // the atlases' textures go back to the renderer before it goes
    // The font code must let go of its renderer pointer before the renderer is destroyed, and the
    // renderer goes before the window it was created on.
    SetFontRenderer(nullptr);
    renderer.reset();
    window.reset();
    return 0;
}

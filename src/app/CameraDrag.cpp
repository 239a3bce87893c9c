#include "app/CameraDrag.h"

#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "content/Catalogue.h"
#include "platform/Events.h"
#include "platform/Window.h"

namespace {

bool g_dragging = false;
int32_t g_lastX = 0;
int32_t g_lastY = 0;
// What the scaled moves left over below a level pixel, carried to the next move.
double g_carryX = 0.0;
double g_carryY = 0.0;

void HoldPointer(bool on) {
    if (plat::Window* window = GameWindow()) window->HoldPointerForDrag(on);
}

// A flown run with nothing over it: menus and the pause menu keep their clicks.
bool ScreenShown() { return !InPlay || RunPaused || FrontEnd().HasScreen(); }

}  // namespace

bool CameraDragMessage(const plat::Msg& message) {
    switch (message.id) {
        case plat::kMsgLButtonUp:
            EndCameraDrag();
            return false;
        case plat::kMsgLButtonDown:
            if (ScreenShown() || !TheCatalogue().grid || CameraFollowsShip()) return false;
            g_dragging = true;
            g_lastX = message.x;
            g_lastY = message.y;
            g_carryX = g_carryY = 0.0;
            HoldPointer(true);
            return true;
        case plat::kMsgMouseMove: {
            if (!g_dragging || ScreenShown()) return false;
            int32_t x = 0;
            int32_t y = 0;
            CameraPoint(x, y);
            // The level follows the pointer, scaled as it is drawn: the camera moves the other way.
            double perX = 1.0, perY = 1.0;
            LevelPixelsPerPointerPixel(perX, perY);
            g_carryX += (message.x - g_lastX) * perX;
            g_carryY += (message.y - g_lastY) * perY;
            const auto dx = static_cast<int32_t>(g_carryX);
            const auto dy = static_cast<int32_t>(g_carryY);
            g_carryX -= dx;
            g_carryY -= dy;
            SetCameraPoint(x - dx, y - dy);
            g_lastX = message.x;
            g_lastY = message.y;
            return true;
        }
        default:
            return false;
    }
}

void EndCameraDrag() {
    if (!g_dragging) return;
    g_dragging = false;
    HoldPointer(false);
}

// What the game's window code asks of the picture: the window and its graphics, the camera, the
// window fitted to a level, a frame of the world with a screen over it, the title, and the
// frame-wait switch. One place, so the window, loop and level code do not depend
// on how the frame is drawn.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/TString.h"

class Catalogue;
class IUIOverlay;
class CGraphicObject;
namespace plat {
class Window;
}

// 1 the window could not be made, 2 the graphics could not start, 0 on success.
int32_t OpenGameWindow(bool hidden);
void CloseGameWindow();
// The window's place and full-screen state, as last remembered, into the settings (closing the
// window does this too); the window itself is not asked.
void KeepWindowPlacement();
plat::Window* GameWindow();

// The camera follows a sprite, or (null) stays at a fixed point.
void SetCameraTarget(CGraphicObject* sprite);
void SetCameraPoint(int32_t x, int32_t y);
// The camera's fixed point (used while it follows no ship).
void CameraPoint(int32_t& x, int32_t& y);
bool CameraFollowsShip();
// Level pixels crossed by a pointer moving one pixel in the window, on each axis, with the
// loaded level drawn as it is now (scaled up in full screen and in windows larger than it).
void LevelPixelsPerPointerPixel(double& x, double& y);
void FitWindowToLevel(Catalogue& catalogue);
// The window may again be as large as the work area: no level is flown.
void FitWindowToNoLevel();
void RememberWindowPlacement();
// Back from full screen: the window's place and limits once the window manager has framed it.
void SettleWindowFrame();
void SetFullScreen(bool on);
bool IsFullScreen();

// One frame: the loaded level with the world (else the backdrop colour), the screen over it
// (null none), presented. False when nothing could be presented. With no level given (the one
// behind the menus) on a software rasteriser, at most one frame in 33 ms is drawn.
bool PresentGameFrame(Catalogue* level, IUIOverlay* screen);

// Frames that reached the window since it was made; a frame the same as the one shown is not
// presented again and does not count.
int32_t FramesPresented();

// A frame of the screen alone on the backdrop colour, presented.
bool PresentMenuFrame(IUIOverlay* screen);
// What the window's first menu frame needs of the GL made ready ahead of it; nothing is drawn,
// and nothing is done for a hidden window.
void WarmUpMenuPresent();

// Frames the same as the picture on the window are not drawn again; this draws the next one
// anyway (the window was uncovered, moved or sized).
void RedrawNextFrame();

// The HUD drawn over a flown run; null hides it.
void SetHudOverlay(IUIOverlay* hud);

void SetWindowTitle(std::u16string_view title);

// Whether presenting waits for the display (on) or the loop paces itself (off).
bool FrameWaitOn();
void SetFrameWait(bool on);

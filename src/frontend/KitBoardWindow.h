// "--ui-kit": the kit board alone in the game's window, driven by the keyboard, the mouse and a
// controller, until the window is closed or the board is left with back.
#pragma once

#include <cstdint>

int32_t RunKitBoardWindow();

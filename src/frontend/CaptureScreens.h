// The screens the capture mode draws by name, each filled with its sample content so that no
// server is asked and the picture is the same on every machine.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CUIScreen;

// The screen drawn over a flown run (the kit board), null none.
extern CUIScreen* CaptureOverlayScreen;

// An unknown name shows the main menu; levelNumber (0 none) is the level the screen is about.
void ShowCaptureScreen(const CTString& name, int32_t levelNumber);

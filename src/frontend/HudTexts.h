// The HUD's texts, filled once a frame while a level is flown: the time so far, the items home in
// a co-operative run, the session's banner, the frame rate and the two teaching hints.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CUIScreen;

// The screen the frame draws as the HUD, set by UpdateHudScreen.
extern CUIScreen* HudOverlayScreen;
extern CTString SessionStatusText;

void UpdateHudScreen();
void UpdateHudHints();
// "%lu.%lu": whole seconds and tenths of the steps between the clock's start and the end
// (the finish step once there is one), truncated.
CTString HudTimeText(int32_t endStep, int32_t clockStart);
// Forgets the frame-rate clock and the item last hooked (a new run).
void ResetHudTexts();

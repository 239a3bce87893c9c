// The options controller: fills the options screen from the settings and the running game,
// applies each change at once, waits for the key or controller button of a binding, and saves the
// settings when the screen is left.
#pragma once

#include <cstdint>

#include "ui/UIScreen.h"

class COptionsScreen;

CUIScreen* OptionsScreenObject();
// Fills and builds the options; -1 keeps the tab shown.
void BuildOptions(int32_t tab);
// A switch, slider or the name field changed.
void OptionChanged(int32_t id, int32_t value);
// The name typed on the Game tab into the settings; leaving with it empty stores "Anonymous".
void SaveTypedName(bool leaving);
void HandleOptionsOutcome(const UIOutcome& outcome);
// The options over the pause (command 17).
void OpenOptionsOverPause();
// Whether the options show now (state 2, or over the pause).
bool OptionsShown();

// A key while a binding waits: true when the wait took it (bound, cancelled or ignored).
bool OptionsBindingKey(int32_t virtualKey, bool repeat);
// The controller while a binding waits, once a frame: true when the wait took this frame.
bool OptionsBindingPad();
// A click while a binding waits cancels it; true when there was one.
bool CancelBindingWait();
// The window's full screen or the sound output changed while the options show: the screen follows.
void OptionsFollowFullScreen();

// Leaving the options: the settings are written at once, in one replacement of their file.
void SaveSettingsOnLeaving();

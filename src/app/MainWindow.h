// The main window: made with the graphics, sound set, level art and fonts; its messages routed to
// the front end and the run; everything taken down when it goes.
#pragma once

#include <cstdint>

#include "app/Entry.h"
#include "foundation/TString.h"

namespace plat {
struct Msg;
}

extern int32_t WindowActive;
// Centre on Player: 1 (from the start) while the camera follows the local ship of a run, 0 while
// the view is held where the ship was. The window has no menu bar: C while flying flips it.
extern int32_t CentreOnPlayer;

// 1 when the window, graphics, art and fonts are up; 0 after its message.
int32_t CreateMainWindow();
// The window procedure: one message of the window.
void MainWndProc(const plat::Msg& message);
void ShutdownApp();
// The window's close (Quit, F12, the system's close, a quit signal). While a worker brings in what
// the player's files must keep, the quit waits for it with the window up and a line saying so;
// closing again ends the game at once with what is known by then.
void CloseMainWindow();
// One pass of the main loop while a quit waits: true when it took the pass.
bool QuitWaitPass();
// The main thread is held up after a quit (a display that stopped answering, a step that runs
// long): what a quit keeps that can be kept from another thread, without the main thread's work
// (the window's place, the settings and scores, an answered name registration).
void KeepWhileHeldUp();
// The display went away under the game: what a quit keeps is kept without touching it.
void KeepWithoutTheDisplay();
// The key that, while flying, holds the view still or has it follow the ship again, for the
// player's key bindings (ViewHoldKeyOf).
int32_t ViewHoldKey();
// F11, Alt+Enter and the options' switch: the window's full screen flipped.
void ToggleFullScreen();
// The window is closed (Quit, F12, the system's close): it goes and the loop ends.
void PostCloseMessage();
int32_t PumpMessages();
void ResizeClientArea(int32_t width, int32_t height);
int DestroyMainWindow(int code);

// The title "%s (%s)" of the level flown, with "[PAUSED] " before it while paused; "Quorvane"
// with no level.
void SetLevelTitle(const CTString& levelName);
void SetPausedTitle(bool paused);
void SetPlainTitle();

// The start-up message box (or standard error when none can be shown).
void ShowMessageBox(const CTString& text, MessageKind kind);

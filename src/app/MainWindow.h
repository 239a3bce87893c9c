// The main window: made with the graphics, sound set, level art and fonts; its messages routed to
// the front end and the run; everything taken down when it goes.
#pragma once

#include <cstdint>

#include "app/Entry.h"
#include "foundation/TString.h"
#include "platform/MenuModel.h"

namespace plat {
struct Msg;
}

// The window menu's command ids.
enum MenuCommand : int32_t {
    kMenuNew = 40013,
    kMenuClose = 40014,
    kMenuExit = 40015,
    kMenuNewWindow = 40016,
    kMenuAbout = 40017,
    kMenuOptions = 40018,
    kMenuCentreOnPlayer = 40019,
    kMenuShowFrameRate = 40020,
    kMenuPause = 40021,
    kMenuFullScreen = 40028,
    kMenuHighScores = 40031,
    kCommandClose = 10001,
};

extern int32_t WindowActive;

// The menu of the main window, kept as data (no menu bar is drawn).
plat::MenuModel& GameMenu();

// 1 when the window, graphics, art and fonts are up; 0 after its message.
int32_t CreateMainWindow();
// The window procedure: one message of the window.
void MainWndProc(const plat::Msg& message);
void ShutdownApp();
// The key that, while flying, holds the view still or has it follow the ship again: C, or 0 while
// a control of the ship is bound to C (then C flies).
int32_t ViewHoldKey();
// F11, Alt+Enter, the menu item and the options' switch: the window's full screen flipped.
void ToggleFullScreen();
// The window is closed (Exit, F12, the system's close): it is destroyed and the loop ends.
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

// The builders of the three slab menus (main, pause, multiplayer) and of the plain notice that
// stands for the screens of later states. Item ids are command ids.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CSlabMenuScreen;

// Screens filled with fixed sample content and no server asked (captures and self-tests).
extern bool UISampleData;
// The repository's new-levels line; the main menu's notice shows it when nothing comes first.
extern CTString NewLevelsNews;
// The server said it registers no names.
extern bool ServerRegistersNoNames;

void BuildMainMenu();
// The notice the main menu shows for the player to read is done with (the player left the menu).
void ForgetMainMenuNotice();
// A frame of the main menu, with its notice, was put in the window.
void MainMenuShown();
// The main menu is left: its notice is done with once a frame showed it, else it waits for the
// next menu (a level given on the command line starts before the first frame).
void LeaveMainMenu();
void BuildMultiplayerMenu();
void BuildPauseMenu();

// The texts the builders compose, for the tests.
CTString LevelCountDetail(int32_t levels);
// open -1 when not known; full counts only once open is known.
CTString MainMenuRoomsDetail(int32_t open, int32_t full, bool sample);
CTString MultiplayerRoomsDetail(int32_t open, int32_t full);
// Steps flown (finish + 1 once finished, else the world's) less the clock's start, as "%.1fs"
// truncated to tenths.
CTString PauseTimeText(int32_t endStep, int32_t clockStart);
// The words of a title, one a line, at most three.
void SplitHeading(const CTString& titleText, CSlabMenuScreen& menu);

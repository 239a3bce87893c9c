// The sample data the screens were designed from, filled into a screen through its own
// interface exactly as the flow fills it with the game's data.
#pragma once

#include <cstdint>
#include <string>

#include "screens/FieldScreen.h"
#include "screens/HudScreen.h"
#include "screens/InfoScreen.h"
#include "screens/LevelSelectScreen.h"
#include "screens/LibraryScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/RecordsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/RunOverScreen.h"
#include "screens/SlabMenuScreen.h"
#include "screens/TableScreen.h"

void MockMainMenu(CSlabMenuScreen& menu, bool withUpdate);
// The HUD has no Build.
void MockHud(CHudScreen& hud, int32_t drums);
// Not built: the caller builds with the focus it wants.
void MockLevelSelect(CLevelSelectScreen& screen, bool choosingForRoom);
LevelSelectItem MockLevelItem(int32_t levelId, std::u16string title, std::u16string modeLine, bool coop,
                              std::u16string best, bool hasGhost);
void MockResult(CRunOverScreen& screen, bool newBest);
void MockLevelTable(CTableScreen& screen, int32_t runCount);
// Quorvane with 4 levels, Reactor with 5, Meltdown with lastPackLevels.
void MockRecords(CRecordsScreen& screen, int32_t lastPackLevels);

// A letter or a digit, or a blank.
bool NameFieldFilter(char16_t c);
void MockNameField(CFieldScreen& screen, const std::u16string& text);
// Not built: the caller builds the tab it wants.
void MockOptions(COptionsScreen& screen);
void MockRooms(CRoomsScreen& screen);
void MockLobby(CLobbyScreen& screen, int32_t seats, bool hosting, bool levelChosen);
void MockLibrary(CLibraryScreen& screen);
// progress -1: none.
void MockUpdatePage(CInfoScreen& screen, bool offered, bool enabled, int32_t progress);

// The long description of level 10 of the sample level select.
extern const char16_t kMockLongDescription[];

// The id of the screen's focused widget, -1 for none.
int32_t FocusedId(const CUIScreen& s);

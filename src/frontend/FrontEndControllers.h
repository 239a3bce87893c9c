// What the flow calls in the controllers of the level select, the level table and the result:
// each is defined in its controller's own file, beside the screen object it fills.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;
class CUIScreen;
struct UIOutcome;

// Level select (LevelSelectController.cpp).
CUIScreen* LevelSelectScreenObject();
void BuildLevelSelect(int32_t levelToFocus);
// The focused level row's level, else the focused pack's chosen level; 0 none.
int32_t LevelSelectFocusedLevel();
void RaceGhostOfLevel(int32_t level);
void OpenLevelTableFromSelect(int32_t level);
CTString LevelModeLine(const CLevelObject& level);
// The level select's rows of the outcome table.
void HandleLevelSelectOutcome(const UIOutcome& outcome);

// Level table (LevelTableController.cpp).
CUIScreen* LevelTableScreenObject();
void BuildLevelTable(uint32_t runToFocus);
// Empties the table's note line (entering state 3).
void ClearLevelTableNote();
void UpdateLevelSelectWorldStanding();
void RequestLevelWorldTable(const CLevelObject& level);
void PollTableResults();
void HandleLevelTableOutcome(const UIOutcome& outcome);

// Result (ResultController.cpp).
CUIScreen* ResultScreenObject();
void BuildRunOver();
void KeepTypedName(bool leaving);
void ResultAction(int32_t choice);
// The result screen is left, whichever way: the name typed is kept and written to the disk with
// the table at once.
void LeaveResultScreen();
void HandleResultOutcome(const UIOutcome& outcome);

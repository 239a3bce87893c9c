// What the controllers use of the front end's flow (until the state machine lands here).
#pragma once

#include <cstdint>

#include "app/FrontEnd.h"
#include "foundation/TString.h"

inline constexpr int32_t kStateLevelTable = 3;

extern int32_t ChoosingForRoom;
extern CTString LevelSelectNotice;
extern CTString BackdropLevelKey;
extern int32_t LastFlownLevel;
extern uint8_t TableFromLevelSelect;
extern bool UISampleData;

bool PlayChosenLevel(int32_t number);
bool SessionExists();

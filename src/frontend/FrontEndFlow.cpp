/*
 * Keeps the flow's shared values, and remembers a level as last flown only once FlyLevelNumber has
 * accepted it.
 */
#include "frontend/FrontEndFlow.h"

int32_t ChoosingForRoom = 0;
CTString LevelSelectNotice;
CTString BackdropLevelKey;
int32_t LastFlownLevel = 0;
uint8_t TableFromLevelSelect = 0;
bool UISampleData = false;

bool PlayChosenLevel(int32_t number) {
    if (!FlyLevelNumber(number)) return false;
    LastFlownLevel = number;
    return true;
}

bool SessionExists() { return false; }

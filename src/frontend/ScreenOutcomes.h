// Every front-end input ends here: what a screen returned, turned by screen into a command or a
// controller's action, and the commands themselves. Menu item ids are command ids.
#pragma once

#include <cstdint>

#include "ui/UIScreen.h"

void HandleScreenOutcome(CUIScreen* screen, const UIOutcome& outcome);
// Unknown ids, and commands whose condition fails, do nothing.
void RunFrontEndCommand(uint32_t command, int32_t argument);
// Stops the run behind the menus and flies the level; back to the level select with a notice
// when it cannot be loaded.
void PlayChosenLevel(int32_t number);

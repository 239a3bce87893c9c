// Fills the level select from the catalogue and this machine's score table, and carries out two
// of its buttons: racing a ghost of the focused level and opening its world table.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;

// 0 chooses the level by the level last settled on, else the level last flown.
void BuildLevelSelect(int32_t levelToFocus);
// "Race", "Co-op / 3 items", "Race / 4 starts".
CTString LevelModeLine(const CLevelObject& level);
void RaceGhostOfLevel(int32_t levelNumber);
void OpenLevelTableFromSelect(int32_t levelNumber);

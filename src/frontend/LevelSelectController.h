// Fills the level select from the catalogue and this machine's score table, and carries out two
// of its buttons: racing a ghost of the focused level and opening its world table.
#pragma once

// BuildLevelSelect (0 chooses the level last settled on, else the level last flown),
// LevelModeLine ("Race", "Co-op / 3 items", "Race / 4 starts"), RaceGhostOfLevel and
// OpenLevelTableFromSelect are declared with the flow's other controllers.
#include "frontend/FrontEndControllers.h"

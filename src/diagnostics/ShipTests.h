// Tests 8c and 8b of the built-in suite: the tow rod on its own, then rocks, the drum's tow point,
// breaking and pairing, the ship's and drum's silhouettes and the first real level.
#pragma once

#include <cstdint>

// Test 8c.
void RunTowRodTest();
// Test 8b. False when the classic tileset has no rock: the runner then ends the suite at once.
bool RunRockAndDrumTest();

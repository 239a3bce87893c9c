// Tests 1 to 5 of the built-in suite: the level's distance field on tiny synthetic levels, the
// one-body contact solver and the penetration fix.
#pragma once

#include <cstdint>

// testSheetMask: the runner's 640 x 256 synthetic sheet mask (255 empty, 254 solid).
void RunCollisionFieldTests(const uint8_t* testSheetMask);

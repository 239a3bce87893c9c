// Tests 6, 6b and 7 of the built-in suite: shapes taken from artwork (alpha threshold, outline,
// radius, erosion, centre of mass), a shape that fills its own rectangle, and a turned shape
// meeting the level field.
#pragma once

#include <cstdint>

// testSheetMask: the runner's synthetic sheet mask, laid out as the current run's sheet size.
void RunSilhouetteTests(const uint8_t* testSheetMask);

// The level behind the menus: a level that stands behind them without being anybody's run, a run
// recorded off it flown back pose for pose, a changed run refused where it parts, another level's
// run refused, a level loaded for play taking the world back, and the art shapes' cache.
#pragma once

#include <cstdio>

int TestBackdrop(std::FILE* report);

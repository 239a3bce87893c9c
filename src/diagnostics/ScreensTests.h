// The concrete screens' check script: each screen built by itself from its mock-up, driven as a
// player drives it, and laid out at six window sizes for keys and for a pad, with the layout rules
// every screen keeps. A section for each screen this build has.
#pragma once

#include <cstdio>

int TestScreens(std::FILE* report);

// The front end's menus script: the overlay menu's rows, selection, keys, layout and clicks, a
// score row's team name fitted beside its detail, and the fireworks. Writes "-- menus --" into
// the report it is handed and returns its failures.
#pragma once

#include <cstdio>

int TestFrontEndMenus(std::FILE* report);

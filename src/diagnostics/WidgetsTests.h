// The front end's widgets script: focus moves over the kit board, the widgets' actions, typing
// into a field, a scrolled list, clicks and the pointer through the layout scale, the prompts by
// device, a layout sweep over window sizes, and painted pixels. Writes "-- the front end's
// widgets --" into the report it is handed and returns its failures.
#pragma once

#include <cstdio>

int TestFrontEndWidgets(std::FILE* report);

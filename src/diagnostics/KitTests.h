// The front end's kit script: the six UI faces from the resources, the face cache, the world
// text fonts, the layout scale and how the kit sets text. Writes "-- the front end's kit --"
// into the report it is handed and returns its failures.
#pragma once

#include <cstdio>

int TestFrontEndKit(std::FILE* report);

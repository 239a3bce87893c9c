#include "world/World.h"

int32_t World::ProcessBreaks(Catalogue* /*level*/) { return 0; }

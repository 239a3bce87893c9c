// A vent placed in a run's world: its kind (from the tileset) and where and how it sits.
#pragma once

#include <cstdint>

#include "content/Tileset.h"

struct Vent {
    VentSpec spec;
    uint32_t seed = 0;
    double x = 0.0;
    double y = 0.0;
    double dir = 0.0;  // byte angle of the blast at rest; 0 is up the screen
    int32_t motion = 0;
    double period = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    bool reverse = false;
    int32_t lastPhase = 0;
    int32_t pushed = 0;
    int32_t emitted = 0;
};

// A current placed in a run's world: its kind (from the tileset), its placement and its box.
#pragma once

#include <cstdint>

#include "content/Tileset.h"

struct Current {
    CurrentSpec spec;
    double x = 0.0;
    double y = 0.0;
    double dir = 0.0;
    double length = 0.0;
    double width = 0.0;
    double radius = 0.0;
    double speed = 0.0;
    bool anticlockwise = false;
    double surgeAt = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

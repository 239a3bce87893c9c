#include "world/Current.h"

#include "world/World.h"

void World::AddCurrent(const Current& current) {
    currents.push_back(new Current(current));
    gridDirty = 1;
}

void World::UpdateCurrents(double dt) {
    currentsActedOn = 0;
    if (!currents.empty()) currentsClock += dt;
}

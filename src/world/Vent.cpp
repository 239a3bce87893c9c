#include "world/Vent.h"

#include "world/World.h"

void World::AddVent(const Vent& vent) { vents.push_back(new Vent(vent)); }

void World::UpdateVents(double dt) {
    // The schedule and the push come with the vents themselves; a vent here only counts.
    (void)dt;
    for (Vent* vent : vents) {
        vent->pushed = 0;
        vent->emitted = 0;
    }
}

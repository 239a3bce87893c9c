#include "world/BurstParticle.h"

#include "world/World.h"

CBurstParticle::CBurstParticle() { mass = 0.1f; }

void CBurstParticle::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    x += vx * dt;
    y += vy * dt;
    age += dt;
    if (world && age >= life) world->lists[inSecondList ? kListBurstsOver : kListBurstsUnder].Delete(this);
}

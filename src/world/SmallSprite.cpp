#include "world/SmallSprite.h"

#include "world/World.h"

CSmallSprite::CSmallSprite() {
    damped = 1;
    mass = 1.0f;
}

void CSmallSprite::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    x += vx * dt;
    y += vy * dt;
    age += dt;
    if (world && age >= lifetime) world->lists[kListSmall].Delete(this);
}

// A player's ship: a rotatable sprite that turns, thrusts, reaches with the grapple and tows a
// drum on a rigid rod.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CShipSprite : public CRotatableSprite {
public:
    int32_t active = 1;   // a ship the world steps with its rod
    int32_t reaching = 0;
    int32_t hasRod = 0;
    CRotatableSprite* target = nullptr;  // the drum reached for or towed; not owned

    explicit CShipSprite(int32_t artCell);

    // The object the rod holds, or null without a rod.
    CRotatableSprite* RodObject() const { return hasRod ? target : nullptr; }
    void DropRod();
    void SolveRod(double dt);
};

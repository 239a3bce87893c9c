// Scenery that moves on a script and is moved by nothing.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CKinematicSprite : public CRotatableSprite {
public:
    Rect bandRect;   // its own picture in the fragment band; empty when it has none
    Rect coverRect;  // the level art it covers in the fragment band

    explicit CKinematicSprite(int32_t artCell);
    ~CKinematicSprite() override;

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void OnImpact2(double, double, double) override {}
    bool GetDefFlag() override { return true; }
    bool IsKinematic() override { return true; }
};

// An exhaust particle: a small sprite that lives for its lifetime and then leaves the world.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CSmallSprite : public CGraphicObject {
public:
    float scale = 0.0f;
    int32_t active = 0;

    CSmallSprite();

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface*, Surface*, int32_t, int32_t) override {}
    void DrawQuads(const QuadTarget&, int32_t, int32_t) override {}
    double GetRadius() override { return 1.0; }
};

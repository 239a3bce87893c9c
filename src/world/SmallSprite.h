// An exhaust particle: bounces off rock and bodies, cools from white to dark through the five
// colours of the plume ramp, and leaves the world when its lifetime is up.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class Tileset;

// The plume ramp, hottest first (0xRRGGBB); set for a flight from the tileset's ship.
inline constexpr uint32_t kClassicExhaust[5] = {0xFFFFFF, 0xF0F0A0, 0xC0C070, 0xA0A030, 0x808010};
extern uint32_t g_ExhaustRamp[5];
// The tileset's "ship" object's own five colours when it has them, else the classic five.
void ApplyShipExhaust(const Tileset& tileset);

class CSmallSprite : public CGraphicObject {
public:
    float scale = 0.0f;
    int32_t active = 0;

    CSmallSprite();

    // 0..6: how far it has cooled (6 when lifetime <= 0).
    int32_t Stage() const;
    // Its lifetime is up: it leaves the world.
    bool IsSpent() const { return lifetime < static_cast<int32_t>(age); }

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override { return 1.0; }
};

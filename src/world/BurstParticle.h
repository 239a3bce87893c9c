// A particle thrown by a break, a vent or a current: smoke, fire or a spark.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CBurstParticle : public CGraphicObject {
public:
    int32_t kind = 0;  // 0 smoke, 1 fire, 2 spark
    double size = 8.0;
    double endSize = 20.0;
    uint32_t colourFrom = 0xFFFFFF;
    uint32_t colourTo = 0x808080;
    double opacity = 0.8;
    double drag = 0.002;
    double life = 800.0;
    int32_t inSecondList = 0;

    CBurstParticle();

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface*, Surface*, int32_t, int32_t) override {}
    void DrawQuads(const QuadTarget&, int32_t, int32_t) override {}
    double GetRadius() override { return size; }
};

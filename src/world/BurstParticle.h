// A particle thrown by a break, a vent or a current: smoke, fire or a spark. It flies with drag,
// bounces off rock and bodies, may ride currents, and changes size, colour and opacity over its
// life. The world keeps these in its two burst lists (under and over the bodies).
#pragma once

#include <cstdint>

#include "world/Sprite.h"

// The fastest a burst particle flies, in px a ms: its cast against the rock looks at every half
// pixel of its way along a wall, so a pack's emitters that throw the most particles there are,
// as fast as they like, would take the step many times over. The built-in effects throw theirs at
// a quarter of it at most.
inline constexpr double kFastestBurstParticle = 2.0;

class CBurstParticle : public CGraphicObject {
public:
    int32_t kind = 0;          // 0 smoke, 1 fire, 2 sparks
    int32_t inSecondList = 0;  // 1 in the list drawn over the bodies
    double size = 0.0;
    double endSize = 0.0;
    uint32_t colourFrom = 0;  // 0xRRGGBB
    uint32_t colourTo = 0;
    double opacity = 0.0;
    double drag = 0.0;  // per ms, towards the flow it stands in
    int32_t hitsBodies = 0;
    int32_t clearOfBodies = 0;  // set once it has been outside every body
    int32_t followsCurrents = 0;
    double life = 1.0;  // ms

    CBurstParticle();

    // 0..1 through its life (1 when life <= 0).
    double LifeFraction() const;
    double GetSize() const;
    // Its life is up: it leaves the world.
    bool IsSpent() const { return age >= life; }
    uint32_t GetColour() const;
    double GetOpacity() const;
    // Collisions with the world's obstacle snapshot for this step.
    void HitObstacles(World* world);

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override;
};

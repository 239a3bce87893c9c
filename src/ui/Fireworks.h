// Rockets that rise from the bottom of the view and burst into sparks, stepped in milliseconds
// and drawn into the software surface. A fixed array: stepping and drawing never allocate.
#pragma once

#include <cstdint>

#include "world/Surface.h"

inline constexpr int32_t kFireworksCapacity = 384;

struct FireworkParticle {
    double x = 0, y = 0;    // from the view's top-left, y down
    double vx = 0, vy = 0;  // pixels per millisecond
    double age = 0, life = 0;
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t size = 0;
    uint8_t rocket = 0;
};

class Fireworks {
public:
    FireworkParticle particles[kFireworksCapacity];
    int32_t count = 0;
    double countdown = 0.0;
    uint32_t random = 0x1234ABCD;

    void Step(double dt, const Rect& view);
    void Burst(const FireworkParticle& rocket);
    void Draw(Surface& surface, int32_t originX, int32_t originY) const;
    // Count and countdown to 0; the random state stays.
    void Reset() {
        count = 0;
        countdown = 0.0;
    }

private:
    double Fraction();
    int32_t Draw15();
    void Remove(int32_t index) { particles[index] = particles[--count]; }
};

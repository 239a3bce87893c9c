/*
 * Simulates and draws a small fireworks show in one fixed array, where the first count entries are
 * live. Step launches a rocket whenever the countdown runs out, moves every particle and turns
 * spent rockets into sparks through Burst; Draw only reads the result. All the chance comes from
 * the one random state, so the same seed and the same steps give the same show.
 */
#include "ui/Fireworks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGravity = 0.00028;
constexpr double kSparkDrag = 0.00055;
constexpr uint8_t kRocketColours[6][3] = {{255, 90, 90},   {255, 200, 90},  {130, 255, 150},
                                          {120, 195, 255}, {230, 140, 255}, {255, 255, 190}};

}  // namespace

// Uses ten bits of the new state, so the result runs from 0 to 1023/1024 and never reaches 1.
double Fireworks::Fraction() {
    random = random * 214013u + 2531011u;
    return ((random >> 21) & 1023) / 1024.0;
}

int32_t Fireworks::Draw15() {
    random = random * 214013u + 2531011u;
    return static_cast<int32_t>((random >> 16) & 32767);
}

void Fireworks::Step(double dt, const Rect& view) {
    const double width = view.right - view.left, height = view.bottom - view.top;
    if (!(dt > 0.0) || !(width > 0.0) || !(height > 0.0)) return;
    countdown -= dt;
    if (countdown <= 0.0) {
        // The next launch is 320 to just under 760 ms away. This is set even when the array is
        // full, so that launch is skipped, not delayed.
        countdown = Fraction() * 440.0 + 320.0;
        if (count < kFireworksCapacity) {
            FireworkParticle& p = particles[count];
            const double f = Fraction();
            // Takes the state f came from without a new draw, so the colour goes with the launch
            // speed. The index is at most 32767 * 6 / 32768 = 5.
            const int32_t colour = static_cast<int32_t>(((random >> 16) & 32767) * 6 / 32768);
            // 0.00056 is twice kGravity, so this is the speed that climbs 0.5 to 0.72 of the
            // height. For a height of 1000 and f = 0 it is about 0.53, which rises 500.
            const double s = std::sqrt((f * 0.22 + 0.5) * height * 0.00056);
            p.red = kRocketColours[colour][0];
            p.green = kRocketColours[colour][1];
            p.blue = kRocketColours[colour][2];
            p.x = Fraction() * width * 0.8 + width * 0.1;
            p.y = height;
            p.vx = Fraction() * 0.06 - 0.03;
            p.vy = -s;
            // s / kGravity is the time to the top of the climb; a life of 0.6 to 1.45 times that
            // bursts some rockets on the way up and others as they fall.
            p.life = (Fraction() * 0.85 + 0.6) * (s / kGravity);
            p.age = 0.0;
            p.size = 2;
            p.rocket = 1;
            ++count;
        }
    }
    // Runs backwards because Remove fills the hole with the last particle, which has already been
    // moved. Sparks added by Burst land at or above i and so wait for the next Step.
    for (int32_t i = count - 1; i >= 0; --i) {
        FireworkParticle& p = particles[i];
        p.age += dt;
        p.vy += dt * kGravity;
        if (!p.rocket) {
            const double k = 1.0 - dt * kSparkDrag;
            p.vx *= k;
            p.vy *= k;
        }
        p.y += p.vy * dt;
        p.x += p.vx * dt;
        if (p.rocket && (p.age >= p.life || p.y <= height * 0.1)) {
            // A copy, because Remove overwrites the slot that p refers to.
            const FireworkParticle rocket = p;
            Remove(i);
            Burst(rocket);
            continue;
        }
        // A rocket blown off the view goes as a spark does, without bursting where nobody sees.
        if (p.age >= p.life || p.y > height + 8 || p.x < -8 || p.x > width + 8) Remove(i);
    }
}

void Fireworks::Burst(const FireworkParticle& rocket) {
    // Between 30 and 49 sparks, spread evenly round the circle with a little jitter; a full array
    // cuts the ring short.
    const int32_t sparks = Draw15() * 20 / 32768 + 30;
    for (int32_t i = 0; i < sparks && count < kFireworksCapacity; ++i) {
        const double a = Fraction(), b = Fraction();
        const double angle = a * 0.24 - 0.12 + i * 2.0 * 3.141592654 / sparks;
        const double speed = b * 0.15 + 0.05;
        FireworkParticle& p = particles[count++];
        p.x = rocket.x;
        p.y = rocket.y;
        p.vx = std::cos(angle) * speed + rocket.vx;
        p.vy = std::sin(angle) * speed + rocket.vy;
        p.age = 0.0;
        p.life = Fraction() * 900.0 + 700.0;
        p.red = rocket.red;
        p.green = rocket.green;
        p.blue = rocket.blue;
        random = random * 214013u + 2531011u;
        p.size = (random >> 30) & 1 ? 3 : 2;
        p.rocket = 0;
    }
}

void Fireworks::Draw(Surface& surface, int32_t originX, int32_t originY) const {
    for (int32_t i = 0; i < count; ++i) {
        const FireworkParticle& p = particles[i];
        double opacity = 1.0;
        if (p.life > 0.0) {
            const double left = 1.0 - p.age / p.life;
            // Fades over the last 40 % of the life: with 0.2 left the opacity is 0.5.
            if (left < 0.4) opacity = std::max(0.0, left * 2.5);
        }
        const int32_t alpha = static_cast<int32_t>(opacity * 255.0);
        if (alpha <= 0) continue;
        const int32_t x = static_cast<int32_t>(p.x) + originX, y = static_cast<int32_t>(p.y) + originY;
        surface.FillRectBlend(Rect{x, y, x + p.size, y + p.size}, p.red, p.green, p.blue, alpha);
        if (p.rocket) surface.FillRectBlend(Rect{x, y - 6, x + 1, y}, p.red, p.green, p.blue, 90);
    }
}

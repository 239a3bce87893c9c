// Steering shared by the scripted pilots of the tests and benchmarks: they read only the world,
// so a flight with the same seed and frames is the same flight.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace fyqtest {

class PilotSteering {
public:
    CShipSprite* ship = nullptr;
    CTowObject* drum = nullptr;

    static double Length(double x, double y) { return std::sqrt(x * x + y * y); }

    // Signed turn from a to b in byte angles, -128..127.
    static double TurnTo(double a, double b) {
        double d = b - a;
        while (d >= 128.0) d -= 256.0;
        while (d < -128.0) d += 256.0;
        return d;
    }

    // The ship's byte angle that points its nose along (dx, dy): 0 is up, 64 right.
    static double NoseAngleOf(double dx, double dy) {
        int32_t heading = 0;
        double length = 0.0;
        HeadingOfVector(dx, dy, heading, length);
        return static_cast<double>((heading + 64) & 255);
    }

    // Turns the nose along the velocity error and thrusts once it points there.
    uint8_t Steer(double ex, double ey, double slack) const {
        if (Length(ex, ey) < 0.01 + slack) return 0;
        const double turn = TurnTo(ship->angle, NoseAngleOf(ex, ey));
        uint8_t bits = 0;
        if (turn > 3.0) bits |= kInputRight;
        if (turn < -3.0) bits |= kInputLeft;
        if (std::fabs(turn) < 24.0) bits |= kInputThrust;
        return bits;
    }

    // Flies towards (px, py), slowing to arrive; the input byte.
    uint8_t FlyTo(double px, double py, double cruise, double aim = 0.0) const {
        const double dx = px - ship->x;
        const double dy = py - ship->y;
        const double distance = Length(dx, dy);
        const double speed = distance > 1.0 ? std::fmin(cruise, 0.012 * std::sqrt(distance)) : 0.0;
        const double wantX = distance > 1.0 ? dx / distance * speed : 0.0;
        const double wantY = distance > 1.0 ? dy / distance * speed : 0.0;
        return Steer(wantX - ship->vx, wantY - ship->vy, aim);
    }

    uint8_t Stop() const { return Steer(-ship->vx, -ship->vy, 0.02); }

    // On rock-garden: along the open row above the central rocks, then to a point a rod's length
    // west of the drum's lug; `arrived` turns true once the ship rests there.
    uint8_t SeekLug(bool& arrived) const {
        arrived = false;
        if (ship->x < 1200.0 && ship->y > 470.0) return FlyTo(ship->x < 420.0 ? 420.0 : ship->x, 420.0, 0.3);
        if (ship->x < 1200.0) return FlyTo(1300.0, 420.0, 0.3);
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        const double px = ax - kHookFrom;
        const double py = ay;
        arrived = Length(px - ship->x, py - ship->y) < 6.0 && Length(ship->vx, ship->vy) < 0.02;
        return FlyTo(px, py, 0.2);
    }

    // Too close, the hook lands past the lug: the pilot must back off and come again.
    bool TooCloseToHook() const {
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        return Length(ax - ship->x, ay - ship->y) < 46.0;
    }

    static constexpr double kHookFrom = 56.0;  // the rod is 50
};

}  // namespace fyqtest

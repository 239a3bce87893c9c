// A pilot that flies the first built-in level (rock-garden) to its finish: along the open row
// above the central rocks to the drum, hooks it, and hangs it over the collector pad. It reads
// only the world, so a flight with the same seed and frames is the same flight.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace fyqtest {

class DeliveringPilot {
public:
    enum Mode { kSeek, kHook, kTow, kDone };

    CShipSprite* ship = nullptr;
    CTowObject* drum = nullptr;
    Mode mode = kSeek;

    // The finish cell of rock-garden is column 24, row 13.
    static constexpr double kPadX = 24 * 64 + 32;
    static constexpr double kPadY = 13 * 64 + 32;

    uint8_t Next() {
        if (!ship || !drum) return 0;
        const bool towing = ship->hasRod && drum->IsOnRod();
        if (drum->IsDone()) mode = kDone;
        switch (mode) {
            case kSeek: return Seek();
            case kHook: return Hook(towing);
            case kTow: return Tow(towing);
            case kDone: return Stop();
        }
        return 0;
    }

private:
    static double Length(double x, double y) { return std::sqrt(x * x + y * y); }

    static double TurnTo(double a, double b) {
        double d = b - a;
        while (d >= 128.0) d -= 256.0;
        while (d < -128.0) d += 256.0;
        return d;
    }

    static double NoseAngleOf(double dx, double dy) {
        int32_t heading = 0;
        double length = 0.0;
        HeadingOfVector(dx, dy, heading, length);
        return static_cast<double>((heading + 64) & 255);
    }

    uint8_t Steer(double ex, double ey, double slack) {
        if (Length(ex, ey) < 0.01 + slack) return 0;
        const double turn = TurnTo(ship->angle, NoseAngleOf(ex, ey));
        uint8_t bits = 0;
        if (turn > 3.0) bits |= kInputRight;
        if (turn < -3.0) bits |= kInputLeft;
        if (std::fabs(turn) < 24.0) bits |= kInputThrust;
        return bits;
    }

    uint8_t FlyTo(double px, double py, double cruise, double aim = 0.0) {
        const double dx = px - ship->x;
        const double dy = py - ship->y;
        const double distance = Length(dx, dy);
        const double speed = distance > 1.0 ? std::fmin(cruise, 0.012 * std::sqrt(distance)) : 0.0;
        const double wantX = distance > 1.0 ? dx / distance * speed : 0.0;
        const double wantY = distance > 1.0 ? dy / distance * speed : 0.0;
        return Steer(wantX - ship->vx, wantY - ship->vy, aim);
    }

    uint8_t Stop() { return Steer(-ship->vx, -ship->vy, 0.02); }

    uint8_t Seek() {
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        if (ship->x < 1200.0 && ship->y > 470.0) return FlyTo(ship->x < 420.0 ? 420.0 : ship->x, 420.0, 0.3);
        if (ship->x < 1200.0) return FlyTo(1300.0, 420.0, 0.3);
        const double px = ax - 56.0;
        const double py = ay;
        if (Length(px - ship->x, py - ship->y) < 6.0 && Length(ship->vx, ship->vy) < 0.02) mode = kHook;
        return FlyTo(px, py, 0.2);
    }

    uint8_t Hook(bool towing) {
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        if (!towing && Length(ax - ship->x, ay - ship->y) < 46.0) {
            mode = kSeek;
            return 0;
        }
        if (towing) {
            mode = kTow;
            return 0;
        }
        return kInputGrapple;
    }

    // Over the pad, then down past it: the drum trails the ship by its rod into the pad's cell.
    uint8_t Tow(bool towing) {
        if (!towing) {
            mode = kSeek;
            return 0;
        }
        if (std::fabs(ship->x - kPadX) > 40.0 || ship->y < kPadY - 250.0) return FlyTo(kPadX, kPadY - 180.0, 0.2, 0.02);
        return FlyTo(kPadX, kPadY + 64.0, 0.08, 0.01);
    }
};

}  // namespace fyqtest

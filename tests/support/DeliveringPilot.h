// A pilot that flies the first built-in level (rock-garden) to its finish: along the open row
// above the central rocks to the drum, hooks it, and hangs it over the collector pad. It reads
// only the world, so a flight with the same seed and frames is the same flight.
#pragma once

#include <cmath>
#include <cstdint>

#include "support/PilotSteering.h"

namespace fyqtest {

class DeliveringPilot : public PilotSteering {
public:
    enum Mode { kSeek, kHook, kTow, kDone };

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
    uint8_t Seek() {
        bool arrived = false;
        const uint8_t bits = SeekLug(arrived);
        if (arrived) mode = kHook;
        return bits;
    }

    uint8_t Hook(bool towing) {
        if (!towing && TooCloseToHook()) {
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

// A vent placed in a run's world: its kind (from the tileset) and where and how it sits, and the
// schedule of calm, warning and blast that depends only on its seed and the world's clock, so that
// every machine flying the same level sees the same blasts at the same steps.
#pragma once

#include <cstdint>

#include "content/Tileset.h"

class World;

enum VentPhase : int32_t { kVentIdle = 0, kVentWarning = 1, kVentBlowing = 2 };

struct Vent {
    VentSpec spec;
    uint32_t seed = 0;
    double x = 0.0;
    double y = 0.0;
    double dir = 0.0;  // byte angle of the blast at rest; 0 is up the screen
    int32_t motion = 0;
    double period = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    bool reverse = false;
    int32_t lastPhase = 0;
    int32_t pushed = 0;   // bodies pushed this step
    int32_t emitted = 0;  // particles thrown this step
};

// The longest a vent's cycle, warning, blast or rest may last, in ms (some 35 years): a tileset's
// longer time is taken as this.
inline constexpr int64_t kLongestVentMs = int64_t(1) << 40;

// All in ms.
struct VentSchedule {
    int64_t cycle = 1;
    int64_t warn = 0;
    int64_t blow = 1;
    int64_t jitter = 0;
};

VentSchedule MakeVentSchedule(const VentSpec& spec);
// When the warning of cycle n begins, relative to the start of that cycle: 0..jitter.
int64_t VentCycleOffset(const VentSchedule& schedule, uint32_t seed, int64_t n);
// When the blast of cycle n begins.
int64_t VentBlastStart(const VentSpec& spec, uint32_t seed, int64_t n);
// The phase at time t; strength (0..1, only in a blast) and time in phase are optional outputs.
int32_t VentPhaseAt(const VentSpec& spec, uint32_t seed, int64_t t, double* strength = nullptr,
                    int64_t* timeInPhase = nullptr);
// The push on a point (or a body of radius r there) from the mouth (mx, my) blowing along the unit
// direction (dx, dy); false when it is not pushed.
bool VentPushAt(const VentSpec& spec, double mx, double my, double dx, double dy, double px, double py, double r,
                double& fx, double& fy);

// Where a vent's mouth is and which way it blows at time t.
void VentPose(const Vent& vent, double t, double& mouthX, double& mouthY, double& dirX, double& dirY);
// One vent for one step at time t: its pushes and particles. The phase; changed tells whether a
// new warning or blast began.
int32_t StepVent(Vent& vent, World& world, double t, double dt, bool& changed);

// A current placed in a run's world: ground that moves or does not grip. A strip carries bodies
// along its axis, a disc turns them round its centre. A current does not push bodies directly;
// it changes how the ground's drag acts on them, so that with full grip a body is drawn towards
// the flow and with none it slides as on ice.
#pragma once

#include <cstdint>
#include <limits>

#include "content/Level.h"
#include "content/Tileset.h"

class World;

// The kind, where it is placed, and its bounding box (filled in when added to a world).
struct Current {
    CurrentSpec spec;
    CurrentPlacement place;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    // Asked for again by every body and particle in its reach, so kept once worked out: the sine
    // and cosine of the heading they were worked out for, and the surge factor at the time and
    // surge they were worked out for (not numbers until then).
    double turnedFor = std::numeric_limits<double>::quiet_NaN();
    double sinDir = 0.0;
    double cosDir = 1.0;
    double surgeTime = std::numeric_limits<double>::quiet_NaN();
    double surgeOf[3] = {};  // period, size and phase
    double surgeFactor = 1.0;
};
using CurrentDef = Current;

// The spec's defaults and an empty placement.
void InitCurrentDef(CurrentDef& def);

// 0 when a <= 0; 1 when b <= 0 or a >= b; else the smooth step of a / b.
double SmoothStepRatio(double a, double b);
// 1 + surge x sin(2 pi (t / period + surgeAt)); 1 without a period or a surge.
double CurrentSurgeFactor(const CurrentSpec& spec, const CurrentPlacement& place, double t);
// The flow at (px, py) at time t: false outside. The weight falls to 0 over the bank; pull is the
// centripetal acceleration of a disc's water (0 for a strip). pullX / pullY may be null.
bool CurrentFlowAt(const CurrentSpec& spec, const CurrentPlacement& place, double t, double px, double py,
                   double& flowX, double& flowY, double& weight, double* pullX = nullptr, double* pullY = nullptr);

// What the currents listed in one 128-px cell say at a point, summed by weight.
struct CurrentSums {
    double weight = 0.0;  // W
    double flowX = 0.0;   // sum of weight x flow
    double flowY = 0.0;
    double grip = 0.0;  // sum of weight x grip
    double pullX = 0.0;
    double pullY = 0.0;
};

// False in a cell that no current's box touches; else the sums (which may weigh 0), over the
// currents in the order they were added. Brings the currents' cells up to date first. Time is
// the world's time of this step.
bool SumCurrentsAt(World& world, double x, double y, CurrentSums& sums);
// The currents' say at a point: false where there is none; strength is min(1, W).
bool SampleCurrents(World& world, double x, double y, double& flowX, double& flowY, double& strength,
                    double& grip, double* pullX = nullptr, double* pullY = nullptr);
// Particles thrown by one current in a step; the count thrown. Each point tried is taken from
// the world's currentTriesLeft (kCurrentTriesPerStep, World.h); none is tried once it is spent.
int32_t EmitCurrentParticles(World& world, Current& current, double t, double dt);

// The draws every world effect takes from RunSeed(), and the line-of-sight walk through the
// level field that vents use before they push.
#pragma once

#include <cstdint>

#include "content/Tileset.h"

// seed := seed x 214013 + 2531011; the reading (seed >> 16) & 0x7FFF (0..32767).
int32_t RunSeedDraw();
// ((draw x 10000) >> 15) / 10000: 0..0.9999 in steps of 1/10000.
double Rand01();

// True without a level field, or when the segment is no longer than margin; otherwise walks from
// (x0, y0) towards (x1, y1) by the field's distance (at least 1 px a step, at most 4096 steps)
// until length - margin is covered, and answers false at the first sample inside rock.
bool IsPathClear(double x0, double y0, double x1, double y1, double margin);
// The same walk, taking each sample from samplesLeft: false, with the path not seen through, when
// the samples run out before the walk is done.
bool IsPathClear(double x0, double y0, double x1, double y1, double margin, int32_t& samplesLeft);

// The kinds of effect particle.
enum BurstKind : int32_t { kBurstSmoke = 0, kBurstFire = 1, kBurstSparks = 2 };

// Vents stop adding at this many particles in the two burst lists, currents at the second.
inline constexpr int32_t kVentParticleCap = 1400;
inline constexpr int32_t kCurrentParticleCap = 1000;
// No effect throws a particle while the two burst lists hold this many, however many a pack's
// emitters ask for, as many as the vents stop at: each is stepped, cast along the rock and
// against the bodies on every step. No built-in level holds more than some six hundred.
inline constexpr int32_t kBurstParticleLimit = 1400;

// A particle is no larger than the most a tileset's row may give, either way (a streak no longer,
// a puff no wider), and flies no faster: a burst's strength scales what the row gives, and bodies
// add their own speed.
inline constexpr double kLargestParticle = kParticleRowMostSize;  // px
inline constexpr double kFastestParticle = kParticleRowMostSpeed;  // px a ms

// A count of particles to throw, as a whole number no larger than the limit (the limit for a
// count too large to hold, or one that is not a number).
int32_t ParticlesWithinLimit(double count);
// A size within kLargestParticle either way (0 for one that is not a number).
double ParticleSizeWithinLimit(double size);
// The velocity, its direction kept, no faster than kFastestParticle (still for one that is not
// a number).
void LimitParticleSpeed(double& vx, double& vy);

class Shape;
// The surface normal where a swept particle met a body: Penetration at the hit point, else (a
// body whose silhouette fills its own rectangle has a flat grid inside) at the first point
// inside found in quarter-pixel steps from the last free point. The depth is at most the sweep
// from the free point plus 1 px. The point used comes back in (atX, atY). False when neither
// gives a normal.
bool SurfaceNormalOnSweep(const Shape& shape, double freeX, double freeY, double hitX, double hitY, double bodyX,
                          double bodyY, int32_t angle, double& atX, double& atY, double& depth, double& nx, double& ny);

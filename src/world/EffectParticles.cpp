/*
 * Throws burst, vent and current particles into the world's two burst lists, and walks lines of
 * sight through the level field. The emitters share one path: they make their random draws, take a
 * sprite from NewParticle, set its velocity and end with FinishParticle, which draws twice more
 * and applies the limits. The draws come from one shared seed, so adding, dropping or reordering
 * one changes each later draw in the run.
 */
#include "world/EffectParticles.h"

#include <algorithm>
#include <cmath>

#include "platform/Maths.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

// The most samples one walk of IsPathClear takes, however long its path.
constexpr int32_t kPathMostSamples = 4096;

// The size and life factors come last in every spawner, in this order; the velocity is set
// before, and held to the fastest here.
void FinishParticle(CBurstParticle* p, const ParticleSpec& spec, double sizeScale) {
    // One factor, 0.8 to just under 1.2, serves both start and end size, so a particle keeps the
    // row's proportions. The life factor runs from 0.6 to just under 1.
    const double s = Rand01() * 0.4 + 0.8;
    const double l = Rand01() * 0.4 + 0.6;
    LimitParticleSpeed(p->vx, p->vy);
    p->size = ParticleSizeWithinLimit(s * spec.size * sizeScale);
    p->endSize = ParticleSizeWithinLimit(s * spec.endSize * sizeScale);
    // Whole and at least 1: a row life of 1 would otherwise truncate to 0.
    p->life = std::max(1.0, std::trunc(l * spec.life));
    p->colourFrom = spec.from;
    p->colourTo = spec.to;
    p->opacity = spec.opacity;
    p->drag = spec.drag;
}

CBurstParticle* NewParticle(World& world, const ParticleSpec& spec, int32_t kind, double x, double y) {
    // The limit covers both lists together, so a crowded layer also uses up the room of the other.
    if (world.CountBurstParticles() >= kBurstParticleLimit) return nullptr;
    auto* p = static_cast<CBurstParticle*>(world.CreateSprite(spec.layer == 1 ? 11 : 12, 0));
    if (!p) return nullptr;
    p->kind = kind;
    p->age = 0.0;
    p->x = p->previousX = x;
    p->y = p->previousY = y;
    return p;
}

// Any kind other than fire or sparks takes the smoke row.
const ParticleSpec& RowOf(const ParticleSet& set, int32_t kind) {
    if (kind == kBurstFire) return set.fire;
    if (kind == kBurstSparks) return set.sparks;
    return set.smoke;
}

}  // namespace

// The seed is unsigned so that the product wraps at 32 bits instead of overflowing. From seed 1 it
// becomes 2745024, whose upper half reads 41.
int32_t RunSeedDraw() {
    uint32_t& seed = RunSeed();
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7FFF);
}

// The largest product, 32767 x 10000, still fits in 32 bits. A draw of 41 gives 410000 >> 15 = 12,
// hence 0.0012.
double Rand01() { return static_cast<double>((RunSeedDraw() * 10000) >> 15) / 10000.0; }

int32_t ParticlesWithinLimit(double count) {
    // The negated test also catches a value that is not a number, and keeps the cast below within
    // the range of int32_t.
    if (!(count < kBurstParticleLimit)) return kBurstParticleLimit;
    return count > -1.0 ? static_cast<int32_t>(count) : 0;
}

double ParticleSizeWithinLimit(double size) {
    // Tested first because clamp's comparisons would let a value that is not a number through.
    if (std::isnan(size)) return 0.0;
    return std::clamp(size, -kLargestParticle, kLargestParticle);
}

void LimitParticleSpeed(double& vx, double& vy) {
    if (std::isnan(vx) || std::isnan(vy)) {
        vx = vy = 0.0;
        return;
    }
    // An endless component leads the way alone; then the larger one scales the two into range
    // before they are squared.
    if (std::isinf(vx) || std::isinf(vy)) {
        vx = std::isinf(vx) ? std::copysign(kFastestParticle, vx) : 0.0;
        vy = std::isinf(vy) ? std::copysign(kFastestParticle, vy) : 0.0;
    }
    // With the larger component at most half the limit, the speed is at most 0.71 of it, so the
    // common slow case needs no root.
    const double most = std::max(std::fabs(vx), std::fabs(vy));
    if (most <= kFastestParticle / 2.0) return;
    // Dividing by the larger component keeps the squares from overflowing. With limit L, (3L, 4L)
    // becomes (0.75, 1), speed 5L, and ends as (0.6L, 0.8L).
    const double ux = vx / most;
    const double uy = vy / most;
    const double speed = most * std::sqrt(ux * ux + uy * uy);
    if (speed <= kFastestParticle) return;
    const double k = kFastestParticle / std::sqrt(ux * ux + uy * uy);
    vx = ux * k;
    vy = uy * k;
}

bool IsPathClear(double x0, double y0, double x1, double y1, double margin) {
    // As many samples as the walk has steps, so this budget cannot run out first.
    int32_t samples = kPathMostSamples;
    return IsPathClear(x0, y0, x1, y1, margin, samples);
}

bool IsPathClear(double x0, double y0, double x1, double y1, double margin, int32_t& samplesLeft) {
    if (!g_LevelField().HasGrid()) return true;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > margin)) return true;
    const double ux = dx / length;
    const double uy = dy / length;
    const double goal = length - margin;
    double covered = 0.0;
    for (int32_t step = 0; step < kPathMostSamples && covered < goal; ++step) {
        // The caller's count goes down on blocked paths too, so several walks can share one
        // budget.
        if (samplesLeft <= 0) return false;
        --samplesLeft;
        const double d = g_LevelField().SampleBilinear(x0 + ux * covered, y0 + uy * covered);
        if (d < 0.0) return false;
        // The field's distance tells how far the walk can jump without meeting rock; the 1 px
        // minimum keeps it moving beside a wall. For a goal of 90, distances of 40, 0.3 and 60
        // cover 40, 41 and then 101.
        covered += std::max(1.0, d);
    }
    return true;
}

int32_t World::CountBurstParticles() {
    return static_cast<int32_t>(lists[kListBurstsUnder].GetCount() + lists[kListBurstsOver].GetCount());
}

// Energy scales the count directly, but sizes and the spread of smoke and fire by its square root.
// The kinds go in the order smoke, fire, sparks, so when room runs out the later ones are lost.
int32_t World::EmitBurst(const ParticleSet& set, double energy, double centreX, double centreY, double impactX,
                         double impactY, double bodyVx, double bodyVy) {
    if (!(energy > 0.0) || !set.AnyOn()) return 0;
    double dx = centreX - impactX;
    double dy = centreY - impactY;
    const double apart = std::sqrt(dx * dx + dy * dy);
    // With no direction between the two points, (0, -1) stands in and avoids a division by zero.
    if (apart < 1e-6) {
        dx = 0.0;
        dy = -1.0;
    } else {
        dx /= apart;
        dy /= apart;
    }
    const double alpha = plat::math::Atan2(dy, dx);
    const double e = std::sqrt(energy);

    int32_t thrown = 0;
    for (int32_t kind = kBurstSmoke; kind <= kBurstSparks; ++kind) {
        const ParticleSpec& spec = RowOf(set, kind);
        if (!spec.on || spec.count <= 0) continue;
        // Rounded to the nearest, but at least one for a kind that is on: count 10 at energy 0.26
        // gives 3, at 0.02 gives 1.
        const int32_t n = std::max(1, ParticlesWithinLimit(spec.count * energy + 0.5));
        for (int32_t i = 0; i < n; ++i) {
            double px;
            double py;
            double vxNew;
            double vyNew;
            if (kind == kBurstSparks) {
                const double f1 = Rand01();
                const double f2 = Rand01();
                px = impactX + 2.0 * dx;
                py = impactY + 2.0 * dy;
                // Sparks fan out up to 1.6 radians either side of the line from impact to centre.
                const double a = alpha + (2.0 * f1 - 1.0) * 1.6;
                const double speed = (0.35 + 0.65 * f2) * spec.speed;
                vxNew = plat::math::Cos(a) * speed + 0.3 * bodyVx;
                vyNew = plat::math::Sin(a) * speed + 0.3 * bodyVy;
            } else {
                // Each draw has its own statement because the order of evaluation inside one
                // expression is not fixed.
                const double f1 = Rand01();
                const double f2 = Rand01();
                const double f3 = Rand01();
                const double f4 = Rand01();
                // The root spreads the points evenly over the disc: f3 = 0.25 lands at half the
                // radius, which encloses a quarter of the area.
                const double reach = std::sqrt(f3) * e * ParticleSizeWithinLimit(spec.size) * 0.6;
                const double at = (2.0 * f4 - 1.0) * kPi;
                px = centreX + plat::math::Cos(at) * reach;
                py = centreY + plat::math::Sin(at) * reach;
                const double a = (2.0 * f1 - 1.0) * kPi;
                const double speed = (0.2 + 0.8 * f2) * spec.speed;
                vxNew = plat::math::Cos(a) * speed + 0.5 * bodyVx;
                vyNew = plat::math::Sin(a) * speed + 0.5 * bodyVy;
            }
            CBurstParticle* p = NewParticle(*this, spec, kind, px, py);
            // The limit is shared by the kinds, so a refusal ends the whole burst, not just this
            // kind.
            if (!p) return thrown;
            p->vx = vxNew;
            p->vy = vyNew;
            FinishParticle(p, spec, e);
            ++thrown;
        }
    }
    return thrown;
}

// The direction should have length 1, since its length multiplies the speed. An n of zero or less
// throws nothing.
int32_t World::EmitVentParticles(const ParticleSpec& emitter, int32_t kind, int32_t n, double mouthX, double mouthY,
                                 double dirX, double dirY, double spread, double intensity, double spawnRadius) {
    int32_t thrown = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double f1 = Rand01();
        const double f2 = Rand01();
        const double f3 = Rand01();
        const double f4 = Rand01();
        const double turn = (2.0 * f1 - 1.0) * spread;
        const double c = plat::math::Cos(turn);
        const double s = plat::math::Sin(turn);
        const double speed = (0.5 + 0.5 * f2) * intensity * emitter.speed;
        const double reach = std::sqrt(f3) * spawnRadius;
        const double at = (2.0 * f4 - 1.0) * kPi;
        CBurstParticle* p = NewParticle(*this, emitter, kind, mouthX + plat::math::Cos(at) * reach,
                                        mouthY + plat::math::Sin(at) * reach);
        if (!p) break;
        p->hitsBodies = 1;
        // Turns the direction by the random angle: (0, -1) becomes (sin, -cos) of the turn.
        p->vx = (dirX * c - dirY * s) * speed;
        p->vy = (dirX * s + dirY * c) * speed;
        FinishParticle(p, emitter, 1.0);
        ++thrown;
    }
    return thrown;
}

// The particle starts with the flow plus a random kick in any direction, at most the row's speed.
// Both draws are spent even when null comes back.
CBurstParticle* World::EmitCurrentParticle(const ParticleSpec& emitter, int32_t kind, double x, double y,
                                           double flowX, double flowY) {
    const double f1 = Rand01();
    const double f2 = Rand01();
    CBurstParticle* p = NewParticle(*this, emitter, kind, x, y);
    if (!p) return nullptr;
    p->hitsBodies = 1;
    p->followsCurrents = 1;
    const double a = (2.0 * f1 - 1.0) * kPi;
    p->vx = flowX + plat::math::Cos(a) * f2 * emitter.speed;
    p->vy = flowY + plat::math::Sin(a) * f2 * emitter.speed;
    FinishParticle(p, emitter, 1.0);
    return p;
}

bool SurfaceNormalOnSweep(const Shape& shape, double freeX, double freeY, double hitX, double hitY, double bodyX,
                          double bodyY, int32_t angle, double& atX, double& atY, double& depth, double& nx,
                          double& ny) {
    const double dx = hitX - freeX;
    const double dy = hitY - freeY;
    const double swept = std::sqrt(dx * dx + dy * dy);
    atX = hitX;
    atY = hitY;
    bool found = shape.Penetration(hitX, hitY, bodyX, bodyY, angle, depth, nx, ny);
    // A sweep of 2.3 px takes 10 steps of 0.23 px. The walk starts at step 1 because the free
    // point itself counts as outside.
    const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(swept * 4.0)));
    for (int32_t i = 1; !found && i <= steps; ++i) {
        const double px = freeX + dx * i / steps;
        const double py = freeY + dy * i / steps;
        if (!shape.ContainsTurnedPoint(px, py, bodyX, bodyY, angle)) continue;
        // Only the first point inside is asked; if it has no normal the search ends there.
        if (!shape.Penetration(px, py, bodyX, bodyY, angle, depth, nx, ny)) return false;
        atX = px;
        atY = py;
        found = true;
    }
    // The point went in from a free point, so it lies no deeper than the sweep plus a pixel of
    // rounding; a flat grid (a silhouette that fills its rectangle) would say 64.
    if (found) depth = std::min(depth, swept + 1.0);
    return found;
}

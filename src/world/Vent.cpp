/*
 * Decides when each vent warns and blows, and turns that into pushes, particles and sounds. The
 * schedule is a pure function of the spec, the seed and the time, so a phase can be worked out for
 * any moment without stepping up to it. World::UpdateVents calls StepVent for each vent, which
 * asks for phase and pose, pushes the bodies in the cone and then emits particles. The vents of a
 * step share one index of bodies and one budget of path samples.
 */
#include "world/Vent.h"

#include <algorithm>
#include <cmath>

#include "platform/Maths.h"
#include "world/EffectParticles.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Radians per byte of a vent's cone and turn: 2 pi / 256 as the double nearest it.
constexpr double kVentByteToRad = 0.02454369260617026;
constexpr int32_t kSoundVentHiss = 8;
constexpr int32_t kSoundVentBlast = 9;

// A tileset's timing to whole ms: past kLongestVentMs (1e300, or no end) as that, below 0 (or not a
// number) as 0, so that it is a number of ms the schedule can add and compare.
int64_t RoundMs(double v) {
    if (!(v > 0.0)) return 0;
    if (!(v < double(kLongestVentMs))) return kLongestVentMs;
    return static_cast<int64_t>(std::floor(v + 0.5));
}

// Xor-shifts and odd multipliers are each reversible modulo 2^32, so different inputs never
// collide here.
uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

}  // namespace

// The clamps run in this order so that blow fits the cycle first, warn gets what is left, and
// jitter takes the time remaining after rest. Thus offset, warning and blast never leave their
// cycle. Every 3000, warn 800, blow 1000 and rest 500 leave a jitter of 700; with blow 2500, warn
// is cut to 500 and jitter is 0.
VentSchedule MakeVentSchedule(const VentSpec& spec) {
    VentSchedule s;
    s.cycle = std::max<int64_t>(1, RoundMs(spec.every));
    s.warn = std::max<int64_t>(0, RoundMs(spec.warn));
    s.blow = std::max<int64_t>(1, RoundMs(spec.blow));
    if (s.blow > s.cycle) s.blow = s.cycle;
    if (s.warn + s.blow > s.cycle) s.warn = s.cycle - s.blow;
    s.jitter = std::max<int64_t>(0, s.cycle - s.blow - s.warn - std::max<int64_t>(0, RoundMs(spec.rest)));
    return s;
}

// Gives a delay from 0 to jitter inclusive, the same each time for a given seed and cycle number.
int64_t VentCycleOffset(const VentSchedule& schedule, uint32_t seed, int64_t n) {
    if (schedule.jitter <= 0) return 0;
    const uint32_t h = Mix(0x632BE5ABu + static_cast<uint32_t>(n) * 0x9E3779B9u);
    const uint32_t x = Mix(h ^ seed);
    return static_cast<int64_t>(x % static_cast<uint64_t>(schedule.jitter + 1));
}

int64_t VentBlastStart(const VentSpec& spec, uint32_t seed, int64_t n) {
    const VentSchedule s = MakeVentSchedule(spec);
    // With a cycle of 3000, an offset of 100 and a warning of 800, blast 2 starts at 6000 + 100 +
    // 800 = 6900.
    return n * s.cycle + VentCycleOffset(s, seed, n) + s.warn;
}

int32_t VentPhaseAt(const VentSpec& spec, uint32_t seed, int64_t t, double* strength, int64_t* timeInPhase) {
    if (strength) *strength = 0.0;
    if (timeInPhase) *timeInPhase = 0;
    if (!spec.present || t < 0) return kVentIdle;
    const VentSchedule s = MakeVentSchedule(spec);
    const int64_t n = t / s.cycle;
    // The time since this cycle's warning began; negative while the offset is still running. At t
    // = 6900 in a 3000 cycle with offset 100 it is 800, which with an 800 ms warning is the first
    // moment of the blast.
    int64_t u = t % s.cycle - VentCycleOffset(s, seed, n);
    if (u < 0 || u >= s.warn + s.blow) return kVentIdle;
    if (u < s.warn) {
        if (timeInPhase) *timeInPhase = u;
        return kVentWarning;
    }
    u -= s.warn;
    if (timeInPhase) *timeInPhase = u;
    if (strength) {
        // Ramps up over its first quarter (at most 120 ms) and dies away over its last 30 %.
        const double blow = static_cast<double>(s.blow);
        const double into = static_cast<double>(u);
        const double rise = std::min(0.25 * blow, 120.0);
        // Adding 1 makes the very first millisecond push a little instead of nothing.
        const double a = (rise > 0.0 && rise > into + 1.0) ? (into + 1.0) / rise : 1.0;
        const double fall = 0.3 * blow;
        const double b = (blow - into) / fall;
        // The weaker of the two ramps wins. For a 1000 ms blast the fall lasts 300 ms, so 850 ms
        // in the strength is 150 / 300 = 0.5.
        const double k = (fall > 0.0 && fall > blow - into && b < a) ? b : a;
        *strength = std::clamp(k, 0.0, 1.0);
    }
    return kVentBlowing;
}

// Expects (dx, dy) to be a unit vector, as VentPose gives it. The force points from the mouth to
// the body and fades linearly to zero at reach; on false it is zero.
bool VentPushAt(const VentSpec& spec, double mx, double my, double dx, double dy, double px, double py, double r,
                double& fx, double& fy) {
    fx = 0.0;
    fy = 0.0;
    if (!spec.present || !(spec.reach > 0.0) || !(spec.push > 0.0)) return false;
    const double ex = px - mx;
    const double ey = py - my;
    const double s = std::sqrt(ex * ex + ey * ey);
    if (s >= spec.reach) return false;
    double ux = dx;
    double uy = dy;
    // A body right on the mouth has no direction of its own and is pushed along the vent's.
    if (s > 1e-6) {
        ux = ex / s;
        uy = ey / s;
    }
    double w = 1.0;
    // A spread of 128 or more is a half turn to either side, so the cone test is skipped and the
    // weight stays 1.
    if (spec.spread < 128.0) {
        const double c0 = plat::math::Cos(spec.spread * kVentByteToRad);
        double k = ux * dx + uy * dy;
        if (r > 0.0) {
            // The body's own size widens the cone: the angle less its angular radius.
            if (s <= r) {
                k = 1.0;
            } else {
                const double h = r / s;
                const double q = std::sqrt(1.0 - h * h);
                // Cosine of the difference of two angles, with h and q the sine and cosine of the
                // body's angular radius. For r = 30 and s = 50 they are 0.6 and 0.8, so k = 0.6
                // becomes 0.8 * 0.6 + 0.6 * 0.8 = 0.96.
                k = k >= q ? 1.0 : std::sqrt(std::max(0.0, 1.0 - k * k)) * h + q * k;
            }
        }
        if (k <= c0) return false;
        // The weight runs from 0 at the cone's edge to 1 on its axis.
        w = (k - c0) / (1.0 - c0);
    }
    const double f = (1.0 - s / spec.reach) * spec.push * w;
    fx = f * ux;
    fy = f * uy;
    return true;
}

void VentPose(const Vent& vent, double t, double& mouthX, double& mouthY, double& dirX, double& dirY) {
    double a = 0.0;
    double c = 0.0;
    if (vent.motion != 0 && vent.period > 0.0) {
        const double f = t / vent.period + vent.phase;
        // Motion 1 turns steadily, 2 swings the direction and 3 slides the mouth to and fro along
        // the resting direction. A phase of 1 is one full period.
        switch (vent.motion) {
        case 1:
            a = f * 256.0;
            break;
        case 2:
            a = plat::math::Sin(kTwoPi * f) * vent.amplitude;
            break;
        case 3:
            c = plat::math::Sin(kTwoPi * f) * vent.amplitude;
            break;
        default:
            break;
        }
        if (vent.reverse) {
            a = -a;
            c = -c;
        }
    }
    const double theta = (vent.dir + a) * kVentByteToRad;
    const double st = plat::math::Sin(theta);
    const double ct = plat::math::Cos(theta);
    // Byte angle 0 points to (0, -1) and 64 to (1, 0). The mouth offset is turned by the same
    // angle, while the slide follows the unturned dir.
    dirX = st;
    dirY = -ct;
    const double psi = vent.dir * kByteToRad;
    const double mX = vent.spec.mouthX;
    const double mY = vent.spec.mouthY;
    mouthX = vent.x + mX * ct - mY * st + c * plat::math::Sin(psi);
    mouthY = vent.y + mX * st + mY * ct - c * plat::math::Cos(psi);
}

int32_t StepVent(Vent& vent, World& world, double t, double dt, bool& changed) {
    vent.pushed = 0;
    vent.emitted = 0;
    double strength = 0.0;
    const int32_t phase = VentPhaseAt(vent.spec, vent.seed, static_cast<int64_t>(t), &strength);
    // Entering idle does not count as a change, nor does a blast that runs straight on into the
    // next cycle's.
    changed = phase != kVentIdle && phase != vent.lastPhase;
    vent.lastPhase = phase;

    double mouthX = 0.0;
    double mouthY = 0.0;
    double dirX = 0.0;
    double dirY = 0.0;
    VentPose(vent, t, mouthX, mouthY, dirX, dirY);

    if (phase == kVentBlowing && strength > 0.0 && vent.spec.push > 0.0) {
        const auto push = [&](CRotatableSprite* body) {
            if (body->IsKinematic() || !body->IsCollidable()) return;
            const Shape* shape = body->GetShape();
            const double cull = body->GetRadius();
            const double r = shape ? shape->radius : 0.5 * cull;
            double fx = 0.0;
            double fy = 0.0;
            if (!VentPushAt(vent.spec, mouthX, mouthY, dirX, dirY, body->x, body->y, r, fx, fy)) return;
            // A vent does not blow through rock.
            // Past the step's samples a path is not seen through, and the body is left alone.
            if (!IsPathClear(mouthX, mouthY, body->x, body->y, 0.5 * cull, world.ventPathSamplesLeft)) return;
            // A mass that is not positive counts as 1, which avoids a division by zero.
            const double m = body->mass > 0.0f ? static_cast<double>(body->mass) : 1.0;
            body->vx += fx * strength * dt / m;
            body->vy += fy * strength * dt / m;
            ++vent.pushed;
        };
        // Each body is pushed by what this vent says of it alone: the bodies the index finds
        // within the reach are pushed as they would be if every body were looked at in turn.
        const BoxIndex* index = world.VentBodyIndex();
        // The box only preselects candidates; VentPushAt still tests the true distance. Without a
        // usable index every rotatable sprite in the main list is tried.
        const double reach = vent.spec.reach + 1.0;
        if (index && index->Query(mouthX - reach, mouthY - reach, mouthX + reach, mouthY + reach, world.nearby)) {
            for (int32_t i : world.nearby) push(world.ventBodies[size_t(i)]);
        } else {
            for (CLinkedListObject* e = world.lists[kListMain].GetHead(); e; e = e->next)
                if (auto* body = AsRotatable(e)) push(body);
        }
    }

    if (world.CountBurstParticles() < kVentParticleCap) {
        double rate = 0.0;
        double intensity = 1.0;
        if (phase == kVentIdle) {
            rate = vent.spec.idle;
        } else if (phase == kVentWarning) {
            rate = 0.18;
            intensity = 0.22;
        } else {
            rate = 1.0;
            intensity = 0.55 + 0.45 * strength;
        }
        if (rate > 0.0) {
            const bool everyWay = vent.spec.spread >= 128.0;
            const double spread = everyWay ? kPi : vent.spec.spread * kByteToRad;
            const double spawnRadius = everyWay ? 14.0 : 3.0;
            const ParticleSpec* rows[3] = {&vent.spec.emit.smoke, &vent.spec.emit.fire, &vent.spec.emit.sparks};
            // The kind doubles as the index into rows, so the rows must stay in the order of the
            // burst kinds.
            for (int32_t kind = kBurstSmoke; kind <= kBurstSparks; ++kind) {
                const ParticleSpec& row = *rows[kind];
                if (!row.on || row.count <= 0) continue;
                if (kind == kBurstSparks && phase == kVentWarning) continue;
                const double q = row.count * rate / 1000.0;
                // Taking the difference of two floors spreads a fractional rate over the steps
                // without a stored remainder. A count of 30 at rate 1 is 0.03 per ms: with dt = 10
                // the step at t = 0 emits 0, and the one at t = 30 emits floor(1.2) - floor(0.9) =
                // 1.
                const int32_t n = ParticlesWithinLimit(std::floor(q * (t + dt)) - std::floor(q * t));
                if (n < 1) continue;
                vent.emitted += world.EmitVentParticles(row, kind, n, mouthX, mouthY, dirX, dirY, spread, intensity,
                                                        spawnRadius);
            }
        }
    }
    return phase;
}

// The world keeps its own heap copy, so later changes to the caller's vent do not reach it.
void World::AddVent(const Vent& vent) {
    auto* copy = new Vent(vent);
    copy->lastPhase = 0;
    vents.push_back(copy);
}

void World::UpdateVents(double dt) {
    // Time is derived from the step count and not summed up, so rounding errors do not accumulate.
    const double t = std::floor(static_cast<double>(stepCount) * dt + 0.5);
    // The bodies stand still while the vents push them: where they stand is taken once, when
    // a vent first blows.
    ventBodiesHeld = 1;
    ventBodiesIndexed = 0;
    ventPathSamplesLeft = kVentPathSamplesPerStep;
    for (Vent* vent : vents) {
        bool changed = false;
        const int32_t phase = StepVent(*vent, *this, t, dt, changed);
        // A vent that cannot push stays silent, though it may still emit particles.
        if (!changed || !(vent->spec.push > 0.0)) continue;
        double mouthX = 0.0;
        double mouthY = 0.0;
        double dirX = 0.0;
        double dirY = 0.0;
        VentPose(*vent, t, mouthX, mouthY, dirX, dirY);
        PlayPositionalSound(phase == kVentWarning ? kSoundVentHiss : kSoundVentBlast, mouthX, mouthY, 0, 0);
    }
    ventBodiesHeld = 0;
    ventBodiesIndexed = 0;
    // The list is emptied so that no body pointer is kept past this step.
    ventBodies.clear();
    ventPathSamples = kVentPathSamplesPerStep - ventPathSamplesLeft;
}

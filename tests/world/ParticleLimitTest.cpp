// However many particles a pack's emitters ask for (a count is any 32-bit number in a tileset),
// a burst, a vent and a current each throw no more than the burst lists' limit, and come back at
// once: the count a pack gives is not the memory a world takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/Current.h"
#include "world/EffectParticles.h"
#include "world/TrigTables.h"
#include "world/Vent.h"
#include "world/World.h"

namespace particle_limit_test {

ParticleSpec Smoke(int32_t count) {
    ParticleSpec spec;
    spec.on = true;
    spec.count = count;
    spec.life = 60000.0;
    return spec;
}

// One step (8 ms) of a vent always blowing, or of a strip 1000 x 1000 px, or one burst, with
// every emitter's count set to count.
int32_t Burst(World& world, int32_t count) {
    ParticleSet set;
    set.smoke = set.fire = set.sparks = Smoke(count);
    return world.EmitBurst(set, 1.0, 100, 100, 120, 100);
}

// A vent that is always blowing, pushing nothing, with these emitters.
Vent AlwaysBlowing(const ParticleSet& emit) {
    Vent vent;
    vent.spec.present = true;
    vent.spec.every = 1000;
    vent.spec.warn = 0;
    vent.spec.rest = 0;
    vent.spec.blow = 1000;
    vent.spec.push = 0;
    vent.spec.emit = emit;
    return vent;
}

int32_t Vented(World& world, int32_t count) {
    ParticleSet emit = ParticleSet::VentDefaults();
    emit.smoke = Smoke(count);
    world.AddVent(AlwaysBlowing(emit));
    world.UpdateVents(8.0);
    return world.CountBurstParticles();
}

int32_t Flowed(World& world, int32_t count) {
    Current current;
    InitCurrentDef(current);
    current.spec.present = true;
    current.spec.shape = kShapeStrip;
    current.spec.emit.smoke = Smoke(count);
    current.place.x = current.place.y = 600;
    current.place.length = current.place.width = 1000;
    current.place.speed = 0.1;
    return EmitCurrentParticles(world, current, 8.0, 8.0);
}

struct LimitCase {
    const char* what;
    std::function<int32_t(World&, int32_t)> emit;
    int32_t count;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class ParticleLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ParticleLimit, AnEmitterThrowsNoMoreThanTheLimit) {
    BuildTrigTables();
    const LimitCase& c = GetParam();
    World world;
    const int32_t thrown = c.emit(world, c.count);
    EXPECT_LE(world.CountBurstParticles(), kBurstParticleLimit) << c.what;
    EXPECT_GE(world.CountBurstParticles(), kBurstParticleLimit / 2) << c.what << ": it threw hardly any";
    EXPECT_LE(thrown, kBurstParticleLimit) << c.what;
    world.Clear();
}

constexpr int32_t kMost = std::numeric_limits<int32_t>::max();

// A vent's count is particles a second: 10^7 is 80000 in one step. A current's is a second's
// particles for each 10^4 px^2 of it: 10^5 over a strip of 10^6 px^2 is 80000 in a step.
INSTANTIATE_TEST_SUITE_P(
    Emitters, ParticleLimit,
    ::testing::Values(LimitCase{"a burst of 100000", Burst, 100000}, LimitCase{"a burst of the most", Burst, kMost},
                      LimitCase{"a vent of 10^7 a second", Vented, 10000000},
                      LimitCase{"a vent of the most", Vented, kMost},
                      LimitCase{"a current of 10^5 a second", Flowed, 100000},
                      LimitCase{"a current of the most", Flowed, kMost}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ParticleCount, IsAWholeNumberWithinTheLimit) {
    EXPECT_EQ(ParticlesWithinLimit(0.0), 0);
    EXPECT_EQ(ParticlesWithinLimit(-0.5), 0);
    EXPECT_EQ(ParticlesWithinLimit(-1e300), 0);
    EXPECT_EQ(ParticlesWithinLimit(12.9), 12);
    EXPECT_EQ(ParticlesWithinLimit(kBurstParticleLimit - 1.0), kBurstParticleLimit - 1);
    EXPECT_EQ(ParticlesWithinLimit(1e300), kBurstParticleLimit);
    EXPECT_EQ(ParticlesWithinLimit(std::numeric_limits<double>::infinity()), kBurstParticleLimit);
    EXPECT_EQ(ParticlesWithinLimit(std::numeric_limits<double>::quiet_NaN()), kBurstParticleLimit);
}

// Emitters whose every number is at an end a tileset can give: particles any size, thrown at any
// speed, with a drag that speeds them up without end.
ParticleSpec Wild(double size, double speed, double drag) {
    ParticleSpec spec;
    spec.on = true;
    spec.count = 200;
    spec.size = size;
    spec.endSize = -size;
    spec.speed = speed;
    spec.life = 60000.0;
    spec.opacity = 1.0;
    spec.drag = drag;
    return spec;
}

struct WildCase {
    const char* what;
    double size;
    double speed;
    double drag;
};

void PrintTo(const WildCase& c, std::ostream* os) { *os << c.what; }

class WildParticles : public ::testing::TestWithParam<WildCase> {};

// Each particle as a world holds it: no larger than the largest either way, no faster than the
// fastest once it has flown, and somewhere.
void ExpectWithinBounds(World& world, const char* what) {
    int32_t seen = 0;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver}) {
        for (CLinkedListObject* e = world.lists[list].GetHead(); e; e = e->next, ++seen) {
            const auto* p = static_cast<const CBurstParticle*>(static_cast<CGraphicObject*>(e));
            EXPECT_LE(std::fabs(p->size), kLargestParticle) << what;
            EXPECT_LE(std::fabs(p->endSize), kLargestParticle) << what;
            EXPECT_LE(std::sqrt(p->vx * p->vx + p->vy * p->vy), kFastestParticle * (1.0 + 1e-12)) << what;
            EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y)) << what;
        }
    }
    EXPECT_GT(seen, 0) << what;
}

TEST_P(WildParticles, FlyNoFasterAndAreNoLargerThanTheMost) {
    const WildCase& c = GetParam();
    BuildTrigTables();
    g_LevelField().Release();
    RunSeed() = 99;
    World world;
    ParticleSet set;
    set.smoke = set.fire = set.sparks = Wild(c.size, c.speed, c.drag);
    Vent vent = AlwaysBlowing(set);
    vent.x = vent.y = 500.0;
    world.AddVent(vent);
    Current current;
    InitCurrentDef(current);
    current.spec.present = true;
    current.spec.emit = set;
    current.place.x = current.place.y = 600;
    current.place.length = current.place.width = 1000;
    world.AddCurrent(current);
    world.EmitBurst(set, 1.0, 100, 100, 120, 100, c.speed, -c.speed);
    for (int32_t step = 0; step < 20; ++step) world.Step(kStepMs, nullptr, nullptr);
    ExpectWithinBounds(world, c.what);
    world.Clear();
}

constexpr double kEndless = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    AtTheEnds, WildParticles,
    ::testing::Values(WildCase{"a size and speed of 1e300, a drag of -1e300", 1e300, 1e300, -1e300},
                      WildCase{"a size of 1e9, a speed of 1e9, no drag", 1e9, 1e9, 0.0},
                      WildCase{"a drag of -0.05 a ms", 10.0, 0.5, -0.05},
                      WildCase{"a drag of 1e6 a ms", 10.0, 0.5, 1e6},
                      WildCase{"no end to size or speed", kEndless, kEndless, 0.0}),
    [](const ::testing::TestParamInfo<WildCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ParticleBounds, KeepSizesAndDirectionsWithinThem) {
    EXPECT_EQ(ParticleSizeWithinLimit(12.5), 12.5);
    EXPECT_EQ(ParticleSizeWithinLimit(-3.0), -3.0);
    EXPECT_EQ(ParticleSizeWithinLimit(1e300), kLargestParticle);
    EXPECT_EQ(ParticleSizeWithinLimit(-kEndless), -kLargestParticle);
    EXPECT_EQ(ParticleSizeWithinLimit(std::numeric_limits<double>::quiet_NaN()), 0.0);
    const struct {
        double vx, vy, wantX, wantY;
    } speeds[] = {
        {0.3, -0.4, 0.3, -0.4},                                    // as thrown
        {3e300, -4e300, 0.6 * kFastestParticle, -0.8 * kFastestParticle},  // its way kept
        {kEndless, 1.0, kFastestParticle, 0.0},                    // the endless part leads
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0, 0.0},  // not a number: still
    };
    for (const auto& s : speeds) {
        double vx = s.vx;
        double vy = s.vy;
        LimitParticleSpeed(vx, vy);
        EXPECT_NEAR(vx, s.wantX, 1e-9) << s.vx << "," << s.vy;
        EXPECT_NEAR(vy, s.wantY, 1e-9) << s.vx << "," << s.vy;
    }
}

}  // namespace particle_limit_test

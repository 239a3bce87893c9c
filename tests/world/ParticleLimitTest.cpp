// However many particles a pack's emitters ask for (a count is any 32-bit number in a tileset),
// a burst, a vent and a current each throw no more than the burst lists' limit, and come back at
// once: the count a pack gives is not the memory a world takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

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

int32_t Vented(World& world, int32_t count) {
    Vent vent;
    vent.spec.present = true;
    vent.spec.every = 1000;
    vent.spec.warn = 0;
    vent.spec.rest = 0;
    vent.spec.blow = 1000;
    vent.spec.push = 0;
    vent.spec.emit.smoke = Smoke(count);
    world.AddVent(vent);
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

}  // namespace particle_limit_test

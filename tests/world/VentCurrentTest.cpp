// Vents keep one schedule however they are asked, and currents carry a body by how far in from
// the strip's edge it sits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "world/Current.h"
#include "world/TrigTables.h"
#include "world/Vent.h"
#include "world/World.h"

namespace {

VentSpec JitteredSpec() {
    VentSpec s;
    s.present = true;
    s.every = 1000;
    s.rest = 200;
    s.warn = 104;
    s.blow = 296;
    s.push = 0.0;  // nothing to push or throw: only the schedule matters here
    s.emit = ParticleSet();
    return s;
}

struct SeedCase {
    uint32_t seed;
};

class VentScheduleTest : public ::testing::TestWithParam<SeedCase> {};

// A world stepping the vent sees, at every step, the phase the pure schedule gives for that time.
TEST_P(VentScheduleTest, WorldStepsFollowThePureSchedule) {
    BuildTrigTables();
    const VentSpec spec = JitteredSpec();
    World world;
    Vent vent;
    vent.spec = spec;
    vent.seed = GetParam().seed;
    world.AddVent(vent);
    for (int32_t step = 0; step < 2000; ++step) {
        world.Step(8.0, nullptr, nullptr);
        const int64_t t = 8 * static_cast<int64_t>(step);
        ASSERT_EQ(world.vents[0]->lastPhase, VentPhaseAt(spec, GetParam().seed, t)) << "at " << t << " ms";
    }
    world.Clear();
}

// Every blast begins where VentBlastStart says, out of a warning, inside the cycle's slack.
TEST_P(VentScheduleTest, BlastStartsAgreeWithPhases) {
    const VentSpec spec = JitteredSpec();
    const VentSchedule schedule = MakeVentSchedule(spec);
    for (int64_t n = 0; n < 300; ++n) {
        const int64_t q = VentBlastStart(spec, GetParam().seed, n);
        const int64_t offset = q - n * schedule.cycle - schedule.warn;
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, schedule.jitter);
        int64_t into = -1;
        EXPECT_EQ(VentPhaseAt(spec, GetParam().seed, q, nullptr, &into), kVentBlowing);
        EXPECT_EQ(into, 0);
        EXPECT_EQ(VentPhaseAt(spec, GetParam().seed, q - 1), kVentWarning);
        EXPECT_EQ(VentPhaseAt(spec, GetParam().seed, q + schedule.blow), kVentIdle);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, VentScheduleTest, ::testing::Values(SeedCase{7}, SeedCase{12345}, SeedCase{0xFFFFFFFFu}));

TEST(VentSchedule, TwoSeedsGiveTwoSchedules) {
    const VentSpec spec = JitteredSpec();
    int32_t differ = 0;
    for (int64_t n = 0; n < 200; ++n)
        if (VentBlastStart(spec, 12345, n) != VentBlastStart(spec, 12346, n)) ++differ;
    EXPECT_GT(differ, 150);
}

TEST(VentSchedule, BlowLongerThanTheCycleIsCutAndTheWarningWithIt) {
    VentSpec spec = JitteredSpec();
    spec.every = 500;
    spec.blow = 900;
    const VentSchedule s = MakeVentSchedule(spec);
    EXPECT_EQ(s.cycle, 500);
    EXPECT_EQ(s.blow, 500);
    EXPECT_EQ(s.warn, 0);
    EXPECT_EQ(s.jitter, 0);
    EXPECT_EQ(VentPhaseAt(spec, 1, -8), kVentIdle);
}

struct EdgeCase {
    const char* where;
    double across;  // from the strip's axis, px
    double along;   // from its middle, px
    double weight;  // the share of the water there
};

class StripEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

// A strip 400 long and 160 wide flowing right at 0.2 with a bank of 16 px and full grip.
TEST_P(StripEdgeTest, CarriesByTheWaterThere) {
    const EdgeCase& c = GetParam();
    CurrentDef def;
    InitCurrentDef(def);
    def.spec.present = true;
    def.spec.shape = kShapeStrip;
    def.spec.grip = 1.0;
    def.spec.bank = 16.0;
    def.spec.emit = ParticleSet();
    def.place.x = 400;
    def.place.y = 300;
    def.place.dir = 64;
    def.place.length = 400;
    def.place.width = 160;
    def.place.speed = 0.2;

    World world;
    TileObject rock;
    rock.tile = -1;
    rock.w = 48;
    rock.h = 48;
    rock.mass = 1.0;
    CObjectSprite* body = CreateObjectSprite(&world.lists[kListMain], -1, rock);
    body->x = 400 + c.along;
    body->y = 300 + c.across;
    body->vx = body->vy = 0.0;
    world.AddCurrent(def);
    world.UpdateCurrents(8.0);

    // One step of ground drag (mass x 0.0005 x 8) towards 0.2, scaled by the water's share.
    EXPECT_NEAR(body->vx, 0.004 * 0.2 * c.weight, 1e-15) << c.where;
    EXPECT_NEAR(body->vy, 0.0, 1e-15) << c.where;
    EXPECT_EQ(world.currentsActedOn, c.weight > 0.0 ? 1 : 0) << c.where;
    world.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Edges, StripEdgeTest,
    ::testing::Values(EdgeCase{"middle", 0, 0, 1.0}, EdgeCase{"a bank's width in", 64, 0, 1.0},
                      EdgeCase{"half the bank in", 72, 0, 0.5}, EdgeCase{"the far side, half the bank in", -72, 0, 0.5},
                      EdgeCase{"on the edge", 80, 0, 0.0}, EdgeCase{"past the edge", 81, 0, 0.0},
                      EdgeCase{"half the bank from the end", 0, 192, 0.5}, EdgeCase{"past the end", 0, 201, 0.0},
                      EdgeCase{"a corner, half the bank in both ways", 72, 192, 0.25}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return "Case" + std::to_string(info.index); });

// A round current turns clockwise on the screen (y grows downward) unless its placement says
// otherwise: at the right of its middle it carries down, below it left, at the left up, above
// it right; the other way round for an anticlockwise one.
TEST(RoundCurrent, SwirlsClockwiseOnTheScreenUnlessToldOtherwise) {
    CurrentDef def;
    InitCurrentDef(def);
    def.spec.present = true;
    def.spec.shape = kShapeDisc;
    def.spec.core = 0.0;  // the same speed at every radius
    def.spec.bank = 0.0;
    def.spec.pull = 0.0;
    def.place.x = 500;
    def.place.y = 300;
    def.place.radius = 200;
    def.place.speed = 0.25;
    const struct {
        const char* where;
        double dx, dy;
        double flowX, flowY;  // clockwise
    } cases[] = {{"right", 100, 0, 0, 0.25}, {"below", 0, 100, -0.25, 0}, {"left", -100, 0, 0, -0.25},
                 {"above", 0, -100, 0.25, 0}};
    for (const bool anticlockwise : {false, true}) {
        def.place.anticlockwise = anticlockwise;
        const double sign = anticlockwise ? -1.0 : 1.0;
        for (const auto& c : cases) {
            double fx = 0.0, fy = 0.0, weight = 0.0;
            ASSERT_TRUE(CurrentFlowAt(def.spec, def.place, 0.0, 500 + c.dx, 300 + c.dy, fx, fy, weight, nullptr,
                                      nullptr))
                << c.where;
            EXPECT_NEAR(fx, sign * c.flowX, 1e-12) << c.where << (anticlockwise ? " anticlockwise" : "");
            EXPECT_NEAR(fy, sign * c.flowY, 1e-12) << c.where << (anticlockwise ? " anticlockwise" : "");
            EXPECT_EQ(weight, 1.0) << c.where;
        }
    }
}

}  // namespace

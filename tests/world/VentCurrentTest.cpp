// Vents keep one schedule however they are asked, and currents carry a body by how far in from
// the strip's edge it sits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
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

struct TimingCase {
    const char* name;
    double every, warn, blow, rest;
    VentSchedule want;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class VentTimingTest : public ::testing::TestWithParam<TimingCase> {};

// A tileset's timings past what a whole number of ms holds, or not numbers at all, are taken as
// the longest a vent may take, or as nothing: the schedule is made of them, and the blasts it
// gives begin where VentBlastStart says, out of a warning.
TEST_P(VentTimingTest, IsTakenAsTheLongestOrAsNothing) {
    const TimingCase& c = GetParam();
    VentSpec spec = JitteredSpec();
    spec.every = c.every;
    spec.warn = c.warn;
    spec.blow = c.blow;
    spec.rest = c.rest;
    const VentSchedule s = MakeVentSchedule(spec);
    EXPECT_EQ(s.cycle, c.want.cycle);
    EXPECT_EQ(s.warn, c.want.warn);
    EXPECT_EQ(s.blow, c.want.blow);
    EXPECT_EQ(s.jitter, c.want.jitter);
    for (uint32_t seed : {7u, 0xFFFFFFFFu}) {
        const int64_t q = VentBlastStart(spec, seed, 0);
        EXPECT_GE(q, s.warn);
        EXPECT_LE(q, s.warn + s.jitter);
        EXPECT_EQ(VentPhaseAt(spec, seed, q), kVentBlowing);
        if (s.warn > 0) {
            EXPECT_EQ(VentPhaseAt(spec, seed, q - 1), kVentWarning);
        }
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kLong = kLongestVentMs;

INSTANTIATE_TEST_SUITE_P(
    Timings, VentTimingTest,
    ::testing::Values(TimingCase{"AsTheTilesetSays", 1000, 104, 296, 200, {1000, 104, 296, 400}},
                      TimingCase{"EveryFarPastAnyClock", 1e300, 100, 200, 0, {kLong, 100, 200, kLong - 300}},
                      TimingCase{"EveryWithoutEnd", kInf, 100, 200, 50, {kLong, 100, 200, kLong - 350}},
                      TimingCase{"AllFarPastAnyClock", 1e300, 1e300, 1e300, 1e300, {kLong, 0, kLong, 0}},
                      TimingCase{"ABlastWithoutEnd", 5000, 100, kInf, 0, {5000, 0, 5000, 0}},
                      TimingCase{"AWarningWithoutEnd", 5000, kInf, 200, 0, {5000, 4800, 200, 0}},
                      TimingCase{"FarBelowNothing", -1e300, -kInf, -1e300, -1e300, {1, 0, 1, 0}},
                      TimingCase{"NotNumbers", kNan, kNan, kNan, kNan, {1, 0, 1, 0}},
                      TimingCase{"ARestWithoutEnd", 1000, 100, 200, kInf, {1000, 100, 200, 0}}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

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

// Which way the water goes, for every kind of current and every way a level can place one: a
// strip along its heading (a byte, 0 up the screen, 64 right), a disc clockwise on the screen
// (y grows downward) unless placed anticlockwise, slower inside and outside its core, drawn in by
// its pull whichever way it turns, and always turning in (the centripetal pull). Each case is
// asked of the flow itself, and of a world holding the current as a level entity places it.
struct FlowCase {
    const char* what;
    int32_t shape;
    int32_t dir;  // a strip's heading
    bool anticlockwise;
    double core, pull;
    double dx, dy;          // from the middle
    double flowX, flowY;    // the water's velocity there
    double pullX, pullY;    // the centripetal pull there
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.what; }

constexpr double kDiag = 0.14142135623730951;  // 0.2 / sqrt(2)

const FlowCase kFlowCases[] = {
    {"a strip heading 0 flows up", kShapeStrip, 0, false, 0, 0, 0, 0, 0, -0.2, 0, 0},
    {"heading 32: up and right", kShapeStrip, 32, false, 0, 0, 0, 0, kDiag, -kDiag, 0, 0},
    {"heading 64: right", kShapeStrip, 64, false, 0, 0, 0, 0, 0.2, 0, 0, 0},
    {"heading 96: down and right", kShapeStrip, 96, false, 0, 0, 0, 0, kDiag, kDiag, 0, 0},
    {"heading 128: down", kShapeStrip, 128, false, 0, 0, 0, 0, 0, 0.2, 0, 0},
    {"heading 160: down and left", kShapeStrip, 160, false, 0, 0, 0, 0, -kDiag, kDiag, 0, 0},
    {"heading 192: left", kShapeStrip, 192, false, 0, 0, 0, 0, -0.2, 0, 0, 0},
    {"heading 224: up and left", kShapeStrip, 224, false, 0, 0, 0, 0, -kDiag, -kDiag, 0, 0},
    {"heading 64, off the middle along and across", kShapeStrip, 64, false, 0, 0, 150, -50, 0.2, 0, 0, 0},
    {"heading 0, off the middle along and across", kShapeStrip, 0, false, 0, 0, 50, -150, 0, -0.2, 0, 0},
    {"a strip's 'anticlockwise' changes nothing", kShapeStrip, 64, true, 0, 0, 0, 0, 0.2, 0, 0, 0},
    {"clockwise, right of the middle: down", kShapeDisc, 0, false, 0, 0, 100, 0, 0, 0.25, -0.000625, 0},
    {"clockwise, below: left", kShapeDisc, 0, false, 0, 0, 0, 100, -0.25, 0, 0, -0.000625},
    {"clockwise, left: up", kShapeDisc, 0, false, 0, 0, -100, 0, 0, -0.25, 0.000625, 0},
    {"clockwise, above: right", kShapeDisc, 0, false, 0, 0, 0, -100, 0.25, 0, 0, 0.000625},
    {"clockwise, below and right: down and left", kShapeDisc, 0, false, 0, 0, 60, 80, -0.2, 0.15, -0.000375, -0.0005},
    {"clockwise, above and left: up and right", kShapeDisc, 0, false, 0, 0, -60, -80, 0.2, -0.15, 0.000375, 0.0005},
    {"anticlockwise, right: up", kShapeDisc, 0, true, 0, 0, 100, 0, 0, -0.25, -0.000625, 0},
    {"anticlockwise, below: right", kShapeDisc, 0, true, 0, 0, 0, 100, 0.25, 0, 0, -0.000625},
    {"anticlockwise, left: down", kShapeDisc, 0, true, 0, 0, -100, 0, 0, 0.25, 0.000625, 0},
    {"anticlockwise, above: left", kShapeDisc, 0, true, 0, 0, 0, -100, -0.25, 0, 0, 0.000625},
    {"anticlockwise, below and right: up and right", kShapeDisc, 0, true, 0, 0, 60, 80, 0.2, -0.15, -0.000375,
     -0.0005},
    {"a disc's heading changes nothing", kShapeDisc, 64, false, 0, 0, 100, 0, 0, 0.25, -0.000625, 0},
    {"clockwise inside the core: slower, same way", kShapeDisc, 0, false, 0.5, 0, 50, 0, 0, 0.125, -0.0003125, 0},
    {"clockwise outside the core: slower, same way", kShapeDisc, 0, false, 0.5, 0, 0, 150, -1.0 / 6.0, 0, 0,
     -1.0 / 5400.0},
    {"anticlockwise inside the core", kShapeDisc, 0, true, 0.5, 0, -50, 0, 0, 0.125, 0.0003125, 0},
    {"clockwise with a pull: drawn in as it goes round", kShapeDisc, 0, false, 0, 0.5, 100, 0, -0.125, 0.25,
     -0.000625, 0},
    {"anticlockwise with a pull: drawn in, not out", kShapeDisc, 0, true, 0, 0.5, 100, 0, -0.125, -0.25, -0.000625,
     0},
    {"anticlockwise with a pull, above", kShapeDisc, 0, true, 0, 0.5, 0, -100, -0.25, 0.125, 0, 0.000625},
};

class CurrentFlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(CurrentFlowTest, GoesTheWayItsKindAndPlacementSay) {
    const FlowCase& c = GetParam();
    SCOPED_TRACE(c.what);
    CurrentSpec spec;
    spec.present = true;
    spec.shape = c.shape;
    spec.core = c.core;
    spec.pull = c.pull;
    spec.bank = 0.0;  // all the water at every point inside
    spec.emit = ParticleSet();
    // Placed by a level entity as a level file places it.
    LevelEntity entity;
    entity.x = 500;
    entity.y = 300;
    entity.dir = c.dir;
    entity.fields = JsonDocument::object();
    entity.fields["length"] = 400;
    entity.fields["width"] = 320;
    entity.fields["radius"] = 200;
    entity.fields["speed"] = c.shape == kShapeDisc ? 0.25 : 0.2;
    entity.fields["anticlockwise"] = c.anticlockwise;
    Current current;
    current.spec = spec;
    current.place = entity.ReadCurrent(spec);
    const double x = 500 + c.dx;
    const double y = 300 + c.dy;

    double fx = 0.0, fy = 0.0, weight = 0.0, px = 0.0, py = 0.0;
    ASSERT_TRUE(CurrentFlowAt(current.spec, current.place, 0.0, x, y, fx, fy, weight, &px, &py));
    EXPECT_NEAR(fx, c.flowX, 1e-12);
    EXPECT_NEAR(fy, c.flowY, 1e-12);
    EXPECT_NEAR(px, c.pullX, 1e-12);
    EXPECT_NEAR(py, c.pullY, 1e-12);
    EXPECT_EQ(weight, 1.0);

    World world;
    world.AddCurrent(current);
    double strength = 0.0, grip = 0.0;
    ASSERT_TRUE(SampleCurrents(world, x, y, fx, fy, strength, grip, &px, &py)) << "the world has no water there";
    EXPECT_NEAR(fx, c.flowX, 1e-12) << "in the world";
    EXPECT_NEAR(fy, c.flowY, 1e-12) << "in the world";
    EXPECT_NEAR(px, c.pullX, 1e-12) << "in the world";
    EXPECT_NEAR(py, c.pullY, 1e-12) << "in the world";
    EXPECT_EQ(strength, 1.0);
    world.Clear();
}

INSTANTIATE_TEST_SUITE_P(KindsAndPlacements, CurrentFlowTest, ::testing::ValuesIn(kFlowCases),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace

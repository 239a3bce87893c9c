// Currents placed far apart: each says at a point what it says when the two stand side by side,
// and a world holding them costs memory by the currents, not by the distance between them.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "world/Current.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace far_currents_test {

// A strip heading right, and a disc turning clockwise with a surge: the two shapes' cells.
Current Strip(double x, double y) {
    Current c;
    InitCurrentDef(c);
    c.spec.present = true;
    c.spec.shape = kShapeStrip;
    c.spec.grip = 0.5;
    c.spec.bank = 16.0;
    c.spec.emit = ParticleSet();
    c.place.x = x;
    c.place.y = y;
    c.place.dir = 40;
    c.place.length = 500;
    c.place.width = 200;
    c.place.speed = 0.3;
    return c;
}

Current Disc(double x, double y) {
    Current c = Strip(x, y);
    c.spec.shape = kShapeDisc;
    c.spec.grip = 2.0;
    c.spec.pull = 0.25;
    c.spec.surgePeriod = 1000.0;
    c.spec.surge = 0.5;
    c.place.radius = 300;
    return c;
}

struct Said {
    bool any = false;
    double flowX = 0.0, flowY = 0.0, strength = 0.0, grip = 0.0, pullX = 0.0, pullY = 0.0;
};

Said SayAt(World& world, double x, double y) {
    Said s;
    s.any = SampleCurrents(world, x, y, s.flowX, s.flowY, s.strength, s.grip, &s.pullX, &s.pullY);
    return s;
}

// Where the two currents stand: side by side (their boxes 700 px apart), or far apart.
struct Placing {
    const char* what;
    double stripX, stripY, discX, discY;
};

void PrintTo(const Placing& placing, std::ostream* os) { *os << placing.what; }

constexpr Placing kNear{"side by side", 400, 300, 1700, 300};
constexpr Placing kPlacings[] = {
    {"at opposite corners of the numbers a level holds", -2e9 + 400, -2e9 + 300, 2e9 + 700, 2e9 + 300},
    {"200000 px apart", 400, 300, 200700, 300},
    {"a whole row of cells apart, on one row", 400, 300, 1e9 + 700, 300},
};

class FarCurrents : public ::testing::TestWithParam<Placing> {};

// Points round each current, on and off it, its banks and its ends, ask the far world what the
// near one says at the same place relative to each current.
TEST_P(FarCurrents, SayWhatTheySaySideBySide) {
    BuildTrigTables();
    const Placing& far = GetParam();
    World nearWorld;
    World farWorld;
    nearWorld.AddCurrent(Strip(kNear.stripX, kNear.stripY));
    nearWorld.AddCurrent(Disc(kNear.discX, kNear.discY));
    farWorld.AddCurrent(Strip(far.stripX, far.stripY));
    farWorld.AddCurrent(Disc(far.discX, far.discY));
    nearWorld.currentsClock = farWorld.currentsClock = 250.0;
    int32_t inWater = 0;
    for (int32_t k = 0; k < 2; ++k) {
        const double nearX = k == 0 ? kNear.stripX : kNear.discX;
        const double nearY = k == 0 ? kNear.stripY : kNear.discY;
        const double farX = k == 0 ? far.stripX : far.discX;
        const double farY = k == 0 ? far.stripY : far.discY;
        for (double dy = -400.5; dy <= 400.5; dy += 37.0) {
            for (double dx = -400.5; dx <= 400.5; dx += 23.0) {
                const Said n = SayAt(nearWorld, nearX + dx, nearY + dy);
                const Said f = SayAt(farWorld, farX + dx, farY + dy);
                ASSERT_EQ(f.any, n.any) << far.what << " at " << dx << "," << dy << " of current " << k;
                EXPECT_EQ(f.flowX, n.flowX) << far.what << " at " << dx << "," << dy;
                EXPECT_EQ(f.flowY, n.flowY) << far.what << " at " << dx << "," << dy;
                EXPECT_EQ(f.strength, n.strength) << far.what << " at " << dx << "," << dy;
                EXPECT_EQ(f.grip, n.grip) << far.what << " at " << dx << "," << dy;
                EXPECT_EQ(f.pullX, n.pullX) << far.what << " at " << dx << "," << dy;
                EXPECT_EQ(f.pullY, n.pullY) << far.what << " at " << dx << "," << dy;
                inWater += n.strength > 0.0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(inWater, 100) << "the points asked hardly touch the water";
    // Between the two and beyond both, nothing.
    EXPECT_FALSE(SayAt(farWorld, (far.stripX + far.discX) / 2.0 + 1e5, (far.stripY + far.discY) / 2.0 + 1e5).any);
    EXPECT_FALSE(SayAt(farWorld, far.stripX - 1e6, far.stripY).any);
    nearWorld.Clear();
    farWorld.Clear();
}

INSTANTIATE_TEST_SUITE_P(Apart, FarCurrents, ::testing::ValuesIn(kPlacings),
                         [](const ::testing::TestParamInfo<Placing>& info) { return "Case" + std::to_string(info.index); });

// The largest this process has been, in KiB.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Two currents 200000 px apart, asked where they are and between them, and stepped once; the
// process then ends with 0 when it grew by less than 4 MiB on the way (its peak is its own).
[[noreturn]] void AskTwoCurrentsFarApart() {
    BuildTrigTables();
    const long before = PeakKiB();
    World world;
    world.AddCurrent(Strip(400, 300));
    world.AddCurrent(Disc(200400, 200300));
    double fx = 0.0, fy = 0.0, s = 0.0, g = 0.0;
    const bool there = SampleCurrents(world, 400, 300, fx, fy, s, g);
    const bool between = SampleCurrents(world, 100400, 100300, fx, fy, s, g);
    world.UpdateCurrents(8.0);
    const long grown = PeakKiB() - before;
    std::exit(there && !between && grown < 4096 ? 0 : 1);
}

TEST(FarCurrentsMemory, GrowsByTheCurrentsNotTheDistanceBetweenThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskTwoCurrentsFarApart(), ::testing::ExitedWithCode(0), "");
}

}  // namespace far_currents_test

// A pack's numbers can be anything (a mass next to nothing, a bounce of 10^300, a swing of 10^300
// bytes): a body they fling out of all reach, or whose motion stops being a number, stops where its
// step began, and a scripted part whose path leaves all reach stays at its start. Nothing within
// reach is touched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "world/KinematicSprite.h"
#include "world/Sprite.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace out_of_reach_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TileObject Rock() {
    TileObject rock;
    rock.tile = -1;
    rock.w = 32;
    rock.h = 32;
    rock.mass = 1.0;
    return rock;
}

struct Flung {
    const char* what;
    double vx, vy;
    float spin;
    bool stops;
};

void PrintTo(const Flung& c, std::ostream* os) { *os << c.what; }

class BodyOutOfReach : public ::testing::TestWithParam<Flung> {};

// A body at (500, 400) with the motion of the case, stepped once with no level.
TEST_P(BodyOutOfReach, StopsWhereItsStepBegan) {
    BuildTrigTables();
    const Flung& c = GetParam();
    World world;
    CObjectSprite* body = CreateObjectSprite(&world.lists[kListMain], -1, Rock());
    body->x = 500.0;
    body->y = 400.0;
    body->angle = 10.0;
    body->vx = c.vx;
    body->vy = c.vy;
    body->angularVelocity = c.spin;
    body->Update(8.0, &world, nullptr, nullptr);
    if (c.stops) {
        EXPECT_EQ(body->x, 500.0) << c.what;
        EXPECT_EQ(body->y, 400.0) << c.what;
        EXPECT_EQ(body->angle, 10.0) << c.what;
        EXPECT_EQ(body->vx, 0.0) << c.what;
        EXPECT_EQ(body->vy, 0.0) << c.what;
        EXPECT_EQ(body->angularVelocity, 0.0f) << c.what;
    } else {
        EXPECT_NE(body->x, 500.0) << c.what;
        EXPECT_LE(std::fabs(body->x), kWorldReach) << c.what;
        EXPECT_NE(body->vx, 0.0) << c.what;
    }
    EXPECT_TRUE(std::isfinite(body->x) && std::isfinite(body->y) && std::isfinite(body->angle)) << c.what;
    world.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Motions, BodyOutOfReach,
    ::testing::Values(Flung{"a fast body within reach moves", 1000.0, 0.0, 0.0f, false},
                      Flung{"one that would pass all reach in a step", 2e6, 0.0, 0.0f, true},
                      Flung{"one at 10^300 px/ms", 0.0, -1e300, 0.0f, true},
                      Flung{"one at an infinite speed", kInf, 0.0, 0.0f, true},
                      Flung{"one whose speed is not a number", kNaN, 1.0, 0.0f, true},
                      Flung{"one with an infinite spin", 1.0, 0.0, std::numeric_limits<float>::infinity(), true},
                      Flung{"one whose spin is not a number", 1.0, 0.0, std::numeric_limits<float>::quiet_NaN(),
                            true}));

struct Path {
    const char* what;
    int32_t kind;
    double period, amplitude;
    bool stays;
};

void PrintTo(const Path& c, std::ostream* os) { *os << c.what; }

class PathOutOfReach : public ::testing::TestWithParam<Path> {};

// A part at (700, 300) heading 32, flown for 50 steps: every pose is a number in reach, and one
// whose path leaves all reach is where it started.
TEST_P(PathOutOfReach, StaysAtItsStart) {
    BuildTrigTables();
    const Path& c = GetParam();
    World world;
    auto* part = static_cast<CKinematicSprite*>(world.CreateSprite(13, 0));
    TileObject object = Rock();
    object.motion = c.kind;
    object.period = c.period;
    object.amplitude = c.amplitude;
    part->ApplyObjectDef(object);
    part->StartPath(700.0, 300.0, 32.0, 0.25, 0);
    bool moved = false;
    for (int32_t step = 0; step < 50; ++step) {
        world.Step(8.0, nullptr, nullptr);
        ASSERT_TRUE(std::isfinite(part->x) && std::isfinite(part->y)) << c.what << " at step " << step;
        ASSERT_LE(std::fabs(part->x - 700.0), kWorldReach) << c.what;
        ASSERT_GE(part->angle, 0.0) << c.what;
        ASSERT_LT(part->angle, 256.0) << c.what;
        moved = moved || std::fabs(part->x - 700.0) > 1.0 || std::fabs(part->y - 300.0) > 1.0;
    }
    EXPECT_EQ(moved, !c.stays) << c.what;
    world.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Motions, PathOutOfReach,
    ::testing::Values(Path{"a slide of 64 px moves", kMotionSlide, 400.0, 64.0, false},
                      Path{"a slide of 10^300 px", kMotionSlide, 400.0, 1e300, true},
                      Path{"a slide too quick to be a number", kMotionSlide, 1e-320, 64.0, true},
                      Path{"a swing of 10^300 bytes", kMotionSwing, 400.0, 1e300, true},
                      Path{"a spin too quick to be a number", kMotionSpin, 1e-320, 32.0, true}));

}  // namespace out_of_reach_test

// Contacts and impulses: which contacts are kept, the order the solver answers them in, its
// bounce and friction rules, and the position fix.
#include "world/Contacts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "world/CollisionField.h"
#include "world/AtlasPlane.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

Body RestingBody(double vx, double vy) {
    Body body;
    body.x = 100.0;
    body.y = 100.0;
    body.vx = vx;
    body.vy = vy;
    body.inverseMass = 1.0;
    body.inverseInertia = 1.0 / MomentOfInertia(1.0, 12.0);
    return body;
}

TEST(KeepContact, HoldsSixtyFourAndThenSwapsOutTheShallowest) {
    Contact held[kMaxContacts];
    int32_t count = 0;
    for (int32_t i = 0; i < kMaxContacts; ++i) KeepContact(held, count, Contact{double(i), 0, 0, -1, 1.0 + (i % 3)});
    ASSERT_EQ(count, kMaxContacts);

    KeepContact(held, count, Contact{1000, 0, 0, -1, 0.5});  // shallower than all: dropped
    EXPECT_EQ(count, kMaxContacts);
    for (const Contact& c : held) EXPECT_NE(c.x, 1000.0);

    KeepContact(held, count, Contact{2000, 0, 0, -1, 1.5});  // deeper than the shallowest (1.0)
    EXPECT_EQ(held[0].x, 2000.0);                            // the first of the equally shallow ones
    EXPECT_EQ(held[3].x, 3.0);

    KeepContact(held, count, Contact{3000, 0, 0, -1, 1.0});  // equal to the shallowest: not deeper, dropped
    for (const Contact& c : held) EXPECT_NE(c.x, 3000.0);
}

struct BounceCase {
    const char* name;
    double vy;
    double restitution;
    double wantVy;
};

class SolveBodyBounce : public ::testing::TestWithParam<BounceCase> {};

TEST_P(SolveBodyBounce, BouncesOnlyAboveTheSlowApproach) {
    const BounceCase& c = GetParam();
    Body body = RestingBody(0.0, c.vy);
    const Contact floor{100, 112, 0, -1, 1.0};
    const double approach = SolveBodyContacts(&body, &floor, 1, ContactMaterial{c.restitution, 0.0, 1.0});
    EXPECT_DOUBLE_EQ(approach, std::fmax(0.0, c.vy)) << c.name;
    EXPECT_NEAR(body.vy, c.wantVy, 1e-12) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Approaches, SolveBodyBounce,
                         ::testing::Values(BounceCase{"at the threshold: no bias", 0.02, 0.9, 0.0},
                                           BounceCase{"just above it", 0.0201, 0.5, -0.01005},
                                           BounceCase{"fully elastic", 0.4, 1.0, -0.4},
                                           BounceCase{"moving away is left alone", -0.3, 0.5, -0.3}));

TEST(SolveBodyContacts, FrictionNeverExceedsItsShareOfTheNormalImpulse) {
    // A body sliding along the floor while barely pressing on it.
    Body body = RestingBody(0.5, 0.01);
    const Contact floor{100, 112, 0, -1, 1.0};
    SolveBodyContacts(&body, &floor, 1, ContactMaterial{0.0, 0.5, 1.0});
    // Normal impulse 0.01 at most lets friction take 0.005 of the 0.5 slide (less the spin it makes).
    EXPECT_GE(body.vx, 0.5 - 0.005 - 1e-12);
    EXPECT_LT(body.vx, 0.5);

    // A contact the body is leaving has no normal impulse, so no friction either.
    Body leaving = RestingBody(0.5, -0.2);
    SolveBodyContacts(&leaving, &floor, 1, ContactMaterial{0.0, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(leaving.vx, 0.5);
    EXPECT_DOUBLE_EQ(leaving.angularVelocity, 0.0);
}

TEST(SolveBodyContacts, AnswersContactsInTheOrderGiven) {
    // Two off-centre contacts solved one after the other: swapping them changes the result, and
    // the same order always gives the same bits.
    const Contact left{90, 112, 0, -1, 1.0};
    const Contact right{115, 112, 0.6, -0.8, 1.0};
    const Contact forward[2] = {left, right};
    const Contact backward[2] = {right, left};
    const ContactMaterial material{0.5, 0.3, 1.0};
    Body a = RestingBody(0.1, 0.3);
    Body b = RestingBody(0.1, 0.3);
    Body c = RestingBody(0.1, 0.3);
    SolveBodyContacts(&a, forward, 2, material);
    SolveBodyContacts(&b, backward, 2, material);
    SolveBodyContacts(&c, forward, 2, material);
    EXPECT_NE(a.vx, b.vx);
    EXPECT_EQ(a.vx, c.vx);
    EXPECT_EQ(a.vy, c.vy);
    EXPECT_EQ(a.angularVelocity, c.angularVelocity);
}

TEST(SolveBodyContacts, UsesAtMostSixtyFourContacts) {
    std::vector<Contact> many(65, Contact{100, 112, 0, -1, 1.0});
    many[64] = Contact{100, 88, 0, 1, 1.0};  // would push the other way
    Body a = RestingBody(0.0, 0.3);
    Body b = RestingBody(0.0, 0.3);
    SolveBodyContacts(&a, many.data(), 65, ContactMaterial{0.5, 0.0, 1.0});
    SolveBodyContacts(&b, many.data(), 64, ContactMaterial{0.5, 0.0, 1.0});
    EXPECT_EQ(a.vy, b.vy);
}

TEST(SolveBodyContacts, NothingWithoutABodyOrContacts) {
    const Contact floor{100, 112, 0, -1, 1.0};
    EXPECT_EQ(SolveBodyContacts(nullptr, &floor, 1, ContactMaterial{}), 0.0);
    Body body = RestingBody(0.0, 0.3);
    EXPECT_EQ(SolveBodyContacts(&body, &floor, 0, ContactMaterial{}), 0.0);
    EXPECT_EQ(body.vy, 0.3);
}

TEST(SolveBodyPairContacts, HeadOnElasticEqualMassesSwapVelocities) {
    Body a = RestingBody(-0.4, 0.0);  // A moves left into B
    Body b = RestingBody(0.1, 0.0);
    a.x = 120.0;
    b.x = 100.0;
    const Contact touch{110, 100, 1, 0, 0.5};  // from B towards A
    const double approach = SolveBodyPairContacts(&a, &b, &touch, 1, ContactMaterial{1.0, 0.7, 1.0});
    EXPECT_DOUBLE_EQ(approach, 0.5);
    EXPECT_NEAR(a.vx, 0.1, 1e-12);
    EXPECT_NEAR(b.vx, -0.4, 1e-12);
    EXPECT_EQ(a.vy, 0.0);  // no friction between bodies
}

TEST(SolveBodyPairContacts, AnImmovableBodyStaysPut) {
    Body a = RestingBody(-0.4, 0.0);
    Body wall = RestingBody(0.0, 0.0);
    wall.inverseMass = 0.0;
    wall.inverseInertia = 0.0;
    a.x = 120.0;
    const Contact touch{110, 100, 1, 0, 0.5};
    SolveBodyPairContacts(&a, &wall, &touch, 1, ContactMaterial{0.5, 0.0, 1.0});
    EXPECT_NEAR(a.vx, 0.2, 1e-12);
    EXPECT_EQ(wall.vx, 0.0);
    EXPECT_EQ(wall.angularVelocity, 0.0);
}

struct SeparateCase {
    const char* name;
    double depth;
    double wantY;
};

class SeparateBodyFix : public ::testing::TestWithParam<SeparateCase> {};

TEST_P(SeparateBodyFix, RemovesMostOfWhatIsPastAQuarterPixel) {
    const SeparateCase& c = GetParam();
    const Contact contact{100, 112, 0, -1, c.depth};
    double x = 100.0, y = 100.0;
    SeparateBody(x, y, &contact, 1);
    EXPECT_DOUBLE_EQ(y, c.wantY) << c.name;
    EXPECT_DOUBLE_EQ(x, 100.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Depths, SeparateBodyFix,
                         ::testing::Values(SeparateCase{"a quarter pixel is left alone", 0.25, 100.0},
                                           SeparateCase{"shallower still", 0.1, 100.0},
                                           SeparateCase{"one pixel", 1.0, 100.0 - 0.75 * 0.85},
                                           SeparateCase{"four pixels", 4.0, 96.8125}));

TEST(SeparateBody, UsesTheDeepestDepthAlongTheWeightedNormal) {
    const Contact two[2] = {{0, 0, 1, 0, 1.0}, {0, 0, 0, 1, 3.0}};
    double x = 0.0, y = 0.0;
    SeparateBody(x, y, two, 2);
    const double f = (3.0 - 0.25) * 0.85;
    const double len = std::sqrt(10.0);
    EXPECT_DOUBLE_EQ(x, f * 1.0 / len);
    EXPECT_DOUBLE_EQ(y, f * 3.0 / len);

    const Contact opposed[2] = {{0, 0, 1, 0, 2.0}, {0, 0, -1, 0, 2.0}};
    x = y = 0.0;
    SeparateBody(x, y, opposed, 2);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST(SeparateBodies, SharesThePushByInverseMass) {
    const Contact touch{0, 0, 1, 0, 2.25};  // from B towards A
    double xA = 10, yA = 0, xB = 0, yB = 0;
    SeparateBodies(xA, yA, 1.0, xB, yB, 3.0, &touch, 1);
    EXPECT_DOUBLE_EQ(xA, 10.0 + 1.7 * 0.25);
    EXPECT_DOUBLE_EQ(xB, -1.7 * 0.75);

    xA = 10;
    xB = 0;
    SeparateBodies(xA, yA, 1.0, xB, yB, 0.0, &touch, 1);  // B immovable
    EXPECT_DOUBLE_EQ(xA, 11.7);
    EXPECT_EQ(xB, 0.0);

    xA = 10;
    SeparateBodies(xA, yA, 0.0, xB, yB, 0.0, &touch, 1);  // neither can move
    EXPECT_EQ(xA, 10.0);
}

class ShapeContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        pixels.assign(size_t(128) * 64, 0u);
        for (int32_t y = 22; y < 42; ++y) {
            for (int32_t x = 22; x < 42; ++x) pixels[size_t(y) * 128 + size_t(x)] = 0xFF000000;
        }
        ASSERT_TRUE(block.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, pixels.data(), 128, 0, 64));
    }
    std::vector<uint32_t> pixels;
    Shape block;  // 20 x 20, radius about 14.1
};

TEST_F(ShapeContactsTest, OnlyAsPointsAreTestedAndFarShapesMeetNothing) {
    Contact out[kMaxContacts];
    EXPECT_EQ(FindShapeContacts(&block, 0, 0, 0, &block, 40, 0, 0, out), 0);  // farther than the radii
    const int32_t n = FindShapeContacts(&block, 0, 0, 0, &block, 18, 0, 0, out);
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_GE(out[i].x, 18.0 - 10.0);  // A's right-hand rim, inside B
        EXPECT_LT(out[i].nx, 0.0);         // B's normal: from B towards A
        EXPECT_GT(out[i].depth, 0.0);
    }
    EXPECT_EQ(FindShapeContacts(nullptr, 0, 0, 0, &block, 18, 0, 0, out), 0);
    EXPECT_EQ(FindShapeContacts(&block, 0, 0, 0, nullptr, 18, 0, 0, out), 0);
}

TEST_F(ShapeContactsTest, FieldContactsNeedAGridAndFollowTheTurn) {
    Contact out[kMaxContacts];
    CollisionField empty;
    EXPECT_EQ(ShapeFieldContacts(&block, 100, 100, 0, empty, out), 0);
    EXPECT_EQ(ShapeFieldContacts(nullptr, 100, 100, 0, empty, out), 0);

    SetSheetSize(640, 64);
    std::vector<uint8_t> mask(size_t(640) * 64, 255);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 64; x < 128; ++x) mask[size_t(y) * 640 + size_t(x)] = 254;  // tile 1 solid
    }
    const std::vector<uint16_t> grid = {0, 0, 1, 1};  // floor from y = 64
    CollisionField field;
    ASSERT_TRUE(field.Build(grid.data(), 2, 2, 128, 128, mask.data()));
    // The block's centre at y = 57: its bottom rim (9 below) is 3 px into the floor, and the two
    // side columns reach in by 1 and 2.
    auto deepest = [&](int32_t angle, int32_t& n) {
        n = ShapeFieldContacts(&block, 64, 57, angle, field, out);
        double d = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i].ny, -1.0, 1e-9);
            d = std::fmax(d, out[i].depth);
        }
        return d;
    };
    int32_t n = 0;
    EXPECT_NEAR(deepest(0, n), 3.0, 1e-6);
    EXPECT_EQ(n, 24);
    // Turned half a turn the rim that was on top (10 above the centre) is now 10 below it.
    EXPECT_NEAR(deepest(128, n), 4.0, 1e-6);
    EXPECT_EQ(n, 20 + 2 * 3);
}

// Each outline point of the shape at (x, y) turned by the angle, in index order.
template <typename Visit>
void ForEachTurnedPoint(const Shape& shape, double x, double y, int32_t angle, Visit visit) {
    const double c = double(CosineTable[angle & 255]);
    const double s = double(SineTable[angle & 255]);
    for (const ShapePoint& p : shape.points) visit(x + p.x * c - p.y * s, y + p.x * s + p.y * c);
}

// Every outline point sampled in turn, each one under rock kept: what the pass must find.
int32_t EveryPointContacts(const Shape& shape, double x, double y, int32_t angle, const CollisionField& field,
                           Contact* out) {
    int32_t count = 0;
    ForEachTurnedPoint(shape, x, y, angle, [&](double px, double py) {
        const double d = field.SampleBilinear(px, py);
        double nx;
        double ny;
        if (d < 0.0 && field.Normal(px, py, nx, ny)) KeepContact(out, count, Contact{px, py, nx, ny, -d});
    });
    return count;
}

// Every outline point of A asked of B in turn, each one inside kept: what the pair pass must find.
int32_t EveryPointPairContacts(const Shape& a, double xA, double yA, int32_t angleA, const Shape& b, double xB,
                               double yB, int32_t angleB, Contact* out) {
    if (std::sqrt((xA - xB) * (xA - xB) + (yA - yB) * (yA - yB)) > a.radius + b.radius) return 0;
    int32_t count = 0;
    ForEachTurnedPoint(a, xA, yA, angleA, [&](double px, double py) {
        double depth;
        double nx;
        double ny;
        if (b.Penetration(px, py, xB, yB, angleB, depth, nx, ny))
            KeepContact(out, count, Contact{px, py, nx, ny, depth});
    });
    return count;
}

// A at (xA, yA) and B at a random distance within their reach, each turned at random: how many
// contacts the pair pass finds, or -1 when they are not those asking every point of A finds, point
// for point and in order.
int32_t RandomPairContacts(const Shape& a, const Shape& b, double xA, double yA, std::mt19937& random) {
    const double reach = (a.radius + b.radius) * double(random() % 1100) / 1000.0;
    const double turn = double(random() % 6283) / 1000.0;
    const double xB = xA + reach * std::cos(turn);
    const double yB = yA + reach * std::sin(turn);
    const int32_t angleA = int32_t(random() % 256);
    const int32_t angleB = int32_t(random() % 256);
    Contact want[kMaxContacts];
    Contact got[kMaxContacts];
    const int32_t n = EveryPointPairContacts(a, xA, yA, angleA, b, xB, yB, angleB, want);
    if (FindShapeContacts(&a, xA, yA, angleA, &b, xB, yB, angleB, got) != n) return -1;
    for (int32_t i = 0; i < n; ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(Contact)) != 0) return -1;
    return n;
}

// Blobs of many sizes and outlines, grouped, against each other at random overlaps, turns and
// places near and far from the origin: the groups passed by hide no contact and change no order.
TEST(FindShapeContacts, FindsWhatAskingEveryOutlinePointFinds) {
    BuildTrigTables();
    std::mt19937 random(11);
    constexpr int32_t kShapes = 12;
    std::vector<Shape> shapes(kShapes);
    for (int32_t k = 0; k < kShapes; ++k) {
        // An ellipse of random axes, hollowed or notched for some, in a 128 x 128 cell.
        std::vector<uint32_t> pixels(size_t(128) * 128, 0u);
        const double ax = 4.0 + double(random() % 58);
        const double ay = 4.0 + double(random() % 58);
        const double hole = k % 3 == 0 ? 0.5 : 0.0;
        const bool notched = k % 4 == 1;
        for (int32_t y = 0; y < 128; ++y) {
            for (int32_t x = 0; x < 128; ++x) {
                const double u = (x - 63.5) / ax;
                const double v = (y - 63.5) / ay;
                const double r = u * u + v * v;
                if (r < 1.0 && r >= hole * hole && !(notched && x > 63 && y > 63))
                    pixels[size_t(y) * 128 + size_t(x)] = 0xFF000000;
            }
        }
        ASSERT_TRUE(shapes[size_t(k)].BuildFromArt(Rect{0, 0, 128, 128}, 63, 63, pixels.data(), 128, 0));
        ASSERT_TRUE(shapes[size_t(k)].IsGrouped()) << k;
        ASSERT_GT(shapes[size_t(k)].groups.size(), size_t(1)) << k;
    }

    int32_t touching = 0;
    int32_t partly = 0;
    int32_t full = 0;
    for (int32_t round = 0; round < 6000; ++round) {
        const Shape& a = shapes[random() % kShapes];
        const Shape& b = shapes[random() % kShapes];
        const double origin = round % 5 == 0 ? double(random() % 200000) - 100000.0 : double(random() % 2000);
        const double xA = origin + double(random() % 100000) / 1000.0;
        const double yA = origin * 0.5 + double(random() % 100000) / 1000.0;
        const int32_t n = RandomPairContacts(a, b, xA, yA, random);
        ASSERT_GE(n, 0) << "the pair pass parts from asking every point at round " << round;
        touching += n > 0 ? 1 : 0;
        partly += n > 0 && n < kMaxContacts ? 1 : 0;
        full += n == kMaxContacts ? 1 : 0;
    }
    EXPECT_GT(touching, 1500) << "the shapes must touch often enough to matter";
    EXPECT_GT(partly, 500) << "mostly at a rim";
    EXPECT_GT(full, 100) << "and at times deep enough to fill the contacts";
}

// Art as large as the largest built-in picture, 640 x 256, traces outlines of more than 1,024
// points: they are grouped too, and what the pair pass finds is still what asking every outline
// point finds, point for point and in order.
TEST(FindShapeContacts, GroupsOutlinesOfTheLargestPictureAndFindsWhatEveryPointFinds) {
    BuildTrigTables();
    std::mt19937 random(17);
    constexpr int32_t kW = 640;
    constexpr int32_t kH = 256;
    std::vector<Shape> shapes(2);
    for (int32_t k = 0; k < 2; ++k) {
        std::vector<uint32_t> pixels(size_t(kW) * kH, 0u);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const double u = (x - 319.5) / 318.0;
                const double v = (y - 127.5) / 126.0;
                const double r = u * u + v * v;
                if (r < 1.0 && (k == 0 || r > 0.4)) pixels[size_t(y) * kW + size_t(x)] = 0xFF000000;
            }
        }
        ASSERT_TRUE(shapes[size_t(k)].BuildFromArt(Rect{0, 0, kW, kH}, 319, 127, pixels.data(), kW, 0));
        ASSERT_GT(shapes[size_t(k)].count, 1024) << k;
        ASSERT_TRUE(shapes[size_t(k)].IsGrouped()) << k;
    }
    int32_t touching = 0;
    for (int32_t round = 0; round < 600; ++round) {
        const Shape& a = shapes[random() % 2];
        const Shape& b = shapes[random() % 2];
        const double xA = 500.0 + double(random() % 100000) / 1000.0;
        const double yA = 300.0 + double(random() % 100000) / 1000.0;
        const int32_t n = RandomPairContacts(a, b, xA, yA, random);
        ASSERT_GE(n, 0) << "the pair pass parts from asking every point at round " << round;
        touching += n > 0 ? 1 : 0;
    }
    EXPECT_GT(touching, 100) << "the shapes must touch often enough to matter";
}

// Art of w x h px whose opaque pixels the test says, traced with its pivot at the middle.
template <typename Inside>
void TraceArt(Shape& shape, int32_t w, int32_t h, Inside inside) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0u);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (inside(x, y)) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, w, h}, w / 2, h / 2, pixels.data(), w, 0));
}

// Outlines of many more than 4,096 points, from art as large as a pack may give a body.
struct LongOutline {
    const char* name;
    int32_t w;
    int32_t h;
    bool (*inside)(int32_t x, int32_t y);
};
const LongOutline kLongOutlines[] = {
    {"a ring 1,400 x 1,000 px",
     1400, 1000,
     [](int32_t x, int32_t y) {
         const double u = (x - 699.5) / 698.0;
         const double v = (y - 499.5) / 498.0;
         const double r = u * u + v * v;
         return r < 1.0 && r > 0.8;
     }},
    {"a comb of teeth two px wide", 600, 300,
     [](int32_t x, int32_t y) { return y < 40 || x % 6 < 2; }},
    {"a slab pitted with holes", 700, 500,
     [](int32_t x, int32_t y) {
         const uint32_t h = uint32_t(x / 3) * 2654435761u ^ uint32_t(y / 3) * 2246822519u;
         return (h >> 13) % 5 != 0;
     }},
};

// Outlines far past 4,096 points are grouped too, and what the pair pass finds with each as A,
// against itself and against a small blob, is what asking every point of it finds, in order.
TEST(FindShapeContacts, GroupsLongOutlinesAndFindsWhatEveryPointFinds) {
    BuildTrigTables();
    std::mt19937 random(23);
    Shape blob;
    ASSERT_NO_FATAL_FAILURE(TraceArt(blob, 160, 120, [](int32_t x, int32_t y) {
        return std::hypot((x - 79.5) / 78.0, (y - 59.5) / 58.0) < 1.0;
    }));
    for (const LongOutline& c : kLongOutlines) {
        Shape shape;
        ASSERT_NO_FATAL_FAILURE(TraceArt(shape, c.w, c.h, c.inside));
        ASSERT_GT(shape.count, 4096) << c.name;
        ASSERT_TRUE(shape.IsGrouped()) << c.name;
        int32_t touching = 0;
        int32_t apart = 0;
        for (int32_t round = 0; round < 120; ++round) {
            const Shape& b = round % 3 == 0 ? shape : blob;
            const double xA = 900.0 + double(random() % 100000) / 1000.0;
            const double yA = 700.0 + double(random() % 100000) / 1000.0;
            const int32_t n = RandomPairContacts(shape, b, xA, yA, random);
            ASSERT_GE(n, 0) << c.name << ": the pair pass parts from asking every point at round " << round;
            touching += n > 0 ? 1 : 0;
            apart += n == 0 ? 1 : 0;
        }
        EXPECT_GT(touching, 30) << c.name << ": the shapes must touch often enough to matter";
        EXPECT_GT(apart, 10) << c.name << ": and at times lie within reach and touch nothing";
    }
}

// A sheet of one row of ten tiles, made current: tile 0 open, then speckles of rock from none to
// most of the cell.
std::vector<uint8_t> SpeckledSheet(std::mt19937& random) {
    SetSheetSize(640, 64);
    std::vector<uint8_t> mask(size_t(640) * 64, 255);
    for (int32_t tile = 1; tile < 10; ++tile) {
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (int32_t(random() % 97) < tile * tile) mask[size_t(y) * 640 + size_t(tile * 64 + x)] = 254;
    }
    return mask;
}

// A level of columns x rows tiles over a speckled sheet, a third of them rock, built into field.
void BuildSpeckledLevel(CollisionField& field, std::mt19937& random, int32_t columns, int32_t rows) {
    const std::vector<uint8_t> mask = SpeckledSheet(random);
    std::vector<uint16_t> grid(size_t(columns) * size_t(rows));
    for (uint16_t& id : grid) id = uint16_t(random() % 3 == 0 ? random() % 10 : 0);
    ASSERT_TRUE(field.Build(grid.data(), columns, rows, columns * 64, rows * 64, mask.data()));
}

// A ring and a block over speckled rock, at random places on, at and off the field's edges and
// turned every way: the points the pass sees past are exactly those no sample puts in rock.
TEST(ShapeFieldContacts, FindsWhatSamplingEveryOutlinePointFinds) {
    BuildTrigTables();
    std::mt19937 random(5);
    std::vector<uint32_t> pixels(size_t(128) * 64, 0u);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            const double r = std::hypot(x - 31.5, y - 31.5);
            if (r < 30.0 && r > 12.0) pixels[size_t(y) * 128 + size_t(x)] = 0xFF000000;  // a ring
            if (x >= 70 && x < 120 && y >= 20 && y < 44) pixels[size_t(y) * 128 + size_t(x)] = 0xFF000000;
        }
    }
    Shape ring;
    Shape block;
    ASSERT_TRUE(ring.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, pixels.data(), 128, 0, 64));
    ASSERT_TRUE(block.BuildFromArt(Rect{64, 0, 128, 64}, 31, 31, pixels.data(), 128, 0, 64));

    CollisionField field;
    ASSERT_NO_FATAL_FAILURE(BuildSpeckledLevel(field, random, 8, 6));

    int32_t touching = 0;
    int32_t partly = 0;
    for (int32_t round = 0; round < 4000; ++round) {
        const Shape& shape = round % 2 == 0 ? ring : block;
        const double x = -40.0 + double(random() % 59000) / 100.0;
        const double y = -40.0 + double(random() % 46000) / 100.0;
        const int32_t angle = int32_t(random() % 256);
        Contact want[kMaxContacts];
        Contact got[kMaxContacts];
        const int32_t n = EveryPointContacts(shape, x, y, angle, field, want);
        ASSERT_EQ(ShapeFieldContacts(&shape, x, y, angle, field, got), n) << x << "," << y << " " << angle;
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(Contact)), 0) << x << "," << y << " " << angle << " " << i;
        touching += n > 0 ? 1 : 0;
        partly += n > 0 && n < int32_t(shape.points.size()) / 2 ? 1 : 0;
    }
    EXPECT_GT(touching, 400) << "the shapes must meet rock often enough to matter";
    EXPECT_GT(partly, 200) << "and often only on one side";
}

// The same long outlines over speckled rock, at random places and turns: the groups the field
// pass sees past hide no contact and change no order.
TEST(ShapeFieldContacts, GroupsLongOutlinesAndFindsWhatSamplingEveryPointFinds) {
    BuildTrigTables();
    std::mt19937 random(29);
    CollisionField field;
    ASSERT_NO_FATAL_FAILURE(BuildSpeckledLevel(field, random, 40, 30));
    for (const LongOutline& c : kLongOutlines) {
        Shape shape;
        ASSERT_NO_FATAL_FAILURE(TraceArt(shape, c.w, c.h, c.inside));
        ASSERT_GT(shape.count, 4096) << c.name;
        ASSERT_TRUE(shape.IsGrouped()) << c.name;
        int32_t touching = 0;
        for (int32_t round = 0; round < 150; ++round) {
            const double x = double(random() % 256000) / 100.0;
            const double y = double(random() % 192000) / 100.0;
            const int32_t angle = int32_t(random() % 256);
            Contact want[kMaxContacts];
            Contact got[kMaxContacts];
            const int32_t n = EveryPointContacts(shape, x, y, angle, field, want);
            ASSERT_EQ(ShapeFieldContacts(&shape, x, y, angle, field, got), n) << c.name << " " << x << "," << y;
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(Contact)), 0) << c.name << " " << x << "," << y;
            touching += n > 0 ? 1 : 0;
        }
        EXPECT_GT(touching, 50) << c.name << ": the shapes must meet rock often enough to matter";
    }
}

// Bodies that keep a clearance between calls, wandering in small and large steps over speckled
// rock, on and off the field's edges, across a rebuilt field: every call the same contacts as a
// call without one. Most calls must be spared their sample, and some taken near rock.
TEST(ShapeFieldContacts, AClearanceKeptBetweenCallsFindsTheSameContacts) {
    BuildTrigTables();
    std::mt19937 random(31);
    std::vector<uint32_t> pixels(size_t(64) * 64, 0u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (std::hypot(x - 31.5, y - 31.5) < 20.0) pixels[size_t(y) * 64 + size_t(x)] = 0xFF000000;
    Shape disc;
    ASSERT_TRUE(disc.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, pixels.data(), 64, 0, 64));

    const std::vector<uint8_t> mask = SpeckledSheet(random);
    std::vector<uint16_t> grid(size_t(10) * 8);
    CollisionField field;
    int32_t spared = 0;
    int32_t touching = 0;
    int32_t calls = 0;
    FieldClearance clearance;
    double x = 0.0;
    double y = 0.0;
    for (int32_t round = 0; round < 60; ++round) {
        if (round % 4 == 0) {
            // A new level in the same field, open and rocky by turns, under a body that stays
            // where it was: no clearance may outlive the level it was taken on.
            const bool open = round % 8 == 0;
            for (uint16_t& id : grid) id = uint16_t(!open && random() % 3 == 0 ? 1 + random() % 9 : 0);
            ASSERT_TRUE(field.Build(grid.data(), 10, 8, 10 * 64, 8 * 64, mask.data()));
        } else {
            x = -30.0 + double(random() % 70000) / 100.0;
            y = -30.0 + double(random() % 57000) / 100.0;
        }
        for (int32_t step = 0; step < 400; ++step) {
            const double stride = random() % 10 == 0 ? 30.0 : 1.5;
            x += stride * (double(random() % 2001) / 1000.0 - 1.0);
            y += stride * (double(random() % 2001) / 1000.0 - 1.0);
            const int32_t angle = int32_t(random() % 256);
            Contact want[kMaxContacts];
            Contact got[kMaxContacts];
            const int32_t n = ShapeFieldContacts(&disc, x, y, angle, field, want);
            const FieldClearance before = clearance;
            ASSERT_EQ(ShapeFieldContacts(&disc, x, y, angle, field, got, &clearance), n) << x << "," << y;
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(Contact)), 0) << x << "," << y << " " << i;
            ++calls;
            spared += before.x == clearance.x && before.y == clearance.y && before.field == clearance.field ? 1 : 0;
            touching += n > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(spared, calls / 10) << "the clearance must spare samples";
    EXPECT_GT(touching, 500) << "the bodies must meet rock often enough to matter";
}

// What a clearance proves, the field's blend must bear out: points near and far from where it was
// taken, over speckled rock and its edges and off the field, against values below, at and above
// the sample. Never a proof the sample does not bear out, and many proofs.
TEST(FieldClearance, ProvesNothingTheSampleDoesNotBearOut) {
    std::mt19937 random(37);
    CollisionField field;
    ASSERT_NO_FATAL_FAILURE(BuildSpeckledLevel(field, random, 6, 5));
    int32_t proofs = 0;
    for (int32_t round = 0; round < 200000; ++round) {
        FieldClearance clearance;
        clearance.field = &field;
        clearance.generation = field.generation;
        clearance.x = double(random() % 38300) / 100.0;
        clearance.y = double(random() % 31900) / 100.0;
        clearance.centre = field.SampleBilinearInline(clearance.x, clearance.y);
        const double reach = random() % 4 == 0 ? 40.0 : 4.0;
        const double x = clearance.x + reach * (double(random() % 2001) / 1000.0 - 1.0);
        const double y = clearance.y + reach * (double(random() % 2001) / 1000.0 - 1.0);
        const double above = clearance.centre + double(int32_t(random() % 4001) - 3000) / 100.0;
        if (!clearance.ProvesAbove(field, x, y, above)) continue;
        ++proofs;
        ASSERT_GT(field.SampleBilinear(x, y), above) << x << "," << y << " from " << clearance.x << ","
                                                     << clearance.y;
    }
    EXPECT_GT(proofs, 20000);
}

// The pair pass's sweep starts from the order it last left on the bodies; any start must give
// the pairs and answers of a start from none. Bodies with scrambled, repeated and out-of-range
// ranks end every pass bit for bit as the same bodies without ranks.
TEST(ContactSpritePairs, AnyOrderTheSweepStartsFromAnswersTheSamePairs) {
    BuildTrigTables();
    std::vector<uint32_t> pixels(32 * 32, 0);
    for (int32_t y = 4; y < 28; ++y)
        for (int32_t x = 6; x < 26; ++x) pixels[size_t(y) * 32 + size_t(x)] = 0xFF000000u;
    std::mt19937 random(17);
    const auto draw = [&](double from, double to) { return from + (to - from) * double(random() % 10000) / 10000.0; };
    int32_t touched = 0;
    for (int32_t round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        World plain;
        World seeded;
        const int32_t n = 2 + int32_t(random() % 63);
        std::vector<CRotatableSprite*> a;
        std::vector<CRotatableSprite*> b;
        const double box = 60.0 + 10.0 * n;
        for (int32_t i = 0; i < n; ++i) {
            const double x = draw(0.0, box);
            const double y = draw(0.0, 120.0);
            const double vx = draw(-0.2, 0.2);
            const double vy = draw(-0.2, 0.2);
            const double angle = draw(0.0, 256.0);
            const float mass = float(draw(0.5, 3.0));
            for (auto [world, list] : {std::pair{&plain, &a}, std::pair{&seeded, &b}}) {
                auto* body = static_cast<CRotatableSprite*>(world->CreateSprite(8, 0));
                auto* shape = new Shape();
                ASSERT_TRUE(shape->BuildFromArt(Rect{0, 0, 32, 32}, 16, 16, pixels.data(), 32, 0));
                body->SetOwnedShape(shape);
                body->x = x;
                body->y = y;
                body->vx = vx;
                body->vy = vy;
                body->angle = angle;
                body->mass = mass;
                body->pairs = 1;
                list->push_back(body);
            }
        }
        for (int32_t pass = 0; pass < 6; ++pass) {
            // Every other pass starts from a fresh disorder, the rest from what the last one left.
            if (pass % 2 == 0)
                for (CRotatableSprite* body : b) body->sweepRank = int32_t(random() % 80) - 8;
            for (CRotatableSprite* body : a) body->sweepRank = -1;
            const int32_t plainTouched = ContactSpritePairs(&plain);
            ASSERT_EQ(ContactSpritePairs(&seeded), plainTouched) << pass;
            touched += plainTouched;
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<uint64_t>(b[size_t(i)]->x), std::bit_cast<uint64_t>(a[size_t(i)]->x)) << i;
                ASSERT_EQ(std::bit_cast<uint64_t>(b[size_t(i)]->y), std::bit_cast<uint64_t>(a[size_t(i)]->y)) << i;
                ASSERT_EQ(std::bit_cast<uint64_t>(b[size_t(i)]->vx), std::bit_cast<uint64_t>(a[size_t(i)]->vx)) << i;
                ASSERT_EQ(std::bit_cast<uint64_t>(b[size_t(i)]->vy), std::bit_cast<uint64_t>(a[size_t(i)]->vy)) << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(b[size_t(i)]->angularVelocity),
                          std::bit_cast<uint32_t>(a[size_t(i)]->angularVelocity))
                    << i;
                for (CRotatableSprite* body : {a[size_t(i)], b[size_t(i)]}) {
                    body->x += body->vx * 8.0;
                    body->y += body->vy * 8.0;
                }
            }
        }
    }
    EXPECT_GT(touched, 400) << "the bodies are crowded enough to meet often";
}

}  // namespace

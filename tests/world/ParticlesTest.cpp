// Effect particles, exhaust particles, world text and the positional sound rule: the draws from
// RunSeed() and their order, what each spawner throws, bounces off rock, life and fading, and the
// gain and pan of a sound at a distance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "world/AtlasPlane.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/Shape.h"
#include "world/SmallSprite.h"
#include "world/TextSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

uint32_t Advanced(uint32_t seed, int32_t draws) {
    for (int32_t i = 0; i < draws; ++i) seed = seed * 214013u + 2531011u;
    return seed;
}

ParticleSpec Row(int32_t count, double speed, int32_t layer) {
    ParticleSpec spec;
    spec.on = true;
    spec.count = count;
    spec.size = 4.0;
    spec.endSize = 10.0;
    spec.speed = speed;
    spec.life = 600.0;
    spec.from = 0xFFFFFF;
    spec.to = 0x404040;
    spec.opacity = 0.7;
    spec.drag = 0.001;
    spec.layer = layer;
    return spec;
}

// A body's shape: an opaque disc of radius r in a picture 2r + 3 pixels square, its pivot at the
// centre, made fresh (a body owns its shape); null when it cannot be built.
Shape* DiscShape(int32_t r) {
    const int32_t side = 2 * r + 3;
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0u);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            if ((x - r - 1) * (x - r - 1) + (y - r - 1) * (y - r - 1) <= r * r)
                pixels[size_t(y) * size_t(side) + size_t(x)] = 0xFF808080u;
    auto* shape = new Shape();
    if (shape->BuildFromArt(Rect{0, 0, side, side}, r + 1, r + 1, pixels.data(), side, 0)) return shape;
    delete shape;
    return nullptr;
}

// A level field 3 x 3 tiles: the right column solid (a wall from x = 128).
class LevelWall {
public:
    LevelWall() {
        SetSheetSize(640, 256);
        mask_.assign(size_t(640) * 256, 255);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) mask_[size_t(r) * 640 + 64 + c] = 254;
        const std::vector<uint16_t> grid = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        built_ = g_LevelField().Build(grid.data(), 3, 3, 192, 192, mask_.data());
    }
    ~LevelWall() { g_LevelField().Release(); }
    bool Built() const { return built_; }

private:
    std::vector<uint8_t> mask_;
    bool built_ = false;
};

TEST(RunSeedDraws, FollowTheGeneratorAndReadFourDecimals) {
    RunSeed() = 0;
    EXPECT_EQ(RunSeedDraw(), 38);  // 2531011 >> 16
    EXPECT_EQ(RunSeed(), 2531011u);
    RunSeed() = 0;
    EXPECT_DOUBLE_EQ(Rand01(), 0.0011);  // (38 x 10000) >> 15 = 11
    for (uint32_t seed : {1u, 12345u, 0xFFFFFFFFu}) {
        RunSeed() = seed;
        const uint32_t next = seed * 214013u + 2531011u;
        EXPECT_EQ(RunSeedDraw(), int32_t((next >> 16) & 0x7FFF));
        const double f = Rand01();
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 0.9999);
        EXPECT_DOUBLE_EQ(f * 10000.0, std::round(f * 10000.0));
    }
}

struct DrawCase {
    const char* name;
    int32_t thrown;
    int32_t draws;
};

// Each spawner draws a fixed number of times per particle, so later draws (the ship's exhaust,
// the next spawner) see the same seed on every machine.
TEST(EffectSpawners, DrawFromRunSeedInAFixedOrder) {
    World world;
    ParticleSet set;
    set.smoke = Row(3, 0.05, 1);
    set.sparks = Row(2, 0.4, 2);
    const DrawCase cases[] = {
        {"burst: 3 smoke x 6 + 2 sparks x 4", 5, 26},
        {"vent: 5 x 6", 5, 30},
        {"current: 1 x 4", 1, 4},
    };
    for (int32_t i = 0; i < 3; ++i) {
        RunSeed() = 777u + i;
        int32_t thrown = 0;
        if (i == 0) thrown = world.EmitBurst(set, 1.0, 100, 100, 120, 100);
        if (i == 1) thrown = world.EmitVentParticles(set.smoke, kBurstSmoke, 5, 50, 50, 0, -1, 0.3, 1.0, 3.0);
        if (i == 2) thrown = world.EmitCurrentParticle(set.smoke, kBurstSmoke, 60, 60, 0.1, 0) ? 1 : 0;
        EXPECT_EQ(thrown, cases[i].thrown) << cases[i].name;
        EXPECT_EQ(RunSeed(), Advanced(777u + i, cases[i].draws)) << cases[i].name;
    }
    EXPECT_EQ(world.lists[kListBurstsUnder].GetCount(), 3u + 5u + 1u);
    EXPECT_EQ(world.lists[kListBurstsOver].GetCount(), 2u);
    world.Clear();
}

TEST(EffectSpawners, TheSameSeedThrowsTheSameParticles) {
    ParticleSet set;
    set.smoke = Row(4, 0.05, 2);
    set.fire = Row(3, 0.08, 2);
    set.sparks = Row(5, 0.4, 2);
    std::vector<double> runs[2];
    for (std::vector<double>& out : runs) {
        World world;
        RunSeed() = 12345;
        world.EmitBurst(set, 2.0, 300, 200, 320, 200, 0.01, -0.02);
        for (int32_t i = 0; i < 20; ++i) world.Step(8.0, nullptr, nullptr);
        for (CLinkedListObject* e = world.lists[kListBurstsOver].GetHead(); e; e = e->next) {
            auto* p = static_cast<CBurstParticle*>(e);
            out.insert(out.end(), {p->x, p->y, p->vx, p->vy, p->size, p->life});
        }
        world.Clear();
    }
    ASSERT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(EffectSpawners, ABurstHonoursItsRows) {
    World world;
    ParticleSet set;
    set.sparks = Row(10, 0.5, 2);
    set.fire = Row(4, 0.09, 2);
    RunSeed() = 99;
    // Energy 0.25: round(10 x 0.25) = 3 sparks (2.5 + 0.5 truncated), round(4 x 0.25) = 1 fire.
    EXPECT_EQ(world.EmitBurst(set, 0.25, 300, 200, 320, 200), 4);
    EXPECT_EQ(world.EmitBurst(set, 0.0, 300, 200, 320, 200), 0);
    EXPECT_EQ(world.EmitBurst(ParticleSet(), 1.0, 300, 200, 320, 200), 0);
    for (CLinkedListObject* e = world.lists[kListBurstsOver].GetHead(); e; e = e->next) {
        auto* p = static_cast<CBurstParticle*>(e);
        const ParticleSpec& spec = p->kind == kBurstSparks ? set.sparks : set.fire;
        EXPECT_LE(std::hypot(p->vx, p->vy), spec.speed + 1e-12);
        EXPECT_GE(p->life, std::trunc(0.6 * spec.life));
        EXPECT_LE(p->life, spec.life);
        // Bursts scale sizes by the root of the energy.
        EXPECT_GE(p->size, 0.8 * spec.size * 0.5 - 1e-12);
        EXPECT_LE(p->size, 1.2 * spec.size * 0.5 + 1e-12);
        if (p->kind == kBurstSparks) {
            EXPECT_DOUBLE_EQ(p->x, 318.0);  // 2 px from the impact, inwards
        }
    }
    world.Clear();
}

struct FadeCase {
    int32_t kind;
    double age;
    double opacity;
};

TEST(BurstParticle, FadesByKind) {
    const FadeCase cases[] = {
        {kBurstSmoke, 0.0, 0.0},     {kBurstSmoke, 150.0, 0.85},  {kBurstSmoke, 1000.0, 0.0},
        {kBurstFire, 0.0, 1.0},      {kBurstFire, 500.0, 0.25},   {kBurstSparks, 500.0, 0.5},
    };
    for (const FadeCase& c : cases) {
        CBurstParticle p;
        p.kind = c.kind;
        p.opacity = 1.0;
        p.life = 1000.0;
        p.age = c.age;
        EXPECT_NEAR(p.GetOpacity(), c.opacity, 1e-12) << c.kind << " at " << c.age;
    }
}

TEST(BurstParticle, SparksBounceHalfAndSmokeSlidesOffRock) {
    LevelWall wall;
    ASSERT_TRUE(wall.Built());
    for (int32_t kind : {kBurstSparks, kBurstSmoke}) {
        CBurstParticle p;
        p.kind = kind;
        p.drag = 0.0;
        p.life = 100000.0;
        p.x = p.previousX = 120.0;
        p.y = p.previousY = 96.0;
        p.vx = 0.2;
        p.vy = 0.0;
        for (int32_t i = 0; i < 10; ++i) p.Update(8.0, nullptr, nullptr, nullptr);
        EXPECT_NEAR(p.vx, kind == kBurstSparks ? -0.1 : 0.0, 1e-9) << kind;
        EXPECT_LT(p.x, 128.0);
    }
}

// A particle a pack throws faster than kFastestBurstParticle flies at that speed, its heading
// kept; a slower one as it was thrown; one thrown without end flies at the fastest, along its
// endless part.
TEST(BurstParticle, FliesNoFasterThanTheFastest) {
    LevelWall wall;
    ASSERT_TRUE(wall.Built());
    struct Throw {
        double vx, vy;  // thrown
        double wantX, wantY;  // flown
    };
    const double fastest = kFastestBurstParticle;
    for (const Throw& t : {Throw{100.0, 0.0, fastest, 0.0}, Throw{-30.0, 40.0, -0.6 * fastest, 0.8 * fastest},
                           Throw{1e300, -1e300, fastest / std::sqrt(2.0), -fastest / std::sqrt(2.0)},
                           Throw{0.5, -0.3, 0.5, -0.3}, Throw{0.0, -fastest, 0.0, -fastest}}) {
        CBurstParticle p;
        p.kind = kBurstSparks;
        p.drag = 0.0;
        p.life = 100000.0;
        p.x = p.previousX = 60.0;
        p.y = p.previousY = 96.0;
        p.vx = t.vx;
        p.vy = t.vy;
        p.Update(8.0, nullptr, nullptr, nullptr);
        EXPECT_NEAR(p.vx, t.wantX, 1e-12) << t.vx << ", " << t.vy;
        EXPECT_NEAR(p.vy, t.wantY, 1e-12) << t.vx << ", " << t.vy;
        EXPECT_NEAR(p.x, 60.0 + 8.0 * t.wantX, 1e-9) << t.vx << ", " << t.vy;
        EXPECT_NEAR(p.y, 96.0 + 8.0 * t.wantY, 1e-9) << t.vx << ", " << t.vy;
    }
    CBurstParticle lost;
    lost.drag = 0.0;
    lost.life = 100000.0;
    lost.x = lost.previousX = 60.0;
    lost.y = lost.previousY = 96.0;
    lost.vx = std::numeric_limits<double>::infinity();
    lost.Update(8.0, nullptr, nullptr, nullptr);
    EXPECT_NEAR(lost.x, 60.0 + 8.0 * fastest, 1e-9);
    EXPECT_NEAR(lost.y, 96.0, 1e-9);
}

// A body whose silhouette fills its own rectangle has a flat distance grid inside, so the
// normal is looked for where the sweep first went in.
TEST(SurfaceNormalOnSweep, FindsTheFaceOfABlockThatFillsItsRectangle) {
    BuildTrigTables();
    std::vector<uint32_t> pixels(size_t(20) * 20, 0xFF808080u);
    Shape block;
    ASSERT_TRUE(block.BuildFromArt(Rect{0, 0, 20, 20}, 10, 10, pixels.data(), 20, 0));
    struct Approach {
        double dx;
        double dy;
    };
    for (const Approach a : {Approach{0, 1}, Approach{0, -1}, Approach{1, 0}, Approach{-1, 0}}) {
        double freeX;
        double freeY;
        double hitX;
        double hitY;
        ASSERT_TRUE(block.CastSegment(100 + 30 * a.dx, 100 + 30 * a.dy, 100, 100, 100, 100, 0, freeX, freeY, hitX,
                                      hitY));
        double atX;
        double atY;
        double depth;
        double nx;
        double ny;
        ASSERT_TRUE(SurfaceNormalOnSweep(block, freeX, freeY, hitX, hitY, 100, 100, 0, atX, atY, depth, nx, ny))
            << a.dx << "," << a.dy << " free " << freeX << "," << freeY << " hit " << hitX << "," << hitY;
        EXPECT_GT(nx * a.dx + ny * a.dy, 0.9) << a.dx << "," << a.dy;
        EXPECT_LE(depth, std::hypot(hitX - freeX, hitY - freeY) + 1.0);
    }
}

// A spark that sweeps past a round body within its edge is turned by it, one that passes clear
// of it flies on, the body alone or among many (looked for through the world's index or not).
TEST(BurstParticle, ABodyTurnsTheSparksThatSweepAcrossItsEdge) {
    BuildTrigTables();
    constexpr int32_t kSide = 41;
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0u);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            if ((x - 20) * (x - 20) + (y - 20) * (y - 20) <= 18 * 18) pixels[size_t(y) * kSide + size_t(x)] = 0xFF808080u;
    Shape disc;
    ASSERT_TRUE(disc.BuildFromArt(Rect{0, 0, kSide, kSide}, 20, 20, pixels.data(), kSide, 0));
    const auto obstacleAt = [&disc](double x, double y) {
        ObstacleSnapshot o;
        o.shape = &disc;
        o.x = o.previousX = x;
        o.y = o.previousY = y;
        o.radius = disc.radius + 1.0;
        return o;
    };
    for (int32_t crowd : {0, 40}) {
        for (int32_t from : {0, 1000}) {
            World world;
            world.indexFrom = from;
            world.obstacles.push_back(obstacleAt(500.0, 500.0));
            for (int32_t i = 0; i < crowd; ++i) world.obstacles.push_back(obstacleAt(700.0 + 90.0 * i, 900.0));
            for (double off = -26.0; off <= 26.0; off += 0.5) {
                CBurstParticle spark;
                spark.kind = kBurstSparks;
                spark.clearOfBodies = 1;
                spark.previousX = 440.0;
                spark.previousY = 500.0 + off;
                spark.x = 560.0;
                spark.y = 500.0 + off;
                spark.vx = 15.0;
                spark.HitObstacles(&world);
                const bool turned = spark.x < 520.0;
                if (std::fabs(off) <= 15.0) {
                    EXPECT_TRUE(turned) << "across the edge at " << off << ", " << crowd << " more, from " << from;
                }
                if (std::fabs(off) >= 21.0) {
                    EXPECT_FALSE(turned) << "clear of the edge at " << off << ", " << crowd << " more, from " << from;
                }
            }
        }
    }
}

// Sparks and smoke thrown every way through a crowd of moving bodies of many sizes, many
// inside or against several at once, end the same to the bit whether the bodies are found
// through the world's index or by looking at each in turn.
TEST(BurstParticle, MeetsTheSameBodiesThroughTheIndexAsLookingAtEach) {
    BuildTrigTables();
    std::vector<std::unique_ptr<Shape>> discs;
    for (int32_t r : {4, 11, 18, 25}) {
        discs.emplace_back(DiscShape(r));
        ASSERT_NE(discs.back(), nullptr);
    }
    std::mt19937 draws(2024);
    const auto within = [&draws](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(draws); };
    std::vector<ObstacleSnapshot> crowd;
    for (int32_t i = 0; i < 120; ++i) {
        ObstacleSnapshot o;
        o.shape = discs[size_t(i) % discs.size()].get();
        o.x = within(0.0, 600.0);
        o.y = within(0.0, 600.0);
        o.previousX = o.x - within(-12.0, 12.0);
        o.previousY = o.y - within(-12.0, 12.0);
        o.vx = (o.x - o.previousX) / 8.0;
        o.vy = (o.y - o.previousY) / 8.0;
        o.radius = o.shape->radius + 1.0;
        o.angle = int32_t(within(0.0, 256.0));
        crowd.push_back(o);
    }
    World looked;
    looked.indexFrom = 1000000;
    looked.obstacles = crowd;
    World indexed;
    indexed.indexFrom = 0;
    indexed.obstacles = crowd;
    int32_t turned = 0;
    for (int32_t n = 0; n < 30000; ++n) {
        CBurstParticle spark;
        spark.kind = n % 3 == 0 ? kBurstSmoke : kBurstSparks;
        spark.clearOfBodies = n % 5 == 0 ? 0 : 1;
        spark.previousX = within(-20.0, 620.0);
        spark.previousY = within(-20.0, 620.0);
        spark.vx = within(-6.0, 6.0);
        spark.vy = within(-6.0, 6.0);
        spark.x = spark.previousX + 8.0 * spark.vx;
        spark.y = spark.previousY + 8.0 * spark.vy;
        CBurstParticle same = spark;
        const double endX = spark.x;
        const double endY = spark.y;
        spark.HitObstacles(&looked);
        same.HitObstacles(&indexed);
        ASSERT_EQ(same.x, spark.x) << "spark " << n;
        ASSERT_EQ(same.y, spark.y) << "spark " << n;
        ASSERT_EQ(same.vx, spark.vx) << "spark " << n;
        ASSERT_EQ(same.vy, spark.vy) << "spark " << n;
        ASSERT_EQ(same.clearOfBodies, spark.clearOfBodies) << "spark " << n;
        turned += spark.x != endX || spark.y != endY;
    }
    EXPECT_GT(turned, 3000) << "the sparks met the bodies";
}

// A body that swept 80 px in its step passed over a still spark: the spark, cast against the
// body's motion, is turned, looked for through the world's index or not; a spark behind where
// the body set out is not.
TEST(BurstParticle, ABodyThatSweptOverItInItsStepTurnsIt) {
    BuildTrigTables();
    std::unique_ptr<Shape> disc(DiscShape(18));
    ASSERT_NE(disc, nullptr);
    for (int32_t from : {0, 1000}) {
        World world;
        world.indexFrom = from;
        ObstacleSnapshot o;
        o.shape = disc.get();
        o.previousX = 440.0;
        o.x = 520.0;
        o.y = o.previousY = 300.0;
        o.vx = 10.0;
        o.radius = disc->radius + 1.0;
        world.obstacles.push_back(o);
        for (double at : {480.0, 400.0}) {
            CBurstParticle spark;
            spark.kind = kBurstSparks;
            spark.clearOfBodies = 1;
            spark.x = spark.previousX = at;
            spark.y = spark.previousY = 300.0;
            spark.HitObstacles(&world);
            EXPECT_EQ(spark.x != at, at == 480.0) << "a spark at " << at << ", from " << from;
        }
    }
}

// A small body that jumped 40 px in its last step passed over an exhaust particle where it
// stood: the particle, cast against the body's motion, is hit and thrown out, found through the
// world's index (which keeps each body where it stands and where its step began) or not. A
// particle the body never came near stays where it is.
TEST(SmallSprite, ABodyThatJumpedOverItInItsStepThrowsIt) {
    BuildTrigTables();
    for (int32_t from : {0, 1000}) {
        World world;
        world.indexFrom = from;
        auto* body = static_cast<CObjectSprite*>(world.CreateSprite(8, 0));
        Shape* disc = DiscShape(9);
        ASSERT_NE(disc, nullptr);
        body->SetOwnedShape(disc);
        ASSERT_LT(disc->radius + 2.0, 20.0) << "the body's reach leaves out where the particle stands";
        // Where it stands and where the particle stands fall in two squares of the index.
        body->x = 530.0;
        body->previousX = 490.0;
        body->y = body->previousY = 500.0;
        std::vector<CSmallSprite*> particles;
        for (double at : {510.0, 400.0}) {
            auto* p = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
            p->lifetime = 100000;
            p->damped = 0;
            p->x = p->previousX = at;
            p->y = p->previousY = 500.0;
            particles.push_back(p);
        }
        world.Step(8.0, nullptr, nullptr);
        EXPECT_NE(particles[0]->x, 510.0) << "from " << from << ": the body passed over it";
        EXPECT_EQ(particles[1]->x, 400.0) << "from " << from;
        world.Clear();
    }
}

// Exhaust blown every way through a crowd of bodies of many sizes that moved in their last step
// ends the step the same to the bit whether the bodies are found through the world's index or by
// looking at each in turn.
TEST(SmallSprite, MeetsTheSameBodiesThroughTheIndexAsLookingAtEach) {
    BuildTrigTables();
    // From -1: the same draws, and no bodies.
    const auto fly = [](int32_t from) {
        std::mt19937 draws(77);
        const auto within = [&draws](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(draws); };
        World world;
        world.indexFrom = std::max(from, 0);
        for (int32_t i = 0; i < 100; ++i) {
            const int32_t r = 4 + 7 * (i % 4);
            const double x = within(0.0, 300.0);
            const double y = within(0.0, 300.0);
            const double stepX = within(-30.0, 30.0);
            const double stepY = within(-30.0, 30.0);
            const double angle = within(0.0, 256.0);
            if (from < 0) continue;
            auto* body = static_cast<CObjectSprite*>(world.CreateSprite(8, 0));
            Shape* shape = DiscShape(r);
            if (!shape) {
                ADD_FAILURE() << "a disc's shape";
                continue;
            }
            body->SetOwnedShape(shape);
            body->x = x;
            body->y = y;
            body->previousX = x - stepX;
            body->previousY = y - stepY;
            body->angle = body->previousAngle = angle;
        }
        for (int32_t n = 0; n < 6000; ++n) {
            auto* p = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
            p->lifetime = 100000;
            p->x = p->previousX = within(-20.0, 320.0);
            p->y = p->previousY = within(-20.0, 320.0);
            p->vx = within(-3.0, 3.0);
            p->vy = within(-3.0, 3.0);
        }
        world.Step(8.0, nullptr, nullptr);
        std::vector<double> ends;
        for (CLinkedListObject* e = world.lists[kListSmall].GetHead(); e; e = e->next) {
            const auto* p = static_cast<const CSmallSprite*>(e);
            ends.insert(ends.end(), {p->x, p->y, p->vx, p->vy});
        }
        world.Clear();
        return ends;
    };
    const std::vector<double> looked = fly(1000000);
    const std::vector<double> indexed = fly(0);
    ASSERT_EQ(looked.size(), 4u * 6000u);
    ASSERT_EQ(indexed.size(), looked.size());
    for (size_t k = 0; k < looked.size(); ++k) ASSERT_EQ(indexed[k], looked[k]) << "particle " << k / 4;
    const std::vector<double> alone = fly(-1);
    int32_t met = 0;
    for (size_t k = 0; k < looked.size(); k += 4) met += looked[k] != alone[k] || looked[k + 1] != alone[k + 1];
    EXPECT_GT(met, 600) << "the exhaust met the bodies";
}

TEST(IsPathClear, AMarginAsLongAsTheSegmentAnswersWithoutSampling) {
    LevelWall wall;
    ASSERT_TRUE(wall.Built());
    EXPECT_FALSE(IsPathClear(32, 96, 160, 96, 0.0));
    EXPECT_TRUE(IsPathClear(32, 96, 160, 96, 128.0));
    EXPECT_TRUE(IsPathClear(32, 96, 32, 10, 0.0));
    g_LevelField().Release();
    EXPECT_TRUE(IsPathClear(32, 96, 160, 96, 0.0));
}

// The vents' walk takes its samples from what a step has left: a walk that needs more than is
// left is not seen through, and a walk that needs none takes none.
TEST(IsPathClear, AWalkTheSamplesLeftCannotFinishIsNotSeenThrough) {
    LevelWall wall;
    ASSERT_TRUE(wall.Built());
    int32_t plenty = 4096;
    ASSERT_TRUE(IsPathClear(32, 96, 32, 10, 0.0, plenty));
    const int32_t walk = 4096 - plenty;
    ASSERT_GT(walk, 1);
    int32_t exact = walk;
    EXPECT_TRUE(IsPathClear(32, 96, 32, 10, 0.0, exact));
    EXPECT_EQ(exact, 0);
    int32_t oneShort = walk - 1;
    EXPECT_FALSE(IsPathClear(32, 96, 32, 10, 0.0, oneShort));
    EXPECT_EQ(oneShort, 0);
    int32_t none = 0;
    EXPECT_TRUE(IsPathClear(32, 96, 160, 96, 128.0, none));
    EXPECT_EQ(none, 0);
}

TEST(SmallSprite, CoolsThroughTheRampAndLeavesAfterItsLifetime) {
    const std::pair<double, int32_t> stages[] = {{0, 0}, {199, 1}, {200, 2}, {499, 4}, {500, 5}, {600, 6}, {-5, 0}};
    CSmallSprite s;
    s.lifetime = 700;
    for (const auto& [age, stage] : stages) {
        s.age = age;
        EXPECT_EQ(s.Stage(), stage) << age;
    }
    s.lifetime = 0;
    EXPECT_EQ(s.Stage(), 6);

    World world;
    auto* p = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
    p->lifetime = 700;
    p->age = 685.0;
    world.Step(8.0, nullptr, nullptr);  // 693
    world.Step(8.0, nullptr, nullptr);  // 701: deleted
    EXPECT_EQ(world.lists[kListSmall].GetCount(), 0u);
}

TEST(SmallSprite, AWallSendsItBackAtFortyFivePercent) {
    LevelWall wall;
    ASSERT_TRUE(wall.Built());
    CSmallSprite s;
    s.damped = 0;
    s.lifetime = 100000;
    s.x = s.previousX = 127.6;
    s.y = s.previousY = 96.0;
    s.vx = 0.1;
    s.Update(8.0, nullptr, nullptr, nullptr);
    EXPECT_NEAR(s.vx, -0.045, 1e-12);
    EXPECT_NEAR(s.vy, 0.0, 1e-12);
    // Touching a wall without heading into it keeps the velocity.
    s.vx = -0.05;
    s.vy = 0.0;
    s.Update(8.0, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(s.vx, -0.05);
}

TEST(TextSprite, FadesOverTheEndOfItsLife) {
    const std::pair<double, int32_t> cases[] = {{0, 255}, {1400, 255}, {1700, 127}, {1999.5, 0}};
    CTextSprite t;
    t.Start(u"x", nullptr, 0, 0, 2000.9, 0xFFFFFF);
    EXPECT_EQ(t.lifetime, 2000);
    for (const auto& [age, opacity] : cases) {
        t.age = age;
        EXPECT_EQ(t.Opacity(), opacity) << age;
    }
}

// ---- the positional sound rule ----

struct Played {
    int32_t id;
    int32_t volume;
    int32_t pan;
    int32_t rate;
};

class FakeOutput : public IWorldSoundOutput {
public:
    bool on = true;
    bool mixer = true;
    std::vector<Played> plays;
    bool IsOn() override { return on; }
    bool HasMixer() override { return mixer; }
    void Play(int32_t id, int32_t volume, int32_t pan, int32_t rate) override {
        plays.push_back({id, volume, pan, rate});
    }
};

CSprite g_Ship(0);
CSprite g_Drum(0);
CSprite g_Other(0);
int32_t g_Seated = 1;

void Watch(WatchedPlayer& out) {
    out.seated = g_Seated;
    out.ship = &g_Ship;
    out.drum = &g_Drum;
}

class SoundRule : public ::testing::Test {
protected:
    void SetUp() override {
        previousOutput_ = SetWorldSoundOutput(&output);
        previousSource_ = SetWatchedPlayerSource(Watch);
        previousRouter_ = SetWorldSoundRouter(nullptr);
        g_Seated = 1;
        g_Ship.x = 1000.0;
        g_Ship.y = 1000.0;
    }
    void TearDown() override {
        SetWorldSoundOutput(previousOutput_);
        SetWatchedPlayerSource(previousSource_);
        SetWorldSoundRouter(previousRouter_);
    }
    FakeOutput output;

private:
    IWorldSoundOutput* previousOutput_ = nullptr;
    WatchedPlayerSource previousSource_ = nullptr;
    WorldSoundRouter previousRouter_ = nullptr;
};

struct PlaceCase {
    double dx;
    double dy;
    int32_t volume;
    bool heard;
    int32_t gain;
    int32_t pan;
};

TEST_F(SoundRule, QuieterWithDistanceAndPannedBySide) {
    const PlaceCase cases[] = {
        {160, 0, 0, true, 0, 666},          {0, -160, -500, true, -500, 0},
        {1400, 0, 0, true, -3297, 2000},    {0, 1401, 0, false, 0, 0},
        {-480, 0, 0, true, -1669, -2000},   {600, 800, 0, true, -2785, 2000},
        {1000, 0, -9000, true, -10000, 2000},
    };
    for (const PlaceCase& c : cases) {
        output.plays.clear();
        PlayPositionalSound(4, g_Ship.x + c.dx, g_Ship.y + c.dy, c.volume, 0);
        ASSERT_EQ(output.plays.size(), c.heard ? 1u : 0u) << c.dx << "," << c.dy;
        if (!c.heard) continue;
        EXPECT_EQ(output.plays[0].volume, c.gain) << c.dx << "," << c.dy;
        EXPECT_EQ(output.plays[0].pan, c.pan) << c.dx << "," << c.dy;
    }
}

TEST_F(SoundRule, TheWatchedPlayersOwnThingsPlayPlainly) {
    PlayWorldSound(7, &g_Drum, 5000, 5000, -300, 13000);
    ASSERT_EQ(output.plays.size(), 1u);
    EXPECT_EQ(output.plays[0].volume, -300);
    EXPECT_EQ(output.plays[0].pan, 0);
    EXPECT_EQ(output.plays[0].rate, 13000);
    // Someone else's thing that far away is not heard.
    PlayWorldSound(7, &g_Other, 5000, 5000, -300, 0);
    EXPECT_EQ(output.plays.size(), 1u);
}

TEST_F(SoundRule, WithoutASeatWorldSoundsArePlainAndPositionedOnesSilent) {
    g_Seated = 0;
    EXPECT_EQ(IsWatchedPlayersObject(&g_Other), 1);
    PlayWorldSound(4, &g_Other, 5000, 5000, 0, 0);
    PlayPositionalSound(4, 1000, 1000, 0, 0);
    ASSERT_EQ(output.plays.size(), 1u);
    EXPECT_EQ(output.plays[0].pan, 0);
}

TEST_F(SoundRule, EngineIdsNeverStartAndSoundOffIsSilent) {
    for (int32_t id : {1, 2}) {
        PlayWorldSound(id, &g_Ship, 1000, 1000, 0, 0);
        PlayPositionalSound(id, 1000, 1000, 0, 0);
    }
    EXPECT_TRUE(output.plays.empty());
    output.on = false;
    PlayWorldSound(4, &g_Ship, 1000, 1000, 0, 0);
    output.on = true;
    output.mixer = false;
    PlayWorldSound(4, &g_Ship, 1000, 1000, 0, 0);
    EXPECT_TRUE(output.plays.empty());
}

// Where effects only age, the world schedules the particles' deaths instead of counting every
// age up. Against a model that counts every age up: random lives and births in all three lists,
// steps and ages that are sometimes not whole ms (which the plain walk takes), the same particles
// in the same order after every step, and the same ages whenever they are settled.
TEST(AgeOnlyParticles, LeaveInTheStepsThatCountingEveryAgeUpEndsThem) {
    struct Kept {
        CGraphicObject* particle;
        double age;
        double life;  // a burst particle's life, or a small sprite's lifetime
    };
    std::mt19937 random(23);
    int32_t deaths = 0;
    for (int32_t round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        World world;
        world.effectsAgeOnly = 1;
        std::vector<Kept> model[3];  // small, bursts under, bursts over: in list order
        const WorldList lists[3] = {kListSmall, kListBurstsUnder, kListBurstsOver};
        const uint32_t oddOnes = random() % 3;  // how often an age or a step is not whole
        for (int32_t step = 0; step < 400; ++step) {
            for (uint32_t born = random() % 6; born > 0; --born) {
                const int32_t i = int32_t(random() % 3);
                const double age = (random() % 40 == 0 && oddOnes > 0) ? 0.25 : double(random() % 3) * 8.0;
                if (i == 0) {
                    auto* p = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
                    p->age = age;
                    p->lifetime = int32_t(random() % 900);
                    model[0].push_back(Kept{p, age, double(p->lifetime)});
                } else {
                    auto* p = static_cast<CBurstParticle*>(world.CreateSprite(i == 1 ? 11 : 12, 0));
                    p->age = age;
                    p->life = double(1 + random() % 700);
                    model[i].push_back(Kept{p, age, p->life});
                }
            }
            const double dt = (oddOnes == 2 && random() % 50 == 0) ? 2.5 : 8.0;
            world.Step(dt, nullptr, nullptr);
            for (int32_t i = 0; i < 3; ++i) {
                std::vector<Kept> left;
                for (Kept k : model[i]) {
                    k.age += dt;
                    const bool spent = i == 0 ? int32_t(k.life) < int32_t(k.age) : k.age >= k.life;
                    if (!spent) left.push_back(k);
                }
                deaths += int32_t(model[i].size() - left.size());
                model[i] = left;
                CLinkedListObject* e = world.lists[lists[i]].GetHead();
                for (const Kept& k : model[i]) {
                    ASSERT_EQ(e, k.particle) << "step " << step << ", list " << i;
                    e = e->next;
                }
                ASSERT_EQ(e, nullptr) << "step " << step << ", list " << i;
            }
            if (random() % 25 == 0) {
                world.SettleParticleAges();
                for (int32_t i = 0; i < 3; ++i)
                    for (const Kept& k : model[i]) ASSERT_EQ(k.particle->age, k.age) << "step " << step;
            }
        }
    }
    EXPECT_GT(deaths, 10000);
}

}  // namespace

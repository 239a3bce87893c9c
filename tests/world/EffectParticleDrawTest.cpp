// Effect particles as a run's world makes and draws them: vents and currents stop adding at their
// caps, the quad pass hands every puff to the renderer as a puff quad, and the software puff
// falls off as (1 - q)^2 from its centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/SurfaceBlock.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/Current.h"
#include "world/EffectParticles.h"
#include "world/QuadBatch.h"
#include "world/TrigTables.h"
#include "world/Vent.h"
#include "world/World.h"
#include "world/WorldDrawing.h"

namespace {

ParticleSpec Smoke(int32_t count) {
    ParticleSpec smoke;
    smoke.on = true;
    smoke.count = count;
    smoke.size = 6.0;
    smoke.endSize = 12.0;
    smoke.speed = 0.05;
    smoke.life = 100000.0;
    smoke.from = 0xFFFFFF;
    smoke.to = 0xFFFFFF;
    smoke.opacity = 0.8;
    smoke.drag = 0.001;
    smoke.layer = 2;
    return smoke;
}

// A vent that throws smoke in every phase: 16 particles a step.
Vent SmokingVent() {
    Vent vent;
    vent.spec.present = true;
    vent.spec.push = 0.0;
    vent.spec.idle = 1.0;
    vent.spec.emit = ParticleSet();
    vent.spec.emit.smoke = Smoke(2000);
    vent.x = 200.0;
    vent.y = 200.0;
    return vent;
}

// A strip current of 256 x 128 that throws smoke: about 26 particles a step.
Current SmokingCurrent() {
    Current current;
    InitCurrentDef(current);
    current.spec.present = true;
    current.spec.emit = ParticleSet();
    current.spec.emit.smoke = Smoke(1000);
    current.place.x = 200.0;
    current.place.y = 200.0;
    current.place.length = 256.0;
    current.place.width = 128.0;
    return current;
}

struct CapCase {
    const char* what;
    bool vent;
    int32_t present;  // particles already in the two burst lists
    bool adds;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.what; }

class EffectCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(EffectCap, VentsStopAt1400ParticlesAndCurrentsAt1000) {
    const CapCase& c = GetParam();
    BuildTrigTables();
    g_LevelField().Release();
    RunSeed() = 77;
    World world;
    for (int32_t i = 0; i < c.present; ++i) {
        auto* p = static_cast<CBurstParticle*>(world.CreateSprite(i % 2 == 0 ? 11 : 12, 0));
        ASSERT_NE(p, nullptr);
        p->life = 100000.0;
    }
    ASSERT_EQ(world.CountBurstParticles(), c.present);
    if (c.vent) {
        world.AddVent(SmokingVent());
        world.UpdateVents(kStepMs);
    } else {
        world.AddCurrent(SmokingCurrent());
        world.UpdateCurrents(kStepMs);
    }
    if (c.adds)
        EXPECT_GT(world.CountBurstParticles(), c.present);
    else
        EXPECT_EQ(world.CountBurstParticles(), c.present);
}

INSTANTIATE_TEST_SUITE_P(
    AtAndBelow, EffectCap,
    ::testing::Values(CapCase{"a vent with 1399 particles about adds", true, 1399, true},
                      CapCase{"a vent with 1400 adds none", true, 1400, false},
                      CapCase{"a current with 999 particles about adds", false, 999, true},
                      CapCase{"a current with 1000 adds none", false, 1000, false}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return "Case" + std::to_string(info.index); });

// The runs the quad pass hands on, kept.
class RecordedRuns : public IQuadRunSink {
public:
    struct Run {
        std::vector<QuadVertex> vertices;
        BlendMode blend;
        ShaderKind kind;
    };
    std::vector<Run> runs;
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture&, BlendMode blend,
                 ShaderKind kind) override {
        runs.push_back({std::vector<QuadVertex>(vertices, vertices + count), blend, kind});
    }
};

// The runs a world's quad pass hands on for a view, on a canvas of the view's own scale.
RecordedRuns QuadRuns(World& world, const Rect& view) {
    RecordedRuns sink;
    QuadBatch batch(&sink);
    const GpuTexture white{1, 1, 0, 1};
    batch.SetWhiteTexture(&white);
    batch.SetSpaceScale(1.0f);
    QuadTarget target;
    target.batch = &batch;
    world.DrawQuads(target, 0, 0, view);
    batch.Flush();
    return sink;
}

TEST(EffectParticleQuads, AVentsSmokeReachesTheRendererAsOnePuffQuadAParticle) {
    BuildTrigTables();
    g_LevelField().Release();
    RunSeed() = 1234;
    World world;
    world.AddVent(SmokingVent());
    for (int32_t step = 0; step < 3; ++step) world.UpdateVents(kStepMs);
    // Aged to a part of their lives each, so that their sizes and opacities differ.
    std::vector<const CBurstParticle*> particles;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver}) {
        for (CLinkedListObject* e = world.lists[list].GetHead(); e; e = e->next) {
            auto* p = static_cast<CBurstParticle*>(static_cast<CGraphicObject*>(e));
            p->age = p->life * 0.02 * double(particles.size() % 40);
            particles.push_back(p);
        }
    }
    ASSERT_GE(particles.size(), 40u);

    g_FrameBlend() = 1.0;
    const RecordedRuns sink = QuadRuns(world, Rect{0, 0, 1000, 1000});

    std::vector<QuadVertex> puffs;
    for (const auto& run : sink.runs) {
        EXPECT_EQ(run.kind, ShaderKind::Puff);
        EXPECT_EQ(run.blend, BlendMode::Alpha);
        puffs.insert(puffs.end(), run.vertices.begin(), run.vertices.end());
    }
    ASSERT_EQ(puffs.size(), particles.size() * kQuadVertexCount);
    // Drawn in list order: each square is centred on its particle, its side twice the size, its
    // alpha the particle's opacity.
    for (size_t i = 0; i < particles.size(); ++i) {
        const CBurstParticle& p = *particles[i];
        const QuadVertex& topLeft = puffs[i * kQuadVertexCount];
        const QuadVertex& bottomRight = puffs[i * kQuadVertexCount + 2];
        EXPECT_NEAR(topLeft.x, p.x - p.GetSize(), 1e-3) << i;
        EXPECT_NEAR(topLeft.y, p.y - p.GetSize(), 1e-3) << i;
        EXPECT_NEAR(bottomRight.x, p.x + p.GetSize(), 1e-3) << i;
        EXPECT_NEAR(bottomRight.y, p.y + p.GetSize(), 1e-3) << i;
        EXPECT_NEAR(topLeft.a * 255.0f, std::round(p.GetOpacity() * 255.0), 0.01) << i;
        EXPECT_NEAR(topLeft.r, 1.0f, 1e-6) << i;
    }
}

TEST(EffectParticleSoftware, APuffWeighsItsPixelsByTheSquareOfOneLessQ) {
    BuildTrigTables();
    World world;
    auto* p = static_cast<CBurstParticle*>(world.CreateSprite(12, 0));
    ASSERT_NE(p, nullptr);
    p->kind = kBurstSmoke;
    p->x = p->previousX = 20.5;
    p->y = p->previousY = 20.5;
    p->size = p->endSize = 10.0;
    p->colourFrom = p->colourTo = 0xFFFFFF;
    p->opacity = 1.0;
    p->life = 1000.0;
    p->age = 500.0;  // half its life: smoke at half opacity
    ASSERT_DOUBLE_EQ(p->GetOpacity(), 0.5);
    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock canvas(48, 48, 0);
    world.DrawSoftware(&canvas.surface, nullptr, 0, 0, Rect{0, 0, 48, 48});
    // Pixel (ix, iy) has its centre at (ix + 0.5, iy + 0.5): q = (dx^2 + dy^2) / 100.
    const struct {
        int32_t x, y;
        uint32_t grey;  // 255 x (1 - q)^2 x 0.5, rounded
    } pixels[] = {
        {20, 20, 128},  // q = 0: the centre
        {25, 25, 32},   // q = 0.5
        {28, 20, 17},   // q = 0.64
        {30, 20, 0},    // q = 1: outside
    };
    for (const auto& px : pixels) {
        const uint32_t grey = px.grey;
        EXPECT_EQ(canvas.At(px.x, px.y) & 0xFFFFFFu, (grey << 16) | (grey << 8) | grey) << px.x << "," << px.y;
    }
}

// Puffs of smoke and fire at odd centres and sizes, some cut by the surface's edges: every pixel
// of a plain 32-bit surface is what the disc's sum gives it (weight (1 - q)^2 x opacity where q < 1,
// nothing elsewhere), and a 24-bit surface, whose pixels go through its reads and maps, gets the
// same colours.
TEST(EffectParticleSoftware, APuffPaintsEveryPixelOfItsDiscAndNoOtherAlikeAtEveryDepth) {
    BuildTrigTables();
    constexpr int32_t kW = 40;
    constexpr int32_t kH = 30;
    constexpr uint32_t kGround = 0x203858;
    const struct {
        int32_t kind;
        double x, y, size;
    } cases[] = {
        {kBurstSmoke, 20.5, 15.5, 10.0}, {kBurstSmoke, 13.37, 9.81, 5.3},  {kBurstFire, 21.2, 14.9, 17.9},
        {kBurstSmoke, 0.3, 28.6, 12.4},  {kBurstFire, 39.9, -3.2, 8.75}, {kBurstSmoke, 7.0, 7.0, 0.7},
    };
    for (const auto& c : cases) {
        World world;
        auto* p = static_cast<CBurstParticle*>(world.CreateSprite(12, 0));
        p->kind = c.kind;
        p->x = p->previousX = c.x;
        p->y = p->previousY = c.y;
        p->size = p->endSize = c.size;
        p->colourFrom = p->colourTo = 0xF0A040;
        p->opacity = 0.8;
        p->life = 1000.0;
        p->age = 0.0;
        g_FrameBlend() = 1.0;
        const double alpha = p->GetOpacity();

        test_support::SurfaceBlock plain(kW, kH, kGround);
        world.DrawSoftware(&plain.surface, nullptr, 0, 0, Rect{0, 0, kW, kH});
        std::vector<uint8_t> bytes(size_t(kW) * kH * 3);
        for (size_t i = 0; i < bytes.size(); i += 3) {
            bytes[i] = kGround & 255;
            bytes[i + 1] = (kGround >> 8) & 255;
            bytes[i + 2] = kGround >> 16;
        }
        Surface deep;
        deep.pixels = bytes.data();
        deep.width = kW;
        deep.height = kH;
        deep.pitch = kW * 3;
        deep.bitsPerPixel = 24;
        world.DrawSoftware(&deep, nullptr, 0, 0, Rect{0, 0, kW, kH});

        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const double dx = x + 0.5 - c.x;
                const double dy = y + 0.5 - c.y;
                const double q = (dx * dx + dy * dy) / (c.size * c.size);
                const double w = q < 1.0 ? (1.0 - q) * (1.0 - q) * alpha : 0.0;
                uint32_t expected = 0;
                for (int32_t shift : {16, 8, 0}) {
                    const double base = double((kGround >> shift) & 255);
                    const double colour = double((0xF0A040u >> shift) & 255);
                    const double sum = c.kind == kBurstFire ? base + colour * w + 0.5 : base * (1.0 - w) + colour * w + 0.5;
                    expected |= uint32_t(std::min(255.0, q < 1.0 ? sum : base)) << shift;
                }
                ASSERT_EQ(plain.At(x, y) & 0xFFFFFFu, expected) << c.x << "," << c.y << " size " << c.size << " at " << x << "," << y;
                const uint8_t* at = bytes.data() + (size_t(y) * kW + size_t(x)) * 3;
                ASSERT_EQ(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16, expected)
                    << "24 bits: " << c.x << "," << c.y << " size " << c.size << " at " << x << "," << y;
            }
    }
}

// A particle of the over list, at (x, y) moving (vx, vy), its size for all its life, fully there.
CBurstParticle* PlaceParticle(World& world, int32_t kind, double x, double y, double vx, double vy, double size) {
    auto* p = static_cast<CBurstParticle*>(world.CreateSprite(12, 0));
    p->kind = kind;
    p->x = p->previousX = x;
    p->y = p->previousY = y;
    p->vx = vx;
    p->vy = vy;
    p->size = p->endSize = size;
    p->colourFrom = p->colourTo = 0x405060;
    p->opacity = 1.0;
    p->life = 1000.0;
    p->age = 0.0;
    return p;
}

// The software picture of one particle on a 64 x 48 surface.
std::vector<uint32_t> SoftwarePicture(int32_t kind, double x, double y, double vx, double vy, double size) {
    World world;
    PlaceParticle(world, kind, x, y, vx, vy, size);
    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock canvas(64, 48, 0);
    world.DrawSoftware(&canvas.surface, nullptr, 0, 0, Rect{0, 0, 64, 48});
    return canvas.words;
}

struct StreakCase {
    const char* what;
    double x, y, vx, vy, size;
};

void PrintTo(const StreakCase& c, std::ostream* os) { *os << c.what; }

class LongStreak : public ::testing::TestWithParam<StreakCase> {};

// However long a spark's streak, the surface shows what a streak just long enough to leave it
// shows: the pixels the same drawing lights.
TEST_P(LongStreak, LightsWhatAStreakJustPastTheSurfaceLights) {
    BuildTrigTables();
    const StreakCase& c = GetParam();
    // From the spark to the surface's farthest corner, and a little more.
    const double reach = std::hypot(std::max(std::fabs(c.x), std::fabs(c.x - 64.0)),
                                    std::max(std::fabs(c.y), std::fabs(c.y - 48.0))) + 3.0;
    const std::vector<uint32_t> enough = SoftwarePicture(kBurstSparks, c.x, c.y, c.vx, c.vy, reach);
    ASSERT_GT(std::count_if(enough.begin(), enough.end(), [](uint32_t w) { return (w & 0xFFFFFFu) != 0; }), 20)
        << c.what << ": the streak crosses the surface";
    EXPECT_EQ(SoftwarePicture(kBurstSparks, c.x, c.y, c.vx, c.vy, c.size), enough) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    OfAnyLength, LongStreak,
    ::testing::Values(StreakCase{"a streak of 1e12 from the middle, up and to the left", 30.5, 20.5, 0.3, 0.2, 1e12},
                      StreakCase{"a streak of 1e300 from the middle", 30.5, 20.5, -0.4, 0.1, 1e300},
                      StreakCase{"a streak of 1e9 from far right, in through the right side", 500000.25, 24.5, 0.5,
                                 0.00002, 1e9},
                      StreakCase{"a streak of 1e12 from far below, in through the bottom", 31.5, 800000.5, -0.00001,
                                 0.5, 1e12},
                      StreakCase{"a streak of 1e12 that grazes the top row", -100.5, 0.5, -0.5, 0.0, 1e12}),
    [](const ::testing::TestParamInfo<StreakCase>& info) { return "Case" + std::to_string(info.index); });

TEST(LongStreakPixels, AStreakLongerThanTheSurfaceLightsItsRowToTheEdge) {
    BuildTrigTables();
    // Moving right at row 10: the streak runs back to the left edge.
    const std::vector<uint32_t> picture = SoftwarePicture(kBurstSparks, 40.5, 10.5, 0.5, 0.0, 1e12);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t want = (y == 10 && x <= 40) ? 0x405060u : 0u;
            EXPECT_EQ(picture[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu, want) << x << "," << y;
        }
    }
}

TEST(LargePuff, CoversTheWholeSurfaceWithItsCentresWeight) {
    BuildTrigTables();
    // A puff far wider than the surface weighs each pixel as its centre: (1 - q)^2 is 1 to
    // within a double's precision, so smoke at half its life paints every pixel at half.
    World world;
    CBurstParticle* p = PlaceParticle(world, kBurstSmoke, 30.5, 20.5, 0.0, 0.0, 1e12);
    p->colourFrom = p->colourTo = 0xFFFFFF;
    p->age = 500.0;
    ASSERT_DOUBLE_EQ(p->GetOpacity(), 0.5);
    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock canvas(64, 48, 0);
    world.DrawSoftware(&canvas.surface, nullptr, 0, 0, Rect{0, 0, 64, 48});
    int32_t half = 0;
    for (uint32_t word : canvas.words) half += (word & 0xFFFFFFu) == 0x808080u ? 1 : 0;
    EXPECT_EQ(half, 64 * 48) << "the corner holds " << std::hex << canvas.At(0, 0);
}

// A frame of puffs each wider than the surface, more than a few deep: 100 of them, each reaching
// the whole of a 64 x 48 view, are 100 views' worth, and the quads draw three views' worth: every
// 34th puff. The software surface draws one and a half of a 1280 x 720 surface's worth: of 100
// puffs each covering it, every 67th is offered and only the first fits whole, as a world holding
// that one alone draws it.
TEST(DeepPuffs, AFrameDrawsEveryKthOfThemAsThoseAloneDraw) {
    BuildTrigTables();
    g_FrameBlend() = 1.0;
    auto place = [](World& world, int32_t i) {
        CBurstParticle* p = PlaceParticle(world, i % 2 ? kBurstFire : kBurstSmoke, 10.5 + i % 40, 8.5 + i % 30, 0.0,
                                          0.0, 4096.0);
        p->colourFrom = p->colourTo = 0x010101u * uint32_t(20 + 2 * i);
        p->age = 300.0;
    };
    World all;
    World first;
    for (int32_t i = 0; i < 100; ++i) {
        place(all, i);
        if (i == 0) place(first, i);
    }
    test_support::SurfaceBlock deep(1280, 720, 0xFF102030u);
    test_support::SurfaceBlock few(1280, 720, 0xFF102030u);
    all.DrawSoftware(&deep.surface, nullptr, 0, 0, Rect{0, 0, 1280, 720});
    EXPECT_EQ(LastWorldParticlesDrawn().offered, 100);
    EXPECT_EQ(LastWorldParticlesDrawn().count, 1);
    first.DrawSoftware(&few.surface, nullptr, 0, 0, Rect{0, 0, 1280, 720});
    EXPECT_TRUE(deep.words == few.words) << "the pictures differ";
    EXPECT_EQ(deep.CountNot(0xFF102030u), 1280 * 720);

    size_t vertices = 0;
    for (const auto& run : QuadRuns(all, Rect{0, 0, 64, 48}).runs) vertices += run.vertices.size();
    EXPECT_EQ(vertices, 3u * kQuadVertexCount);
}

// The quads a world's pass hands on for one particle, drawn in a view of 64 x 48.
std::vector<QuadVertex> ParticleQuads(int32_t kind, double x, double y, double vx, double vy, double size) {
    World world;
    PlaceParticle(world, kind, x, y, vx, vy, size);
    g_FrameBlend() = 1.0;
    std::vector<QuadVertex> vertices;
    for (const auto& run : QuadRuns(world, Rect{0, 0, 64, 48}).runs)
        vertices.insert(vertices.end(), run.vertices.begin(), run.vertices.end());
    return vertices;
}

bool NearTheView(const QuadVertex& v) { return v.x > -10.0f && v.x < 74.0f && v.y > -10.0f && v.y < 58.0f; }

TEST(LongStreakQuad, IsTheStreakCutToTheView) {
    BuildTrigTables();
    // Moving right at y 20.5: the line runs from the spark back past the left side.
    const std::vector<QuadVertex> line = ParticleQuads(kBurstSparks, 40.5, 20.5, 0.5, 0.0, 1e12);
    ASSERT_EQ(line.size(), size_t(kQuadVertexCount));
    float left = 1e9f;
    float right = -1e9f;
    for (const QuadVertex& v : line) {
        EXPECT_TRUE(NearTheView(v)) << v.x << "," << v.y;
        EXPECT_NEAR(v.y, 20.5f, 0.61f);
        left = std::min(left, v.x);
        right = std::max(right, v.x);
    }
    EXPECT_LE(left, 0.0f);
    EXPECT_NEAR(right, 40.5f, 1e-3f);
    // A spark far out whose streak does not reach the view hands on nothing.
    EXPECT_TRUE(ParticleQuads(kBurstSparks, 5e5, 20.5, 0.0, 0.5, 1e12).empty());
}

TEST(LargePuffQuad, IsCutToTheViewWithItsSourceInProportion) {
    BuildTrigTables();
    const double size = 1e9;
    const double px = 30.5;
    const double py = 20.5;
    const std::vector<QuadVertex> puff = ParticleQuads(kBurstSmoke, px, py, 0.0, 0.0, size);
    ASSERT_EQ(puff.size(), size_t(kQuadVertexCount));
    for (const QuadVertex& v : puff) {
        EXPECT_TRUE(NearTheView(v)) << v.x << "," << v.y;
        // Each corner reads the falloff where the whole puff has it.
        EXPECT_NEAR(v.u, (v.x - (px - size)) / (2.0 * size), 1e-6) << v.x;
        EXPECT_NEAR(v.v, (v.y - (py - size)) / (2.0 * size), 1e-6) << v.y;
    }
}

}  // namespace

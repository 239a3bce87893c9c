// Effect particles as a run's world makes and draws them: vents and currents stop adding at their
// caps, the quad pass hands every puff to the renderer as a puff quad, and the software puff
// falls off as (1 - q)^2 from its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
    RecordedRuns sink;
    QuadBatch batch(&sink);
    const GpuTexture white{1, 1, 0, 1};
    batch.SetWhiteTexture(&white);
    batch.SetSpaceScale(1.0f);
    QuadTarget target;
    target.batch = &batch;
    world.DrawQuads(target, 0, 0, Rect{0, 0, 1000, 1000});
    batch.Flush();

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

}  // namespace

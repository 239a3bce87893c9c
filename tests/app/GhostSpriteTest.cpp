// The ghost sprite's rod: a dashed green line in software and one faint additive beam quad on the
// white texture, drawn only while the recorded grapple holds something; a hidden tow draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "app/GhostSprite.h"
#include "world/QuadBatch.h"
#include "world/Sprite.h"

namespace {

// Draws ghost sprites into a pixel buffer and through a quad batch, then inspects the result. The
// batch hands its runs to RunLog, which copies the vertices and keeps the texture's address, so a
// test can tell which texture was used. The batch is flushed before the log is read. GhostPair
// links a ship to a tow 40 pixels to its right, which gives the rod its length.
struct DrawnRun {
    std::vector<QuadVertex> vertices;
    const GpuTexture* texture = nullptr;
    BlendMode blend = BlendMode::Opaque;
    ShaderKind kind = ShaderKind::Colour;
};

class RunLog : public IQuadRunSink {
public:
    std::vector<DrawnRun> runs;
    void DrawRun(const QuadVertex* vertices, int32_t count, const GpuTexture& texture, BlendMode blend,
                 ShaderKind kind) override {
        runs.push_back({std::vector<QuadVertex>(vertices, vertices + count), &texture, blend, kind});
    }
};

struct GhostPair {
    CGhostSprite ship{0};
    CGhostSprite tow{0};
    GhostPair() {
        // partner points at this object's own tow, so a copied pair would still point at the first
        // one's. Moving twice to one spot makes an earlier position, if the sprite keeps one for
        // blending, equal the current one.
        ship.partner = &tow;
        ship.MoveTo(20.0, 20.0, 0.0);
        ship.MoveTo(20.0, 20.0, 0.0);
        tow.MoveTo(60.0, 20.0, 0.0);
        tow.MoveTo(60.0, 20.0, 0.0);
    }
};

TEST(GhostSprite, DrawsItsRodOnlyWhileTheGrappleHolds) {
    g_FrameBlend() = 1.0;
    for (int32_t shown : {0, 1}) {
        SCOPED_TRACE(shown);
        GhostPair pair;
        pair.ship.rodShown = shown;
        std::vector<uint32_t> pixels(80 * 40, 0xFF000000u);
        Surface surface;
        surface.Init(pixels.data(), 80, 40, 0);
        pair.ship.DrawSoftware(&surface, nullptr, 0, 0);
        const uint32_t green = surface.MapRgb(18, 96, 36);
        int32_t rod = 0;
        for (uint32_t p : pixels) rod += p == green;
        if (shown) {
            // Over 40 pixels the dashes give about 16 green ones, while a solid line would give
            // about 40 and fail the upper bound.
            EXPECT_GT(rod, 10);
            EXPECT_LT(rod, 30);  // dashed: two on, three off
        } else {
            EXPECT_EQ(rod, 0);
        }

        RunLog log;
        QuadBatch batch(&log);
        const GpuTexture white{1, 1, 0, 7};
        const GpuTexture atlas{64, 64, 0, 9};
        batch.SetWhiteTexture(&white);
        QuadTarget target;
        target.batch = &batch;
        target.atlas = &atlas;
        pair.ship.DrawQuads(target, 5, 0);
        batch.Flush();
        // The beam and the ship's picture differ in texture and blend, so they are two runs, the
        // beam first; the picture is the last run in either case.
        ASSERT_EQ(log.runs.size(), shown ? 2u : 1u);
        if (shown) {
            const DrawnRun& beam = log.runs[0];
            EXPECT_EQ(beam.texture, &white);
            EXPECT_EQ(beam.blend, BlendMode::Additive);
            EXPECT_EQ(beam.kind, ShaderKind::Beam);
            ASSERT_EQ(beam.vertices.size(), 6u);
            EXPECT_NEAR(beam.vertices[0].a, 0x60 / 255.0f, 1e-6);
            EXPECT_NEAR(beam.vertices[0].g, 1.0f, 1e-6);
        }
        EXPECT_EQ(log.runs.back().texture, &atlas);
        EXPECT_EQ(log.runs.back().blend, BlendMode::Alpha);
        EXPECT_NEAR(log.runs.back().vertices[0].a, 0x60 / 255.0f, 1e-6);
    }
}

TEST(GhostSprite, AHiddenTowDrawsNothing) {
    GhostPair pair;
    pair.tow.hidden = 1;
    RunLog log;
    QuadBatch batch(&log);
    const GpuTexture atlas{64, 64, 0, 9};
    QuadTarget target;
    target.batch = &batch;
    target.atlas = &atlas;
    pair.tow.DrawQuads(target, 0, 0);
    batch.Flush();
    EXPECT_TRUE(log.runs.empty());
    EXPECT_EQ(pair.tow.Opacity(), 0.0);
    // The same sprite draws once it is shown again, which proves that the empty log came from
    // hidden and not from the setup.
    pair.tow.hidden = 0;
    pair.tow.DrawQuads(target, 0, 0);
    batch.Flush();
    EXPECT_EQ(log.runs.size(), 1u);
}

}  // namespace

// The batch's run rules, checked on the recording renderer.
#include "support/RecordingQuadRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/SurfaceBlock.h"

namespace {

using test_support::SurfaceBlock;

// Centred on (x, y) and 4 by 2 in size, so its edges lie at x ± 2 and y ± 1. The source is a
// single texel; fields not set here keep the defaults of Quad.
Quad UnitQuad(float x, float y) {
    Quad q;
    q.centreX = x;
    q.centreY = y;
    q.width = 4.0f;
    q.height = 2.0f;
    q.sourceWidth = 1.0f;
    q.sourceHeight = 1.0f;
    return q;
}

// GoogleTest builds a new fixture for each test, so a test starts with an empty run list and two
// textures of the same artwork that differ only in identity. A failed ASSERT in SetUp skips the
// test body, but TearDown still runs.
struct Recorder : ::testing::Test {
    RecordingQuadRenderer renderer;
    SurfaceBlock art{4, 4, 0xFF102030u};
    GpuTexture* a = nullptr;
    GpuTexture* b = nullptr;
    void SetUp() override {
        a = renderer.CreateTexture(art.surface);
        b = renderer.CreateTexture(art.surface);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(renderer.BeginFrame(320, 200, 0.0f, 0, 0));
    }
    void TearDown() override {
        renderer.ReleaseTexture(a);
        renderer.ReleaseTexture(b);
    }
};

// A full batch is not drawn when its last quad arrives but when one more is added: the runs are
// still empty at capacity, and the extra quad pushes out 8192 quads of six vertices each. That
// quad then waits for Flush and makes a run of its own.
TEST_F(Recorder, TheQuadPastEightThousandOneHundredNinetyTwoStartsASecondCall) {
    for (int32_t i = 0; i < kBatchQuadCapacity; ++i) renderer.Batch().AddQuad(a, BlendMode::Alpha, ShaderKind::Colour, UnitQuad(1, 1));
    EXPECT_TRUE(renderer.runs.empty());
    renderer.Batch().AddQuad(a, BlendMode::Alpha, ShaderKind::Colour, UnitQuad(1, 1));
    ASSERT_EQ(renderer.runs.size(), 1u);
    EXPECT_EQ(renderer.runs[0].vertexCount, 8192 * 6);
    renderer.Batch().Flush();
    ASSERT_EQ(renderer.runs.size(), 2u);
    EXPECT_EQ(renderer.runs[1].vertexCount, 6);
}

TEST_F(Recorder, EveryChangeOfTextureBlendOrShaderEndsARun) {
    struct Step {
        bool textureB;
        BlendMode blend;
        ShaderKind kind;
        size_t runsBefore;  // runs drawn once this quad was added
    };
    // Going back to texture a in the fourth step opens a new run instead of joining the first, so
    // quads are drawn in the order they were added. The last two steps match and share a run.
    const Step steps[] = {
        {false, BlendMode::Opaque, ShaderKind::Colour, 0},   {false, BlendMode::Opaque, ShaderKind::Colour, 0},
        {true, BlendMode::Opaque, ShaderKind::Colour, 1},    {false, BlendMode::Opaque, ShaderKind::Colour, 2},
        {true, BlendMode::Opaque, ShaderKind::Colour, 3},    {true, BlendMode::Additive, ShaderKind::Colour, 4},
        {true, BlendMode::Additive, ShaderKind::Puff, 5},    {true, BlendMode::Additive, ShaderKind::Puff, 5},
    };
    for (const Step& step : steps) {
        renderer.Batch().AddQuad(step.textureB ? b : a, step.blend, step.kind, UnitQuad(5, 5));
        EXPECT_EQ(renderer.runs.size(), step.runsBefore);
    }
    // The last run is still open after the loop, so Flush brings the count from five to six.
    renderer.Batch().Flush();
    ASSERT_EQ(renderer.runs.size(), 6u);
    EXPECT_EQ(renderer.runs[0].vertexCount, 12);
    EXPECT_EQ(renderer.runs[1].texture, b->handle);
    EXPECT_EQ(renderer.runs[5].kind, ShaderKind::Puff);
    EXPECT_EQ(renderer.runs[5].blend, BlendMode::Additive);
    EXPECT_EQ(renderer.runs[5].vertexCount, 12);
}

// Both passes get the same quad with the same texture, blend and shader, so only the start of the
// screen pass can split them into two runs. The left edge is 10.25 - 2 = 8.25 on the screen and
// 16.5 on the canvas.
TEST_F(Recorder, AnUnturnedQuadHasExactCornersDoubledOnTheCanvasAndPlainOnTheScreen) {
    Quad q = UnitQuad(10.25f, 7.5f);
    q.colour = 0x80FF4000u;
    renderer.Batch().AddQuad(a, BlendMode::Alpha, ShaderKind::Colour, q);
    ASSERT_TRUE(renderer.BeginScreenPass());
    renderer.Batch().AddQuad(a, BlendMode::Alpha, ShaderKind::Colour, q);
    renderer.Batch().Flush();
    ASSERT_EQ(renderer.runs.size(), 2u);
    // Two triangles per quad: top-left, top-right, bottom-right, then top-left, bottom-right,
    // bottom-left. The values are multiples of a quarter, which floats hold exactly, so the
    // corners are compared without tolerance.
    const float expect[2][6][2] = {
        {{16.5f, 13.0f}, {24.5f, 13.0f}, {24.5f, 17.0f}, {16.5f, 13.0f}, {24.5f, 17.0f}, {16.5f, 17.0f}},
        {{8.25f, 6.5f}, {12.25f, 6.5f}, {12.25f, 8.5f}, {8.25f, 6.5f}, {12.25f, 8.5f}, {8.25f, 8.5f}}};
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(renderer.runs[size_t(pass)].screenPass, pass == 1);
        for (int i = 0; i < 6; ++i) {
            const QuadVertex& v = renderer.runs[size_t(pass)].vertices[size_t(i)];
            EXPECT_EQ(v.x, expect[pass][i][0]) << pass << " " << i;
            EXPECT_EQ(v.y, expect[pass][i][1]) << pass << " " << i;
        }
    }
    // 0x80FF4000 is read as alpha, red, green, blue: 128, 255, 64 and 0, each divided by 255.
    const QuadVertex& v = renderer.runs[0].vertices[0];
    EXPECT_EQ(v.r, 1.0f);
    EXPECT_FLOAT_EQ(v.g, 64.0f / 255.0f);
    EXPECT_EQ(v.b, 0.0f);
    EXPECT_FLOAT_EQ(v.a, 128.0f / 255.0f);
}

TEST_F(Recorder, NothingIsDrawnWithoutATextureOrAfterAReset) {
    renderer.Batch().AddQuad(nullptr, BlendMode::Alpha, ShaderKind::Colour, UnitQuad(1, 1));
    renderer.Batch().Flush();
    EXPECT_TRUE(renderer.runs.empty());
    renderer.Batch().AddQuad(a, BlendMode::Alpha, ShaderKind::Colour, UnitQuad(1, 1));
    // Reset drops the waiting quad without drawing it, so the Flush after it has nothing to send.
    renderer.Batch().Reset();
    renderer.Batch().Flush();
    EXPECT_TRUE(renderer.runs.empty());
    EXPECT_EQ(renderer.Stats().drawCalls, 0);
}

TEST(RecordingQuadRenderer, RefusesSurfacesItCannotUpload) {
    RecordingQuadRenderer renderer;
    SurfaceBlock block(8, 8, 0xFF102030u);
    const Surface& good = block.surface;
    Surface eightBit = good;
    eightBit.bitsPerPixel = 8;
    Surface empty;
    EXPECT_EQ(renderer.CreateTexture(eightBit), nullptr);
    EXPECT_EQ(renderer.CreateTexture(empty), nullptr);
    GpuTexture* t = renderer.CreateTexture(good, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->coverage, 1);
    // Half the height of the texture: an update must match the size the texture was made with.
    SurfaceBlock other(8, 4);
    EXPECT_FALSE(renderer.UpdateTexture(*t, other.surface));
    EXPECT_TRUE(renderer.UpdateTexture(*t, good));
    // One upload for the creation and one for the accepted update; refused calls are not counted.
    EXPECT_EQ(renderer.Stats().textureUploads, 2);
    renderer.ReleaseTexture(t);
    // The texture made here is released by now, so the one still counted belongs to the renderer
    // itself.
    EXPECT_EQ(renderer.liveTextures, 1);
}

}  // namespace

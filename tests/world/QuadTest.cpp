// Quad arithmetic: sprite and line quads, and the corners a quad becomes.
#include "world/Quad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the quad arithmetic against positions, sizes and colours worked out separately. Three
// tests build sprite quads from an art rectangle, pivot, angle and scale, one builds line quads
// from two end points, and the last turns a quad into six vertices. A sprite's pivot pixel keeps
// its unturned, unscaled place in the world, so the quad's centre moves around it.
TEST(Quad, SpriteQuadKeepsThePivotInPlace) {
    const Rect art{256, 256, 320, 304};  // 64 x 48
    struct Case {
        int32_t pivotX, pivotY;
        double angle, scale;
    };
    const Case cases[] = {{31, 31, 0.0, 1.0}, {31, 23, 0.7, 1.0}, {10, 40, -2.1, 0.5},
                          {50, 5, 3.0, 0.25},  {-1, 12, 1.2, 2.0},  {20, -1, 0.3, 0.02}};
    for (const Case& c : cases) {
        const Quad q = MakeSpriteQuad(10, 20, art, c.angle, 0xFFFFFFFFu, c.pivotX, c.pivotY, c.scale);
        // A negative pivot means the middle of the art on that axis: 64 / 2 - 0.5 = 31.5, and the
        // half pixel added below makes 32, so lx is 0.
        const double px = c.pivotX < 0 ? 64 / 2.0 - 0.5 : c.pivotX;
        const double py = c.pivotY < 0 ? 48 / 2.0 - 0.5 : c.pivotY;
        // The pivot's place in the quad, from its middle, turned back into the world.
        const double lx = (px + 0.5 - 32.0) * c.scale;
        const double ly = (py + 0.5 - 24.0) * c.scale;
        const double co = std::cos(c.angle), si = std::sin(c.angle);
        // Turning the offset and adding the centre must give the pivot's unscaled place. In the
        // first row lx = -0.5 and the centre is 42, which gives 41.5 = 10 + 31 + 0.5.
        EXPECT_NEAR(q.centreX + lx * co - ly * si, 10 + px + 0.5, 1e-4) << c.angle;
        EXPECT_NEAR(q.centreY + lx * si + ly * co, 20 + py + 0.5, 1e-4) << c.angle;
        EXPECT_FLOAT_EQ(q.width, float(64 * c.scale));
        EXPECT_FLOAT_EQ(q.height, float(48 * c.scale));
        EXPECT_EQ(q.sourceLeft, 256.0f);
        EXPECT_EQ(q.sourceTop, 256.0f);
        EXPECT_EQ(q.sourceWidth, 64.0f);
        EXPECT_EQ(q.sourceHeight, 48.0f);
        EXPECT_FLOAT_EQ(q.angle, float(c.angle));
    }
}

TEST(Quad, SpriteQuadWithoutAPivotIsCentredOnTheArt) {
    const Rect art{0, 0, 64, 64};
    for (const double angle : {0.0, 0.9, 2.5}) {
        const Quad q = MakeSpriteQuad(100, 50, art, angle, 0x80FF0000u, -1, -1, 1.0);
        EXPECT_EQ(q.centreX, 132.0f);
        EXPECT_EQ(q.centreY, 82.0f);
        EXPECT_EQ(q.colour, 0x80FF0000u);
    }
}

TEST(Quad, HalfScaleHalvesSizeAndDistanceFromThePivot) {
    const Rect art{256, 256, 320, 320};
    const Quad q1 = MakeSpriteQuad(10, 20, art, 0.0, 0xFFFFFFFFu, 27, 35, 1.0);
    const Quad q05 = MakeSpriteQuad(10, 20, art, 0.0, 0xFFFFFFFFu, 27, 35, 0.5);
    // The pivot is at (37.5, 55.5) and the full-size centre at (42, 52), so the offset (4.5, -3.5)
    // must shrink to (2.25, -1.75).
    const double pivotX = 10 + 27 + 0.5;
    const double pivotY = 20 + 35 + 0.5;
    EXPECT_NEAR(q05.width, 0.5 * q1.width, 1e-4);
    EXPECT_NEAR(q05.centreX - pivotX, 0.5 * (q1.centreX - pivotX), 1e-4);
    EXPECT_NEAR(q05.centreY - pivotY, 0.5 * (q1.centreY - pivotY), 1e-4);
    // Turning at a scale of one keeps the art's size and its middle's distance from the pivot.
    const Quad turned = MakeSpriteQuad(10, 20, art, 0.7, 1u, 27, 35, 1.0);
    EXPECT_EQ(turned.width, q1.width);
    EXPECT_EQ(turned.height, q1.height);
    EXPECT_NEAR(std::hypot(turned.centreX - pivotX, turned.centreY - pivotY),
                std::hypot(q1.centreX - pivotX, q1.centreY - pivotY), 1e-4);
    // The distance alone would also match if the angle were ignored, so the centre must be seen to
    // move; here it travels about 3.9 pixels.
    EXPECT_GT(std::fabs(turned.centreX - q1.centreX) + std::fabs(turned.centreY - q1.centreY), 1.0f);
}

TEST(Quad, LineQuadSpansItsEnds) {
    struct Case {
        float x1, y1, x2, y2;
        float wantLength, wantAngle;
    };
    // In the third row both differences are negative, so the angle needs a four-quadrant
    // arctangent: about -2.21, where the plain ratio would give 0.93. The last row has no length
    // and must still give angle 0.
    const Case cases[] = {{0, 0, 10, 0, 10, 0.0f},
                          {5, 5, 5, 15, 10, float(M_PI / 2)},
                          {3, 4, 0, 0, 5, float(std::atan2(-4.0, -3.0))},
                          {7, 7, 7, 7, 0, 0.0f}};
    for (const Case& c : cases) {
        const Quad q = MakeLineQuad(c.x1, c.y1, c.x2, c.y2, 3.0f, 0xFF00FF00u);
        EXPECT_FLOAT_EQ(q.width, c.wantLength);
        EXPECT_EQ(q.height, 3.0f);
        EXPECT_FLOAT_EQ(q.centreX, (c.x1 + c.x2) / 2);
        EXPECT_FLOAT_EQ(q.centreY, (c.y1 + c.y2) / 2);
        EXPECT_NEAR(q.angle, c.wantAngle, 1e-6);
        EXPECT_EQ(q.sourceWidth, 1.0f);
        EXPECT_EQ(q.sourceHeight, 1.0f);
    }
}

TEST(Quad, VerticesMakeTwoTrianglesInTheDrawSpace) {
    Quad q;
    q.centreX = 10;
    q.centreY = 20;
    q.width = 8;
    q.height = 4;
    q.sourceLeft = 64;
    q.sourceTop = 128;
    q.sourceWidth = 8;
    q.sourceHeight = 4;
    q.colour = 0x80FF4000u;
    QuadVertex v[kQuadVertexCount];
    QuadToVertices(q, 2.0f, v);
    // Corners run top-left, top-right, bottom-right, then top-left, bottom-right, bottom-left.
    // Positions are scaled, (10 - 4) * 2 = 12 and (20 - 2) * 2 = 36, but texture coordinates are
    // not.
    const float want[kQuadVertexCount][4] = {{12, 36, 64, 128}, {28, 36, 72, 128}, {28, 44, 72, 132},
                                             {12, 36, 64, 128}, {28, 44, 72, 132}, {12, 44, 64, 132}};
    for (int32_t i = 0; i < kQuadVertexCount; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_EQ(v[i].u, want[i][2]) << i;
        EXPECT_EQ(v[i].v, want[i][3]) << i;
        // The colour is packed as alpha, red, green, blue from the top byte down, so 0x80FF4000
        // holds 128, 255, 64 and 0.
        EXPECT_FLOAT_EQ(v[i].r, 1.0f);
        EXPECT_FLOAT_EQ(v[i].g, 64.0f / 255.0f);
        EXPECT_FLOAT_EQ(v[i].b, 0.0f);
        EXPECT_FLOAT_EQ(v[i].a, 128.0f / 255.0f);
    }
    // A quarter turn clockwise: the top-left corner (-4, -2) goes to (2, -4).
    q.angle = float(M_PI / 2);
    QuadToVertices(q, 1.0f, v);
    EXPECT_NEAR(v[0].x, 12.0f, 1e-5);
    EXPECT_NEAR(v[0].y, 16.0f, 1e-5);
}

}  // namespace

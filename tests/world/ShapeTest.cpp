// Shapes from artwork: the silhouette's threshold, erosion, centroid and outline, point queries in
// the turned frame, and the cache that builds each shape once per level.
#include "world/Shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Scratch.h"
#include "world/AtlasPlane.h"
#include "world/TrigTables.h"

namespace {

constexpr int32_t kW = 128;
constexpr int32_t kH = 64;

// A picture 128 x 64, transparent unless drawn.
struct Picture {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH, 0u);
    void Fill(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
        for (int32_t y = t; y < b; ++y) {
            for (int32_t x = l; x < r; ++x) pixels[size_t(y) * kW + size_t(x)] = colour;
        }
    }
};

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override { BuildTrigTables(); }
};

TEST_F(ShapeTest, FullTileHasItsCentroidHalfAPixelOffThePivot) {
    Picture picture;
    picture.Fill(0, 0, 64, 64, 0xFF000000);
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, picture.pixels.data(), kW, 0, kH));
    EXPECT_DOUBLE_EQ(shape.centroidX, 0.5);
    EXPECT_DOUBLE_EQ(shape.centroidY, 0.5);
    EXPECT_EQ(shape.roundX, 1);
    EXPECT_EQ(shape.roundY, 1);
    EXPECT_EQ(shape.count, 252);
    EXPECT_NEAR(shape.radius, std::sqrt(2.0) * 32.0, 1e-12);
    EXPECT_EQ(shape.points.front().x, -32);  // row order: the top-left corner first
    EXPECT_EQ(shape.points.front().y, -32);
}

struct AlphaCase {
    uint32_t alpha;
    bool builds;
};

class ShapeAlpha : public ShapeTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(ShapeAlpha, HalfOpaqueIsTheThreshold) {
    Picture picture;
    picture.Fill(20, 20, 44, 44, (GetParam().alpha << 24) | 0xFFFFFF);
    Shape shape;
    EXPECT_EQ(shape.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, picture.pixels.data(), kW, 0, kH), GetParam().builds);
    EXPECT_EQ(shape.count, GetParam().builds ? 92 : 0);
}

INSTANTIATE_TEST_SUITE_P(Alphas, ShapeAlpha,
                         ::testing::Values(AlphaCase{0, false}, AlphaCase{127, false}, AlphaCase{128, true},
                                           AlphaCase{255, true}));

TEST_F(ShapeTest, ErosionTakesTheRectangleEdgeFirstAndCanEmptyAShape) {
    Picture picture;
    picture.Fill(0, 0, 10, 10, 0xFF000000);  // touches the art rectangle's top-left edges
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, 10, 10}, 5, 5, picture.pixels.data(), kW, 1, kH));
    // One erosion leaves x, y 1..8: an 8 x 8 block, 28 rim points.
    EXPECT_EQ(shape.count, 28);
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 0, 10, 10}, 5, 5, picture.pixels.data(), kW, 5, kH));
    EXPECT_EQ(shape.count, 0);
    EXPECT_TRUE(shape.mask.empty());
}

// A pack's inset may be any number: the passes end once one takes nothing away (here, when the
// whole picture is gone after 32), not after two thousand million of them.
TEST_F(ShapeTest, ErosionOfAnyDepthEndsWhenAPassChangesNothing) {
    Picture picture;
    picture.Fill(0, 0, kW, kH, 0xFF000000);
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, kW, kH}, 0, 0, picture.pixels.data(), kW, 31, kH));
    EXPECT_EQ(shape.count, 2 * (kW - 62) + 2 * (kH - 62) - 4);
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 0, kW, kH}, 0, 0, picture.pixels.data(), kW, 32, kH));
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 0, kW, kH}, 0, 0, picture.pixels.data(), kW, INT32_MAX, kH));
    EXPECT_TRUE(shape.mask.empty());
}

// The silhouette after `inset` passes, each clearing every set pixel on the rectangle's rim or
// beside a clear one: the erosion as a pack's author reads "inset", pass by pass.
std::vector<uint8_t> ErodedPassByPass(std::vector<uint8_t> m, int32_t w, int32_t h, int32_t inset) {
    for (int32_t pass = 0; pass < inset; ++pass) {
        const std::vector<uint8_t> before = m;
        const auto set = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < w && y < h && before[size_t(y) * size_t(w) + size_t(x)] != 0;
        };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (!set(x - 1, y) || !set(x + 1, y) || !set(x, y - 1) || !set(x, y + 1)) m[size_t(y) * size_t(w) + size_t(x)] = 0;
    }
    return m;
}

// A ragged silhouette (a disc with a notch, a hole and a thin arm, off the rectangle's edge on
// two sides) wears away at every inset exactly as pass after pass would wear it, though the
// shape is built without a pass for each unit of inset.
TEST_F(ShapeTest, ErosionOfEveryDepthIsWhatPassAfterPassLeaves) {
    Picture picture;
    std::vector<uint8_t> drawn(size_t(kW) * kH, 0);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const int32_t dx = x - 70;
            const int32_t dy = y - 34;
            const bool disc = dx * dx + dy * dy < 30 * 30;
            const bool notch = x > 80 && std::abs(dy) < 3;
            const bool hole = std::abs(dx + 10) < 4 && std::abs(dy + 6) < 5;
            const bool arm = y >= 10 && y < 13 && x < 60;
            const bool edge = x > 110 || y > 58;
            if ((disc && !notch && !hole) || arm || edge) {
                picture.pixels[size_t(y) * kW + size_t(x)] = 0xFF000000u;
                drawn[size_t(y) * kW + size_t(x)] = 1;
            }
        }
    }
    Shape shape;
    for (int32_t inset : {0, 1, 2, 3, 5, 8, 13, 18, 21, 29}) {
        SCOPED_TRACE(inset);
        const std::vector<uint8_t> wanted = ErodedPassByPass(drawn, kW, kH, inset);
        const bool left = std::find(wanted.begin(), wanted.end(), 1) != wanted.end();
        EXPECT_EQ(shape.BuildFromArt(Rect{0, 0, kW, kH}, 64, 32, picture.pixels.data(), kW, inset, kH), left);
        if (left) {
            EXPECT_EQ(shape.mask, wanted);
        }
    }
}

TEST_F(ShapeTest, RefusesMissingPixelsAndEmptyRectangles) {
    Picture picture;
    picture.Fill(0, 0, 8, 8, 0xFF000000);
    Shape shape;
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 0, 8, 8}, 4, 4, nullptr, kW, 0, kH));
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 0, 8, 8}, 4, 4, picture.pixels.data(), 0, 0, kH));
    EXPECT_FALSE(shape.BuildFromArt(Rect{5, 0, 5, 8}, 4, 4, picture.pixels.data(), kW, 0, kH));
    EXPECT_FALSE(shape.BuildFromArt(Rect{0, 8, 8, 8}, 4, 4, picture.pixels.data(), kW, 0, kH));
}

TEST_F(ShapeTest, ArtHangingOffThePictureReadsAsTransparent) {
    Picture picture;
    picture.Fill(0, 0, kW, kH, 0xFF000000);
    Shape shape;
    // Half the rectangle lies below the picture and a quarter left of it.
    ASSERT_TRUE(shape.BuildFromArt(Rect{-16, kH - 32, 48, kH + 32}, 31, 31, picture.pixels.data(), kW, 0, kH));
    EXPECT_EQ(shape.maskWidth, 64);
    int32_t set = 0;
    for (uint8_t b : shape.mask) set += b;
    EXPECT_EQ(set, 48 * 32);
}

TEST_F(ShapeTest, DistanceOutsideTheMaskKeepsGrowing) {
    Picture picture;
    picture.Fill(0, 0, 16, 16, 0xFF000000);
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, 16, 16}, 8, 8, picture.pixels.data(), kW, 0, kH));
    EXPECT_DOUBLE_EQ(shape.SampleDistance(-5, 8), 5.0);
    EXPECT_DOUBLE_EQ(shape.SampleDistance(-10, 8), 10.0);
    EXPECT_DOUBLE_EQ(shape.SampleDistance(18, 18), std::sqrt(18.0));  // from the corner pixel (15, 15)
    EXPECT_LT(shape.SampleDistance(8, 8), 0.0);
}

struct TurnedPointCase {
    const char* name;
    int32_t angle;
    double px, py;  // relative to the body
    bool inside;
    double nx, ny;  // world normal where inside
};

class ShapeTurnedPoints : public ShapeTest, public ::testing::WithParamInterface<TurnedPointCase> {};

// A bar 40 wide and 8 tall, centred on its pivot, turned about its centre of mass.
TEST_P(ShapeTurnedPoints, AnswerInTheBodysFrame) {
    Picture picture;
    picture.Fill(12, 28, 52, 36, 0xFF000000);
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, 64, 64}, 32, 32, picture.pixels.data(), kW, 0, kH));
    ASSERT_EQ(shape.roundX, 0);
    ASSERT_EQ(shape.roundY, 0);
    const TurnedPointCase& c = GetParam();
    const double bx = 500.0, by = 300.0;
    EXPECT_EQ(shape.ContainsTurnedPoint(bx + c.px, by + c.py, bx, by, c.angle), c.inside) << c.name;
    double depth = 0, nx = 0, ny = 0;
    EXPECT_EQ(shape.Penetration(bx + c.px, by + c.py, bx, by, c.angle, depth, nx, ny), c.inside) << c.name;
    if (!c.inside) return;
    EXPECT_GT(depth, 0.0) << c.name;
    EXPECT_NEAR(nx, c.nx, 1e-6) << c.name;
    EXPECT_NEAR(ny, c.ny, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, ShapeTurnedPoints,
    ::testing::Values(TurnedPointCase{"left end, upright", 0, -19, 0, true, -1.0, 0.0},
                      TurnedPointCase{"right end, upright", 0, 19, 0, true, 1.0, 0.0},
                      TurnedPointCase{"above the bar, upright", 0, 0, -10, false, 0, 0},
                      TurnedPointCase{"left end turned a quarter is at the top", 64, 0, -19, true, 0.0, -1.0},
                      TurnedPointCase{"left end turned a half is on the right", 128, 19, 0, true, 1.0, 0.0},
                      TurnedPointCase{"upright left end, turned away", 64, -19, 0, false, 0, 0},
                      TurnedPointCase{"beyond radius + 2 is never inside", 0, -23, 0, false, 0, 0}));

TEST_F(ShapeTest, CastSegmentGivesTheLastFreePointAndTheFirstInside) {
    Picture picture;
    picture.Fill(12, 28, 52, 36, 0xFF000000);
    Shape shape;
    ASSERT_TRUE(shape.BuildFromArt(Rect{0, 0, 64, 64}, 32, 32, picture.pixels.data(), kW, 0, kH));
    double fx, fy, hx, hy;
    ASSERT_TRUE(shape.CastSegment(0, -30, 0, 30, 0, 0, 0, fx, fy, hx, hy));
    EXPECT_TRUE(shape.ContainsTurnedPoint(hx, hy, 0, 0, 0));
    EXPECT_FALSE(shape.ContainsTurnedPoint(fx, fy, 0, 0, 0));
    EXPECT_LE(std::hypot(hx - fx, hy - fy), 2.0 + 1e-9);
    EXPECT_FALSE(shape.CastSegment(-30, -20, 30, -20, 0, 0, 0, fx, fy, hx, hy));
    // A zero-length segment inside the shape is its own free point and hit.
    ASSERT_TRUE(shape.CastSegment(3, 1, 3, 1, 0, 0, 0, fx, fy, hx, hy));
    EXPECT_EQ(fx, 3.0);
    EXPECT_EQ(hy, 1.0);
    EXPECT_TRUE(shape.SweepSegment(0, -30, 0, 30, 0, 0, 0, hx, hy));
}

class ShapeCacheTest : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ClearShapeCache();
        ASSERT_TRUE(g_AtlasPlane().CreateBlank(128));
        // Tile 1 fully opaque, tile 2 a 20 x 20 block, tile 3 left empty.
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                g_AtlasPlane().pixels[size_t(y) * 640 + size_t(64 + x)] = 0xFF808080;
                if (x >= 22 && x < 42 && y >= 22 && y < 42) g_AtlasPlane().pixels[size_t(y) * 640 + size_t(128 + x)] = 0xFF808080;
            }
        }
    }
    void TearDown() override {
        ClearShapeCache();
        g_AtlasPlane().Release();
    }
};

TEST_F(ShapeCacheTest, BuildsEachShapeOnceAndRemembersFailures) {
    const Shape* tile1 = GetTileShape(1, 0);
    ASSERT_NE(tile1, nullptr);
    EXPECT_EQ(GetTileShape(1, 0), tile1);
    EXPECT_EQ(GetArtShape(Rect{64, 0, 128, 64}, 31, 31, 0), tile1);
    EXPECT_EQ(ShapeCacheSize(), 1);

    const Shape* inset = GetTileShape(1, 2);
    ASSERT_NE(inset, nullptr);
    EXPECT_NE(inset, tile1);
    EXPECT_NE(GetArtShape(Rect{64, 0, 128, 64}, 30, 31, 0), tile1);  // another pivot is another shape
    EXPECT_EQ(ShapeCacheSize(), 3);

    EXPECT_EQ(GetTileShape(3, 0), nullptr);
    EXPECT_EQ(ShapeCacheSize(), 4);
    EXPECT_EQ(GetTileShape(3, 0), nullptr);
    EXPECT_EQ(ShapeCacheSize(), 4);  // the failure was remembered, not retried

    EXPECT_EQ(GetTileShape(2, 10), nullptr);  // eroded away
    ASSERT_NE(GetTileShape(2, 0), nullptr);
    EXPECT_EQ(GetTileShape(2, 0)->count, 76);

    // Earlier shapes stay where they are while the cache grows.
    for (int32_t pivot = 0; pivot < 40; ++pivot) GetArtShape(Rect{64, 0, 128, 64}, pivot, 0, 0);
    EXPECT_EQ(GetTileShape(1, 0), tile1);
    EXPECT_EQ(tile1->count, 252);

    ClearShapeCache();
    EXPECT_EQ(ShapeCacheSize(), 0);
}

TEST_F(ShapeCacheTest, WithoutPlanePixelsNothingIsRemembered) {
    g_AtlasPlane().Release();
    EXPECT_EQ(GetTileShape(1, 0), nullptr);
    EXPECT_EQ(ShapeCacheSize(), 0);
}

TEST_F(ShapeCacheTest, ArtPastThePlanesBottomReadsNothingBeyondIt) {
    const Rect art{0, g_AtlasPlane().height - 8, 64, g_AtlasPlane().height + 56};
    for (int32_t x = 0; x < 64; ++x) g_AtlasPlane().pixels[size_t(g_AtlasPlane().height - 1) * 640 + size_t(x)] = 0xFF000000;
    const Shape* shape = GetArtShape(art, 31, 31, 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->count, 64);
}

TEST_F(ShapeCacheTest, DumpsTheOutlineWhenAsked) {
    fyqtest::Scratch scratch;
    const std::string prefix = scratch.Join("shape");
    fyqtest::EnvGuard env("FYQ_DUMP_SHAPE", prefix.c_str());
    ASSERT_NE(GetTileShape(2, 0), nullptr);
    std::ifstream file(prefix + ".art128x0_64x64_inset0.txt");
    std::string head, row;
    std::getline(file, head);
    EXPECT_EQ(head, "art128x0_64x64_inset0: 76 outline points, radius 14.14");
    int32_t rows = 0;
    std::string row22;
    while (std::getline(file, row)) {
        if (rows == 22) row22 = row;
        ++rows;
    }
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(row22, "|" + std::string(22, ' ') + std::string(20, '#') + std::string(22, ' ') + "|");
}

}  // namespace

// The level's distance field: sampling around tile edges and off the field, its clamps, the
// refused builds, and segment casts that must stop on the free side of a wall.
#include "world/CollisionField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "content/Catalogue.h"
#include "platform/Scratch.h"
#include "world/AtlasPlane.h"

namespace {

constexpr int32_t kSheetW = 640;
constexpr int32_t kSheetH = 256;

// A synthetic sheet: tile 0 empty, 1 solid, 2 a ramp solid below its diagonal, 3 solid but for
// one free column (x 31), 4 solid left half.
std::vector<uint8_t> SheetMask() {
    std::vector<uint8_t> mask(size_t(kSheetW) * kSheetH, 255);
    auto at = [&](int tile, int c, int r) -> uint8_t& { return mask[size_t((tile / 10) * 64 + r) * kSheetW + size_t((tile % 10) * 64 + c)]; };
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            at(1, c, r) = 254;
            if (c < r) at(2, c, r) = 254;
            if (c != 31) at(3, c, r) = 254;
            if (c < 32) at(4, c, r) = 254;
        }
    }
    return mask;
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSheetSize(kSheetW, kSheetH);
        mask = SheetMask();
    }
    CollisionField Built(const std::vector<uint16_t>& grid, int32_t columns, int32_t rows, int32_t w, int32_t h) {
        CollisionField field;
        EXPECT_TRUE(field.Build(grid.data(), columns, rows, w, h, mask.data()));
        return field;
    }
    std::vector<uint8_t> mask;
};

struct CellCase {
    const char* name;
    int32_t x;
    int32_t y;
    double want;
};

// A 3 x 3 level: the bottom row solid (floor from y = 128), and the middle row's right cell solid
// too (a wall from x = 128 down from y = 64).
class FieldAtTileEdges : public FieldTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(FieldAtTileEdges, SamplesPixelCentreDistances) {
    const std::vector<uint16_t> grid = {0, 0, 0, 0, 0, 1, 1, 1, 1};
    const CollisionField field = Built(grid, 3, 3, 192, 192);
    const CellCase& c = GetParam();
    EXPECT_DOUBLE_EQ(field.Sample(c.x, c.y), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FieldAtTileEdges,
    ::testing::Values(CellCase{"two above the floor", 32, 126, 2.0}, CellCase{"last free row", 32, 127, 1.0},
                      CellCase{"first solid row", 32, 128, -1.0}, CellCase{"second solid row", 32, 129, -2.0},
                      CellCase{"two left of the wall", 126, 96, 2.0}, CellCase{"last free column", 127, 96, 1.0},
                      CellCase{"first wall column", 128, 96, -1.0}, CellCase{"across the seam inside", 129, 96, -2.0},
                      CellCase{"diagonal from the corner", 126, 62, std::trunc(std::sqrt(8.0) * 16.0) / 16.0},
                      CellCase{"one left of the field", -1, 96, -2.0}, CellCase{"64 left of the field", -64, 96, -65.0},
                      CellCase{"far left of the field", -500, 96, -65.0}, CellCase{"off a corner", -3, -4, -6.0},
                      CellCase{"one below the field", 32, 192, -2.0}));

TEST_F(FieldTest, OnePixelGapReadsOneOnEitherSide) {
    const CollisionField field = Built({3}, 1, 1, 64, 64);
    EXPECT_DOUBLE_EQ(field.Sample(31, 20), 1.0);
    EXPECT_DOUBLE_EQ(field.Sample(30, 20), -1.0);
    EXPECT_DOUBLE_EQ(field.Sample(32, 20), -1.0);
}

TEST_F(FieldTest, ClampsFreeAt64AndRockAt2000) {
    // One column of tiles: open on top, 63 tiles of rock below it.
    std::vector<uint16_t> grid(64, 1);
    grid[0] = 0;
    const CollisionField field = Built(grid, 1, 64, 64, 64 * 64);
    EXPECT_DOUBLE_EQ(field.Sample(32, 63), 1.0);
    EXPECT_DOUBLE_EQ(field.Sample(32, 64 + 1500), -1501.0);
    EXPECT_DOUBLE_EQ(field.Sample(32, 64 + 2500), -2000.0);

    const std::vector<uint16_t> open(9, 0);
    const CollisionField wide = Built(open, 3, 3, 192, 192);
    EXPECT_DOUBLE_EQ(wide.Sample(96, 96), 64.0);  // the nearest rock is off the field, which does not count
}

TEST_F(FieldTest, TileOutsideTheMaskAndUncoveredPixelsAreSolid) {
    const CollisionField offSheet = Built({40}, 1, 1, 64, 64);  // row 4 of cells starts below a 256-row sheet
    EXPECT_LT(offSheet.Sample(32, 32), 0.0);
    const CollisionField uncovered = Built({0}, 1, 1, 128, 64);
    EXPECT_GT(uncovered.Sample(63, 32), 0.0);
    EXPECT_DOUBLE_EQ(uncovered.Sample(64, 32), -1.0);
}

struct RefusedCase {
    const char* name;
    bool ids;
    bool mask;
    int32_t w;
    int32_t h;
};

class FieldRefuses : public FieldTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FieldRefuses, AndReadsAsEmpty) {
    const RefusedCase& c = GetParam();
    const std::vector<uint16_t> grid(200 * 200, 1);
    CollisionField field = Built({1}, 1, 1, 64, 64);
    EXPECT_FALSE(field.Build(c.ids ? grid.data() : nullptr, 1, 1, c.w, c.h, c.mask ? mask.data() : nullptr)) << c.name;
    EXPECT_FALSE(field.HasGrid());
    EXPECT_EQ(field.width, 0);
    EXPECT_DOUBLE_EQ(field.Sample(10, 10), 1.0);
    EXPECT_DOUBLE_EQ(field.SampleBilinear(-50.0, 10.5), 1.0);
    double nx, ny, hx, hy;
    EXPECT_FALSE(field.Normal(10.0, 10.0, nx, ny));
    EXPECT_FALSE(field.CastSegment(0, 0, 100, 100, hx, hy, nx, ny));
}

INSTANTIATE_TEST_SUITE_P(Builds, FieldRefuses,
                         ::testing::Values(RefusedCase{"no ids", false, true, 64, 64},
                                           RefusedCase{"no mask", true, false, 64, 64},
                                           RefusedCase{"no width", true, true, 0, 64},
                                           RefusedCase{"negative height", true, true, 64, -1},
                                           RefusedCase{"past 2^26 pixels", true, true, 8193, 8192}));

TEST_F(FieldTest, BilinearCrossesZeroBetweenPixelCentres) {
    const CollisionField field = Built({0, 1}, 1, 2, 64, 128);
    EXPECT_DOUBLE_EQ(field.SampleBilinear(20.0, 63.5), 0.0);
    EXPECT_FALSE(field.IsSolidAt(20.0, 63.5));
    EXPECT_TRUE(field.IsSolidAt(20.0, 63.6));
    EXPECT_DOUBLE_EQ(field.SampleBilinear(20.25, 63.0), 1.0);
}

TEST_F(FieldTest, NormalOffTheFieldPointsBackToItsNearestPixel) {
    const CollisionField field = Built({0}, 1, 1, 64, 64);
    double nx = 0, ny = 0;
    ASSERT_TRUE(field.Normal(-3.0, -4.0, nx, ny));
    EXPECT_DOUBLE_EQ(nx, 0.6);
    EXPECT_DOUBLE_EQ(ny, 0.8);
    ASSERT_TRUE(field.Normal(70.0, 20.0, nx, ny));
    EXPECT_DOUBLE_EQ(nx, -1.0);
    EXPECT_DOUBLE_EQ(ny, 0.0);
}

struct CastCase {
    const char* name;
    double x0, y0, x1, y1;
    bool hits;
    double wantNx, wantNy;
};

// The same 3 x 3 level as above: floor from y = 128, wall from x = 128 between y = 64 and 128.
class FieldCasts : public FieldTest, public ::testing::WithParamInterface<CastCase> {};

TEST_P(FieldCasts, StopOnTheFreeSideOfTheWall) {
    const std::vector<uint16_t> grid = {0, 0, 0, 0, 0, 1, 1, 1, 1};
    const CollisionField field = Built(grid, 3, 3, 192, 192);
    const CastCase& c = GetParam();
    double hx = -1, hy = -1, nx = 0, ny = 0;
    ASSERT_EQ(field.CastSegment(c.x0, c.y0, c.x1, c.y1, hx, hy, nx, ny), c.hits) << c.name;
    if (!c.hits) return;
    EXPECT_GE(field.SampleBilinear(hx, hy), 0.0) << c.name << ": the point returned is free";
    // The point returned is on the segment, within one half-pixel step of the first solid sample.
    const double length = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    const double along = std::hypot(hx - c.x0, hy - c.y0);
    EXPECT_LE(along, length + 1e-9) << c.name;
    const double step = length / std::floor(1.0 + 2.0 * length);
    const double t = (along + step) / length;
    EXPECT_LT(field.SampleBilinear(c.x0 + (c.x1 - c.x0) * std::fmin(t, 1.0), c.y0 + (c.y1 - c.y0) * std::fmin(t, 1.0)),
              0.0)
        << c.name << ": the next step is in rock";
    EXPECT_NEAR(nx, c.wantNx, 1e-9) << c.name;
    EXPECT_NEAR(ny, c.wantNy, 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Segments, FieldCasts,
    ::testing::Values(CastCase{"straight down onto the floor", 40, 20, 40, 150, true, 0.0, -1.0},
                      CastCase{"ending exactly on the first rock row", 40, 100, 40, 128, true, 0.0, -1.0},
                      CastCase{"right into the wall", 20, 96, 160, 96, true, -1.0, 0.0},
                      CastCase{"skimming the floor across tile seams", 5, 127.4, 120, 127.4, false, 0.0, 0.0},
                      CastCase{"through the open top row", 5, 30, 185, 30, false, 0.0, 0.0},
                      CastCase{"off the field's left edge", 20, 30, -10, 30, true, 1.0, 0.0},
                      CastCase{"too short to be a segment", 40, 20, 40, 20, false, 0.0, 0.0}));

// The cast passes stretches the field proves free without sampling them; it must stop exactly
// where sampling every half-pixel point stops, with the same point and normal, also near the
// field's edges and off it.
TEST_F(FieldTest, CastsStopWhereAWalkOfEveryPointStops) {
    const std::vector<uint16_t> grid = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0, 0, 0, 0, 3, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0};
    const CollisionField field = Built(grid, 6, 6, 384, 384);
    auto walk = [&](double x0, double y0, double x1, double y1, double& hx, double& hy, double& nx, double& ny) {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!(length >= 1e-9)) return false;
        const int64_t n = 1 + int64_t(std::floor(2.0 * length));
        const double sx = dx / double(n);
        const double sy = dy / double(n);
        for (int64_t i = 1; i <= n; ++i) {
            const double px = x0 + double(i) * sx;
            const double py = y0 + double(i) * sy;
            if (!(field.SampleBilinear(px, py) < 0.0)) continue;
            if (!field.Normal(px, py, nx, ny)) return false;
            hx = x0 + double(i - 1) * sx;
            hy = y0 + double(i - 1) * sy;
            return true;
        }
        return false;
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-20.0, 404.0);
    std::uniform_real_distribution<double> reach(0.0, 150.0);
    int32_t hits = 0;
    for (int32_t round = 0; round < 20000; ++round) {
        const double x0 = at(random);
        const double y0 = at(random);
        const double a = double(random() % 3600) * 0.1 * 3.141592653589793 / 180.0;
        const double r = reach(random);
        const double x1 = x0 + std::cos(a) * r;
        const double y1 = y0 + std::sin(a) * r;
        double hx = 0, hy = 0, nx = 0, ny = 0;
        double wx = 0, wy = 0, wnx = 0, wny = 0;
        const bool hit = field.CastSegment(x0, y0, x1, y1, hx, hy, nx, ny);
        ASSERT_EQ(hit, walk(x0, y0, x1, y1, wx, wy, wnx, wny)) << x0 << "," << y0 << " to " << x1 << "," << y1;
        if (!hit) continue;
        ++hits;
        ASSERT_EQ(hx, wx) << x0 << "," << y0 << " to " << x1 << "," << y1;
        ASSERT_EQ(hy, wy);
        ASSERT_EQ(nx, wnx);
        ASSERT_EQ(ny, wny);
    }
    EXPECT_GT(hits, 2000) << "the segments must meet rock often enough to matter";
}

TEST_F(FieldTest, RampNormalsFollowTheDiagonalAcrossTileSeams) {
    const std::vector<uint16_t> grid(4, 2);
    const CollisionField field = Built(grid, 2, 2, 128, 128);
    for (int32_t i = 4; i < 46; ++i) {
        double nx, ny;
        ASSERT_TRUE(field.Normal(i, i + 4.0, nx, ny)) << i;
        EXPECT_NEAR(nx, std::sqrt(0.5), 0.02) << i;
        EXPECT_NEAR(ny, -std::sqrt(0.5), 0.02) << i;
    }
}

TEST(SquaredDistanceTransform, MatchesBruteForce) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const int32_t w = 1 + int32_t(random() % 41);  // past a band of 16 columns and a part one
        const int32_t h = 1 + int32_t(random() % 13);
        std::vector<uint8_t> m(size_t(w) * size_t(h));
        for (uint8_t& b : m) b = (random() % 5 == 0) ? 1 : 0;
        std::vector<float> out(m.size());
        ASSERT_TRUE(SquaredDistanceTransform(m.data(), 1, w, h, out.data()));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double best = 1e12;
                for (int32_t j = 0; j < h; ++j) {
                    for (int32_t i = 0; i < w; ++i) {
                        if (m[size_t(j) * size_t(w) + size_t(i)] == 1) best = std::fmin(best, double((i - x) * (i - x) + (j - y) * (j - y)));
                    }
                }
                EXPECT_FLOAT_EQ(out[size_t(y) * size_t(w) + size_t(x)], float(best)) << x << "," << y;
            }
        }
    }
}

// Larger pictures of runs and blobs of the target, against the distance the slow way: the nearest
// target of each column first, then of each row of those.
TEST(SquaredDistanceTransform, MatchesBruteForceOverRunsOfTheTarget) {
    std::mt19937 random(13);
    for (int round = 0; round < 60; ++round) {
        const int32_t w = 1 + int32_t(random() % 150);
        const int32_t h = 1 + int32_t(random() % 60);
        const uint32_t odds = 2 + random() % 8;
        std::vector<uint8_t> m(size_t(w) * size_t(h));
        uint8_t now = 0;
        for (uint8_t& b : m) {
            if (random() % odds == 0) now = uint8_t(1 - now);  // runs of either kind
            b = now;
        }
        std::vector<float> out(m.size());
        ASSERT_TRUE(SquaredDistanceTransform(m.data(), 1, w, h, out.data()));
        std::vector<double> column(m.size(), 1e12);  // squared distance down the column
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t j = 0; j < h; ++j)
                    if (m[size_t(j) * size_t(w) + size_t(x)] == 1)
                        column[size_t(y) * size_t(w) + size_t(x)] =
                            std::fmin(column[size_t(y) * size_t(w) + size_t(x)], double((j - y) * (j - y)));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double best = 1e12;
                for (int32_t i = 0; i < w; ++i)
                    best = std::fmin(best, double((i - x) * (i - x)) + column[size_t(y) * size_t(w) + size_t(i)]);
                ASSERT_EQ(out[size_t(y) * size_t(w) + size_t(x)], float(best)) << round << ": " << x << "," << y;
            }
        }
    }
}

// The field a build must give, the slow way: each pixel solid or free by its tile's sheet pixel,
// then both exact transforms over the whole picture, clamped and scaled as the field keeps them.
decltype(CollisionField::dist) ReferenceField(const std::vector<uint16_t>& ids, int32_t columns, int32_t rows,
                                             int32_t w, int32_t h, const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> solid(size_t(w) * size_t(h), 1);
    for (int32_t y = 0; y < h && y / 64 < rows; ++y) {
        for (int32_t x = 0; x < w && x / 64 < columns; ++x) {
            const int32_t t = ids[size_t(y / 64) * size_t(columns) + size_t(x / 64)];
            const int32_t mx = (t % 10) * 64 + x % 64;
            const int32_t my = (t / 10) * 64 + y % 64;
            if (mx < kSheetW && my < kSheetH && mask[size_t(my) * kSheetW + size_t(mx)] == 255)
                solid[size_t(y) * size_t(w) + size_t(x)] = 0;
        }
    }
    std::vector<float> toSolid(solid.size());
    std::vector<float> toFree(solid.size());
    EXPECT_TRUE(SquaredDistanceTransform(solid.data(), 1, w, h, toSolid.data()));
    EXPECT_TRUE(SquaredDistanceTransform(solid.data(), 0, w, h, toFree.data()));
    decltype(CollisionField::dist) field(solid.size());
    for (size_t i = 0; i < field.size(); ++i) {
        field[i] = solid[i] ? int16_t(-std::min(2000.0, std::sqrt(double(toFree[i]))) * 16.0)
                            : int16_t(std::min(64.0, std::sqrt(double(toSolid[i]))) * 16.0);
    }
    return field;
}

struct LevelSize {
    int32_t columns;
    int32_t rows;
    int32_t w;
    int32_t h;
};

// 1 to most columns and rows of tiles, in pixels up to 48 px short of them or past them.
LevelSize RandomLevelSize(std::mt19937& random, uint32_t mostColumns, uint32_t mostRows) {
    LevelSize size;
    size.columns = 1 + int32_t(random() % mostColumns);
    size.rows = 1 + int32_t(random() % mostRows);
    size.w = std::max(1, size.columns * 64 + int32_t(random() % 97) - 48);
    size.h = std::max(1, size.rows * 64 + int32_t(random() % 97) - 48);
    return size;
}

// Random levels over a sheet of speckled, half and solid tiles (and ids off the sheet), some
// larger than their grid, some cut short of it: every pixel the same as both transforms give.
TEST(CollisionFieldBuild, MatchesBothDistanceTransformsPixelForPixel) {
    SetSheetSize(kSheetW, kSheetH);
    std::mt19937 random(11);
    std::vector<uint8_t> mask = SheetMask();
    for (int32_t tile = 5; tile < 8; ++tile) {  // speckles of growing density
        for (int32_t r = 0; r < 64; ++r)
            for (int32_t c = 0; c < 64; ++c)
                if (random() % 10 < uint32_t(tile - 4) * 2) mask[size_t(r) * kSheetW + size_t(tile * 64 + c)] = 254;
    }
    for (int32_t round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const auto [columns, rows, w, h] = RandomLevelSize(random, 6, 5);
        std::vector<uint16_t> ids(size_t(columns) * size_t(rows));
        for (uint16_t& id : ids) id = uint16_t(random() % 9 == 0 ? 45 : random() % 8);
        CollisionField field;
        ASSERT_TRUE(field.Build(ids.data(), columns, rows, w, h, mask.data()));
        ASSERT_EQ(field.dist, ReferenceField(ids, columns, rows, w, h, mask));
    }
}

// Tiles of random runs of rock and air, short and long, across and down, on levels of random
// size: rock met at every distance around the free clamp of 64 px, lone pixels and runs of two
// at row ends, and rows with no pixel of one kind. Every pixel the same as both transforms give.
TEST(CollisionFieldBuild, MatchesBothTransformsOverRunsOfEveryLength) {
    SetSheetSize(kSheetW, kSheetH);
    std::mt19937 random(29);
    std::vector<uint8_t> mask(size_t(kSheetW) * kSheetH, 255);  // tile 0 open
    for (int32_t r = 0; r < 64; ++r) std::fill_n(&mask[size_t(r) * kSheetW + 64], 64, uint8_t(254));  // 1 rock
    for (int32_t tile = 10; tile < 40; ++tile) {
        const int32_t x0 = (tile % 10) * 64;
        const int32_t y0 = (tile / 10) * 64;
        const bool across = random() % 2 == 0;
        const uint32_t odds = 1 + random() % 40;  // from speckles to runs longer than the tile
        uint8_t now = uint8_t(random() % 2 ? 254 : 255);
        for (int32_t i = 0; i < 64 * 64; ++i) {
            if (random() % odds == 0) now = now == 255 ? 254 : 255;
            const int32_t c = across ? i % 64 : i / 64;
            const int32_t r = across ? i / 64 : i % 64;
            mask[size_t(y0 + r) * kSheetW + size_t(x0 + c)] = now;
        }
    }
    for (int32_t round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const auto [columns, rows, w, h] = RandomLevelSize(random, 8, 6);
        const uint32_t plain = random() % 4;  // how many tiles are wholly open (0) or rock (1)
        std::vector<uint16_t> ids(size_t(columns) * size_t(rows));
        for (uint16_t& id : ids) id = uint16_t(random() % 4 < plain ? random() % 2 : 10 + random() % 30);
        CollisionField field;
        ASSERT_TRUE(field.Build(ids.data(), columns, rows, w, h, mask.data()));
        ASSERT_EQ(field.dist, ReferenceField(ids, columns, rows, w, h, mask));
    }
}

// Columns of rock and of open air longer than any clamp, a free shaft through rock, a grid cut
// short and a level of rock open only at its head: every pixel the same as both transforms give.
TEST(CollisionFieldBuild, MatchesBothTransformsDownColumnsLongerThanTheClamps) {
    SetSheetSize(kSheetW, kSheetH);
    const std::vector<uint8_t> mask = SheetMask();
    constexpr int32_t columns = 4;
    constexpr int32_t rows = 72;  // 4,608 px: gaps of more than 2,048 px either way
    std::vector<uint16_t> mixed(size_t(columns) * size_t(rows), 1);
    for (int32_t r = 0; r < rows; ++r) {
        mixed[size_t(r) * columns + 1] = r < rows - 2 ? 0 : 1;  // open air down to near the foot
        mixed[size_t(r) * columns + 2] = 3;                    // a one-pixel shaft the whole way
    }
    mixed[0] = 0;
    std::vector<uint16_t> rock(size_t(columns) * size_t(rows), 1);
    std::fill(rock.begin(), rock.begin() + columns, uint16_t(0));
    const int32_t h = rows * 64 + 30;
    for (const auto& [ids, w] : {std::pair{mixed, columns * 64}, std::pair{mixed, columns * 64 - 40},
                                 std::pair{rock, columns * 64}}) {
        SCOPED_TRACE(w);
        CollisionField field;
        ASSERT_TRUE(field.Build(ids.data(), columns, rows, w, h, mask.data()));
        ASSERT_EQ(field.dist, ReferenceField(ids, columns, rows, w, h, mask));
    }
    CollisionField field;
    ASSERT_TRUE(field.Build(rock.data(), columns, rows, columns * 64, h, mask.data()));
    EXPECT_EQ(field.Sample(100, h - 1), -2000.0) << "rock this deep reads the clamp";
    EXPECT_EQ(field.Sample(100, 2063), -2000.0);
    EXPECT_EQ(field.Sample(100, 2062), -1999.0);
}

// A catalogue whose loaded level is 2 x 2 cells: open, the half tile, solid, open.
class TwoByTwo {
public:
    TwoByTwo() : cells{0, 4, 1, 0} {
        catalogue.grid = cells.data();
        catalogue.widthCells = 2;
        catalogue.heightCells = 2;
    }
    Catalogue catalogue{std::vector<CTString>{}};
    std::vector<uint16_t> cells;
};

struct MaskPixelCase {
    const char* name;
    int32_t x;
    int32_t y;
    bool solid;
};

class MaskSolidAt : public FieldTest, public ::testing::WithParamInterface<MaskPixelCase> {};

TEST_P(MaskSolidAt, ReadsTheSheetUnderTheLevel) {
    const TwoByTwo level;
    const MaskPixelCase& c = GetParam();
    EXPECT_EQ(IsMaskSolidAt(&level.catalogue, mask.data(), c.x, c.y), c.solid) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pixels, MaskSolidAt,
                         ::testing::Values(MaskPixelCase{"open tile", 10, 10, false},
                                           MaskPixelCase{"left half of the half tile", 64 + 31, 5, true},
                                           MaskPixelCase{"right half of the half tile", 64 + 32, 5, false},
                                           MaskPixelCase{"solid tile", 5, 64 + 5, true},
                                           MaskPixelCase{"negative x", -1, 5, true},
                                           MaskPixelCase{"past the level's width", 128, 5, true},
                                           MaskPixelCase{"past the level's height", 5, 128, true}));

TEST_F(FieldTest, MaskSolidAtWithoutALevelOrMaskIsSolid) {
    const TwoByTwo level;
    EXPECT_TRUE(IsMaskSolidAt(nullptr, mask.data(), 10, 10));
    EXPECT_TRUE(IsMaskSolidAt(&level.catalogue, nullptr, 10, 10));
}

TEST_F(FieldTest, LevelFieldBuildsFromALevelAndANullLevelFreesIt) {
    const TwoByTwo level;
    ASSERT_TRUE(BuildLevelCollisionField(&level.catalogue, mask.data()));
    EXPECT_EQ(g_LevelField().width, 128);
    EXPECT_EQ(g_LevelField().height, 128);
    EXPECT_DOUBLE_EQ(g_LevelField().Sample(64 + 31, 10), -1.0);
    EXPECT_FALSE(BuildLevelCollisionField(nullptr, mask.data()));
    EXPECT_FALSE(g_LevelField().HasGrid());

    TwoByTwo unloaded;
    unloaded.catalogue.grid = nullptr;
    EXPECT_FALSE(BuildLevelCollisionField(&unloaded.catalogue, mask.data()));
    EXPECT_FALSE(g_LevelField().HasGrid());
}

TEST_F(FieldTest, LevelFieldDumpsAPictureAndProbes) {
    fyqtest::Scratch scratch;
    const std::string prefix = scratch.Join("lvl");
    fyqtest::EnvGuard env("FYQ_DUMP_FIELD", prefix.c_str());
    const TwoByTwo level;
    ASSERT_TRUE(BuildLevelCollisionField(&level.catalogue, mask.data()));
    std::ifstream pgm(prefix + ".field.pgm", std::ios::binary);
    std::stringstream pgmBytes;
    pgmBytes << pgm.rdbuf();
    const std::string picture = pgmBytes.str();
    const std::string header = "P5\n128 128\n255\n";
    ASSERT_EQ(picture.size(), header.size() + 128 * 128);
    EXPECT_EQ(picture.substr(0, header.size()), header);
    // Free pixel (10, 10) is 10 px from the solid tile below, and 54 from the half tile.
    EXPECT_EQ(uint8_t(picture[header.size() + 10 * 128 + 10]), uint8_t(128 - int(-1.984375 * g_LevelField().Sample(10, 10))));
    std::ifstream txt(prefix + ".field.txt");
    std::string first, second, probe;
    std::getline(txt, first);
    std::getline(txt, second);
    std::getline(txt, probe);
    EXPECT_EQ(first.rfind("field 128x128 built in ", 0), 0u) << first;
    EXPECT_EQ(second, "solid pixels 6144 of 16384 (37.5%)");
    EXPECT_EQ(probe.front(), '(');
    BuildLevelCollisionField(nullptr, nullptr);
}

}  // namespace

// The plane comparisons behind tests 7b, 7d, 7e and 8a: what counts as a difference, what is
// counted on which plane, and planes that do not match in size.
#include <gtest/gtest.h>

#include <cstdint>

#include "diagnostics/RealArtworkTests.h"
#include "diagnostics/SheetTests.h"
#include "world/AtlasPlane.h"

namespace {

// Writes one pixel and its mask byte at the row-major index y * width + x, so (5, 3) on a plane
// 640 wide lands at 1925. Nothing checks the range: the plane must be allocated and x and y must
// lie inside it. Pixel and mask are set independently, which lets a test make alpha and solidity
// disagree.
void Put(AtlasPlane& plane, int32_t x, int32_t y, uint32_t pixel, uint8_t solid) {
    const size_t at = size_t(y) * size_t(plane.width) + size_t(x);
    plane.pixels[at] = pixel;
    plane.mask[at] = solid;
}

class SheetComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed allocation here keeps the test body from running, so Put never writes into
        // empty storage.
        ASSERT_TRUE(a.Allocate(640, 64));
        ASSERT_TRUE(b.Allocate(640, 64));
    }
    AtlasPlane a;
    AtlasPlane b;
};

TEST_F(SheetComparisonTest, EqualPlanesAgreeAndAreCountedOnTheChosenPlane) {
    Put(a, 1, 1, 0xFF112233u, 1);
    Put(b, 1, 1, 0xFF112233u, 1);
    // Half-transparent and not solid: it adds to the opaque count but not to the solid one, which
    // is why 2 and 1 are expected below.
    Put(b, 2, 1, 0x80000000u, 0);
    Put(a, 2, 1, 0x80000000u, 0);
    const PlaneComparison c = ComparePlanes(a, b, 0xFFFFFFFFu, true);
    EXPECT_TRUE(c.sameSize);
    // The spare rows below the requested 64 are compared and counted too.
    EXPECT_EQ(c.pixels, 640 * (64 + kPlaneSpareRows));
    EXPECT_EQ(c.colour, 0);
    EXPECT_EQ(c.alpha, 0);
    EXPECT_EQ(c.solidity, 0);
    // With no colour difference there is no index to remember, and -1 says so, since 0 is a real
    // pixel.
    EXPECT_EQ(c.firstColour, -1);
    EXPECT_EQ(c.opaque, 2);
    EXPECT_EQ(c.clear, c.pixels - 2);
    EXPECT_EQ(c.solid, 1);
}

TEST_F(SheetComparisonTest, DifferencesAreCountedByKindAndTheFirstIsRemembered) {
    struct Case {
        uint32_t pa, pb;
        uint8_t ma, mb;
        uint32_t colourMask;
        int32_t colour, alpha, solidity;
    };
    const Case cases[] = {
        {0xFF010203u, 0xFF010204u, 1, 1, 0x00FFFFFFu, 1, 0, 0},  // colour only
        {0x00010203u, 0xFF010203u, 0, 0, 0x00FFFFFFu, 0, 1, 0},  // alpha, not colour under the mask
        {0x00010203u, 0xFF010203u, 0, 0, 0xFFFFFFFFu, 1, 1, 0},  // the full pixel sees both
        {0xFF010203u, 0xFF010203u, 1, 0, 0xFFFFFFFFu, 0, 0, 1},  // solidity only
    };
    for (const Case& k : cases) {
        // New planes for each case, so that a pixel put by an earlier one cannot add to the
        // counts.
        AtlasPlane pa;
        AtlasPlane pb;
        ASSERT_TRUE(pa.Allocate(640, 64));
        ASSERT_TRUE(pb.Allocate(640, 64));
        Put(pa, 5, 3, k.pa, k.ma);
        Put(pb, 5, 3, k.pb, k.mb);
        const PlaneComparison c = ComparePlanes(pa, pb, k.colourMask, true);
        EXPECT_EQ(c.colour, k.colour);
        EXPECT_EQ(c.alpha, k.alpha);
        EXPECT_EQ(c.solidity, k.solidity);
        if (k.colour > 0) {
            EXPECT_EQ(c.firstColour, 3 * 640 + 5);
            // The remembered pixels are whole, not cut by the colour mask: the first case compares
            // under 0x00FFFFFF yet expects 0xFF010203 here.
            EXPECT_EQ(c.firstA, k.pa);
            EXPECT_EQ(c.firstB, k.pb);
        }
    }
}

TEST_F(SheetComparisonTest, OpaqueAndSolidAreCountedOnTheChosenPlane) {
    Put(a, 0, 0, 0xFF000000u, 1);
    Put(a, 1, 0, 0xFF000000u, 1);
    Put(b, 0, 0, 0xFF000000u, 1);
    // The last argument picks the plane counted: false takes the first, with two pixels put, and
    // true the second, with one.
    EXPECT_EQ(ComparePlanes(a, b, 0xFFFFFFFFu, false).opaque, 2);
    EXPECT_EQ(ComparePlanes(a, b, 0xFFFFFFFFu, false).solid, 2);
    EXPECT_EQ(ComparePlanes(a, b, 0xFFFFFFFFu, true).opaque, 1);
    EXPECT_EQ(ComparePlanes(a, b, 0xFFFFFFFFu, true).solid, 1);
}

TEST_F(SheetComparisonTest, PlanesOfDifferentSizesNeverAgree) {
    AtlasPlane taller;
    ASSERT_TRUE(taller.Allocate(640, 128));
    const PlaneComparison c = ComparePlanes(a, taller, 0xFFFFFFFFu, true);
    EXPECT_FALSE(c.sameSize);
    EXPECT_EQ(c.pixels, 640 * (128 + kPlaneSpareRows));
    // Planes that differ in size count as different in every pixel and in all three kinds, even
    // though both are blank here.
    EXPECT_EQ(c.colour, c.pixels);
    EXPECT_EQ(c.alpha, c.pixels);
    EXPECT_EQ(c.solidity, c.pixels);

    AtlasPlane empty;
    EXPECT_FALSE(ComparePlanes(a, empty, 0xFFFFFFFFu, true).sameSize);
}

TEST_F(SheetComparisonTest, EdgeMapsDifferOnlyWhereTheirBytesDo) {
    EXPECT_EQ(CompareEdgeMaps(a, b), int32_t(a.pixels.size()));  // neither map built: nothing to call equal
    for (int32_t y = 10; y < 20; ++y) {
        for (int32_t x = 10; x < 20; ++x) {
            Put(a, x, y, 0xFF000000u, 1);
            Put(b, x, y, 0xFF000000u, 1);
        }
    }
    ASSERT_TRUE(a.BuildEdgeAngles());
    // A map built on one side only still differs in every byte.
    EXPECT_EQ(CompareEdgeMaps(a, b), int32_t(a.edges.size()));
    ASSERT_TRUE(b.BuildEdgeAngles());
    EXPECT_EQ(CompareEdgeMaps(a, b), 0);
    // Index 9615 is column 15 of row 15, inside the square; one changed byte must count as exactly
    // one difference.
    b.edges[15 * 640 + 15] = 7;
    EXPECT_EQ(CompareEdgeMaps(a, b), 1);
}

TEST_F(SheetComparisonTest, CellGroundCountsOpenSolidAndEdgePixelsOfOneCell) {
    // A 10 x 10 square in cell 1: 36 edge pixels round 64 inside.
    for (int32_t y = 10; y < 20; ++y) {
        // Cell 1 starts at column 64, so column 74 is ten pixels into it and the square stays
        // clear of the cell's borders.
        for (int32_t x = 74; x < 84; ++x) Put(a, x, y, 0xFF000000u, 1);
    }
    ASSERT_TRUE(a.BuildEdgeAngles());
    const CellGround one = CountCellGround(a.edges.data(), 1);
    EXPECT_EQ(one.edge, 36);
    EXPECT_EQ(one.solid, 64);
    // A cell is 64 x 64, or 4096 pixels; the square's 36 and 64 take 100 of them.
    EXPECT_EQ(one.open, 4096 - 100);
    const CellGround zero = CountCellGround(a.edges.data(), 0);
    EXPECT_EQ(zero.open, 4096);
    // No map reads as solid inside throughout.
    EXPECT_EQ(CountCellGround(nullptr, 0).solid, 4096);
}

}  // namespace

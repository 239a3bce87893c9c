// The turned software blit: placement about the pivot, turning, scaling, soft edges, opacity,
// tint and the cases that draw nothing.
#include "world/WorldDrawing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/SurfaceBlock.h"
#include "world/TrigTables.h"

namespace {

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue. The checks below
// mask with 0xFFFFFF, so they compare colour without the top byte.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;

using Block = test_support::SurfaceBlock;

// A 16 x 16 art cell at (8, 4) of a 32 x 24 picture, pivot (7, 7).
struct Art {
    // Counted in pixels, not bytes, since Set multiplies it by a row number to index 32-bit words.
    static constexpr int32_t kPitch = 32;
    // Zero words have zero alpha, so any pixel a test doesn't set stays transparent and leaves the
    // surface as it was.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kPitch) * 24, 0u);
    // Right and bottom are exclusive: 24 - 8 and 20 - 4 both give 16. The cell starts away from
    // the picture's corner, so a blit that ignored the rect's origin would read the wrong pixels.
    Rect rect{8, 4, 24, 20};
    // Takes x and y from the cell's own corner, 0 to 15, with no bounds check. Set(7, 7) writes
    // word (4 + 7) * 32 + 8 + 7 = 367.
    void Set(int32_t x, int32_t y, uint32_t value) { pixels[size_t(rect.top + y) * kPitch + size_t(rect.left + x)] = value; }
    void FillAll(uint32_t value) {
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) Set(x, y, value);
    }
};

// destX and destY are where the cell's top left corner would land upright at full size, so the
// pivot pixel lands at destX + 7, destY + 7 whatever the turn or scale. c and s are the cosine and
// sine of the turn, and the margin is fixed at 0.
void Draw(Block& block, const Art& art, int32_t destX, int32_t destY, double c, double s, int32_t samples,
          double scale = 1.0, int32_t opacity = 255, uint32_t tint = 0xFFFFFFu) {
    RotatedBlit(block.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, destX, destY, c, s, samples, 0.0,
                opacity, scale, tint);
}

TEST(RotatedBlit, UprightUnscaledCopiesTheArtAtEverySampleCount) {
    Art art;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if ((x + y) % 3 != 0) art.Set(x, y, 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x42u);
    // With no turn or scaling, all the samples of a surface pixel fall inside one art pixel, so
    // averaging them must give back that pixel's exact colour at any count.
    for (const int32_t samples : {1, 2, 4, 8}) {
        Block block(40, 40, 0x00123456u);
        Draw(block, art, 10, 12, 1.0, 0.0, samples);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const uint32_t source = art.pixels[size_t(art.rect.top + y) * Art::kPitch + size_t(art.rect.left + x)];
                const uint32_t want = (source >> 24) ? (source & 0xFFFFFFu) : 0x123456u;
                EXPECT_EQ(block.At(10 + x, 12 + y) & 0xFFFFFFu, want) << samples << " samples at " << x << "," << y;
            }
        }
        // Of 0 to 15, six numbers leave remainder 0 by 3 and five each leave 1 and 2, so 6 * 6 + 5
        // * 5 + 5 * 5 = 86 pixels have x + y divisible by 3 and stay clear. Each drawn pixel has
        // blue 0x42 against the background's 0x56, so all of them count as changed.
        EXPECT_EQ(block.CountNot(0x00123456u), 16 * 16 - 86) << samples;
    }
}

TEST(RotatedBlit, TurnsClockwiseAboutThePivotPixel) {
    struct Case {
        double c, s;
        int32_t wantDx, wantDy;  // where the pixel 3 right of the pivot lands, from the pivot
    };
    // A point (3, 0) from the pivot turns to (3c, 3s). With c = 0 and s = 1 that is (0, 3), which
    // is below the pivot because y grows downward, hence clockwise.
    const Case cases[] = {{1, 0, 3, 0}, {0, 1, 0, 3}, {-1, 0, -3, 0}, {0, -1, 0, -3}};
    for (const Case& c : cases) {
        Art art;
        art.Set(7, 7, kOpaqueRed);
        art.Set(10, 7, 0xFF00FF00u);
        Block block(40, 40);
        Draw(block, art, 13, 13, c.c, c.s, 1);
        EXPECT_EQ(block.At(20, 20) & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(block.At(20 + c.wantDx, 20 + c.wantDy) & 0xFFFFFFu, 0x00FF00u) << c.c << "," << c.s;
        // Exactly two changed pixels means that neither one was dropped, doubled or smeared by the
        // turn.
        EXPECT_EQ(block.CountNot(0u), 2);
    }
}

TEST(RotatedBlit, SingleSamplingWritesOnlySourceColours) {
    BuildTrigTables();
    Art art;
    art.FillAll(kOpaqueRed);
    // Steps of 11 give 24 angles from 0 to 253, and only 0 is a quarter turn, so the rest put
    // slanted edges across the pixel grid.
    for (int32_t a = 0; a < 256; a += 11) {
        Block block(48, 48, 0x203040u);
        RotatedBlitByte(block.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 16, 16, a, 1, 0.0, 255, 1.0,
                        0xFFFFFFu);
        int32_t other = 0;
        for (uint32_t w : block.words) other += ((w & 0xFFFFFFu) != 0x203040u && (w & 0xFFFFFFu) != 0xFF0000u) ? 1 : 0;
        EXPECT_EQ(other, 0) << a;
        // The art covers 256 pixels; the lower bound leaves room for jagged edges while still
        // catching a blit that draws little or nothing, which would pass the colour check.
        EXPECT_GT(block.CountNot(0x203040u), 200) << a;
    }
}

TEST(RotatedBlit, SupersamplingBlendsTheTurnedEdge) {
    BuildTrigTables();
    Art art;
    art.FillAll(kOpaqueRed);
    Block block(48, 48, 0u);
    // Byte angle 20 is 20 / 256 of a turn, about 28 degrees, so the edges cut through pixels and
    // some of their samples miss the art.
    RotatedBlitByte(block.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 16, 16, 20, 4, 0.0, 255, 1.0,
                    0xFFFFFFu);
    int32_t partial = 0;
    for (uint32_t w : block.words) {
        const uint32_t red = (w >> 16) & 255u;
        partial += (red > 0 && red < 255) ? 1 : 0;
    }
    EXPECT_GT(partial, 20);
}

TEST(RotatedBlit, SoftAlphaMixesWithWhatIsThere) {
    struct Case {
        uint32_t alpha;
        int32_t opacity;
        uint32_t tint;
        uint32_t wantRed, wantGreen;
    };
    const Case cases[] = {
        {255, 255, 0xFFFFFF, 255, 255},
        {128, 255, 0xFFFFFF, 128, 128},   // 255 x 128 / 255
        {255, 128, 0xFFFFFF, 128, 128},   // coverage (255 x 128 + 127) / 255 = 128
        {255, 255, 0x808080, 128, 128},   // (255 x 128 + 127) / 255
        {255, 255, 0xFF0000, 255, 0},
        {64, 255, 0xFFFFFF, 64, 64},
    };
    for (const Case& c : cases) {
        Art art;
        // White art on a black surface makes each result channel the tint's channel scaled by
        // alpha and opacity, so the expected numbers can be read straight off.
        art.FillAll((c.alpha << 24) | 0xFFFFFFu);
        Block block(40, 40, 0u);
        Draw(block, art, 10, 10, 1.0, 0.0, 4, 1.0, c.opacity, c.tint);
        // This is the pivot pixel, 10 + 7 each way, deep inside the art, so partly covered edges
        // play no part in the value.
        const uint32_t pixel = block.At(17, 17);
        EXPECT_EQ((pixel >> 16) & 255u, c.wantRed) << c.alpha << " " << c.opacity << " " << std::hex << c.tint;
        EXPECT_EQ((pixel >> 8) & 255u, c.wantGreen) << c.alpha << " " << c.opacity << " " << std::hex << c.tint;
    }
}

TEST(RotatedBlit, ScaleShrinksAboutThePivot) {
    Art art;
    art.FillAll(0xFFFFFFFFu);
    for (const double scale : {1.0, 0.5, 0.25}) {
        Block block(64, 64, 0u);
        Draw(block, art, 25, 25, 1.0, 0.0, 4, scale);
        double area = 0.0, sumX = 0.0, sumY = 0.0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                // White over black makes red / 255 the share of the pixel that is covered. Summing
                // it gives the drawn area, and weighting pixel centres by it gives the middle of
                // what was drawn.
                const double w = double((block.At(x, y) >> 16) & 255u) / 255.0;
                area += w;
                sumX += w * (x + 0.5);
                sumY += w * (y + 0.5);
            }
        }
        // Area goes with the square of the scale: 256 at full size, 64 at a half and 16 at a
        // quarter, each within 3 per cent.
        EXPECT_NEAR(area, 256.0 * scale * scale, 0.03 * 256.0 * scale * scale) << scale;
        // The art's middle sits half a pixel right of and below the pivot pixel's centre, which
        // lands on (32.5, 32.5); scaling keeps that point and shrinks the offset, to within the
        // spacing of the samples in the art (a whole pixel at a quarter).
        EXPECT_NEAR(sumX / area, 32.5 + 0.5 * scale, 0.15) << scale;
        EXPECT_NEAR(sumY / area, 32.5 + 0.5 * scale, 0.15) << scale;
    }
}

TEST(RotatedBlit, DrawsNothingWhenThereIsNothingToDraw) {
    Art art;
    art.FillAll(kOpaqueRed);
    // One surface takes all the calls that must draw nothing, so the single count after them
    // covers every case: null pixels, no samples, zero scale, an empty rect and art off each side.
    Block block(40, 40, 7u);
    RotatedBlit(block.surface, nullptr, Art::kPitch, art.rect, 7, 7, 10, 10, 1.0, 0.0, 1, 0.0, 255, 1.0, 0xFFFFFFu);
    RotatedBlit(block.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 10, 10, 1.0, 0.0, 0, 0.0, 255, 1.0,
                0xFFFFFFu);
    RotatedBlit(block.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 10, 10, 1.0, 0.0, 1, 0.0, 255, 0.0,
                0xFFFFFFu);
    RotatedBlit(block.surface, art.pixels.data(), Art::kPitch, Rect{8, 4, 8, 20}, 7, 7, 10, 10, 1.0, 0.0, 1, 0.0,
                255, 1.0, 0xFFFFFFu);
    // Wholly off the surface on every side: clipped away.
    for (const int32_t d : {-100, 100}) {
        Draw(block, art, d, 10, 0.6, 0.8, 4);
        Draw(block, art, 10, d, 0.6, 0.8, 4);
    }
    // This has to come before the overhanging draw, which marks the same surface.
    EXPECT_EQ(block.CountNot(7u), 0);
    // Hanging over an edge draws only the part inside.
    Draw(block, art, -10, -10, 1.0, 0.0, 1);
    // Placed at -10, the 16 pixel cell spans -10 to 5, leaving columns and rows 0 to 5 on the
    // surface.
    EXPECT_EQ(block.CountNot(7u), 6 * 6);
}

// A body's margin takes its pack's inset, which may be any number: a margin however wide draws
// what the art's own extent draws, scanning only the surface.
TEST(RotatedBlit, AMarginOfAnyWidthDrawsWhatTheArtsExtentDraws) {
    Art art;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if ((x * 7 + y * 3) % 5 != 0) art.Set(x, y, 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16));
    Block extent(40, 40, 0x00123456u);
    RotatedBlit(extent.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 12, 9, 0.6, 0.8, 4, 0.0, 255, 1.0,
                0xFFFFFFu);
    // Without this, two blank surfaces would compare equal below and the test would prove nothing.
    ASSERT_GT(extent.CountNot(0x00123456u), 100);
    // From 3e9 on, the margins exceed the largest int32_t, 2147483647, and the last two exceed any
    // integer type. Converting such a double to an integer is undefined in C++, so the scanned
    // area must be limited to the surface before any conversion.
    for (const double margin : {30.0, 2.5e6, 3e9, 1e300, std::numeric_limits<double>::infinity()}) {
        Block wide(40, 40, 0x00123456u);
        RotatedBlit(wide.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 12, 9, 0.6, 0.8, 4, margin, 255, 1.0,
                    0xFFFFFFu);
        EXPECT_EQ(wide.words, extent.words) << "margin " << margin;
    }
}

TEST(RotatedBlit, ByteAngleReadsTheTables) {
    BuildTrigTables();
    Art art;
    art.Set(7, 7, kOpaqueRed);
    art.Set(7, 2, kOpaqueRed);  // 5 above the pivot
    Block viaByte(40, 40);
    Block viaPair(40, 40);
    RotatedBlitByte(viaByte.surface, art.pixels.data(), Art::kPitch, art.rect, 7, 7, 13, 13, 64, 1, 0.0, 255, 1.0,
                    0xFFFFFFu);
    // Passes the table entries rather than 0 and 1, because CosineTable[64] is slightly below zero
    // and the two surfaces must match word for word.
    Draw(viaPair, art, 13, 13, CosineTable[64], SineTable[64], 1);
    EXPECT_EQ(viaByte.words, viaPair.words);
    // A quarter turn clockwise takes the point above the pivot to its right.
    EXPECT_EQ(viaByte.At(25, 20) & 0xFFFFFFu, 0xFF0000u);
}

}  // namespace

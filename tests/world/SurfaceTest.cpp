// The software surface: clipping, the rounding of each blend, pixel formats and dashed lines.
#include "world/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/SurfaceBlock.h"

namespace {

using Block = test_support::SurfaceBlock;

// Draws on small blocks of memory and compares the words or bytes with results worked out by hand.
// A Surface writes into memory that the test supplies and reads its layout from the pitch, the
// bits per pixel and the colour masks. Init fills these in for 32 bits, so the tests for other
// depths call it first and then overwrite the fields. Fills, blits, coverage rows and lines share
// the same clipping needs, and many cases put their edges just inside or just outside the block.
// The 8-bit test also changes the shared palette, which it saves and puts back.
TEST(Surface, InitDescribesA32BitBlock) {
    std::vector<uint32_t> words(12);
    Surface s;
    // A pitch of 0 asks for tightly packed rows: 4 pixels of 4 bytes make the 16 checked below.
    s.Init(words.data(), 4, 3, 0);
    EXPECT_EQ(s.pitch, 16);
    EXPECT_EQ(s.bitsPerPixel, 32);
    EXPECT_EQ(s.redMask, 0xFF0000u);
    EXPECT_TRUE(s.IsUsable());
    EXPECT_EQ(s.MapRgb(1, 2, 3), 0x010203u);
    uint32_t r, g, b;
    s.UnmapPixel(0xAA102030, r, g, b);
    EXPECT_EQ(r, 0x10u);
    EXPECT_EQ(g, 0x20u);
    EXPECT_EQ(b, 0x30u);
}

TEST(Surface, SixteenBitMasksScaleEachChannel) {
    std::vector<uint16_t> words(4);
    Surface s;
    // The pitch is in bytes, so 4 holds two 16-bit pixels and words[2] begins the second row.
    s.Init(words.data(), 2, 2, 4);
    s.bitsPerPixel = 16;
    s.redMask = 0xF800;
    s.greenMask = 0x07E0;
    s.blueMask = 0x001F;
    EXPECT_EQ(s.MapRgb(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(s.MapRgb(255, 0, 0), 0xF800u);
    // Channels are scaled and cut down: 128 * 31 / 255 is 15.6, giving 15, and 128 * 63 / 255 is
    // 31.6, giving 31.
    EXPECT_EQ(s.MapRgb(128, 128, 128), (15u << 11) | (31u << 5) | 15u);
    uint32_t r, g, b;
    s.UnmapPixel(0x07E0, r, g, b);
    EXPECT_EQ(g, 255u);
    EXPECT_EQ(r, 0u);
    s.FillRect(Rect{0, 0, 2, 1}, 0x1234);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0x1234);
    EXPECT_EQ(words[2], 0);
}

TEST(Surface, EightBitMapsToTheLowestNearestPaletteEntry) {
    uint32_t saved[256];
    std::memcpy(saved, SurfacePalette, sizeof saved);
    // White everywhere else leaves the three entries set below as the near candidates. Entries 3
    // and 9 are equal, which makes the tie that the lowest index must win.
    for (uint32_t& c : SurfacePalette) c = 0xFFFFFF;
    SurfacePalette[3] = 0x102030;
    SurfacePalette[9] = 0x102030;
    SurfacePalette[5] = 0x000000;
    std::vector<uint8_t> bytes(4);
    Surface s;
    s.Init(bytes.data(), 4, 1, 4);
    s.bitsPerPixel = 8;
    EXPECT_EQ(s.MapRgb(0x10, 0x20, 0x30), 3u);
    EXPECT_EQ(s.MapRgb(0, 0, 1), 5u);
    uint32_t r, g, b;
    s.UnmapPixel(0x109, r, g, b);  // only the low byte counts
    EXPECT_EQ(r, 0x10u);
    std::memcpy(SurfacePalette, saved, sizeof saved);
}

TEST(Surface, TwentyFourBitPixelsAreThreeBytesLowFirst) {
    std::vector<uint8_t> bytes(12, 0);
    Surface s;
    s.Init(bytes.data(), 2, 2, 6);
    s.bitsPerPixel = 24;
    // The rectangle is clipped to the 2x2 surface, which leaves pixel (1, 1). It starts at byte 1
    // * 6 + 1 * 3 = 9.
    s.FillRect(Rect{1, 1, 5, 5}, 0xABCDEF);
    EXPECT_EQ(bytes[9], 0xEF);
    EXPECT_EQ(bytes[10], 0xCD);
    EXPECT_EQ(bytes[11], 0xAB);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(ReadImagePixel(s, 1, 1), 0xABCDEFu);
}

TEST(Surface, FillsAndBlitsWhollyOutsideChangeNothing) {
    Block dst(8, 8, 0x11111111);
    Block src(4, 4, 0xFFFFFFFF);
    // Column 8 is the first one outside, and in the next call a right edge of 0 is exclusive, so
    // both rectangles only touch the surface.
    dst.surface.FillRect(Rect{8, 0, 20, 8}, 0);
    dst.surface.FillRectBlend(Rect{-10, -10, 0, 5}, 0, 0, 0, 255);
    EXPECT_FALSE(BlendBlit(dst.surface, 8, 0, src.surface, Rect{0, 0, 4, 4}, 255, 0xFFFFFF));
    EXPECT_FALSE(BlendBlit(dst.surface, -4, 2, src.surface, Rect{0, 0, 4, 4}, 255, 0xFFFFFF));
    for (uint32_t w : dst.words) EXPECT_EQ(w, 0x11111111u);
}

TEST(Surface, BlendBlitCopiesOpaqueWordsAndKeepsAlphaWhenBlending) {
    Block dst(2, 1, 0x40102030);
    Block src(1, 1, 0xFF808080);
    ASSERT_TRUE(BlendBlit(dst.surface, 0, 0, src.surface, Rect{0, 0, 1, 1}, 255, 0xFFFFFF));
    EXPECT_EQ(dst.At(0, 0), 0xFF808080u);  // the source's alpha byte with it
    ASSERT_TRUE(BlendBlit(dst.surface, 1, 0, src.surface, Rect{0, 0, 1, 1}, 128, 0xFFFFFF));
    const uint32_t o = 128;
    // Adding 128 before the division rounds to the nearest: (128 * 128 + 127 * 16 + 128) / 255 is
    // 72.7, giving 72. At full opacity the whole word is copied, but here the alpha byte of the
    // destination stays.
    const uint32_t red = (o * 0x80 + (255 - o) * 0x10 + 128) / 255;
    EXPECT_EQ(dst.At(1, 0) >> 24, 0x40u);
    EXPECT_EQ((dst.At(1, 0) >> 16) & 255, red);
}

TEST(Surface, BlendBlitTintRoundsUpFromTheHalf) {
    Block dst(1, 1, 0);
    Block src(1, 1, 0xFFC86432);
    ASSERT_TRUE(BlendBlit(dst.surface, 0, 0, src.surface, Rect{0, 0, 1, 1}, 255, 0x808080));
    // Worked out for red: 200 * 128 + 127 is 25727, and dividing by 255 gives 100.
    EXPECT_EQ(dst.At(0, 0), 0xFF000000u | (((0xC8u * 128 + 127) / 255) << 16) | (((0x64u * 128 + 127) / 255) << 8) |
                                ((0x32u * 128 + 127) / 255));
}

TEST(Surface, BlendBlitSkipsClearPixelsAndClipsBothSides) {
    Block dst(4, 4, 0x01010101);
    Block src(3, 3, 0xFF0000FF);
    src.words[4] = 0x00FFFFFF;  // the centre is clear
    ASSERT_TRUE(BlendBlit(dst.surface, -1, -1, src.surface, Rect{0, 0, 3, 3}, 255, 0xFFFFFF));
    EXPECT_EQ(dst.At(0, 0), 0x01010101u);  // the clear centre landed here
    EXPECT_EQ(dst.At(1, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(dst.At(2, 2), 0x01010101u);

    // Both sides clip in turn. The source's left edge moves from -1 to 0 and x to -1, then the
    // destination's edge moves them to 1 and 0. The far edges come down from 10 to the source's
    // size of 3.
    int32_t x = -2, y = 1;
    Rect r{-1, 0, 10, 10};
    ASSERT_TRUE(ClipBlitRect(dst.surface, x, y, src.surface, r));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(r, (Rect{1, 0, 3, 3}));
}

TEST(Surface, BlendedFillAtFullOpacityEqualsThePlainFill) {
    Block a(5, 3, 0x00ABCDEF);
    Block b(5, 3, 0x00ABCDEF);
    // At opacity 255 the old colour has weight 0 and the rounding term is too small to add one, so
    // each channel comes out exact.
    a.surface.FillRectBlend(Rect{1, 1, 9, 9}, 10, 20, 30, 255);
    b.surface.FillRect(Rect{1, 1, 9, 9}, b.surface.MapRgb(10, 20, 30));
    EXPECT_EQ(a.words, b.words);
}

TEST(Surface, CoverageRowBlendsTruncatingAndClipsItsStart) {
    Block dst(4, 1, 0);
    const uint8_t coverage[6] = {10, 20, 30, 255, 128, 0};
    dst.surface.BlendCoverageRow(-3, 0, 6, coverage, 255, 255, 255, 255);
    EXPECT_EQ(dst.At(0, 0), 0x00FFFFFFu);  // the fourth value lands on column 0
    EXPECT_EQ(dst.At(1, 0), 0x00808080u);  // 128 * 255 / 255
    EXPECT_EQ(dst.At(2, 0), 0u);           // no coverage, untouched
    dst.surface.BlendCoverageRow(3, 0, 2, coverage + 1, 200, 0, 0, 100);
    // Two divisions, each cut down: 100 * 20 / 255 gives 7, then 7 * 200 / 255 gives 5. The second
    // coverage value would land on column 4 and is clipped.
    EXPECT_EQ(dst.At(3, 0), uint32_t((100 * 20 / 255) * 200 / 255) << 16);
    dst.surface.BlendCoverageRow(0, 1, 4, coverage, 255, 255, 255, 255);  // a row outside: nothing
    dst.surface.BlendCoverageRow(0, 0, 4, nullptr, 255, 255, 255, 255);
}

// The usual xRGB layout takes a shorter road; a surface with its red and blue swapped takes the
// long one. Both must come out the same, channel for channel, alpha byte cleared.
TEST(Surface, CoverageBlendOfTheUsualLayoutEqualsTheMaskedRoad) {
    // Exchanges the lowest byte with the third, so 0xAA102030 becomes 0xAA302010. Doing it twice
    // gives the first value back, which lets one function both prepare and check.
    const auto swap = [](uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); };
    Block plain(37, 3, 0);
    Block swapped(37, 3, 0);
    swapped.surface.redMask = 0xFF;
    swapped.surface.blueMask = 0xFF0000;
    uint32_t seed = 12345;
    for (size_t i = 0; i < plain.words.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        plain.words[i] = seed;
        swapped.words[i] = swap(seed);
    }
    uint8_t coverage[37];
    // The last value is 36 * 7 = 252, so the ramp fits a byte without wrapping.
    for (int32_t i = 0; i < 37; ++i) coverage[i] = static_cast<uint8_t>(i * 7);
    // Each pass draws over the result of the one before, so a rounding difference at one opacity
    // is carried into the final comparison.
    for (int32_t opacity : {255, 245, 80}) {
        plain.surface.BlendCoverageRow(-2, 0, 37, coverage, 242, 179, 61, opacity);
        swapped.surface.BlendCoverageRow(-2, 0, 37, coverage, 242, 179, 61, opacity);
        plain.surface.FillRectBlend(Rect{3, 1, 30, 3}, 13, 16, 19, opacity);
        swapped.surface.FillRectBlend(Rect{3, 1, 30, 3}, 13, 16, 19, opacity);
    }
    for (size_t i = 0; i < plain.words.size(); ++i) ASSERT_EQ(swap(swapped.words[i]), plain.words[i]) << i;
    EXPECT_EQ(plain.At(10, 1) >> 24, 0u);
}

TEST(Surface, DashedLinePlotsItsPatternAndStopsAt8192Points) {
    Block dst(16, 1, 0);
    dst.surface.DrawDashedLine(0, 0, 15, 0, 7, 2, 3);
    // Two points on and three off repeat every five: 0 and 1, 5 and 6, 10 and 11, then 15 starts
    // the next group.
    const std::vector<int32_t> on = {0, 1, 5, 6, 10, 11, 15};
    for (int32_t x = 0; x < 16; ++x) {
        const bool plotted = std::find(on.begin(), on.end(), x) != on.end();
        EXPECT_EQ(dst.At(x, 0), plotted ? 7u : 0u) << x;
    }
    Block wide(1, 1, 0);
    wide.surface.DrawDashedLine(-9000, 0, 0, 0, 5, 1, 0);  // 9001 points: the end is never reached
    EXPECT_EQ(wide.At(0, 0), 0u);
    wide.surface.DrawDashedLine(-8191, 0, 0, 0, 5, 1, 0);  // exactly 8192 points
    EXPECT_EQ(wide.At(0, 0), 5u);
    wide.surface.DrawDashedLine(0, 0, 0, 0, 9, 0, 0);      // no pattern: nothing
    EXPECT_EQ(wide.At(0, 0), 5u);
}

TEST(Surface, DiagonalLinesStepBothAxes) {
    Block dst(4, 4, 0);
    // The line runs from the high corner to the low one, so both axes step backwards. It passes
    // from (1, 1) straight to (0, 0) and leaves (1, 0) alone.
    dst.surface.DrawDashedLine(3, 3, 0, 0, 1, 1, 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dst.At(i, i), 1u);
    EXPECT_EQ(dst.At(1, 0), 0u);
}

TEST(Surface, AnUnusableSurfaceIsLeftAlone) {
    // This surface was never given memory, so every call below has to return before it touches a
    // pixel. Reading gives 0 instead.
    Surface none;
    none.FillRect(Rect{0, 0, 5, 5}, 1);
    none.DrawDashedLine(0, 0, 5, 5, 1, 1, 0);
    Block src(1, 1, 0xFFFFFFFF);
    EXPECT_FALSE(BlendBlit(none, 0, 0, src.surface, Rect{0, 0, 1, 1}, 255, 0xFFFFFF));
    EXPECT_EQ(ReadImagePixel(none, 0, 0), 0u);
}

}  // namespace

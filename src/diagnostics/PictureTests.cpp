/*
 * Draws pictures through the software blits into plain memory, reads the pixels back and compares
 * them with numbers worked out separately. The landing test sets the centre of darkness of a
 * turned picture against the centroid of the shape built from the same picture. The soft edge test
 * checks the alpha at which a pixel joins the outline and how two blits mix alpha over black. The
 * antialiasing test draws ship cells in two rows, sorts pixels by whether their colour could have
 * been copied unmixed, then times the blit. The first two make their own artwork; the last needs
 * the shared atlas plane loaded beforehand.
 */
#include "diagnostics/PictureTests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "world/AtlasPlane.h"
#include "world/Shape.h"
#include "world/Surface.h"
#include "world/TrigTables.h"
#include "world/WorldDrawing.h"

namespace {

// (64 - 1) / 2: the middle of a 64-pixel cell, rounded down.
constexpr int32_t kCellPivot = (64 - 1) / 2;

// A surface over a block of its own.
struct OwnSurface {
    // The pixels behind the surface. Init is given this block's address, so the vector must not be
    // resized later, and a copied struct would hold a surface still aimed at the first one's
    // pixels.
    std::vector<uint32_t> words;
    Surface surface;
    OwnSurface(int32_t w, int32_t h, uint32_t fill) : words(size_t(w) * size_t(h), fill) {
        surface.Init(words.data(), w, h, 0);
    }
    void Fill(uint32_t value) { std::fill(words.begin(), words.end(), value); }
    // Unpacks through the surface, so the caller need not know where red sits in a word. One
    // channel is enough here because the blits read this way put white over black.
    uint32_t Red(int32_t x, int32_t y) const {
        uint32_t r, g, b;
        surface.UnmapPixel(ReadImagePixel(surface, x, y), r, g, b);
        return r;
    }
};

// Redraws the same block in the given colour and returns its number of outline points. A shape
// that does not build counts as 0, so "no outline" and "failed to build" look the same to the
// caller.
int32_t OutlineOfBlock(SheetPicture& picture, uint32_t colour) {
    picture.Clear();
    picture.Fill(20, 20, 43, 43, colour);
    Shape shape;
    const int32_t count = BuildTestShape(shape, picture, 0) ? shape.count : 0;
    shape.Release();
    return count;
}

}  // namespace

void RunPictureLandingTest() {
    ReportPrintf("\n7a. the picture lands where the silhouette says\n");
    SheetPicture picture;
    // Two blocks of unequal size, 184 and 20 pixels counting both ends, pull the mass well above
    // the pivot. With the mass on the pivot, a wrong turn would hardly move it and the test would
    // show nothing.
    picture.Fill(20, 14, 42, 21, kSheetBlack);
    picture.Fill(29, 44, 33, 47, kSheetBlack);
    Shape shape;
    CheckFlag("lopsided shape builds", BuildTestShape(shape, picture, 0), 1);
    ReportPrintf("       mass sits %+.2f,%+.2f from the pivot\n", shape.centroidX, shape.centroidY);

    OwnSurface target(160, 160, 0x00FFFFFFu);
    const Rect art = GetTileCellRect(0);
    const int32_t angles[] = {0, 13, 32, 51, 64, 96, 128, 160, 192, 224, 245};
    // These two only choose where the pivot goes. The expected position further down comes from
    // centroidX and centroidY instead.
    const double cx = shape.roundX;
    const double cy = shape.roundY;
    int32_t counted = 0;
    double worst = 0.0;
    for (const int32_t a : angles) {
        target.Fill(0x00FFFFFFu);
        const double c = CosineTable[a];
        const double s = SineTable[a];
        // The pivot goes where the centre of mass at (80, 80) puts it.
        const int32_t px = static_cast<int32_t>(80.0 + c * -cx - s * -cy);
        // The cast drops the fraction, which does no harm because the expected centre is worked
        // out from the same whole px and py. With c = 0 and s = 1 the pivot lands at (80 + cy, 80
        // - cx).
        const int32_t py = static_cast<int32_t>(80.0 + s * -cx + c * -cy);
        RotatedBlitByte(target.surface, picture.pixels.data(), picture.width, art, kCellPivot, kCellPivot,
                        px - kCellPivot, py - kCellPivot, a, 4, 0.0, 255, 1.0, 0xFFFFFFu);
        double weight = 0.0;
        double sumX = 0.0;
        double sumY = 0.0;
        for (int32_t y = 0; y < 160; ++y) {
            for (int32_t x = 0; x < 160; ++x) {
                // Black on white makes darkness a measure of coverage: 255 weighs 0, 0 weighs 1,
                // and a half-covered edge pixel at 127 about 0.5. The sums therefore give a centre
                // finer than one pixel.
                const double w = (255.0 - double(target.words[size_t(y) * 160u + size_t(x)] & 255u)) / 255.0;
                if (!(w > 0.0)) continue;
                weight += w;
                sumX += w * (x + 0.5);
                sumY += w * (y + 0.5);
            }
        }
        // Less than one full pixel of ink gives no usable centre, and zero would divide by zero.
        // The angle stays out of counted, which the check after the loop notices.
        if (weight < 1.0) continue;
        const double drawnX = sumX / weight;
        const double drawnY = sumY / weight;
        // The half moves from the pivot pixel's corner to its middle, matching the x + 0.5 and y +
        // 0.5 used in the sums.
        const double silhouetteX = px + 0.5 + c * shape.centroidX - s * shape.centroidY;
        const double silhouetteY = py + 0.5 + s * shape.centroidX + c * shape.centroidY;
        const double gap = std::sqrt((drawnX - silhouetteX) * (drawnX - silhouetteX) +
                                     (drawnY - silhouetteY) * (drawnY - silhouetteY));
        ++counted;
        worst = std::max(worst, gap);
        if (gap > 0.25) {
            ReportPrintf("       dir %3d: drawn at %.2f,%.2f, silhouette says %.2f,%.2f\n", a, drawnX, drawnY,
                         silhouetteX, silhouetteY);
        }
    }
    ReportPrintf("       worst gap between picture and silhouette over %d angles: %.3f px\n", counted, worst);
    // An angle that drew nothing has no gap to measure: it fails rather than passes.
    CheckNear("the picture is drawn at every angle", counted, static_cast<double>(std::size(angles)), 0);
    CheckFlag("the picture is drawn where the silhouette says it is", counted > 0 && worst < 0.25, 1);
    shape.Release();
}

void RunSoftEdgeTest() {
    ReportPrintf("\n7c. artwork with a soft edge\n");
    SheetPicture picture;
    const int32_t below = OutlineOfBlock(picture, 0x7FFFFFFFu);
    const int32_t at = OutlineOfBlock(picture, 0x80FFFFFFu);
    ReportPrintf("       alpha %d: %d outline points; alpha %d: %d\n", 127, below, 128, at);

    const Rect art = GetTileCellRect(0);
    OwnSurface blended(96, 96, 0u);
    Surface source;
    // The source surface looks at the picture's own pixels, so the columns set below are what the
    // blit reads.
    source.Init(picture.pixels.data(), picture.width, picture.height, 0);
    picture.Clear();
    for (int32_t y = 20; y <= 43; ++y) {
        // White with alpha 0, not black: a blit that ignored alpha would give 255 here instead of
        // leaving the background at 0.
        picture.Set(24, y, 0x00FFFFFFu);
        picture.Set(25, y, 0x80FFFFFFu);
        picture.Set(26, y, 0xFFFFFFFFu);
    }
    BlendBlit(blended.surface, 0, 0, source, art, 255, 0xFFFFFFu);
    const uint32_t clear = blended.Red(24, 30);
    const uint32_t half = blended.Red(25, 30);
    const uint32_t opaque = blended.Red(26, 30);
    ReportPrintf("       over black: alpha 0 -> %lu, 128 -> %lu, 255 -> %lu\n", clear, half, opaque);

    OwnSurface ramp(160, 160, 0u);
    picture.Clear();
    // A ramp of 48 columns from alpha 0 at column 8 to 255 at column 55, about 5.4 levels a
    // column.
    for (int32_t k = 0; k <= 47; ++k) {
        const uint32_t alpha = uint32_t(255 * k / 47);
        for (int32_t y = 24; y <= 39; ++y) picture.Set(8 + k, y, (alpha << 24) | 0xFFFFFFu);
    }
    RotatedBlitByte(ramp.surface, picture.pixels.data(), picture.width, art, kCellPivot, kCellPivot, 40, 40, 0, 4,
                    0.0, 255, 1.0, 0xFFFFFFu);
    int32_t worstRamp = 0;
    for (int32_t j = 1; j <= 10; ++j) {
        // Drawn at 40, source column 8 + k lands on 48 + k, so the sample at 48 + 4j has k = 4j
        // and alpha 255 * 4j / 47. For j = 10 that is 217.
        const int32_t want = 1020 * j / 47;
        worstRamp = std::max(worstRamp, std::abs(int32_t(ramp.Red(48 + 4 * j, 72)) - want));
    }
    ReportPrintf("       rotator over black, worst gap from the alpha ramp: %d of 255\n", worstRamp);

    CheckNear("under the threshold the sprite is not there at all", below, 0, 0);
    // 92 is 4 * 23, the border pixels of a square running from 20 to 43 inclusive, with each
    // corner counted once.
    CheckNear("at the threshold the whole block is", at, 92, 0);
    CheckNear("a wholly transparent pixel leaves the background alone", clear, 0, 0);
    CheckNear("a half transparent one lands halfway", half, 128, 1.0);
    CheckNear("an opaque one is the source", opaque, 255, 0);
    // A limit of 9 tolerates the ramp sliding by one column (about 5.4 levels) but not by two
    // (about 10.9).
    CheckFlag("the rotator carries a graded alpha through as a gradient", worstRamp < 9, 1);
}

void RunRotationAntialiasingTest() {
    ReportPrintf("\n10. rotation antialiasing\n");
    constexpr int32_t kWidth = 768;
    constexpr int32_t kHeight = 192;
    constexpr uint32_t kBackground = 0x203040u;
    OwnSurface target(kWidth, kHeight, kBackground);
    const Rect shipCell = GetTileCellRect(48);
    const Rect drumCell = GetTileCellRect(44);
    const uint32_t* plane = g_AtlasPlane().GetPlanePixels();
    const int32_t pitch = g_AtlasPlane().width;
    const Shape* shipShape = GetTileShape(48, 1);
    const Shape* drumShape = GetTileShape(44, 0);
    const int32_t shipMargin = shipShape ? static_cast<int32_t>(shipShape->radius) + 2 : 0;
    const int32_t drumMargin = drumShape ? static_cast<int32_t>(drumShape->radius) + 1 : 0;

    for (int32_t k = 0; k < 8; ++k) {
        // Angles 3, 10 and so on to 52 avoid 0 and 64, where a square cell lines up with the pixel
        // grid. Each ship has a 96-pixel square to itself, which even a turned 64-pixel cell does
        // not leave, so x / 96 later tells the angle.
        const int32_t a = 3 + 7 * k;
        const int32_t x = 16 + 96 * k;
        RotatedBlitByte(target.surface, plane, pitch, shipCell, kCellPivot, kCellPivot, x, 16, a, 1, shipMargin, 255,
                        1.0, 0xFFFFFFu);
        RotatedBlitByte(target.surface, plane, pitch, shipCell, kCellPivot, kCellPivot, x, 112, a, 4, shipMargin,
                        255, 1.0, 0xFFFFFFu);
    }

    // Colours the single-sampled blit may write: the palette's and the ship cell's own.
    std::vector<bool> known(size_t(1) << 24, false);
    // One flag per 24-bit colour, with the top byte masked off so that alpha cannot push the index
    // out of range.
    for (const uint32_t entry : SurfacePalette) known[entry & 0xFFFFFFu] = true;
    if (plane) {
        for (int32_t y = shipCell.top; y < shipCell.bottom && y < g_AtlasPlane().height; ++y) {
            for (int32_t x = shipCell.left; x < shipCell.right && x < pitch; ++x) {
                known[plane[size_t(y) * size_t(pitch) + size_t(x)] & 0xFFFFFFu] = true;
            }
        }
    }
    int32_t blendedSingle = 0;
    int32_t blendedSuper = 0;
    int32_t coverage[2][8] = {};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t colour = target.words[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
            if (colour == kBackground) continue;
            ++coverage[y < 96 ? 0 : 1][x / 96];
            // A mixed colour that happens to equal a known one is not counted, so the blended
            // totals are lower bounds.
            if (known[colour]) continue;
            if (y < 96) {
                ++blendedSingle;
            } else {
                ++blendedSuper;
            }
        }
    }
    ReportPrintf("       single-sampled: %d blended pixels\n", blendedSingle);
    ReportPrintf("       %dx supersampled: %d blended pixels\n", 4, blendedSuper);
    const char* halves[2] = {"single-sample", "supersampled "};
    for (int32_t h = 0; h < 2; ++h) {
        const int32_t* counts = coverage[h];
        ReportPrintf("       %s coverage across 8 angles: %d..%d px\n", halves[h], *std::min_element(counts, counts + 8),
                     *std::max_element(counts, counts + 8));
    }

    struct CostRound {
        const char* name;
        Rect cell;
        int32_t samples;
        int32_t margin;
    };
    const CostRound rounds[] = {{"ship", shipCell, 1, shipMargin},
                                {"ship", shipCell, 4, shipMargin},
                                {"drum", drumCell, 1, drumMargin},
                                {"drum", drumCell, 4, drumMargin}};
    for (const CostRound& round : rounds) {
        const int64_t start = plat::PerfCounter();
        for (int32_t j = 0; j < 400; ++j) {
            // Draws over the surface examined above, so the pixel counts have to be finished
            // before this loop. The angle runs from 3 to 66 and repeats.
            RotatedBlitByte(target.surface, plane, pitch, round.cell, kCellPivot, kCellPivot, 48, 48, (j & 63) + 3,
                            round.samples, round.margin, 255, 1.0, 0xFFFFFFu);
        }
        const double ticks = static_cast<double>(plat::PerfCounter() - start);
        // Ticks to milliseconds, then per blit: 0.08 s for 400 blits is 0.2 ms, or 1.3% of a
        // frame. The times are reported and not checked.
        const double ms = 1000.0 * ticks / static_cast<double>(plat::PerfFrequency()) / 400.0;
        ReportPrintf("       %-4s %dx supersample: %.3f ms/blit (%.1f%% of a 16ms frame)\n", round.name, round.samples,
                     ms, 100.0 * ms / 16.0);
    }

    std::string dumpPath;
    if (plat::GetEnvA("FYQ_DUMP_ROTATE", dumpPath) && !dumpPath.empty()) {
        if (std::FILE* dump = std::fopen(dumpPath.c_str(), "wb")) {
            // Binary PPM: a text header, then three bytes a pixel in the order red, green, blue.
            // The file must be opened in binary mode or newline translation could alter the
            // pixels.
            std::fprintf(dump, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::vector<uint8_t> rgb;
            rgb.reserve(target.words.size() * 3);
            for (const uint32_t p : target.words) {
                rgb.push_back(uint8_t(p >> 16));
                rgb.push_back(uint8_t(p >> 8));
                rgb.push_back(uint8_t(p));
            }
            std::fwrite(rgb.data(), 1, rgb.size(), dump);
            std::fclose(dump);
        }
    }

    // The smallest of all sixteen counts, so one empty angle in either row is enough to fail.
    int32_t leastCoverage = coverage[0][0];
    for (const auto& half : coverage) leastCoverage = std::min(leastCoverage, *std::min_element(half, half + 8));
    // No blended pixel means nothing when nothing was drawn.
    CheckFlag("the ship is drawn at every angle, both ways", leastCoverage >= 100, 1);
    CheckNear("single sampling produces no blended pixels", blendedSingle, 0, 0);
    CheckFlag("supersampling antialiases the silhouette", blendedSuper >= 201, 1);
}

// Tests 7b, 7d and 7e of the built-in suite: the same artwork loaded two ways must give the same
// tile plane pixel for pixel: the built-in sheet as a picture and as an 8-bit bitmap, a pack
// tileset's loose images and its one atlas picture, and a levels folder and the pack file made
// from it.
#pragma once

#include <cstdint>

class AtlasPlane;

// What two planes of the same artwork disagree about, and what the counted plane holds.
struct PlaneComparison {
    int32_t pixels = 0;
    int32_t colour = 0;    // pixels whose colours (under the colour mask) differ
    int32_t alpha = 0;     // pixels whose top bytes differ
    int32_t solidity = 0;  // pixels whose solidity bytes differ
    int32_t firstColour = -1;  // index of the first colour difference
    uint32_t firstA = 0;
    uint32_t firstB = 0;
    int32_t opaque = 0;  // alpha 128 or more, on the counted plane
    int32_t clear = 0;
    int32_t solid = 0;   // non-zero solidity byte, on the counted plane
    bool sameSize = true;
};

// Planes of different sizes count every pixel of the larger as differing, so a mismatch can
// never pass and nothing is read past the smaller one.
PlaneComparison ComparePlanes(const AtlasPlane& a, const AtlasPlane& b, uint32_t colourMask, bool countOnB);
// Pixels whose edge-angle bytes differ; the larger plane's pixel count (at least 1) when the
// sizes differ or either map is missing.
int32_t CompareEdgeMaps(const AtlasPlane& a, const AtlasPlane& b);

void RunConvertedSheetTest();  // 7b
void RunPackedPackTest();      // 7d
void RunPackFileTest();        // 7e
// 7b, 7d and 7e in order. Each puts the current run's sheet size back as it found it.
void RunSheetEquivalenceTests();

// Splitting a picture into two to four pieces along a knock: seeds inside the opaque pixels (one
// at the knock, the rest drawn from the run's generator), every opaque pixel to its nearest seed
// by a distance rippled with two sines, a thin crack left empty between pieces, and pieces too
// small to stand on their own folded into their neighbours.
#pragma once

#include <cstdint>

#include "world/Surface.h"

inline constexpr int32_t kMaxShatterPieces = 4;
inline constexpr uint8_t kNoFragment = 255;
// Cutting a picture and building its pieces' shapes costs by its pixels: the breakage pass cuts
// at most this many a step, eight of the built-in bodies' 64 x 64 pictures, and a larger picture
// is never cut (its body only knocks).
inline constexpr int64_t kMostShatteredPixels = 8 * 64 * 64;

// One piece of a shattered picture, in the picture's own frame.
struct FragmentInfo {
    int32_t left = 0;    // smallest column of its pixels
    int32_t top = 0;     // smallest row
    int32_t right = 0;   // one past the largest column
    int32_t bottom = 0;  // one past the largest row
    int32_t pixelCount = 0;
    double centroidX = 0.0;  // mean column of its pixels
    double centroidY = 0.0;  // mean row
};

// pixels: 0xAARRGGBB words, stride words a row; rect: the picture within them; (impactX, impactY)
// relative to rect. Writes one byte per pixel of rect into fragmentMap (row by row: the piece
// number, or kNoFragment) and one record per piece into fragments (room for kMaxShatterPieces).
// Returns 2..4 pieces, or 0 when the picture cannot be broken. seed is advanced by every draw made.
int32_t ShatterImage(const uint32_t* pixels, int32_t stride, const Rect& rect, double impactX, double impactY,
                     int32_t piecesWanted, uint32_t& seed, uint8_t* fragmentMap, FragmentInfo* fragments);

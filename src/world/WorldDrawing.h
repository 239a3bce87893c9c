// The supersampled turned blit that the software pass draws rotated and scaled art with.
#pragma once

#include <cstdint>

#include "world/Surface.h"

// Draws the art rectangle of a 32-bit picture (0xAARRGGBB words, pixelPitch words a row) turned
// by (cosine, sine) and scaled about its pivot, which lands on (destX + pivotX, destY + pivotY).
// Each destination pixel averages samplesPerAxis^2 samples (at most 64) weighted by their alpha;
// partial coverage is mixed with what is already there. A margin below 1 takes the scanned
// radius from the art's extent around the pivot, else from the margin itself. Opacity 0..255
// scales the coverage; a tint other than 0xFFFFFF multiplies the colour.
void RotatedBlit(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                 int32_t pivotY, int32_t destX, int32_t destY, double cosine, double sine, int32_t samplesPerAxis,
                 double margin, int32_t opacity, double scale, uint32_t tint);

// The radius about the pivot that RotatedBlit scans (within 2^20), from the margin when it is 1 or
// more, else from the art's extent about the pivot, at the scale.
double RotatedBlitRadius(const Rect& art, int32_t pivotX, int32_t pivotY, double margin, double scale);

// The same with a byte angle (1/256 turn, clockwise on the screen) read from the trig tables.
void RotatedBlitByte(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                     int32_t pivotY, int32_t destX, int32_t destY, int32_t angle, int32_t samplesPerAxis,
                     double margin, int32_t opacity, double scale, uint32_t tint);

// However many pictures of scenery and bodies a frame holds and however large (nothing counts a
// level's decorations, and a pack's tileset may give each the whole of its largest picture), it
// draws about this many of its area's worth of them: past that, every k-th, k the least that
// brings them within; the ships, the drums they tow and a loose drum for each ship a run may
// have are drawn whatever it holds. Effect
// particles have an allowance of their own. Each costs its area's worth of mixed pixels, and a
// machine without a graphics card mixes them on its processor: a frame of 1280 x 720 then spends
// about 6 ms on each. No built-in level draws half of either.
inline constexpr double kSpriteCoverage = 2.0;
inline constexpr double kParticleCoverage = 3.0;
// The software surface works out and mixes every pixel of a puff on the processor: its effect
// particles draw no more than this many of its area's worth (of a surface of 1280 x 720 when it is
// smaller), each counted by the box it reaches on the surface: past it, every k-th, and none once
// they have spent it. No built-in level's puffs reach half of it.
inline constexpr double kSoftwareParticleCoverage = 1.5;
inline constexpr double kSoftwareParticleLeastArea = 1280.0 * 720.0;

// What the world's last drawing (either target) drew of its scenery and bodies: how many pictures,
// and about how many pixels of the area they cover, as the allowance weighs them.
struct WorldPicturesDrawn {
    int32_t count = 0;
    double reach = 0.0;
    double area = 0.0;    // the area weighed against, in pixels
    int32_t offered = 0;  // the pictures the passes let through, before thinning
    int32_t stride = 1;   // every stride-th of them drawn (the ships and drums whatever it is)
};
const WorldPicturesDrawn& LastWorldPicturesDrawn();

// The same of its effect particles: how many the passes offered and drew, and the pixels of the
// area their drawings reach (a puff's box, a streak's length), as the allowance weighs them.
struct WorldParticlesDrawn {
    int32_t offered = 0;
    int32_t count = 0;
    double reach = 0.0;
    double allowed = 0.0;  // the pixels they may reach
    int32_t stride = 1;
};
const WorldParticlesDrawn& LastWorldParticlesDrawn();

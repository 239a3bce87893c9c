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

// The same with a byte angle (1/256 turn, clockwise on the screen) read from the trig tables.
void RotatedBlitByte(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                     int32_t pivotY, int32_t destX, int32_t destY, int32_t angle, int32_t samplesPerAxis,
                     double margin, int32_t opacity, double scale, uint32_t tint);

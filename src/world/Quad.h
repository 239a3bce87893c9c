// Quads: the textured, coloured, possibly turned rectangles the quad renderer draws everything
// as. Only the arithmetic lives here (what a sprite or a line becomes, where its corners go);
// the batch that uploads and draws them belongs to the renderer.
#pragma once

#include <cstdint>

#include "world/Surface.h"

struct Quad {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float sourceLeft = 0.0f;  // texels of the texture
    float sourceTop = 0.0f;
    float sourceWidth = 0.0f;
    float sourceHeight = 0.0f;
    float angle = 0.0f;       // radians, clockwise on the screen (y down)
    uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB

    bool operator==(const Quad& other) const = default;
};

// One corner as the vertex stage takes it: position, texel, colour as 0..1 floats.
struct QuadVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

inline constexpr int32_t kQuadVertexCount = 6;

// A beam from (x1, y1) to (x2, y2): the unit source rectangle stretched along the line.
Quad MakeLineQuad(float x1, float y1, float x2, float y2, float thickness, uint32_t colour);

// Cuts the segment (x0, y0)-(x1, y1) to the box grown by margin on every side, keeping its
// direction: false when no part of it lies there (or a coordinate is not a number).
bool ClipSegmentToBox(const Rect& box, double margin, double& x0, double& y0, double& x1, double& y1);

// An unturned quad of the unit source rectangle centred at (centreX, centreY), halfWidth by
// halfHeight either side, cut to the box grown by margin with its source cut in proportion, so
// that what shows draws as the whole quad would. The quad is left whole when it lies inside.
// False when nothing of it lies there (or a number is not one).
bool CutUnitQuadToBox(double centreX, double centreY, double halfWidth, double halfHeight, const Rect& box,
                      double margin, Quad& quad);

// The art rectangle with its top-left at (x, y), turned by angle (radians) and scaled by scale
// about the pivot, which stays where it would be unturned. Both pivot coordinates negative: the
// quad is centred on the art's middle and the angle leaves the centre alone; one negative
// coordinate stands for the middle of that side.
Quad MakeSpriteQuad(int32_t x, int32_t y, const Rect& art, double angle, uint32_t colour, int32_t pivotX,
                    int32_t pivotY, double scale);

// The six vertices of two triangles (top-left, top-right, bottom-right, top-left, bottom-right,
// bottom-left), every position multiplied by spaceScale (2 on the doubled world canvas).
void QuadToVertices(const Quad& quad, float spaceScale, QuadVertex out[kQuadVertexCount]);

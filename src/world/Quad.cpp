/*
 * Builds and trims the textured rectangles that are drawn, and turns them into triangles. The
 * makers describe a quad by centre, size, angle in radians, source area and colour; QuadToVertices
 * expands that into six vertices. The two clipping functions cut geometry to a box widened by a
 * margin and return false when nothing is left to draw. Positions are worked out in double and
 * narrowed to float at the end, except for lines and vertices, which are float throughout.
 */
#include "world/Quad.h"

#include <algorithm>
#include <cmath>

#include "platform/Maths.h"

// The line becomes a rectangle about its midpoint, as long as the segment and turned to its slope.
// From (0, 0) to (3, 4) the centre is (1.5, 2) and the width 5.
Quad MakeLineQuad(float x1, float y1, float x2, float y2, float thickness, uint32_t colour) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    Quad quad;
    quad.centreX = (x1 + x2) * 0.5f;
    quad.centreY = (y1 + y2) * 0.5f;
    quad.width = length;
    quad.height = thickness;
    quad.sourceWidth = 1.0f;
    quad.sourceHeight = 1.0f;
    // A segment of no length has no direction, so its angle is set to 0.
    quad.angle = length > 0.0f ? static_cast<float>(plat::math::Atan2(dy, dx)) : 0.0f;
    quad.colour = colour;
    return quad;
}

// Moves the ends onto the widened box where they lie outside it. When the result is false the ends
// are left as they were.
bool ClipSegmentToBox(const Rect& box, double margin, double& x0, double& y0, double& x1, double& y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // Testing the differences also catches a bad second end, and a span too large for a double.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
    double from = 0.0;
    double to = 1.0;
    // Liang-Barsky: the part of 0..1 on the inner side of each edge.
    auto edge = [&](double p, double q) {
        // A segment parallel to this edge cannot cross it, so it is either wholly on the inner
        // side or wholly out.
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        // A negative p means the segment is entering and raises the start; a positive one means it
        // is leaving and lowers the end. For x from -50 to 150 in a box from 0 to 100, from is
        // 0.25 and to is 0.75.
        if (p < 0.0) from = std::max(from, r);
        else to = std::min(to, r);
        return from <= to;
    };
    if (!edge(-dx, x0 - (box.left - margin)) || !edge(dx, box.right + margin - x0) ||
        !edge(-dy, y0 - (box.top - margin)) || !edge(dy, box.bottom + margin - y0))
        return false;
    // The far end goes first because it is measured from the original x0 and y0, which the next
    // step moves. An end already inside keeps its exact value.
    if (to < 1.0) {
        x1 = x0 + to * dx;
        y1 = y0 + to * dy;
    }
    if (from > 0.0) {
        x0 += from * dx;
        y0 += from * dy;
    }
    return true;
}

// Cuts an unturned quad whose texture spans 0..1. The colour is not written, so the caller's
// stays.
bool CutUnitQuadToBox(double centreX, double centreY, double halfWidth, double halfHeight, const Rect& box,
                      double margin, Quad& quad) {
    const double left = centreX - halfWidth;
    const double right = centreX + halfWidth;
    const double top = centreY - halfHeight;
    const double bottom = centreY + halfHeight;
    const double boxLeft = box.left - margin;
    const double boxRight = box.right + margin;
    const double boxTop = box.top - margin;
    const double boxBottom = box.bottom + margin;
    // Quads that only touch the box are dropped, and the negated form drops a NaN as well.
    if (!(left < boxRight && right > boxLeft && top < boxBottom && bottom > boxTop)) return false;
    // An infinite size would pass the overlap test and then spoil the divisions below.
    if (!(halfWidth > 0.0 && halfHeight > 0.0) || !std::isfinite(right - left) || !std::isfinite(bottom - top))
        return false;
    quad.angle = 0.0f;
    if (left >= boxLeft && right <= boxRight && top >= boxTop && bottom <= boxBottom) {
        quad.centreX = static_cast<float>(centreX);
        quad.centreY = static_cast<float>(centreY);
        quad.width = static_cast<float>(2.0 * halfWidth);
        quad.height = static_cast<float>(2.0 * halfHeight);
        quad.sourceLeft = quad.sourceTop = 0.0f;
        quad.sourceWidth = quad.sourceHeight = 1.0f;
        return true;
    }
    const double cutLeft = std::max(left, boxLeft);
    const double cutRight = std::min(right, boxRight);
    const double cutTop = std::max(top, boxTop);
    const double cutBottom = std::min(bottom, boxBottom);
    quad.centreX = static_cast<float>((cutLeft + cutRight) / 2.0);
    quad.centreY = static_cast<float>((cutTop + cutBottom) / 2.0);
    quad.width = static_cast<float>(cutRight - cutLeft);
    quad.height = static_cast<float>(cutBottom - cutTop);
    // The source is cut in the same proportion as the quad, so the texture keeps its scale. A quad
    // from 0 to 100 cut at 25 has sourceLeft 0.25 and sourceWidth 0.75.
    quad.sourceLeft = static_cast<float>((cutLeft - left) / (right - left));
    quad.sourceTop = static_cast<float>((cutTop - top) / (bottom - top));
    quad.sourceWidth = static_cast<float>((cutRight - cutLeft) / (right - left));
    quad.sourceHeight = static_cast<float>((cutBottom - cutTop) / (bottom - top));
    return true;
}

Quad MakeSpriteQuad(int32_t x, int32_t y, const Rect& art, double angle, uint32_t colour, int32_t pivotX,
                    int32_t pivotY, double scale) {
    const double aw = art.Width();
    const double ah = art.Height();
    Quad quad;
    if (pivotX < 0 && pivotY < 0) {
        quad.centreX = static_cast<float>(x + aw / 2.0);
        quad.centreY = static_cast<float>(y + ah / 2.0);
    } else {
        // A pivot is a pixel index and turns about that pixel's middle. Taking half a pixel off
        // here cancels the half added later, so a single negative pivot means the exact middle on
        // that axis.
        const double px = pivotX < 0 ? aw / 2.0 - 0.5 : double(pivotX);
        const double py = pivotY < 0 ? ah / 2.0 - 0.5 : double(pivotY);
        // From the pivot to the art's middle, scaled, then turned: the pivot does not move.
        const double vx = (aw / 2.0 - (px + 0.5)) * scale;
        const double vy = (ah / 2.0 - (py + 0.5)) * scale;
        const double c = angle == 0.0 ? 1.0 : plat::math::Cos(angle);
        const double s = angle == 0.0 ? 0.0 : plat::math::Sin(angle);
        // With art 20 wide, pivotX 4, scale 2 and no turn, vx is 11 and the centre x + 15.5. The
        // left edge is then x - 4.5, and the pivot stays at x + 4.5.
        quad.centreX = static_cast<float>(x + px + 0.5 + vx * c - vy * s);
        quad.centreY = static_cast<float>(y + py + 0.5 + vx * s + vy * c);
    }
    quad.width = static_cast<float>(aw * scale);
    quad.height = static_cast<float>(ah * scale);
    // The source area is in atlas pixels here, unlike the 0..1 range of CutUnitQuadToBox.
    quad.sourceLeft = static_cast<float>(art.left);
    quad.sourceTop = static_cast<float>(art.top);
    quad.sourceWidth = static_cast<float>(aw);
    quad.sourceHeight = static_cast<float>(ah);
    quad.angle = static_cast<float>(angle);
    quad.colour = colour;
    return quad;
}

void QuadToVertices(const Quad& quad, float spaceScale, QuadVertex out[kQuadVertexCount]) {
    const float hw = quad.width / 2.0f;
    const float hh = quad.height / 2.0f;
    // An unturned quad stays exactly axis-aligned.
    const float c = quad.angle == 0.0f ? 1.0f : static_cast<float>(plat::math::Cos(quad.angle));
    const float s = quad.angle == 0.0f ? 0.0f : static_cast<float>(plat::math::Sin(quad.angle));
    const float r = float((quad.colour >> 16) & 255u) / 255.0f;
    const float g = float((quad.colour >> 8) & 255u) / 255.0f;
    const float b = float(quad.colour & 255u) / 255.0f;
    const float a = float(quad.colour >> 24) / 255.0f;
    auto corner = [&](float dx, float dy, float u, float v) {
        QuadVertex vertex;
        // spaceScale applies to the centre and the turned corner alike, but not to the source
        // coordinates.
        vertex.x = spaceScale * quad.centreX + spaceScale * (dx * c - dy * s);
        vertex.y = spaceScale * quad.centreY + spaceScale * (dy * c + dx * s);
        vertex.u = u;
        vertex.v = v;
        vertex.r = r;
        vertex.g = g;
        vertex.b = b;
        vertex.a = a;
        return vertex;
    };
    const float left = quad.sourceLeft;
    const float top = quad.sourceTop;
    const float right = quad.sourceLeft + quad.sourceWidth;
    const float bottom = quad.sourceTop + quad.sourceHeight;
    const QuadVertex topLeft = corner(-hw, -hh, left, top);
    const QuadVertex topRight = corner(hw, -hh, right, top);
    const QuadVertex bottomRight = corner(hw, hh, right, bottom);
    const QuadVertex bottomLeft = corner(-hw, hh, left, bottom);
    // Two triangles share the diagonal from top left to bottom right, so those two corners appear
    // twice, and both triangles run round the quad in the same direction.
    out[0] = topLeft;
    out[1] = topRight;
    out[2] = bottomRight;
    out[3] = topLeft;
    out[4] = bottomRight;
    out[5] = bottomLeft;
}

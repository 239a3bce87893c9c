#include "world/Quad.h"

#include <cmath>

#include "platform/Maths.h"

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
    quad.angle = length > 0.0f ? static_cast<float>(plat::math::Atan2(dy, dx)) : 0.0f;
    quad.colour = colour;
    return quad;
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
        const double px = pivotX < 0 ? aw / 2.0 - 0.5 : double(pivotX);
        const double py = pivotY < 0 ? ah / 2.0 - 0.5 : double(pivotY);
        // From the pivot to the art's middle, scaled, then turned: the pivot does not move.
        const double vx = (aw / 2.0 - (px + 0.5)) * scale;
        const double vy = (ah / 2.0 - (py + 0.5)) * scale;
        const double c = angle == 0.0 ? 1.0 : plat::math::Cos(angle);
        const double s = angle == 0.0 ? 0.0 : plat::math::Sin(angle);
        quad.centreX = static_cast<float>(x + px + 0.5 + vx * c - vy * s);
        quad.centreY = static_cast<float>(y + py + 0.5 + vx * s + vy * c);
    }
    quad.width = static_cast<float>(aw * scale);
    quad.height = static_cast<float>(ah * scale);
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
    out[0] = topLeft;
    out[1] = topRight;
    out[2] = bottomRight;
    out[3] = topLeft;
    out[4] = bottomRight;
    out[5] = bottomLeft;
}

#include "world/WorldDrawing.h"

#include <algorithm>
#include <cmath>

#include "world/TrigTables.h"

namespace {

constexpr int32_t kMaxSamples = 64;
// Added before truncating so that truncation floors every offset that can still land in the art.
constexpr double kFloorBias = 1024.0;

}  // namespace

void RotatedBlit(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                 int32_t pivotY, int32_t destX, int32_t destY, double cosine, double sine, int32_t samplesPerAxis,
                 double margin, int32_t opacity, double scale, uint32_t tint) {
    if (!pixels || pixelPitch <= 0 || samplesPerAxis < 1 || !(scale > 0.0) || art.IsEmpty()) return;
    if (!surface.IsUsable()) return;
    opacity = std::min(opacity, 255);
    if (opacity <= 0) return;

    const int32_t artW = art.Width();
    const int32_t artH = art.Height();
    int32_t perAxis = samplesPerAxis;
    if (perAxis * perAxis > kMaxSamples) perAxis = 8;
    const int32_t n = perAxis * perAxis;

    // Each sample's own offset in the art, the pivot and the floor bias folded in.
    double sampleX[kMaxSamples];
    double sampleY[kMaxSamples];
    for (int32_t j = 0; j < n; ++j) {
        const double u = (double(j / perAxis) + 0.5) / perAxis - 0.5;
        const double w = (double(j % perAxis) + 0.5) / perAxis - 0.5;
        sampleX[j] = pivotX + kFloorBias + 0.5 + (u * sine + w * cosine) / scale;
        sampleY[j] = pivotY + kFloorBias + 0.5 + (u * cosine - w * sine) / scale;
    }

    int32_t radius;
    if (margin < 1.0) {
        const double reachX = std::max(pivotX, artW - pivotX);
        const double reachY = std::max(pivotY, artH - pivotY);
        radius = static_cast<int32_t>(std::sqrt(reachY * reachY + reachX * reachX) * scale) + 1;
    } else {
        radius = static_cast<int32_t>(margin * scale) + 2;
    }

    const bool tinted = (tint & 0xFFFFFFu) != 0xFFFFFFu;
    const uint32_t tintR = (tint >> 16) & 255u;
    const uint32_t tintG = (tint >> 8) & 255u;
    const uint32_t tintB = tint & 255u;
    const uint32_t full = uint32_t(n) * 255u;
    const double limitX = kFloorBias + artW;
    const double limitY = kFloorBias + artH;
    const int32_t centreX = destX + pivotX;
    const int32_t centreY = destY + pivotY;

    for (int32_t dy = -radius; dy <= radius; ++dy) {
        const int32_t row = centreY + dy;
        if (row < 0 || row >= surface.height) continue;
        const int32_t half = static_cast<int32_t>(std::sqrt(double(radius) * radius - double(dy) * dy));
        for (int32_t dx = -half - 1; dx <= half + 1; ++dx) {
            const int32_t column = centreX + dx;
            if (column < 0 || column >= surface.width) continue;
            // The inverse turn and scale of this pixel's offset from the pivot.
            const double offX = (dx * cosine + dy * sine) / scale;
            const double offY = (dy * cosine - dx * sine) / scale;
            uint32_t coverage = 0;
            uint32_t sumR = 0;
            uint32_t sumG = 0;
            uint32_t sumB = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double sx = sampleX[j] + offX;
                const double sy = sampleY[j] + offY;
                if (!(sx >= kFloorBias && sx < limitX && sy >= kFloorBias && sy < limitY)) continue;
                const int32_t col = static_cast<int32_t>(sx) - 1024;
                const int32_t line = static_cast<int32_t>(sy) - 1024;
                const uint32_t p = pixels[size_t(art.top + line) * size_t(pixelPitch) + size_t(art.left + col)];
                const uint32_t a = p >> 24;
                if (a == 0) continue;
                coverage += a;
                sumR += ((p >> 16) & 255u) * a;
                sumG += ((p >> 8) & 255u) * a;
                sumB += (p & 255u) * a;
            }
            if (coverage == 0) continue;
            uint32_t r = sumR / coverage;
            uint32_t g = sumG / coverage;
            uint32_t b = sumB / coverage;
            if (tinted) {
                r = (r * tintR + 127u) / 255u;
                g = (g * tintG + 127u) / 255u;
                b = (b * tintB + 127u) / 255u;
            }
            if (opacity < 255) coverage = (coverage * uint32_t(opacity) + 127u) / 255u;
            if (coverage < full) {
                uint32_t dr, dg, db;
                surface.UnmapPixel(surface.ReadRaw(column, row), dr, dg, db);
                r = (r * coverage + dr * (full - coverage)) / full;
                g = (g * coverage + dg * (full - coverage)) / full;
                b = (b * coverage + db * (full - coverage)) / full;
            }
            surface.WriteRaw(column, row, surface.MapRgb(r, g, b));
        }
    }
}

void RotatedBlitByte(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                     int32_t pivotY, int32_t destX, int32_t destY, int32_t angle, int32_t samplesPerAxis,
                     double margin, int32_t opacity, double scale, uint32_t tint) {
    const int32_t index = angle & 255;
    RotatedBlit(surface, pixels, pixelPitch, art, pivotX, pivotY, destX, destY, CosineTable[index],
                SineTable[index], samplesPerAxis, margin, opacity, scale, tint);
}

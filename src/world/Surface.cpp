/*
 * Converts colours to raw pixels and back, and draws fills, coverage rows, dashed lines and alpha
 * blits into surfaces. The blended fills take red, green and blue, clip, then map the colour with
 * MapRgb; FillRect and DrawDashedLine take a value already in the surface's format. SurfacePalette
 * is shared state: changing it alters what every 8-bit surface maps to and reads back. RowOf,
 * ReadRaw and WriteRaw check no bounds, so clipping has to come before them.
 */
#include "world/Surface.h"

#include <algorithm>
#include <cstring>

uint32_t SurfacePalette[256];

namespace {

struct MaskShape {
    uint32_t shift = 0;
    uint32_t bits = 0;
};

// Finds the position and length of the lowest run of set bits: 0xF800 gives shift 11 and bits 5. A
// zero mask has to return early, since the search for a first set bit would run past bit 31.
MaskShape ShapeOf(uint32_t mask) {
    MaskShape s;
    if (mask == 0) return s;
    while (((mask >> s.shift) & 1u) == 0) ++s.shift;
    while (s.shift + s.bits < 32 && ((mask >> (s.shift + s.bits)) & 1u) != 0) ++s.bits;
    return s;
}

// Stretches a channel by its own maximum, so a full field gives 255 whatever its width. With mask
// 0x07E0, a field of 31 gives 31 * 255 / 63 = 125. The 64-bit product leaves room for wide masks.
uint32_t MaskedChannel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    const MaskShape s = ShapeOf(mask);
    const uint64_t field = uint64_t(value & mask) >> s.shift;
    const uint64_t full = uint64_t(mask) >> s.shift;
    return uint32_t(field * 255u / full);
}

int32_t Depth(const Surface& s) {
    switch (s.bitsPerPixel) {
    case 8:
    case 16:
    case 24:
        return s.bitsPerPixel;
    default:
        return 32;
    }
}

uint8_t* RowOf(const Surface& s, int32_t y) { return s.pixels + int64_t(y) * s.pitch; }

// A row of full coverage for the blended fill, built once.
const uint8_t* FullCoverageRow() {
    // The length matches the 4096-pixel slices of FillRectBlend; a longer slice would read past
    // the end of this row.
    static uint8_t row[4096];
    static const bool filled = [] {
        std::memset(row, 255, sizeof row);
        return true;
    }();
    (void)filled;
    return row;
}

}  // namespace

// Nothing is allocated or cleared, and the block has to outlive the surface's use of it. Depth and
// masks are reset too, so a surface used before at another depth can be described afresh.
Surface& Surface::Init(void* block, int32_t w, int32_t h, int32_t rowPitch) {
    pixels = static_cast<uint8_t*>(block);
    width = w;
    height = h;
    pitch = rowPitch == 0 ? w * 4 : rowPitch;
    bitsPerPixel = 32;
    redMask = 0xFF0000;
    greenMask = 0x00FF00;
    blueMask = 0x0000FF;
    return *this;
}

bool Surface::IsPlainXrgb() const {
    return Depth(*this) == 32 && ((redMask == 0 && greenMask == 0 && blueMask == 0) ||
                                  (redMask == 0xFF0000u && greenMask == 0xFF00u && blueMask == 0xFFu));
}

uint32_t Surface::MapRgb(uint32_t r, uint32_t g, uint32_t b) const {
    r &= 255;
    g &= 255;
    b &= 255;
    // Takes the nearest palette entry by squared distance; the strict comparison keeps the lowest
    // index on a tie. Each call scans the whole table, so a run of one colour is best mapped once.
    if (Depth(*this) == 8) {
        uint32_t best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (uint32_t i = 0; i < 256; ++i) {
            const int32_t dr = int32_t((SurfacePalette[i] >> 16) & 255) - int32_t(r);
            const int32_t dg = int32_t((SurfacePalette[i] >> 8) & 255) - int32_t(g);
            const int32_t db = int32_t(SurfacePalette[i] & 255) - int32_t(b);
            const uint32_t distance = uint32_t(dr * dr + dg * dg + db * db);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }
    if (redMask == 0 && greenMask == 0 && blueMask == 0) return (r << 16) | (g << 8) | b;
    uint32_t value = 0;
    const uint32_t channels[3] = {r, g, b};
    const uint32_t masks[3] = {redMask, greenMask, blueMask};
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0) continue;
        const MaskShape s = ShapeOf(masks[i]);
        // Scales by the channel's largest value and truncates: in a 5-bit channel, 128 becomes 128
        // * 31 / 255 = 15 and 255 becomes 31.
        const uint64_t top = (uint64_t(1) << s.bits) - 1;
        value |= uint32_t((uint64_t(channels[i]) * top / 255u) << s.shift);
    }
    return value;
}

void Surface::UnmapPixel(uint32_t value, uint32_t& r, uint32_t& g, uint32_t& b) const {
    if (Depth(*this) == 8) {
        const uint32_t c = SurfacePalette[value & 255];
        r = (c >> 16) & 255;
        g = (c >> 8) & 255;
        b = c & 255;
        return;
    }
    if (redMask == 0 && greenMask == 0 && blueMask == 0) {
        r = (value >> 16) & 255;
        g = (value >> 8) & 255;
        b = value & 255;
        return;
    }
    r = MaskedChannel(value, redMask);
    g = MaskedChannel(value, greenMask);
    b = MaskedChannel(value, blueMask);
}

// Pixels of 16 and 24 bits are put together low byte first, whatever the machine's byte order; a
// 32-bit pixel is copied in native order, and memcpy allows an unaligned address.
uint32_t Surface::ReadRaw(int32_t x, int32_t y) const {
    const uint8_t* row = RowOf(*this, y);
    switch (Depth(*this)) {
    case 8:
        return row[x];
    case 16: {
        const uint8_t* p = row + int64_t(x) * 2;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    }
    case 24: {
        const uint8_t* p = row + int64_t(x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
        uint32_t v;
        std::memcpy(&v, row + int64_t(x) * 4, 4);
        return v;
    }
    }
}

void Surface::WriteRaw(int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = RowOf(*this, y);
    switch (Depth(*this)) {
    case 8:
        row[x] = uint8_t(value);
        break;
    case 16: {
        uint8_t* p = row + int64_t(x) * 2;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        break;
    }
    case 24: {
        uint8_t* p = row + int64_t(x) * 3;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    }
    default:
        std::memcpy(row + int64_t(x) * 4, &value, 4);
        break;
    }
}

void Surface::BlendCoverageRow(int32_t x, int32_t y, int32_t count, const uint8_t* coverage, uint32_t r,
                               uint32_t g, uint32_t b, int32_t opacity) {
    if (!IsUsable() || coverage == nullptr || count <= 0 || opacity <= 0) return;
    if (y < 0 || y >= height) return;
    if (opacity > 255) opacity = 255;
    int32_t skip = 0;
    if (x < 0) skip = -x;
    const int64_t end = int64_t(x) + count;
    // Clips both edges at once. With x = -3, count = 10 and width = 5, skip is 3 and 5 pixels are
    // written from column 0; with width = 20 it is 10 - 3 = 7. Reading coverage from skip keeps
    // each byte on its own column.
    const int32_t written = end > width ? width - std::max(x, 0) : count + std::min(x, 0);
    if (written <= 0) return;
    const int32_t start = std::max(x, 0);
    const uint32_t mapped = MapRgb(r, g, b);
    if (IsPlainXrgb()) {
        // The usual layout: the same sums without walking the channel masks for every pixel (the
        // front end blends whole panels of a large window this way).
        uint8_t* p = RowOf(*this, y) + int64_t(start) * 4;
        for (int32_t i = 0; i < written; ++i, p += 4) {
            const uint32_t c = coverage[skip + i];
            if (c == 0) continue;
            const uint32_t a = opacity == 255 ? c : uint32_t(opacity) * c / 255u;
            uint32_t v = mapped;
            // Only a partly covered pixel needs the old one. The weights add up to 255, so no
            // channel can exceed 255: with a = 64, black over 200 gives 191 * 200 / 255 = 149.
            if (a < 255) {
                std::memcpy(&v, p, 4);
                const uint32_t nr = ((255 - a) * ((v >> 16) & 255) + a * (r & 255)) / 255;
                const uint32_t ng = ((255 - a) * ((v >> 8) & 255) + a * (g & 255)) / 255;
                const uint32_t nb = ((255 - a) * (v & 255) + a * (b & 255)) / 255;
                v = (nr << 16) | (ng << 8) | nb;
            }
            std::memcpy(p, &v, 4);
        }
        return;
    }
    for (int32_t i = 0; i < written; ++i) {
        const uint32_t c = coverage[skip + i];
        if (c == 0) continue;
        const uint32_t a = opacity == 255 ? c : uint32_t(opacity) * c / 255u;
        const int32_t px = start + i;
        if (a >= 255) {
            WriteRaw(px, y, mapped);
            continue;
        }
        // The old pixel is widened to 0..255 channels, blended there and mapped back, which at 8
        // bits costs a palette search per pixel.
        uint32_t dr, dg, db;
        UnmapPixel(ReadRaw(px, y), dr, dg, db);
        const uint32_t nr = ((255 - a) * dr + a * (r & 255)) / 255;
        const uint32_t ng = ((255 - a) * dg + a * (g & 255)) / 255;
        const uint32_t nb = ((255 - a) * db + a * (b & 255)) / 255;
        WriteRaw(px, y, MapRgb(nr, ng, nb));
    }
}

void Surface::FillRectBlend(const Rect& rect, uint32_t r, uint32_t g, uint32_t b, int32_t opacity) {
    if (opacity <= 0 || !IsUsable()) return;
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, width);
    const int32_t bottom = std::min(rect.bottom, height);
    if (left >= right || top >= bottom) return;
    const uint8_t* full = FullCoverageRow();
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; x += 4096) {
            BlendCoverageRow(x, y, std::min(4096, right - x), full, r, g, b, opacity);
        }
    }
}

void Surface::FillRect(const Rect& rect, uint32_t value) {
    if (!IsUsable()) return;
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, width);
    const int32_t bottom = std::min(rect.bottom, height);
    if (left >= right || top >= bottom) return;
    for (int32_t y = top; y < bottom; ++y) {
        if (Depth(*this) == 32) {
            uint8_t* p = RowOf(*this, y) + int64_t(left) * 4;
            for (int32_t x = left; x < right; ++x, p += 4) std::memcpy(p, &value, 4);
        } else {
            for (int32_t x = left; x < right; ++x) WriteRaw(x, y, value);
        }
    }
}

void Surface::DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t on,
                             int32_t off) {
    if (!IsUsable()) return;
    if (on < 0) on = 0;
    if (off < 0) off = 0;
    const int32_t period = on + off;
    if (period < 1) return;
    const int64_t dx = x1 >= x0 ? int64_t(x1) - x0 : int64_t(x0) - x1;
    const int64_t dy = y1 >= y0 ? int64_t(y1) - y0 : int64_t(y0) - y1;
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int64_t e = 2 * (dx - dy);
    int64_t x = x0;
    int64_t y = y0;
    // The cap bounds the work when an end lies far away: a line needing more steps stops short.
    for (int32_t i = 0; i < 8192; ++i) {
        // The dash phase counts steps outside the surface too, so a line entering from beyond the
        // edge keeps its pattern. With on = 4 and off = 2, steps 0 to 3 are drawn and 4 and 5 left
        // out.
        if (i % period < on && x >= 0 && x < width && y >= 0 && y < height) WriteRaw(int32_t(x), int32_t(y), value);
        if (x == x1 && y == y1) break;
        // Both tests need the error from before either step. From (0, 0) to (3, 1) the path is (0,
        // 0), (1, 1), (2, 1), (3, 1); testing the updated e at (2, 1) would step y to 2 and miss
        // the end point.
        const int64_t before = e;
        if (before > -2 * dy) {
            x += sx;
            e -= 2 * dy;
        }
        if (before < 2 * dx) {
            y += sy;
            e += 2 * dx;
        }
    }
}

bool ClipBlitRect(const Surface& dst, int32_t& x, int32_t& y, const Surface& src, Rect& r) {
    if (!dst.IsUsable() || !src.IsUsable()) return false;
    // 64-bit intermediates: any coordinates may be passed.
    int64_t X = x, Y = y, l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // Trimming the source's left or top moves the destination by the same amount, so the remaining
    // pixels keep their places.
    if (l < 0) {
        X += -l;
        l = 0;
    }
    if (t < 0) {
        Y += -t;
        t = 0;
    }
    rr = std::min<int64_t>(rr, src.width);
    b = std::min<int64_t>(b, src.height);
    // The reverse case: at X = -5, a source span of 0..20 becomes 5..20 drawn at column 0.
    if (X < 0) {
        l += -X;
        X = 0;
    }
    if (Y < 0) {
        t += -Y;
        Y = 0;
    }
    // Needs the final X and l, so it comes after the other trims: at X = 95 in a destination 100
    // wide, a span of 0..20 overshoots by 15 and rr becomes 5.
    if (X + (rr - l) > dst.width) rr -= X + (rr - l) - dst.width;
    if (Y + (b - t) > dst.height) b -= Y + (b - t) - dst.height;
    if (!(l < rr && t < b)) return false;
    x = int32_t(X);
    y = int32_t(Y);
    r = Rect{int32_t(l), int32_t(t), int32_t(rr), int32_t(b)};
    return true;
}

bool BlendBlit(Surface& dst, int32_t x, int32_t y, const Surface& src, const Rect& srcRect, int32_t opacity,
               uint32_t tint) {
    Rect r = srcRect;
    if (!ClipBlitRect(dst, x, y, src, r)) return false;
    if (Depth(dst) != 32 || Depth(src) != 32) return false;
    if (opacity < 0) opacity = 0;
    const bool tinted = (tint & 0xFFFFFF) != 0xFFFFFF;
    const uint32_t tr = (tint >> 16) & 255, tg = (tint >> 8) & 255, tb = tint & 255;
    for (int32_t row = r.top; row < r.bottom; ++row) {
        // Bytes are taken as blue, green, red, alpha in memory; neither surface's masks are
        // consulted.
        const uint8_t* s = RowOf(src, row) + int64_t(r.left) * 4;
        uint8_t* d = RowOf(dst, y + (row - r.top)) + int64_t(x) * 4;
        for (int32_t col = r.left; col < r.right; ++col, s += 4, d += 4) {
            const uint32_t a = s[3];
            if (a == 0) continue;
            // Rounds to nearest: opacity 150 with alpha 100 gives 15127 / 255 = 59. Opacity 0
            // gives 0 for every pixel, and the call still returns true.
            const uint32_t o = opacity >= 255 ? a : (uint32_t(opacity) * a + 127) / 255;
            if (o == 0) continue;
            uint32_t sb = s[0], sg = s[1], sr = s[2];
            if (tinted) {
                sb = (sb * tb + 127) / 255;
                sg = (sg * tg + 127) / 255;
                sr = (sr * tr + 127) / 255;
            }
            if (o == 255) {
                if (!tinted) {
                    std::memcpy(d, s, 4);
                } else {
                    d[0] = uint8_t(sb);
                    d[1] = uint8_t(sg);
                    d[2] = uint8_t(sr);
                    d[3] = s[3];
                }
                continue;
            }
            // The destination's fourth byte stays as it was here, while the opaque branch above
            // stores the source's alpha.
            d[0] = uint8_t((o * sb + (255 - o) * d[0] + 128) / 255);
            d[1] = uint8_t((o * sg + (255 - o) * d[1] + 128) / 255);
            d[2] = uint8_t((o * sr + (255 - o) * d[2] + 128) / 255);
        }
    }
    return true;
}

// An unusable surface reads as 0, the same as a real zero pixel.
uint32_t ReadImagePixel(const Surface& surface, int32_t x, int32_t y) {
    if (!surface.IsUsable()) return 0;
    return surface.ReadRaw(x, y);
}

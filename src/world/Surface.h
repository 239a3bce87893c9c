// The software pixel target: a description of memory someone else owns, and the clipped
// reads, fills and blits that every software drawing goes through. The atlas plane keeps its
// pixels in this layout too, which is why it lives beside the world rather than the renderer.
#pragma once

#include <cstdint>

// Left, top, right, bottom in pixels; right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect& other) const = default;
};

// The one colour table of every 8-bit surface, 0x00RRGGBB.
extern uint32_t SurfacePalette[256];

struct Surface {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;  // 8, 16, 24 or 32; anything else is read as 32
    uint32_t redMask = 0xFF0000;
    uint32_t greenMask = 0x00FF00;
    uint32_t blueMask = 0x0000FF;

    // Describes a 32-bit block with the standard masks; a pitch of 0 means width * 4.
    Surface& Init(void* block, int32_t w, int32_t h, int32_t rowPitch);
    bool IsUsable() const { return pixels != nullptr && width > 0 && height > 0 && pitch != 0; }
    // 32 bits with red, green and blue in the usual places (or no masks): a pixel is 0x00RRGGBB.
    bool IsPlainXrgb() const;

    uint32_t MapRgb(uint32_t r, uint32_t g, uint32_t b) const;
    void UnmapPixel(uint32_t value, uint32_t& r, uint32_t& g, uint32_t& b) const;

    void BlendCoverageRow(int32_t x, int32_t y, int32_t count, const uint8_t* coverage, uint32_t r, uint32_t g,
                          uint32_t b, int32_t opacity);
    void FillRectBlend(const Rect& rect, uint32_t r, uint32_t g, uint32_t b, int32_t opacity);
    void FillRect(const Rect& rect, uint32_t value);
    void DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t on, int32_t off);

    // Raw pixel access at the surface's depth; the caller keeps (x, y) inside.
    uint32_t ReadRaw(int32_t x, int32_t y) const;
    void WriteRaw(int32_t x, int32_t y, uint32_t value);
};

// Clips a blit of the source rectangle to destination position (x, y) against both surfaces.
bool ClipBlitRect(const Surface& dst, int32_t& x, int32_t& y, const Surface& src, Rect& srcRect);

// Alpha-blends a 32-bit source rectangle onto a 32-bit destination at (x, y), with an opacity
// 0..255 and a tint 0xRRGGBB (0xFFFFFF for none). False when nothing was in range.
bool BlendBlit(Surface& dst, int32_t x, int32_t y, const Surface& src, const Rect& srcRect, int32_t opacity,
               uint32_t tint);

// The raw pixel value at (x, y), read at the surface's depth; the caller keeps (x, y) inside.
uint32_t ReadImagePixel(const Surface& surface, int32_t x, int32_t y);

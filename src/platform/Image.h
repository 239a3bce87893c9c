// Image decoding for the artwork: PNG through libpng, and 8-bit palettised bitmaps through our
// own reader. Both give top-down rows; neither applies gamma or colour management.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Pages.h"

namespace plat {

// A picture's pixels: every one is written by whoever fills the buffer.
using PixelRows = std::vector<uint32_t, mem::UnsetAllocator<uint32_t>>;

// 32-bit pixels, bytes B, G, R, A in memory (0xAARRGGBB as a little-endian word), not
// premultiplied, row after row with no padding.
struct DecodedPixels {
    PixelRows pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// The largest width or height either decoder accepts.
inline constexpr int32_t kMaxImageSide = 16384;

// Decodes a PNG of any colour type and depth to 32-bit BGRA: palettes and tRNS expanded, grey
// widened to RGB, 16-bit samples rounded down to 8, a missing alpha made 0xFF. The size must be
// 1..16384 each way and, for an expected width or height above 0, equal it. On any failure the
// result is false, out is left as it was and why (when given) says what was wrong. The chunk
// list, the size and how much compressed data there is are checked before anything is decoded.
bool DecodePng(std::span<const uint8_t> bytes, int32_t expectWidth, int32_t expectHeight, DecodedPixels& out,
               std::string* why = nullptr);

// An 8-bit palettised bitmap as its indices and its colour table.
struct Bitmap8 {
    std::vector<uint8_t> indices;  // top-down rows of width bytes
    uint32_t palette[256] = {};    // 0x00RRGGBB; entries past the colour table are 0
    int32_t paletteCount = 0;      // entries the colour table gave
    int32_t width = 0;
    int32_t height = 0;
};

// Reads a bitmap file (with its 14-byte file header) or a bare device-independent bitmap
// (starting with its info header). Only 8 bits per pixel with no compression is accepted;
// bottom-up and top-down rows are both read into top-down order. Sizes 1..16384 each way.
// On any failure the result is false and out is left as it was.
bool DecodeBmp8(std::span<const uint8_t> bytes, Bitmap8& out);

// True when the bytes start like a bitmap file ("BM").
bool LooksLikeBmp(std::span<const uint8_t> bytes);

// The width and height of a PNG or a bitmap as the decoders above would give them, read from its
// headers (and, for a PNG, its chunk list) without decoding a pixel. False, with why in words, when
// the decoders would refuse what the headers say.
bool ReadPictureSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height, std::string& why);

}  // namespace plat

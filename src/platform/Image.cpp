#include "platform/Image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace plat {

namespace {

// Everything libpng may touch between setjmp and a longjmp lives here, in memory the
// decoding frame only points at, so nothing is left indeterminate by the jump.
struct PngRead {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint32_t> pixels;
    std::vector<png_bytep> rows;
    uint32_t width = 0;
    uint32_t height = 0;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngRead*>(png_get_io_ptr(png));
    if (state->offset > state->bytes.size() || length > state->bytes.size() - state->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// No C++ object is made in this frame after setjmp: a failure jumps back here and returns false.
bool DecodeInto(PngRead* state, int32_t expectWidth, int32_t expectHeight) {
    if (setjmp(png_jmpbuf(state->png))) return false;

    png_set_read_fn(state->png, state, ReadFromMemory);
    png_set_user_limits(state->png, kMaxImageSide, kMaxImageSide);
    png_read_info(state->png, state->info);

    const png_uint_32 width = png_get_image_width(state->png, state->info);
    const png_uint_32 height = png_get_image_height(state->png, state->info);
    if (width < 1 || height < 1 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide)) return false;
    if (expectWidth > 0 && width != uint32_t(expectWidth)) return false;
    if (expectHeight > 0 && height != uint32_t(expectHeight)) return false;

    png_set_expand(state->png);
    png_set_gray_to_rgb(state->png);
    png_set_scale_16(state->png);
    png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(state->png);  // with the filler after: B, G, R, A
    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    if (png_get_rowbytes(state->png, state->info) != size_t(width) * 4) return false;

    state->width = width;
    state->height = height;
    state->pixels.assign(size_t(width) * height, 0);
    state->rows.assign(height, nullptr);
    for (png_uint_32 y = 0; y < height; ++y) {
        state->rows[y] = reinterpret_cast<png_bytep>(state->pixels.data() + size_t(y) * width);
    }
    png_read_image(state->png, state->rows.data());
    png_read_end(state->png, nullptr);
    return true;
}

uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

bool DecodePng(std::span<const uint8_t> bytes, int32_t expectWidth, int32_t expectHeight, DecodedPixels& out) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return false;
    PngRead state;
    state.bytes = bytes;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!state.png) return false;
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        return false;
    }
    bool ok = false;
    try {
        ok = DecodeInto(&state, expectWidth, expectHeight);
    } catch (...) {
        ok = false;  // the pixel buffer could not be had
    }
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    if (!ok) return false;
    out.pixels = std::move(state.pixels);
    out.width = int32_t(state.width);
    out.height = int32_t(state.height);
    return true;
}

bool LooksLikeBmp(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool DecodeBmp8(std::span<const uint8_t> bytes, Bitmap8& out) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t infoAt = 0;
    size_t bitsAt = 0;
    bool haveFileHeader = false;
    if (LooksLikeBmp(bytes)) {
        if (size < 14) return false;
        haveFileHeader = true;
        infoAt = 14;
        bitsAt = ReadU32(data + 10);
    }
    if (size < infoAt + 40) return false;
    const uint8_t* info = data + infoAt;
    const uint32_t infoSize = ReadU32(info);
    // The info header and its later versions (V4, V5) all begin with the same 40 bytes.
    if (infoSize < 40 || infoSize > size - infoAt) return false;
    const int32_t width = int32_t(ReadU32(info + 4));
    const int32_t rawHeight = int32_t(ReadU32(info + 8));
    const uint32_t planes = ReadU16(info + 12);
    const uint32_t bitCount = ReadU16(info + 14);
    const uint32_t compression = ReadU32(info + 16);
    const uint32_t colours = ReadU32(info + 32);
    if (planes != 1 || bitCount != 8 || compression != 0) return false;
    if (rawHeight == INT32_MIN) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;

    const uint32_t tableCount = colours == 0 ? 256u : colours;
    if (tableCount > 256) return false;
    const size_t tableAt = infoAt + infoSize;
    if (tableAt > size || size_t(tableCount) * 4 > size - tableAt) return false;
    if (!haveFileHeader) bitsAt = tableAt + size_t(tableCount) * 4;

    const size_t stride = ((size_t(width) * 8 + 31) / 32) * 4;
    if (bitsAt < tableAt + size_t(tableCount) * 4 && haveFileHeader) {
        // A file header that points into its own colour table is damaged.
        return false;
    }
    if (bitsAt > size || stride * size_t(height) > size - bitsAt) return false;

    Bitmap8 result;
    result.width = width;
    result.height = height;
    result.paletteCount = int32_t(tableCount);
    for (uint32_t i = 0; i < tableCount; ++i) {
        const uint8_t* q = data + tableAt + size_t(i) * 4;  // blue, green, red, reserved
        result.palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | uint32_t(q[0]);
    }
    try {
        result.indices.resize(size_t(width) * size_t(height));
    } catch (...) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sourceRow = topDown ? y : height - 1 - y;
        std::memcpy(result.indices.data() + size_t(y) * size_t(width), data + bitsAt + size_t(sourceRow) * stride,
                    size_t(width));
    }
    out = std::move(result);
    return true;
}

}  // namespace plat

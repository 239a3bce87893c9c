#include "platform/Image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace plat {

namespace {

// Everything libpng may touch between setjmp and a longjmp lives here, in memory the
// decoding frame only points at, so nothing is left indeterminate by the jump.
struct PngRead {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PixelRows pixels;
    std::vector<png_bytep> rows;
    uint32_t width = 0;
    uint32_t height = 0;
    char error[160] = {};  // libpng's words for why it gave up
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

void KeepErrorAndJump(png_structp png, png_const_charp message) {
    if (auto* state = static_cast<PngRead*>(png_get_error_ptr(png)))
        std::snprintf(state->error, sizeof state->error, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// The largest ancillary chunk libpng may allocate for (text, colour profiles, ...): the game
// reads none of them, and a declared length must not become an allocation.
constexpr png_alloc_size_t kMaxChunkMemory = 1u << 20;

// Deflate packs at most about 1032 bytes into one; more pixel bytes than that from the
// picture's compressed data means a picture that cannot be what it claims.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::string ChunkName(const uint8_t* p) {
    std::string name;
    for (int i = 0; i < 4; ++i) name += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
    return name;
}

// Walks the chunk list and the header before libpng sees a byte: every chunk must fit in the
// file, the size must be allowed and expected, and the compressed data must be able to hold it.
bool CheckPngLayout(std::span<const uint8_t> bytes, int32_t expectWidth, int32_t expectHeight, std::string& why) {
    char text[200];
    const size_t size = bytes.size();
    if (size < 8 + 8 + 13 + 4 || ReadBe32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        why = "the picture has no PNG header chunk";
        return false;
    }
    const uint8_t* ihdr = bytes.data() + 16;
    const uint32_t width = ReadBe32(ihdr);
    const uint32_t height = ReadBe32(ihdr + 4);
    if (width < 1 || height < 1 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide)) {
        std::snprintf(text, sizeof text, "the picture is %u x %u pixels; each side must be 1 to %d", width, height,
                      kMaxImageSide);
        why = text;
        return false;
    }
    if ((expectWidth > 0 && width != uint32_t(expectWidth)) || (expectHeight > 0 && height != uint32_t(expectHeight))) {
        std::snprintf(text, sizeof text, "the picture is %u x %u pixels, not the expected %d x %d", width, height,
                      expectWidth > 0 ? expectWidth : int32_t(width), expectHeight > 0 ? expectHeight : int32_t(height));
        why = text;
        return false;
    }
    uint64_t compressed = 0;
    size_t at = 8;
    while (at < size) {
        if (size - at < 8) {
            std::snprintf(text, sizeof text, "the picture is cut short at byte %zu", at);
            why = text;
            return false;
        }
        const uint32_t length = ReadBe32(bytes.data() + at);
        const size_t follow = size - at - 8;  // its data and its CRC
        if (length > 0x7FFFFFFFu || follow < 4 || length > follow - 4) {
            std::snprintf(text, sizeof text, "the picture's %s chunk at byte %zu declares %u bytes, but only %zu follow",
                          ChunkName(bytes.data() + at + 4).c_str(), at, length, follow);
            why = text;
            return false;
        }
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) compressed += length;
        const bool end = std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0;
        at += size_t(length) + 12;
        if (end) break;
    }
    static constexpr uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t channels = ihdr[9] < 7 ? kChannels[ihdr[9]] : 0;
    const uint64_t rowBytes = (uint64_t(width) * channels * ihdr[8] + 7) / 8 + 1;
    if (uint64_t(height) * rowBytes > compressed * kMaxDeflateRatio + 1024) {
        std::snprintf(text, sizeof text,
                      "the picture's %llu bytes of compressed data cannot hold %u x %u pixels",
                      static_cast<unsigned long long>(compressed), width, height);
        why = text;
        return false;
    }
    return true;
}

// No C++ object is made in this frame after setjmp: a failure jumps back here and returns false.
bool DecodeInto(PngRead* state, int32_t expectWidth, int32_t expectHeight) {
    if (setjmp(png_jmpbuf(state->png))) return false;

    png_set_read_fn(state->png, state, ReadFromMemory);
    png_set_user_limits(state->png, kMaxImageSide, kMaxImageSide);
    // A damaged picture is refused, not read past with a warning nobody sees.
    png_set_benign_errors(state->png, 0);
    png_set_chunk_malloc_max(state->png, kMaxChunkMemory);
    static const png_byte kUnused[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                       'i', 'C', 'C', 'P', 0, 's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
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

bool DecodePng(std::span<const uint8_t> bytes, int32_t expectWidth, int32_t expectHeight, DecodedPixels& out,
               std::string* why) {
    std::string reason;
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return refuse("the picture is not a PNG");
    if (!CheckPngLayout(bytes, expectWidth, expectHeight, reason)) return refuse(reason);
    PngRead state;
    state.bytes = bytes;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, KeepErrorAndJump, IgnoreWarning);
    if (!state.png) return refuse("out of memory for the PNG reader");
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        return refuse("out of memory for the PNG reader");
    }
    bool ok = false;
    try {
        ok = DecodeInto(&state, expectWidth, expectHeight);
    } catch (...) {
        ok = false;  // the pixel buffer could not be had
        std::snprintf(state.error, sizeof state.error, "out of memory for the pixels");
    }
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    if (!ok) return refuse(std::string("the PNG picture is damaged: ") + (state.error[0] ? state.error : "unreadable"));
    out.pixels = std::move(state.pixels);
    out.width = int32_t(state.width);
    out.height = int32_t(state.height);
    return true;
}

bool LooksLikeBmp(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

namespace {

// Where a bitmap's parts lie, as its headers say.
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    size_t tableAt = 0;
    uint32_t tableCount = 0;
    size_t bitsAt = 0;
    size_t stride = 0;
};

// The headers of an 8-bit bitmap with no compression, checked against the bytes there are.
bool ReadBmpLayout(std::span<const uint8_t> bytes, BmpLayout& layout) {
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
    layout = BmpLayout{width, height, topDown, tableAt, tableCount, bitsAt, stride};
    return true;
}

}  // namespace

bool DecodeBmp8(std::span<const uint8_t> bytes, Bitmap8& out) {
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, layout)) return false;
    const uint8_t* data = bytes.data();
    const int32_t width = layout.width;
    const int32_t height = layout.height;

    Bitmap8 result;
    result.width = width;
    result.height = height;
    result.paletteCount = int32_t(layout.tableCount);
    for (uint32_t i = 0; i < layout.tableCount; ++i) {
        const uint8_t* q = data + layout.tableAt + size_t(i) * 4;  // blue, green, red, reserved
        result.palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | uint32_t(q[0]);
    }
    try {
        result.indices.resize(size_t(width) * size_t(height));
    } catch (...) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sourceRow = layout.topDown ? y : height - 1 - y;
        std::memcpy(result.indices.data() + size_t(y) * size_t(width),
                    data + layout.bitsAt + size_t(sourceRow) * layout.stride, size_t(width));
    }
    out = std::move(result);
    return true;
}

bool ReadPictureSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height, std::string& why) {
    if (LooksLikeBmp(bytes)) {
        BmpLayout layout;
        if (!ReadBmpLayout(bytes, layout)) {
            why = "the picture is not an 8-bit bitmap this game reads";
            return false;
        }
        width = layout.width;
        height = layout.height;
        return true;
    }
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        why = "the picture is not a PNG";
        return false;
    }
    if (!CheckPngLayout(bytes, 0, 0, why)) return false;
    width = int32_t(ReadBe32(bytes.data() + 16));
    height = int32_t(ReadBe32(bytes.data() + 20));
    return true;
}

}  // namespace plat

/*
 * Turns a block of 32-bit pixels into an RGB PNG through libpng, one converted row at a time, so
 * only a single row is held besides the caller's pixels. Each failure returns false with message
 * set; success leaves message untouched.
 */
#include "platform/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/Text.h"

namespace plat {

bool WritePngFile(std::u16string_view path, const uint32_t* pixels, int32_t width, int32_t height, int32_t pitchWords,
                  std::string& message) {
    if (!pixels || width <= 0 || height <= 0 || pitchWords < width) {
        message = "has no pixels to write";
        return false;
    }
    std::FILE* file = std::fopen(Utf16ToUtf8(path).c_str(), "wb");
    if (!file) {
        message = "could not be created";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    bool written = false;
    // A libpng error jumps back here with a nonzero value, which skips the writing and goes on to
    // the clean-up below.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y) {
            // Widened before multiplying, so a large picture's offset does not overflow 32 bits.
            const uint32_t* source = pixels + static_cast<size_t>(y) * pitchWords;
            for (int32_t x = 0; x < width; ++x) {
                // The word 0xFF102030 becomes the bytes 10, 20, 30 in hex.
                row[3 * x] = static_cast<uint8_t>(source[x] >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(source[x] >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(source[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(file) != 0) written = false;
    if (!written) message = "could not be written";
    return written;
}

}  // namespace plat

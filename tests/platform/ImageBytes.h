// Small image files made in memory for the decoder tests: PNG with stored (uncompressed) deflate
// blocks, and 8-bit bitmaps with or without their file header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testimg {

// Builds PNG and BMP files by appending bytes to a vector, so that tests can choose sizes, depths
// and header fields freely. PngRgba turns colour words into scanlines for Png, which wraps header,
// palette and pixel data in chunks through PutChunk, with Crc32 supplying the checksum. Bmp8
// writes its headers, colour table and rows straight out. PNG numbers go out big-endian and BMP
// ones little-endian, hence the paired helpers.
inline void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
inline void PutU32LE(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}
inline void PutU16LE(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Returns the raw register without the final inversion, so PutChunk inverts it; a caller could
// also pass the result back as crc to carry on over more data.
inline uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutU32BE(out, uint32_t(body.size()));
    // The checksum covers type and body but not the length, so these two are joined before it is
    // taken. Exactly four characters of type are read.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutU32BE(out, Crc32(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

// Raw scanlines (each without its filter byte) at the given colour type and bit depth.
// palette: RGB triples for colour type 3; trns: the tRNS chunk's body, if any.
inline std::vector<uint8_t> Png(int32_t width, int32_t height, int colourType, int bitDepth,
                                const std::vector<std::vector<uint8_t>>& rows,
                                const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutU32BE(ihdr, uint32_t(width));
    PutU32BE(ihdr, uint32_t(height));
    ihdr.push_back(uint8_t(bitDepth));
    ihdr.push_back(uint8_t(colourType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    PutChunk(out, "IHDR", ihdr);
    if (!palette.empty()) PutChunk(out, "PLTE", palette);
    if (!trns.empty()) PutChunk(out, "tRNS", trns);

    std::vector<uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // A stored block's length has 16 bits, so raw is split at 65535 bytes: 70000 bytes make blocks
    // of 65535 and 4465. The test stands at the end so that empty raw still gets one final block,
    // of length 0.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        PutU16LE(z, uint32_t(n));
        PutU16LE(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 runs over the unpacked bytes, filter bytes included, and goes out big-endian
    // although the block lengths are little-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BE(z, (b << 16) | a);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

// An 8-bit RGBA PNG from 0xAARRGGBB words.
inline std::vector<uint8_t> PngRgba(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[size_t(y) * size_t(width) + size_t(x)];
            // PNG wants alpha last: 0x80445566 becomes the bytes 44 55 66 80.
            rows[size_t(y)].insert(rows[size_t(y)].end(),
                                   {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    return Png(width, height, 6, 8, rows);
}

// An 8-bit palettised bitmap: palette entries 0x00RRGGBB; indices top-down.
inline std::vector<uint8_t> Bmp8(int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                                 const std::vector<uint8_t>& indices, bool fileHeader = true, bool topDown = false,
                                 uint32_t compression = 0, uint32_t bitCount = 8) {
    // Rows are padded to a multiple of 4 bytes: width 3 gives 4, width 5 gives 8. This assumes one
    // byte per pixel whatever bitCount says, so another bitCount or compression changes the header
    // fields alone.
    const uint32_t stride = ((uint32_t(width) * 8 + 31) / 32) * 4;
    const uint32_t tableBytes = uint32_t(palette.size()) * 4;
    std::vector<uint8_t> out;
    if (fileHeader) {
        out.push_back('B');
        out.push_back('M');
        PutU32LE(out, 14 + 40 + tableBytes + stride * uint32_t(height));
        PutU32LE(out, 0);
        PutU32LE(out, 14 + 40 + tableBytes);
    }
    PutU32LE(out, 40);
    PutU32LE(out, uint32_t(width));
    PutU32LE(out, uint32_t(topDown ? -height : height));
    PutU16LE(out, 1);
    PutU16LE(out, bitCount);
    PutU32LE(out, compression);
    PutU32LE(out, stride * uint32_t(height));
    PutU32LE(out, 2835);
    PutU32LE(out, 2835);
    PutU32LE(out, uint32_t(palette.size() == 256 ? 0 : palette.size()));
    PutU32LE(out, 0);
    for (uint32_t c : palette) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    for (int32_t i = 0; i < height; ++i) {
        // Bottom-up files store the last row first: with height 2, i = 0 writes y = 1.
        const int32_t y = topDown ? i : height - 1 - i;
        for (int32_t x = 0; x < width; ++x) out.push_back(indices[size_t(y) * size_t(width) + size_t(x)]);
        for (uint32_t p = uint32_t(width); p < stride; ++p) out.push_back(0);
    }
    return out;
}

}  // namespace testimg

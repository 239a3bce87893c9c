// The artwork decoders: PNG of every colour type to BGRA words, and our own 8-bit bitmap reader.
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ImageBytes.h"

namespace {

// Feeds pictures made in memory to the PNG decoder, the 8-bit bitmap decoder and the header-only
// size reader, and checks pixels, sizes and the words of a refusal. Good pictures come from
// testimg; bad ones are made by cutting a good one short, patching its bytes or putting a chunk
// into it. Several tests fill the output first or reuse it, since a refused picture must leave it
// as it was. The table-driven cases carry a name that is shown when they fail.
std::span<const uint8_t> Span(const std::vector<uint8_t>& v) { return std::span<const uint8_t>(v.data(), v.size()); }

TEST(DecodePng, RgbaComesOutAsBgraWords) {
    // The four alphas differ, and the pixel with alpha 0 still has a colour. All must come back
    // unchanged, so a decoder that multiplied colour by alpha or cleared transparent pixels would
    // fail here.
    const std::vector<uint32_t> argb = {0xFF112233, 0x80445566, 0x00778899, 0x7FFFFFFF};
    plat::DecodedPixels out;
    ASSERT_TRUE(plat::DecodePng(Span(testimg::PngRgba(2, 2, argb)), 0, 0, out));
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(std::vector<uint32_t>(out.pixels.begin(), out.pixels.end()), argb);
}

// One 1 x 1 picture: row, palette and trns are the bytes as stored in the file, and want is the
// decoded 0xAARRGGBB word.
struct ColourTypeCase {
    const char* name;
    int colourType;
    int bitDepth;
    std::vector<uint8_t> row;  // one pixel
    std::vector<uint8_t> palette;
    std::vector<uint8_t> trns;
    uint32_t want;
};

class DecodePngColourTypes : public ::testing::TestWithParam<ColourTypeCase> {};

TEST_P(DecodePngColourTypes, ExpandsToOpaqueOrKeyedBgra) {
    const ColourTypeCase& c = GetParam();
    plat::DecodedPixels out;
    ASSERT_TRUE(plat::DecodePng(Span(testimg::Png(1, 1, c.colourType, c.bitDepth, {c.row}, c.palette, c.trns)), 1, 1,
                                out))
        << c.name;
    ASSERT_EQ(out.pixels.size(), 1u);
    EXPECT_EQ(out.pixels[0], c.want) << c.name;
}

// The tRNS case lists one alpha, for entry 0, so that entry turns clear but keeps its colour 09 08
// 07. In the 16-bit case both bytes of a sample are equal, so 0x1212 becomes 0x12 whether the
// decoder rounds or just drops the low byte.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, DecodePngColourTypes,
    ::testing::Values(
        ColourTypeCase{"rgb gets an opaque alpha", 2, 8, {0x10, 0x20, 0x30}, {}, {}, 0xFF102030},
        ColourTypeCase{"grey widens to rgb", 0, 8, {0x7F}, {}, {}, 0xFF7F7F7F},
        ColourTypeCase{"grey with alpha", 4, 8, {0x40, 0x80}, {}, {}, 0x80404040},
        ColourTypeCase{"palette entry", 3, 8, {1}, {0, 0, 0, 0xAA, 0xBB, 0xCC}, {}, 0xFFAABBCC},
        ColourTypeCase{"palette entry made clear by tRNS", 3, 8, {0}, {9, 8, 7, 0xAA, 0xBB, 0xCC}, {0}, 0x00090807},
        ColourTypeCase{"16-bit samples scale to 8", 2, 16, {0x12, 0x12, 0x34, 0x34, 0xFF, 0xFF}, {}, {},
                       0xFF1234FF}));

TEST(DecodePng, RefusesAnUnexpectedSizeAndLeavesTheTargetAlone) {
    plat::DecodedPixels out;
    out.width = 7;
    out.pixels = {1, 2, 3};
    const std::vector<uint8_t> png = testimg::PngRgba(2, 1, {0xFF000000, 0xFF000000});
    // The picture is 2 x 1. An expected side of 0 is not checked, so this call fails on the width
    // alone and the next on the height alone.
    EXPECT_FALSE(plat::DecodePng(Span(png), 3, 0, out));
    EXPECT_FALSE(plat::DecodePng(Span(png), 0, 2, out));
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(std::vector<uint32_t>(out.pixels.begin(), out.pixels.end()), (std::vector<uint32_t>{1, 2, 3}));
    // The same bytes decode once the expected size is right, which shows that the size caused the
    // refusals above.
    EXPECT_TRUE(plat::DecodePng(Span(png), 2, 1, out));
}

TEST(DecodePng, RefusesGarbageAndTruncatedFiles) {
    plat::DecodedPixels out;
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(plat::DecodePng(Span(garbage), 0, 0, out));
    std::vector<uint8_t> png = testimg::PngRgba(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    // The whole file has 136 bytes, so the cut at 68 falls inside the IDAT body: signature and
    // header are intact, and the pixel data runs out.
    png.resize(png.size() / 2);
    EXPECT_FALSE(plat::DecodePng(Span(png), 0, 0, out));
    EXPECT_FALSE(plat::DecodePng({}, 0, 0, out));
}

// A picture with the given chunk put in right after its header chunk.
std::vector<uint8_t> WithChunkAfterHeader(std::vector<uint8_t> png, const char* type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> chunk;
    testimg::PutChunk(chunk, type, body);
    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, body 13, checksum 4),
    // so the next chunk starts at byte 33.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// The signature, a header chunk for the given size, then a chunk header declaring length bytes
// of the given type (the rest as given).
std::vector<uint8_t> HeaderThen(uint32_t width, uint32_t height, uint32_t length, const char* type,
                                const std::vector<uint8_t>& rest = {}) {
    std::vector<uint8_t> png = testimg::PngRgba(1, 1, {0xFF000000});
    png.resize(33);
    // Width sits at byte 16, after the signature and the header chunk's length and type, and
    // height at byte 20. The checksum stays that of the 1 x 1 picture, so for other sizes this
    // suits tests of refusals that don't depend on it.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    testimg::PutU32BE(png, length);
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), rest.begin(), rest.end());
    return png;
}

// A picture that must be refused; says is a part of the expected message, not all of it.
struct HostilePng {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
};

// Each is refused before anything is allocated for it, with words that say what is wrong.
TEST(DecodePng, RefusesHostilePicturesBeforeDecodingThem) {
    // The first case is 33 bytes of signature and header plus 8 of chunk header, so 0 bytes
    // follow. The 16384 x 16384 case keeps both sides within the limit, so it must fail on its
    // data: 2^28 pixels at 4 bytes each would take 1 GiB. Its 16 trailing bytes are 12 of data and
    // 4 of checksum. The last case stops 4 bytes after the signature, too soon for a whole chunk
    // header.
    const HostilePng cases[] = {
        // 41 bytes that once had 560 MiB allocated and zero-filled for their text.
        {"text chunk far longer than the file", HeaderThen(1, 1, 0x2300000Du, "tEXt"),
         "tEXt chunk at byte 33 declares 587202573 bytes, but only 0 follow"},
        {"text chunk of 2 GiB", HeaderThen(1, 1, 0x7FFFFFFFu, "tEXt"), "declares 2147483647 bytes"},
        {"chunk length past 31 bits", HeaderThen(1, 1, 0xFFFFFFF0u, "IDAT"), "IDAT chunk at byte 33 declares 4294967280 bytes"},
        {"side past the limit", HeaderThen(20000, 1, 0, "IEND", {0, 0, 0, 0}), "20000 x 1 pixels; each side must be 1 to 16384"},
        {"a gigapixel from twelve bytes", HeaderThen(16384, 16384, 12, "IDAT", std::vector<uint8_t>(16, 0)),
         "12 bytes of compressed data cannot hold 16384 x 16384 pixels"},
        {"no header chunk", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}, "no PNG header chunk"},
    };
    for (const HostilePng& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, so that the check for empty pixels speaks for this case
        // alone.
        plat::DecodedPixels out;
        std::string why;
        EXPECT_FALSE(plat::DecodePng(Span(c.bytes), 0, 0, out, &why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_TRUE(out.pixels.empty());
    }
}

TEST(DecodePng, SkipsTextItDoesNotReadAndRefusesWhatLibpngCallsBenign) {
    // PutChunk gives the added chunks a correct checksum, so the refusals below can't be put down
    // to a bad one.
    const std::vector<uint8_t> plain = testimg::PngRgba(2, 1, {0xFF102030, 0x80405060});
    plat::DecodedPixels out;
    std::string why;
    // Text is passed over without being held; a chunk past a megabyte is not taken at all.
    ASSERT_TRUE(plat::DecodePng(Span(WithChunkAfterHeader(plain, "tEXt", std::vector<uint8_t>(512u << 10, 'a'))), 2, 1,
                                out, &why))
        << why;
    EXPECT_EQ(std::vector<uint32_t>(out.pixels.begin(), out.pixels.end()), (std::vector<uint32_t>{0xFF102030, 0x80405060}));
    EXPECT_FALSE(plat::DecodePng(Span(WithChunkAfterHeader(plain, "tEXt", std::vector<uint8_t>(2u << 20, 'a'))), 2, 1,
                                 out, &why));
    EXPECT_EQ(why, "the PNG picture is damaged: tEXt: chunk data is too large");
    // A gamma chunk of the wrong length is a "benign" error to libpng; here it is a damaged file.
    EXPECT_FALSE(plat::DecodePng(Span(WithChunkAfterHeader(plain, "gAMA", {0, 1, 2})), 2, 1, out, &why));
    // The text is compared whole although why still held the previous reason, so a decoder must
    // replace it and not append.
    EXPECT_EQ(why, "the PNG picture is damaged: gAMA: invalid");
}

// A 3 x 2 bitmap whose rows are padded to 4 bytes.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
// Top-down rows 0 1 2 and 3 2 1. They differ, so a picture read upside down shows, and at width 3
// a padding byte read as a pixel would shift the second row.
const std::vector<uint8_t> kIndices = {0, 1, 2, 3, 2, 1};

struct BmpLayout {
    const char* name;
    bool fileHeader;
    bool topDown;
};

class DecodeBmp8Layouts : public ::testing::TestWithParam<BmpLayout> {};

// All four layouts must give the same result: top-down indices without padding. Entries 1 and 3
// are pure red and pure blue, so swapped colour channels would show.
TEST_P(DecodeBmp8Layouts, ReadsRowsTopDownWithTheColourTable) {
    const BmpLayout& layout = GetParam();
    plat::Bitmap8 out;
    ASSERT_TRUE(plat::DecodeBmp8(Span(testimg::Bmp8(3, 2, kPalette, kIndices, layout.fileHeader, layout.topDown)), out))
        << layout.name;
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.indices, kIndices);
    EXPECT_EQ(out.paletteCount, 4);
    EXPECT_EQ(out.palette[1], 0xFF0000u);
    EXPECT_EQ(out.palette[3], 0x0000FFu);
    EXPECT_EQ(out.palette[4], 0u);  // past the table
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodeBmp8Layouts,
                         ::testing::Values(BmpLayout{"file, bottom-up", true, false}, BmpLayout{"file, top-down", true, true},
                                           BmpLayout{"bare DIB, bottom-up", false, false},
                                           BmpLayout{"bare DIB, top-down", false, true}));

TEST(DecodeBmp8, RefusesOtherDepthsCompressionAndShortFiles) {
    plat::Bitmap8 out;
    // A marker that must survive all the refusals below.
    out.width = 5;
    EXPECT_FALSE(plat::DecodeBmp8(Span(testimg::Bmp8(3, 2, kPalette, kIndices, true, false, 1)), out));
    EXPECT_FALSE(plat::DecodeBmp8(Span(testimg::Bmp8(3, 2, kPalette, kIndices, true, false, 0, 24)), out));
    std::vector<uint8_t> cut = testimg::Bmp8(3, 2, kPalette, kIndices);
    // The file is bottom-up, so its last byte is the padding of the top row. All pixels are still
    // there, yet the file must be refused.
    cut.pop_back();
    EXPECT_FALSE(plat::DecodeBmp8(Span(cut), out));
    EXPECT_FALSE(plat::DecodeBmp8({}, out));
    EXPECT_EQ(out.width, 5);
}

TEST(DecodeBmp8, RefusesAPixelOffsetPastTheEnd) {
    std::vector<uint8_t> bmp = testimg::Bmp8(3, 2, kPalette, kIndices);
    // The offset was 70 (14 + 40 + 4 entries of 4 bytes); these two bytes make it 0xFFF0, or
    // 65520, in a file of 78 bytes.
    bmp[10] = 0xF0;  // bfOffBits
    bmp[11] = 0xFF;
    plat::Bitmap8 out;
    EXPECT_FALSE(plat::DecodeBmp8(Span(bmp), out));
}

}  // namespace

namespace {

// A picture's size read from its headers is the size the decoders give, and what they refuse for
// its headers it refuses in the same words.
TEST(ReadPictureSize, GivesTheDecodersSizeWithoutDecodingAndRefusesWhatTheyRefuse) {
    const std::vector<uint8_t> png = testimg::PngRgba(3, 2, std::vector<uint32_t>(6, 0xFF102030));
    // The bitmap file is top-down, so its header stores the height as -2 and the reader must give
    // 2. For refused cases, says is a part of the expected reason.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t width;  // 0: refused
        int32_t height;
        const char* says;
    } cases[] = {
        {"a PNG", png, 3, 2, ""},
        {"a bitmap file", testimg::Bmp8(3, 2, kPalette, kIndices, true, true), 3, 2, ""},
        {"a bitmap of another depth", testimg::Bmp8(3, 2, kPalette, kIndices, true, false, 0, 24), 0, 0,
         "the picture is not an 8-bit bitmap this game reads"},
        {"a gigapixel from twelve bytes", HeaderThen(16384, 16384, 12, "IDAT", std::vector<uint8_t>(16, 0)), 0, 0,
         "12 bytes of compressed data cannot hold 16384 x 16384 pixels"},
        {"a side past the limit", HeaderThen(20000, 1, 0, "IEND", {0, 0, 0, 0}), 0, 0, "each side must be 1 to 16384"},
        {"no picture", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, 0, 0, "the picture is not a PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither -1 is a valid side, so a success that failed to set the size would be caught.
        int32_t width = -1, height = -1;
        std::string why;
        EXPECT_EQ(plat::ReadPictureSize(Span(c.bytes), width, height, why), c.width > 0) << why;
        if (c.width > 0) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

}  // namespace

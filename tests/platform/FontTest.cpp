/*
 * Packs tiny font files in memory, byte by byte, and checks how a family name is read from good
 * and damaged ones, then from the shipped fonts. The remaining tests drive the rasteriser: which
 * sizes and faces open, how a private font comes and goes, and whether glyph pictures and
 * positions agree. Registered private fonts and the raster count are state outside the tests, so a
 * font is added before it is opened by name and removed by its handle, and the count is compared
 * with an earlier reading.
 */
#include "platform/Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

// Stores big-endian and grows the buffer with zeros as needed, so fields may be written in any
// order and skipped ones read as zero. Bits above the low 16 are dropped: 0x12345 is stored as 23
// 45.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// The deltas falsify only the numbers written into the record; the text itself still goes into the
// pool whole, so a case can lie about one string without moving the others.
struct NameRecord {
    uint32_t platform;
    uint32_t nameId;
    std::vector<uint8_t> text;  // stored bytes
    int32_t lengthDelta = 0;    // added to the stored length
    int32_t offsetDelta = 0;    // added to the stored offset
};

// Works on code units, not characters: a surrogate pair comes out as two units of two bytes, high
// byte first.
std::vector<uint8_t> Utf16Be(std::u16string_view text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A font file holding one table directory entry ("name") and the given records.
std::vector<uint8_t> FontWithNames(const std::vector<NameRecord>& records, uint32_t countDelta = 0) {
    // Layout follows the real number of records; countDelta changes only the count the table
    // claims to have.
    std::vector<uint8_t> b;
    Put32(b, 0, 0x00010000);
    Put16(b, 4, 1);             // one table
    Put32(b, 12, 0x6E616D65);   // "name"
    // The 12-byte file header plus one 16-byte directory entry.
    const size_t table = 28;
    // The offset field of the entry. Its checksum and length stay zero, so the cases that expect a
    // name need a reader that does not depend on that length.
    Put32(b, 12 + 8, table);
    // Counted from the start of the table: with two records it is 30, which puts the pool at byte
    // 58 of the file.
    const size_t strings = 6 + records.size() * 12;
    Put16(b, table, 0);
    Put16(b, table + 2, static_cast<uint32_t>(records.size() + countDelta));
    Put16(b, table + 4, static_cast<uint32_t>(strings));
    size_t stringAt = 0;
    std::vector<uint8_t> pool;
    for (size_t i = 0; i < records.size(); ++i) {
        const NameRecord& r = records[i];
        const size_t at = table + 6 + i * 12;
        Put16(b, at, r.platform);
        Put16(b, at + 2, r.platform == 3 ? 1 : 0);
        Put16(b, at + 6, r.nameId);
        // The sum is made in signed arithmetic so that a negative delta works: "Odd" takes 6
        // bytes, and -1 stores 5.
        Put16(b, at + 8, static_cast<uint32_t>(static_cast<int32_t>(r.text.size()) + r.lengthDelta));
        // Relative to the pool, not to the file or the table.
        Put16(b, at + 10, static_cast<uint32_t>(static_cast<int32_t>(stringAt) + r.offsetDelta));
        pool.insert(pool.end(), r.text.begin(), r.text.end());
        stringAt += r.text.size();
    }
    b.resize(table + strings, 0);
    b.insert(b.end(), pool.begin(), pool.end());
    return b;
}

// The family is compared only when found is true, so the failing cases leave it empty.
struct NameCase {
    const char* what;
    std::vector<uint8_t> file;
    bool found;
    std::u16string family;
};

TEST(FontFamilyName, ReadsTheFamilyOrRefusesBadTables) {
    const NameRecord windows{3, 1, Utf16Be(u"Sample Sans")};
    const NameRecord mac{1, 1, Bytes("Mac Sample")};
    std::vector<NameCase> cases;
    cases.push_back({"a Windows record", FontWithNames({windows}), true, u"Sample Sans"});
    cases.push_back({"a Macintosh-only record", FontWithNames({mac}), true, u"Mac Sample"});
    // The Macintosh record comes first in the table, so a reader that took the first match would
    // fail here.
    cases.push_back({"Windows after Macintosh wins", FontWithNames({mac, windows}), true, u"Sample Sans"});
    // Name id 4 sits on the preferred platform, yet must not beat id 1 on the other one.
    cases.push_back({"other name ids are ignored", FontWithNames({{3, 4, Utf16Be(u"Full Name")}, mac}), true,
                     u"Mac Sample"});
    // Five stored bytes hold two whole units and one stray byte, hence "Od".
    cases.push_back({"an odd UTF-16 length drops the half unit", FontWithNames({{3, 1, Utf16Be(u"Odd"), -1}}),
                     true, u"Od"});
    // The 26 letters and five digits make 31.
    cases.push_back({"more than 31 characters are cut",
                     FontWithNames({{3, 1, Utf16Be(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")}}), true,
                     u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"});
    cases.push_back({"a string offset past the end is skipped", FontWithNames({{3, 1, Utf16Be(u"Lost"), 0, 4000}, mac}),
                     true, u"Mac Sample"});
    cases.push_back({"a length past the end is skipped", FontWithNames({{3, 1, Utf16Be(u"Long"), 300}}), false,
                     u""});
    // The count says 501. The real record ends at byte 46 of 56, so a second 12-byte record would
    // already run past the end.
    cases.push_back({"a record count larger than the table", FontWithNames({mac}, 500), true, u"Mac Sample"});
    std::vector<uint8_t> truncated = FontWithNames({windows});
    // The table header ends at byte 34 and its first record at 46, so the cut falls inside that
    // record.
    truncated.resize(40);
    cases.push_back({"a truncated table", truncated, false, u""});
    std::vector<uint8_t> badMagic = FontWithNames({windows});
    badMagic[0] = 'X';
    cases.push_back({"an unknown magic", badMagic, false, u""});
    std::vector<uint8_t> farTable = FontWithNames({windows});
    // Overwrites the directory entry's offset, at 12 + 8, with 1048576, far beyond this 68-byte
    // file.
    Put32(farTable, 20, 1u << 20);
    cases.push_back({"a name table outside the file", farTable, false, u""});
    cases.push_back({"too short to be a font", std::vector<uint8_t>(12, 0), false, u""});
    cases.push_back({"no name record at all", FontWithNames({}), false, u""});

    for (const NameCase& c : cases) {
        // Starts with a wrong value, so a reader that returns true without writing the name fails
        // the comparison.
        std::u16string family = u"untouched";
        EXPECT_EQ(plat::font::ReadFontFamilyName(c.file, family), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(plat::Utf16ToUtf8(family), plat::Utf16ToUtf8(c.family)) << c.what;
        }
    }
}

// The semibold and medium files carry the weight in their family name, while the bold one has the
// bare family; code that opens these faces by name has to ask accordingly.
TEST(FontFamilyName, ShippedFontsGiveTheirNameIdOneFamily) {
    const struct {
        const char* file;
        const char16_t* family;
    } fonts[] = {
        {"BarlowCondensed_600SemiBold.ttf", u"Barlow Condensed SemiBold"},
        {"BarlowCondensed_700Bold.ttf", u"Barlow Condensed"},
        {"IBMPlexMono_500Medium.ttf", u"IBM Plex Mono Medium"},
    };
    for (const auto& f : fonts) {
        std::u16string family;
        const std::string path = std::string(FYQ_SOURCE_DIR) + "/assets/fonts/" + f.file;
        ASSERT_TRUE(plat::font::ReadFontFamilyNameOfFile(plat::Utf8ToUtf16(path), family)) << f.file;
        EXPECT_EQ(family, f.family) << f.file;
    }
}

TEST(FontRaster, SizesOutsideFourTo256FailBeforeRasterising) {
    const uint64_t before = plat::font::GlyphRasterCount();
    // 3 and 257 lie just outside the range. The face itself exists, so a null result comes from
    // the size.
    for (int32_t size : {3, 257, 0, -24}) EXPECT_EQ(plat::font::OpenRasterFont(u"Courier New", size, false), nullptr);
    EXPECT_EQ(plat::font::GlyphRasterCount(), before);
}

TEST(FontRaster, OnlyTheTwoSystemFacesExistAndNothingIsSubstituted) {
    EXPECT_TRUE(plat::font::IsFaceAvailable(u"Courier New"));
    // Lower case on purpose: face names match without regard to case.
    EXPECT_TRUE(plat::font::IsFaceAvailable(u"arial"));
    for (const char16_t* missing : {u"Consolas", u"Lucida Console", u"Segoe UI", u"Tahoma", u"Verdana"}) {
        EXPECT_FALSE(plat::font::IsFaceAvailable(missing));
        EXPECT_EQ(plat::font::OpenRasterFont(missing, 24, false), nullptr);
    }
    auto mono = plat::font::OpenRasterFont(u"Courier New", 24, false);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->FaceName(), u"Courier New");
    // A metric-compatible stand-in: every advance of a 24 px monospaced face is 0.6 em.
    EXPECT_EQ(mono->Advance(U'M'), 14);
    // A narrow letter must advance as far as a wide one: 0.6 × 24 is 14.4, expected as the whole
    // number 14.
    EXPECT_EQ(mono->Advance(U'i'), 14);
    EXPECT_GT(mono->Metrics().ascent, mono->Metrics().descent);
    EXPECT_EQ(mono->Metrics().height, mono->Metrics().ascent + mono->Metrics().descent);
}

TEST(FontRaster, PrivateFontsAreFoundByFamilyAndGoneWhenRemoved) {
    const std::string path = std::string(FYQ_SOURCE_DIR) + "/assets/fonts/BarlowCondensed_600SemiBold.ttf";
    // Holds only if no earlier test in the process has left this font registered.
    EXPECT_FALSE(plat::font::IsFaceAvailable(u"Barlow Condensed SemiBold"));
    const int32_t handle = plat::font::AddPrivateFontFile(plat::Utf8ToUtf16(path));
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(plat::font::IsFaceAvailable(u"barlow condensed semibold"));
    auto face = plat::font::OpenRasterFont(u"Barlow Condensed SemiBold", 19, false);
    ASSERT_NE(face, nullptr);
    // Synthesised bold is a pixel wider.
    auto bold = plat::font::OpenRasterFont(u"Barlow Condensed SemiBold", 19, true);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(face->Advance(U'A'), bold->Advance(U'A'));  // 600 is bold enough: no thickening
    // Both opened faces are still held here but not used again; what is checked after removal is
    // the look-up by name.
    plat::font::RemovePrivateFont(handle);
    EXPECT_FALSE(plat::font::IsFaceAvailable(u"Barlow Condensed SemiBold"));
    EXPECT_EQ(plat::font::AddPrivateFontFile(u"/no/such/font.ttf"), 0);
}

TEST(FontRaster, OneRenderGivesTheAdvanceAndThePictureOfTheirOwnCalls) {
    // Regular Barlow asked bold is thickened; the system faces are not.
    const std::string path = std::string(FYQ_SOURCE_DIR) + "/assets/fonts/Barlow_400Regular.ttf";
    const int32_t handle = plat::font::AddPrivateFontFile(plat::Utf8ToUtf16(path));
    ASSERT_NE(handle, 0);
    const struct {
        const char16_t* family;
        int32_t size;
        bool bold;
    } faces[] = {{u"Barlow", 17, true}, {u"Barlow", 31, false}, {u"Arial", 22, true}, {u"Courier New", 13, false}};
    for (const auto& face : faces) {
        auto font = plat::font::OpenRasterFont(face.family, face.size, face.bold);
        ASSERT_NE(font, nullptr);
        // Leaves room around a glyph placed at half and a third of the size: for 17 the plane is
        // 51 by 34 and the glyph goes to 8, 5.
        const int32_t w = 3 * face.size, h = 2 * face.size;
        std::vector<uint8_t> drawn(static_cast<size_t>(w) * h), placed(drawn.size());
        int32_t lit = 0;
        for (char32_t c = 32; c <= 0x250; ++c) {
            plat::font::GlyphImage image;
            font->RenderGlyph(c, image);
            EXPECT_EQ(image.advance, font->Advance(c)) << "U+" << std::hex << uint32_t(c);
            // Both planes are reused for each character, so without clearing, earlier glyphs would
            // stay in the comparison.
            std::fill(drawn.begin(), drawn.end(), 0);
            std::fill(placed.begin(), placed.end(), 0);
            font->DrawGlyph(c, drawn.data(), w, w, h, face.size / 2, face.size / 3);
            plat::font::PlaceGlyphImage(image, placed.data(), w, w, h, face.size / 2, face.size / 3);
            EXPECT_EQ(drawn, placed) << "U+" << std::hex << uint32_t(c);
            // Counts characters that have a picture. ASCII 33 to 126 alone gives 94, hence the
            // bound of 90 below.
            if (image.width > 0) ++lit;
        }
        EXPECT_GT(lit, 90);  // the printable ASCII at least
    }
    plat::font::RemovePrivateFont(handle);
}

TEST(FontRaster, GlyphsLandOnTheBaselineAndAreClippedToThePlane) {
    auto font = plat::font::OpenRasterFont(u"Arial", 20, false);
    ASSERT_NE(font, nullptr);
    const int32_t w = 40, h = 40;
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h + 64, 0xAB);  // guard bytes after the plane
    std::fill(plane.begin(), plane.begin() + w * h, 0);
    font->DrawGlyph(U'H', plane.data(), w, w, h, 5, 5);
    // Rows are scanned downwards, so the last assignment is the lowest row; the threshold of 128
    // ignores faint edge pixels.
    int32_t lowest = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (plane[static_cast<size_t>(y) * w + x] > 128) lowest = y;
    // 'H' sits on the baseline: its last solid row is just above y + ascent.
    EXPECT_NEAR(lowest, 5 + font->Metrics().ascent - 1, 1);
    std::fill(plane.begin(), plane.begin() + w * h, 0);
    // At 36, 34 the glyph runs off the right and bottom edges; the next call, at negative
    // coordinates, runs off the left and top.
    font->DrawGlyph(U'W', plane.data(), w, w, h, w - 4, h - 6);
    font->DrawGlyph(U'W', plane.data(), w, w, h, -10, -12);
    for (size_t i = static_cast<size_t>(w) * h; i < plane.size(); ++i) EXPECT_EQ(plane[i], 0xAB);
}

}  // namespace

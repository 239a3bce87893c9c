/*
 * Bakes one font into an atlas and checks it in two ways: by reading the glyph records and pixel
 * planes directly, and by drawing text into small in-memory surfaces whose pixels are then
 * scanned. TestFrontEndText bakes first and stops if no face is available, since CheckAtlas,
 * CheckDrawing and CheckEightBit share that atlas. Results go to one shared report, whose failure
 * count is returned at the end.
 */
#include "diagnostics/TextTests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"

namespace {

SelfTestReport g_TextReport;  // this script's own stream and count

// CheckAtlas looks up the expected name here by the index the bake returned, and kFaceCount must
// not exceed the number of names.
constexpr const char16_t* kFaces[] = {u"Consolas", u"Lucida Console", u"Courier New", u"Arial"};
constexpr int32_t kFaceCount = 4;
constexpr int32_t kPixelSize = 24;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRedBgr = 0x0000FF;  // 0x00BBGGRR

// A zeroed block and the surface over it.
struct AnyDepthSurface {
    std::vector<uint8_t> block;
    Surface surface;

    // Rows are packed without padding: 256 pixels at 32 bits give a pitch of 1024 bytes. The
    // surface points into block, so a copy of this struct would still draw into the original's
    // memory.
    AnyDepthSurface(int32_t width, int32_t height, int32_t bits) {
        const int32_t pitch = width * bits / 8;
        block.assign(static_cast<size_t>(pitch) * height, 0);
        surface.pixels = block.data();
        surface.width = width;
        surface.height = height;
        surface.pitch = pitch;
        surface.bitsPerPixel = bits;
    }
    void Clear() { std::fill(block.begin(), block.end(), 0); }
    uint32_t Pixel(int32_t x, int32_t y) const { return surface.ReadRaw(x, y); }
    bool AnyInk() const {
        return std::any_of(block.begin(), block.end(), [](uint8_t b) { return b != 0; });
    }
};

int32_t WidthOf(const FontAtlas& atlas, std::u16string_view text) {
    int32_t width = 0;
    ForEachTextChar(text, [&](char32_t c) {
        // A character without a glyph counts as a space, and the advances are simply added, with
        // no kerning.
        const GlyphRecord* glyph = atlas.Glyph(c);
        width += glyph ? glyph->advance : atlas.SpaceAdvance();
    });
    return width;
}

bool HasInk(const GlyphRecord& glyph) { return glyph.width != 0 && glyph.height != 0; }

void DrawWhite(const FontAtlas& atlas, AnyDepthSurface& s, int32_t x, int32_t y, std::u16string_view text) {
    atlas.DrawSoftware(&s.surface, x, y, text, GlyphPlane::Coverage, kWhite, 255);
}

void CheckAtlas(const FontAtlas& atlas, int32_t index) {
    g_TextReport.ExpectBool("the face is the one asked for, not a substitute",
                            plat::CmpOrdinal16(atlas.faceName.c_str(), kFaces[index]) == 0, 1);
    g_TextReport.ExpectBool("line height is sane", atlas.lineHeight >= 9 && atlas.lineHeight <= 199, 1);
    g_TextReport.ExpectBool("ascent is inside the line", atlas.ascent >= 1 && atlas.ascent <= atlas.lineHeight, 1);
    int32_t noAdvance = 0;
    int32_t noInk = 0;
    // Glyphs in this range are used without a null test, so the atlas must have a record for each
    // of them. Misses are counted and reported once, not once per character.
    for (char32_t c = kFirstGlyphChar; c <= kLastGlyphChar; ++c) {
        const GlyphRecord* glyph = atlas.Glyph(c);
        if (glyph->advance < 1) ++noAdvance;
        if (c != U' ' && !HasInk(*glyph)) ++noInk;
    }
    g_TextReport.ExpectInt("every printable character has an advance", noAdvance, 0);
    g_TextReport.ExpectInt("and every one but space has ink", noInk, 0);
    const GlyphRecord* space = atlas.Glyph(U' ');
    g_TextReport.ExpectBool("space has an advance but no ink", space->advance >= 1 && !HasInk(*space), 1);
    // A tab, 127 and a Chinese character must all lead to the very same record, compared by
    // address.
    const GlyphRecord* mark = atlas.Glyph(U'\t');
    g_TextReport.ExpectBool("characters the face lacks share one visible mark",
                            mark && HasInk(*mark) && atlas.Glyph(127) == mark && atlas.Glyph(0x4E2D) == mark, 1);
    const GlyphRecord* accented = atlas.Glyph(0xE9);
    g_TextReport.ExpectBool("a Latin-1 letter has a glyph of its own",
                            accented && accented != mark && accented != atlas.Glyph(U'e') && HasInk(*accented), 1);
    g_TextReport.ExpectInt("width of \"AB\" is width A + width B", WidthOf(atlas, u"AB"),
                           WidthOf(atlas, u"A") + WidthOf(atlas, u"B"));
    g_TextReport.ExpectInt("the empty string is zero wide", WidthOf(atlas, u""), 0);
    g_TextReport.ExpectBool("a longer string is wider", WidthOf(atlas, u"MMMM") > WidthOf(atlas, u"MM"), 1);
    int32_t thinner = 0;
    bool wider = false;
    // Both planes are compared at the same position, byte by byte. Unequal sizes add one to the
    // count, so a plane cut short cannot pass.
    for (size_t i = 0; i < atlas.coverage.size() && i < atlas.outline.size(); ++i) {
        if (atlas.outline[i] < atlas.coverage[i]) ++thinner;
        if (atlas.outline[i] > atlas.coverage[i]) wider = true;
    }
    if (atlas.outline.size() != atlas.coverage.size()) ++thinner;
    g_TextReport.ExpectInt("the halo is never thinner than the glyph", thinner, 0);
    g_TextReport.ExpectBool("and is genuinely wider somewhere", wider, 1);
}

// The least and greatest columns holding a non-zero pixel; -1, -1 when none.
void InkColumns(const AnyDepthSurface& s, int32_t& least, int32_t& greatest) {
    // Columns go left to right, so the first with ink sets least and the last leaves its number in
    // greatest; one pixel settles a column.
    least = greatest = -1;
    for (int32_t x = 0; x < s.surface.width; ++x) {
        for (int32_t y = 0; y < s.surface.height; ++y) {
            if (s.Pixel(x, y) == 0) continue;
            if (least < 0) least = x;
            greatest = x;
            break;
        }
    }
}

void CheckDrawing(const FontAtlas& atlas) {
    AnyDepthSurface s(256, 64, 32);
    DrawWhite(atlas, s, 4, 4, u"Wg");
    g_TextReport.ExpectBool("drawing puts pixels on the surface", s.AnyInk(), 1);

    s.Clear();
    // The second text starts 4 pixels from the right and bottom edges of the 256 by 64 surface.
    // Coming back at all is the test, hence the constant expectation.
    DrawWhite(atlas, s, -40, -10, u"Wg");
    DrawWhite(atlas, s, 252, 60, u"Wg");
    g_TextReport.ExpectBool("drawing off both edges does not crash", 1, 1);

    const int32_t width = WidthOf(atlas, u"MMMM");
    s.Clear();
    // If the text were 52 wide, it would start at 102 and end at 154. Four pixels either way allow
    // for the blank margins of the glyphs and for the halving; a blank surface gives -1 and fails.
    DrawWhite(atlas, s, 128 - width / 2, 8, u"MMMM");
    int32_t least = -1, greatest = -1;
    InkColumns(s, least, greatest);
    const int32_t middle = (least + greatest) / 2;
    g_TextReport.Note("centred \"MMMM\" spans x %d..%d, middle %d (wanted 128)\n", least, greatest, middle);
    g_TextReport.ExpectBool("centred text is centred on the point given", middle >= 124 && middle <= 132, 1);

    s.Clear();
    DrawWhite(atlas, s, 200 - width, 8, u"MMMM");
    InkColumns(s, least, greatest);
    g_TextReport.ExpectBool("right-aligned text ends at the point given", greatest <= 200 && greatest > 196 - width, 1);

    s.Clear();
    DrawWhite(atlas, s, 8, 8, u"Wg");
    int32_t filled = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 256; ++x) filled += s.Pixel(x, y) != 0;
    s.Clear();
    // The outline goes down first and the white glyph over it, so the red that remains is the
    // halo.
    atlas.DrawSoftware(&s.surface, 8, 8, u"Wg", GlyphPlane::Outline, kRedBgr, 255);
    DrawWhite(atlas, s, 8, 8, u"Wg");
    int32_t outlined = 0, edge = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            // The top byte is masked off. kRedBgr has red in its low byte while the 32-bit pixel
            // has it in bits 16 to 23, so pure edge reads 0xFF0000; blended pixels do not count as
            // edge.
            const uint32_t p = s.Pixel(x, y) & 0xFFFFFF;
            outlined += p != 0;
            edge += p == 0xFF0000;
        }
    }
    g_TextReport.Note("\"Wg\" covers %d px filled, %d px outlined, %d of them edge\n", filled, outlined, edge);
    g_TextReport.ExpectBool("an outline covers more than the glyph alone", filled < outlined, 1);
    g_TextReport.ExpectBool("and the extra pixels are the edge colour", edge > 0, 1);
}

void CheckEightBit(const FontAtlas& atlas) {
    // SurfacePalette lives on outside this function, so it is saved and put back. The grey ramp
    // maps index 128 to 0x808080 and index 0 to black, the value a new surface holds.
    std::array<uint32_t, 256> saved;
    std::copy(std::begin(SurfacePalette), std::end(SurfacePalette), saved.begin());
    for (uint32_t i = 0; i < 256; ++i) SurfacePalette[i] = (i << 16) | (i << 8) | i;
    AnyDepthSurface s(64, 32, 8);
    DrawWhite(atlas, s, 2, 2, u"8");
    g_TextReport.ExpectBool("text draws on an 8-bit surface too", s.AnyInk(), 1);
    std::copy(saved.begin(), saved.end(), std::begin(SurfacePalette));
}

}  // namespace

int TestFrontEndText(std::FILE* report) {
    if (!g_TextReport.Begin(report, "text", true)) return 0;
    FontAtlas atlas;
    const int32_t index = atlas.BakeFirstAvailable(nullptr, kFaces, kFaceCount, kPixelSize, false);
    g_TextReport.ExpectBool("a font is available and bakes", index >= 0, 1);
    // The expectation above has already counted this as a failure.
    if (index < 0) {
        g_TextReport.Note("no usable font; skipping the rest\n");
        return g_TextReport.failures;
    }
    g_TextReport.Note("baked '%ls' at %d px, atlas %d x %d\n", atlas.faceName.c_str(), atlas.lineHeight, atlas.width,
                      atlas.height);
    CheckAtlas(atlas, index);
    CheckDrawing(atlas);
    CheckEightBit(atlas);
    g_TextReport.Printf("  text: %d failure(s)\n", g_TextReport.failures);
    atlas.Release();
    return g_TextReport.failures;
}

/*
 * Bakes glyph atlases from named faces and font files, then judges them by the pixels they draw,
 * the quads they record and the number of glyphs rasterised. The fixture's tests share one atlas,
 * baked once; the other tests bake or fill their own. Software drawing goes into surfaces with
 * guarded margins, so a write outside the surface shows up as well as a wrong pixel. Quad drawing
 * needs a renderer handed over with SetFontRenderer before the draw and a flush before the
 * recorded runs are read. Measuring or drawing can itself bake the Latin glyphs or make the
 * texture, so raster and upload counts are compared with a reading taken just before.
 */
#include "render/FontAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Font.h"
#include "platform/Text.h"
#include "support/RecordingQuadRenderer.h"

namespace {

// A 32-bit surface inside a larger block whose margin must stay untouched.
struct GuardedSurface {
    // Counted in bytes on each side of the pixels. For the 64 by 40 surface of the clipping test a
    // row is 256 bytes, so the margin catches strays up to 16 rows above or below.
    static constexpr int32_t kGuard = 4096;
    static constexpr uint8_t kGuardByte = 0xA5;
    std::vector<uint8_t> block;
    Surface surface;

    // A 160 by 48 surface takes 30720 bytes of pixels and 8192 of margin. The whole block gets the
    // guard byte first, then the middle is cleared to black. The surface points into the vector,
    // so the block must not be resized afterwards, and a copy of this struct would still draw into
    // the original's block.
    GuardedSurface(int32_t width, int32_t height) {
        block.assign(static_cast<size_t>(width) * height * 4 + 2 * kGuard, kGuardByte);
        std::fill(block.begin() + kGuard, block.end() - kGuard, 0);
        surface.Init(block.data() + kGuard, width, height, 0);
    }
    bool GuardsIntact() const {
        return std::all_of(block.begin(), block.begin() + kGuard, [](uint8_t b) { return b == kGuardByte; }) &&
               std::all_of(block.end() - kGuard, block.end(), [](uint8_t b) { return b == kGuardByte; });
    }
    // Counts pixels whose low 24 bits are not zero. The top byte is ignored, and black ink counts
    // as no ink, so callers draw in a colour.
    int32_t InkCount() const {
        int32_t n = 0;
        for (int32_t y = 0; y < surface.height; ++y)
            for (int32_t x = 0; x < surface.width; ++x) n += (surface.ReadRaw(x, y) & 0xFFFFFF) != 0;
        return n;
    }
};

class FontAtlasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        atlas_ = new FontAtlas;
        const char16_t* faces[] = {u"Courier New"};
        // The result is the index of the face that was baked, so 0 means the first and only name
        // in the list.
        ASSERT_EQ(atlas_->BakeFirstAvailable(nullptr, faces, 1, 24, false), 0);
    }
    static void TearDownTestSuite() {
        delete atlas_;
        atlas_ = nullptr;
    }
    // Shared by all tests of the fixture, so what one test causes to be baked stays there for the
    // next.
    static FontAtlas* atlas_;
};
FontAtlas* FontAtlasTest::atlas_ = nullptr;

TEST(FontAtlasBake, SizesThreeAnd257FailWithoutRasterising) {
    FontAtlas atlas;
    // The raster counter is global to the font layer, so only its difference means anything. An
    // unchanged count shows that both calls turned the size down before drawing a single glyph.
    const uint64_t before = plat::font::GlyphRasterCount();
    for (int32_t size : {3, 257}) {
        EXPECT_FALSE(BakeFontAtlas(atlas, nullptr, u"Courier New", size, false)) << size;
        const char16_t* faces[] = {u"Courier New"};
        EXPECT_EQ(atlas.BakeFirstAvailable(nullptr, faces, 1, size, false), -1) << size;
    }
    EXPECT_EQ(plat::font::GlyphRasterCount(), before);
    EXPECT_FALSE(atlas.HasGlyphs());
}

TEST(FontAtlasBake, ASubstitutedFaceIsSkippedForTheNextOne) {
    FontAtlas atlas;
    const char16_t* faces[] = {u"Consolas", u"", u"Lucida Console", u"Courier New", u"Arial"};
    // Index 3 is Courier New: the three names before it are passed over, and Arial after it is not
    // reached.
    EXPECT_EQ(atlas.BakeFirstAvailable(nullptr, faces, 5, 24, false), 3);
    EXPECT_EQ(atlas.faceName, u"Courier New");
    const char16_t* none[] = {u"Consolas", u"Tahoma"};
    // With no usable name in the list the answer is -1.
    EXPECT_EQ(atlas.BakeFirstAvailable(nullptr, none, 2, 24, false), -1);
}

TEST(FontAtlasBake, AFileBesideTheProgramWinsAndIsRemovedOnRelease) {
    const std::string path = std::string(FYQ_SOURCE_DIR) + "/assets/fonts/IBMPlexMono_700Bold.ttf";
    const std::u16string file = plat::Utf8ToUtf16(path);
    FontAtlas atlas;
    const char16_t* faces[] = {u"Courier New"};
    // The file and the first name in the list both give 0, so only faceName tells which of them
    // was baked.
    EXPECT_EQ(atlas.BakeFirstAvailable(file.c_str(), faces, 1, 22, true), 0);
    EXPECT_EQ(atlas.faceName, u"IBM Plex Mono");
    EXPECT_TRUE(plat::font::IsFaceAvailable(u"IBM Plex Mono"));
    // The file's face can be found by name while the atlas holds it, and Release takes it away
    // again.
    atlas.Release();
    EXPECT_FALSE(plat::font::IsFaceAvailable(u"IBM Plex Mono"));
    // A missing file falls back to the list silently.
    EXPECT_EQ(atlas.BakeFirstAvailable(u"/no/such/fyq-hud.ttf", faces, 1, 22, true), 0);
    EXPECT_EQ(atlas.faceName, u"Courier New");
}

TEST_F(FontAtlasTest, LaysOutCellsInRowsOf512AndBoxesEveryInkedGlyph) {
    const FontAtlas& a = *atlas_;
    EXPECT_EQ(a.width, 512);
    EXPECT_GT(a.lineHeight, 20);
    EXPECT_EQ(a.coverage.size(), static_cast<size_t>(a.width) * a.height);
    // The range starts after the space, which has no ink and is checked on its own below.
    for (char32_t c = U'!'; c <= U'~'; ++c) {
        const GlyphRecord& g = *a.Glyph(c);
        ASSERT_GT(g.width, 0) << static_cast<char>(c);
        // Every lit pixel of the box lies inside the planes, and the box is tight on its left.
        bool litLeft = false;
        // Walks down the leftmost column of the glyph's box. If no pixel there is lit, the box
        // begins too far left.
        for (int32_t y = g.y; y < g.y + g.height; ++y) litLeft |= a.coverage[static_cast<size_t>(y) * a.width + g.x] != 0;
        EXPECT_TRUE(litLeft) << static_cast<char>(c);
    }
    EXPECT_EQ(a.Glyph(U' ')->width, 0);
}

// The pixels one text draws alone at (4, 4) in white.
std::vector<uint8_t> Drawn(const FontAtlas& a, const std::u16string& text) {
    // The returned block includes the margins, so two results are equal only if their guard bytes
    // agree too.
    GuardedSurface s(160, 48);
    a.DrawSoftware(&s.surface, 4, 4, text, GlyphPlane::Coverage, 0xFFFFFF, 255);
    return s.block;
}

int32_t Ink(const FontAtlas& a, const std::u16string& text) {
    GuardedSurface s(160, 48);
    a.DrawSoftware(&s.surface, 4, 4, text, GlyphPlane::Coverage, 0xFFFFFF, 255);
    return s.InkCount();
}

// Players' names come from everywhere: every letter of Latin-1 and Latin Extended that the face
// has is drawn as itself, and anything else as one visible mark, never as a blank.
TEST_F(FontAtlasTest, LettersBeyondAsciiAreDrawnAndTheRestShowAMark) {
    const FontAtlas& a = *atlas_;
    // An empty text gives the blank picture, against which the mark is shown to be visible.
    const std::vector<uint8_t> nothing = Drawn(a, u"");
    for (char16_t c : {u'\u00eb', u'\u00d6', u'\u00e9', u'\u00df', u'\u0141', u'\u00f3', u'\u017a', u'\u0107',
                       u'\u0219', u'\u01b0'}) {
        const std::u16string one(1, c);
        EXPECT_GT(Ink(a, one), 10) << "U+" << std::hex << int(c);
        EXPECT_GT(a.MeasureText(one), 0) << "U+" << std::hex << int(c);
    }
    // Each letter is its own glyph: not its plain twin, not the mark.
    const std::vector<uint8_t> mark = Drawn(a, u"\u4E2D");
    EXPECT_NE(mark, nothing) << "a character the face lacks is a visible mark";
    // This character takes two UTF-16 units, yet it must come out as one mark and not two.
    EXPECT_EQ(Drawn(a, u"\U0001F600"), mark) << "one mark for everything the face lacks";
    EXPECT_EQ(Drawn(a, u"\t"), mark);
    EXPECT_EQ(Drawn(a, u"\xD83D"), mark) << "a lone half of a pair";
    for (const auto& [plain, accented] : {std::pair{u"e", u"\u00eb"}, std::pair{u"L", u"\u0141"},
                                          std::pair{u"z", u"\u017a"}, std::pair{u"o", u"\u00f3"}}) {
        EXPECT_NE(Drawn(a, accented), Drawn(a, plain));
        EXPECT_NE(Drawn(a, accented), mark);
    }
    // A whole name: each character where the measure puts it, none of them blank.
    const std::u16string name = u"Zo\u00eb \u0141\u00f3d\u017a";
    // The name is drawn once as a whole and once letter by letter, with the pen moved on by each
    // letter's own measure. The blocks match only if a text's advance is the plain sum of its
    // letters' advances.
    GuardedSurface whole(160, 48), pieces(160, 48);
    a.DrawSoftware(&whole.surface, 4, 4, name, GlyphPlane::Coverage, 0xFFFFFF, 255);
    int32_t pen = 4;
    for (char16_t c : name) {
        const std::u16string one(1, c);
        a.DrawSoftware(&pieces.surface, pen, 4, one, GlyphPlane::Coverage, 0xFFFFFF, 255);
        if (c != u' ') {
            EXPECT_GT(Ink(a, one), 10) << "U+" << std::hex << int(c);
        }
        pen += a.MeasureText(one);
    }
    EXPECT_EQ(pen - 4, a.MeasureText(name));
    EXPECT_EQ(whole.block, pieces.block);
    EXPECT_TRUE(whole.GuardsIntact());
}

TEST_F(FontAtlasTest, AlignmentMovesThePenByTheMeasuredWidth) {
    const FontAtlas& a = *atlas_;
    const std::u16string text = u"MMMM";
    const int32_t width = a.MeasureText(text);
    GuardedSurface left(256, 48), centred(256, 48), right(256, 48);
    // The right anchor is the left start plus the full width, so an odd width loses nothing to
    // rounding. With a width of 57 the left start is 128 - 28 = 100 and the right anchor 157,
    // which leads back to 100.
    a.DrawStyled(&left.surface, 128 - width / 2, 8, text, 0xFFFFFF, kAlignLeft, kStyleNone, 0, 255);
    a.DrawStyled(&centred.surface, 128, 8, text, 0xFFFFFF, kAlignCentre, kStyleNone, 0, 255);
    a.DrawStyled(&right.surface, 128 - width / 2 + width, 8, text, 0xFFFFFF, kAlignRight, kStyleNone, 0, 255);
    // Three blank surfaces would also be equal, so ink is asked for first.
    EXPECT_GT(left.InkCount(), 50);
    EXPECT_EQ(left.block, centred.block);
    EXPECT_EQ(left.block, right.block);
}

TEST_F(FontAtlasTest, ShadowIsThreeQuartersStrongOnePixelRightAndDown) {
    const FontAtlas& a = *atlas_;
    GuardedSurface shadowed(96, 48), shadowOnly(96, 48);
    a.DrawStyled(&shadowed.surface, 10, 10, u"|", 0x000000, kAlignLeft, kStyleShadow, 0xFFFFFF, 200);
    // The shadow expected on its own: one pixel right and down of (10, 10), at three quarters of
    // 200, which is 150.
    a.DrawSoftware(&shadowOnly.surface, 11, 11, u"|", GlyphPlane::Coverage, 0xFFFFFF, 150);
    // The text itself is black over black: only the shadow is left to see, where the text is not.
    int32_t matching = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 96; ++x)
            if (shadowed.surface.ReadRaw(x, y) != 0) matching += shadowed.surface.ReadRaw(x, y) == shadowOnly.surface.ReadRaw(x, y);
    EXPECT_GT(matching, 5);
}

// Outlined text is the plain text ringed in the outline colour: every pixel next to an inked one
// (the eight around it) is drawn, and nothing further out.
TEST_F(FontAtlasTest, OutlinedTextIsRingedOnePixelWideInTheOutlineColour) {
    const FontAtlas& a = *atlas_;
    constexpr int32_t kW = 160, kH = 48;
    GuardedSurface plain(kW, kH), outlined(kW, kH);
    const std::u16string text = u"GO 3";
    a.DrawStyled(&plain.surface, 80, 8, text, 0xFFFFFF, kAlignCentre, kStyleNone, 0x0000FF, 255);
    a.DrawStyled(&outlined.surface, 80, 8, text, 0xFFFFFF, kAlignCentre, kStyleOutline, 0x0000FF, 255);
    // Pixels outside the surface count as not inked, so the search for neighbours can run over the
    // edges without reading there.
    auto inked = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < kW && y < kH && (plain.surface.ReadRaw(x, y) & 0xFFFFFF) != 0;
    };
    int32_t ring = 0, misplaced = 0, notRed = 0, overwritten = 0;
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t got = outlined.surface.ReadRaw(x, y) & 0xFFFFFF;
            bool near = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) near = near || inked(x + dx, y + dy);
            // Catches both errors at once: a neighbour of ink left undrawn, and a drawn pixel with
            // no ink near it. One inked pixel at (80, 10) calls for everything from (79, 9) to
            // (81, 11).
            if (near != (got != 0)) ++misplaced;
            if (inked(x, y)) {
                // Where the text is whole, it covers its outline.
                if ((plain.surface.ReadRaw(x, y) & 0xFFFFFF) == 0xFFFFFF && got != 0xFFFFFF) ++overwritten;
            } else if (got != 0) {
                ++ring;
                // The colour is passed as 0x0000FF, with red in the low byte, but the surface
                // keeps red in bits 16 to 23. A ring pixel may therefore have nothing in its low
                // two bytes, whatever its strength.
                if ((got & 0x00FFFF) != 0) ++notRed;
            }
        }
    }
    EXPECT_GT(plain.InkCount(), 60);
    EXPECT_GT(ring, 60) << "no outline around the text";
    EXPECT_EQ(misplaced, 0) << "the outline is not the ink grown by one pixel";
    EXPECT_EQ(notRed, 0) << "the outline is not in its colour";
    EXPECT_EQ(overwritten, 0);
    EXPECT_TRUE(outlined.GuardsIntact());
}

TEST_F(FontAtlasTest, TextOffEveryEdgeIsClippedInsideTheBuffer) {
    const FontAtlas& a = *atlas_;
    const struct {
        int32_t x, y;
        bool someInk;
    } places[] = {{-30, 10, true}, {50, -15, true}, {60, 30, true}, {-1000, -1000, false}, {5000, 5, false},
                  {10, 5000, false}, {-5, -5, true}, {55, 35, true}};
    for (const auto& p : places) {
        // Shadow and outline reach a pixel beyond the text itself, so each style has to be clipped
        // at each place.
        for (int32_t style : {kStyleNone, kStyleShadow, kStyleOutline}) {
            GuardedSurface s(64, 40);
            a.DrawStyled(&s.surface, p.x, p.y, u"Wg|@", 0xFFFFFF, kAlignLeft, style, 0x0000FF, 255);
            EXPECT_TRUE(s.GuardsIntact()) << p.x << "," << p.y;
            EXPECT_EQ(s.InkCount() > 0, p.someInk) << p.x << "," << p.y;
        }
    }
}

TEST_F(FontAtlasTest, QuadTextMakesOneTextureOnceAndOneQuadPerInkedGlyph) {
    const FontAtlas& a = *atlas_;
    RecordingQuadRenderer renderer;
    SetFontRenderer(&renderer);
    ASSERT_TRUE(renderer.BeginFrame(320, 200, 0.0f, 0, 0));
    QuadTarget target{&renderer.Batch(), nullptr, 2};
    const uint64_t uploads = FontAtlasTextureUploads();
    const uint64_t rasters = plat::font::GlyphRasterCount();
    for (int32_t frame = 0; frame < 3; ++frame)
        a.DrawQuads(target, 10, 10, u"A B\tC", 0xFFFFFF, kAlignLeft, kStyleOutline, 0, 255);
    renderer.Batch().Flush();
    EXPECT_EQ(FontAtlasTextureUploads(), uploads + 1);
    EXPECT_EQ(plat::font::GlyphRasterCount(), rasters);
    ASSERT_NE(a.texture, nullptr);
    EXPECT_EQ(a.texture->coverage, 1);
    // One texture holds two planes of the atlas's height, so outline and fill can be drawn without
    // changing texture.
    EXPECT_EQ(a.texture->height, a.height * 2);
    int32_t vertices = 0;
    for (const RecordedRun& run : renderer.runs) {
        // Only runs that use the atlas's own texture are counted.
        if (run.texture != a.texture->handle) continue;
        EXPECT_EQ(run.blend, BlendMode::Alpha);
        EXPECT_EQ(run.kind, ShaderKind::Colour);
        vertices += run.vertexCount;
    }
    // Three letters and the tab's mark, outline and fill, three frames; the space draws nothing.
    EXPECT_EQ(vertices, 4 * 2 * 3 * kQuadVertexCount);
    // The renderer is local to this test, so the font code must let go of its pointer before the
    // test returns.
    SetFontRenderer(nullptr);
}

// The ink of a glyph's box, row by row.
std::vector<uint8_t> InkOf(const FontAtlas& a, const GlyphRecord& g) {
    // Cuts the box out of the atlas, so a glyph can be compared with itself after a new bake has
    // moved it.
    std::vector<uint8_t> ink;
    for (int32_t y = g.y; y < g.y + g.height; ++y)
        for (int32_t x = g.x; x < g.x + g.width; ++x) ink.push_back(a.coverage[static_cast<size_t>(y) * a.width + x]);
    return ink;
}

TEST(FontAtlasLatin, TheLatinGlyphsAreBakedWhenATextFirstNeedsThemAndEarlierQuadsKeepTheirTexture) {
    const char16_t* faces[] = {u"Courier New"};
    const uint64_t start = plat::font::GlyphRasterCount();
    FontAtlas a;
    ASSERT_EQ(a.BakeFirstAvailable(nullptr, faces, 1, 24, false), 0);
    EXPECT_LE(plat::font::GlyphRasterCount() - start, uint64_t(kAsciiGlyphCount + 1)) << "ASCII and the mark only";
    // Copied by value, as are the ink and the height, because the Latin bake below rebuilds the
    // atlas they are read from.
    const GlyphRecord plainA = *a.Glyph(U'A');
    const std::vector<uint8_t> inkA = InkOf(a, plainA);
    const int32_t asciiHeight = a.height;

    RecordingQuadRenderer renderer;
    SetFontRenderer(&renderer);
    ASSERT_TRUE(renderer.BeginFrame(320, 200, 0.0f, 0, 0));
    const QuadTarget target{&renderer.Batch(), nullptr, 2};
    // Leaves quads in the batch that refer to the ASCII texture. They are still unflushed when the
    // next draw replaces that texture, which is the case under test.
    a.DrawQuads(target, 10, 10, u"AB", 0xFFFFFF, kAlignLeft, 0, 0, 255);
    ASSERT_NE(a.texture, nullptr);
    const uint32_t asciiTexture = a.texture->handle;
    const int32_t live = renderer.liveTextures;
    const uint64_t beforeLatin = plat::font::GlyphRasterCount();
    a.DrawQuads(target, 10, 40, u"Zo\u00eb", 0xFFFFFF, kAlignLeft, 0, 0, 255);
    EXPECT_GT(plat::font::GlyphRasterCount() - beforeLatin, uint64_t(kLatinGlyphCount / 2)) << "the Latin block baked";
    ASSERT_NE(a.texture, nullptr);
    EXPECT_NE(a.texture->handle, asciiTexture);
    EXPECT_GT(a.height, asciiHeight);
    EXPECT_EQ(renderer.liveTextures, live + 1) << "the old texture lives until the frame is drawn";
    renderer.Batch().Flush();
    bool oldDrawn = false, newDrawn = false;
    // Both handles must turn up among the runs: the first text with the texture it was queued
    // with, the second with the new one.
    for (const RecordedRun& run : renderer.runs) {
        oldDrawn = oldDrawn || run.texture == asciiTexture;
        newDrawn = newDrawn || run.texture == a.texture->handle;
    }
    EXPECT_TRUE(oldDrawn && newDrawn);
    ASSERT_TRUE(renderer.EndFrame(nullptr));
    EXPECT_EQ(renderer.liveTextures, live) << "and goes after it";

    // Rebaked, the ASCII glyphs look and advance as before, and the Latin ones are their own.
    const GlyphRecord& wholeA = *a.Glyph(U'A');
    // Advance, offsets and ink must survive the new bake. The box's place in the atlas is not
    // compared, since it may change.
    EXPECT_EQ(wholeA.advance, plainA.advance);
    EXPECT_EQ(wholeA.offsetX, plainA.offsetX);
    EXPECT_EQ(wholeA.offsetY, plainA.offsetY);
    EXPECT_EQ(InkOf(a, wholeA), inkA);
    // Characters the face lacks share the mark's record, so a different pointer means the letter
    // has a record of its own.
    EXPECT_NE(a.Glyph(U'\u00eb'), a.Glyph(U'\u4E2D'));
    const uint64_t after = plat::font::GlyphRasterCount();
    EXPECT_GT(a.MeasureText(u"\u0141\u00f3d\u017a"), 0);
    EXPECT_EQ(plat::font::GlyphRasterCount(), after) << "baked once";
    SetFontRenderer(nullptr);

    // Asking for one Latin glyph bakes them too, and a character beyond them needs only the mark.
    FontAtlas b;
    ASSERT_EQ(b.BakeFirstAvailable(nullptr, faces, 1, 24, false), 0);
    // The mark has to be measured before any Latin glyph is asked for, while a needless Latin bake
    // would still raise the count.
    const uint64_t beforeMark = plat::font::GlyphRasterCount();
    EXPECT_GT(b.MeasureText(u"\u4E2D"), 0);
    EXPECT_EQ(plat::font::GlyphRasterCount(), beforeMark);
    const GlyphRecord* eth = b.Glyph(U'\u00f0');
    ASSERT_NE(eth, nullptr);
    EXPECT_NE(eth, b.Glyph(U'\u4E2D'));
    EXPECT_GT(eth->width, 0);
}

}  // namespace

namespace {

TEST(GameFonts, WithoutTheFilesBesideTheProgramTheSystemFacesServe) {
    // The test program's folder holds no fyq-hud.ttf or fyq-ui.ttf.
    EXPECT_TRUE(LoadGameFonts());
    EXPECT_EQ(HudFont.faceName, u"Courier New");
    EXPECT_EQ(UiFont.faceName, u"Arial");
    EXPECT_EQ(HudSmallFont.faceName, u"Courier New");
    EXPECT_GT(UiFont.lineHeight, HudFont.lineHeight);
    EXPECT_GT(HudFont.lineHeight, HudSmallFont.lineHeight);
    // These atlases are globals, so they are released here and not left baked for later tests.
    HudFont.Release();
    UiFont.Release();
    HudSmallFont.Release();
}

}  // namespace

// The outline plane is each pixel's brightest neighbour, itself included, up to the atlas's edges.
TEST(FontAtlasOutline, EachPixelTakesTheBrightestOfItsNeighbours) {
    // Filled in by hand: the outline is worked out from width, height and coverage alone, so no
    // face has to be baked.
    FontAtlas atlas;
    atlas.width = 5;
    atlas.height = 4;
    atlas.coverage = {
        9, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 7,  //
        0, 3, 0, 0, 0,  //
    };
    atlas.BuildOutline();
    // Row 1, column 3 is 7 because the 7 lies one step down and to the right. Row 2, column 0 is 3
    // and not 9, since the 9 is two rows up. Row 3, column 0 is also 3: the 7 that ends row 2
    // comes just before it in memory but must not wrap round to it.
    const std::vector<uint8_t> expected = {
        9, 9, 0, 0, 0,  //
        9, 9, 0, 7, 7,  //
        3, 3, 3, 7, 7,  //
        3, 3, 3, 7, 7,  //
    };
    EXPECT_EQ(atlas.outline, expected);
}

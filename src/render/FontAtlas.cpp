/*
 * Bakes a face into two planes of the same size, the glyphs' coverage and that coverage grown by
 * one pixel for outlines, and measures and draws text from them. A bake first takes in ASCII and
 * the mark glyph; the Latin range is baked when a text first needs it, which replaces both planes
 * and the glyph records, so drawing settles that before it picks a texture. Text goes either
 * straight onto a Surface, row by row, or into a batch as quads. The texture for quads is made at
 * the first such draw and belongs to the current renderer, so a change of renderer first takes the
 * textures back from the old one.
 */
#include "render/FontAtlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/QuadRenderer.h"

FontAtlas HudFont;
FontAtlas UiFont;
FontAtlas HudSmallFont;

namespace {

// Null while no renderer is set: EnsureTexture then makes nothing, and only batches that merely
// record can take quads.
QuadRenderer* g_Renderer = nullptr;
std::vector<const FontAtlas*> g_WithTextures;  // atlases holding a texture of g_Renderer
// Counts the textures EnsureTexture really made, over all atlases and renderers; a change of
// renderer does not reset it.
uint64_t g_TextureUploads = 0;

// Empty pixels on each side of a glyph's cell: room for ink that reaches past the advance and for
// the pixel the outline adds. An advance of 10 gives a cell 16 wide.
constexpr int32_t kCellPadding = 3;

// The replacement character when the face has one, else a question mark.
constexpr char32_t kMarkChar = 0xFFFD;

// Where a character's glyph sits in the atlas; -1 for a character the atlas does not hold.
int32_t GlyphIndex(char32_t c) {
    // The slots run ASCII first, then Latin, so the first Latin character has index
    // kAsciiGlyphCount. GlyphChar is the way back and has to change together with this.
    if (c >= kFirstGlyphChar && c <= kLastGlyphChar) return static_cast<int32_t>(c) - kFirstGlyphChar;
    if (c >= kFirstLatinChar && c <= kLastLatinChar) return kAsciiGlyphCount + static_cast<int32_t>(c) - kFirstLatinChar;
    return -1;
}

char32_t GlyphChar(int32_t index, char32_t mark) {
    if (index < kAsciiGlyphCount) return static_cast<char32_t>(kFirstGlyphChar + index);
    if (index < kMarkGlyph) return static_cast<char32_t>(kFirstLatinChar + index - kAsciiGlyphCount);
    return mark;
}

// The narrowest power-of-two width (512 at least) that keeps the atlas no taller than twice as
// wide, so that large sizes still fit a texture.
int32_t AtlasWidthFor(const int32_t* cellWidths, int32_t cellHeight) {
    // Lays the cells out on trial by the wrapping rule BakeGlyphs uses, so the rows counted here
    // are the rows it fills. With cells 32 high, a width of 512 is kept for up to 32 rows (1024
    // pixels). A width of 8192 is taken without a trial.
    int32_t width = kFontAtlasWidth;
    for (; width < 8192; width *= 2) {
        int32_t x = 0, rows = 1;
        for (int32_t i = 0; i < kGlyphCount; ++i) {
            // A cell wider than the atlas is cut to a full row, as BakeGlyphs cuts it; otherwise
            // it would fit no row.
            const int32_t w = std::min(cellWidths[i], width);
            if (x + w > width) {
                x = 0;
                ++rows;
            }
            x += w;
        }
        if (static_cast<int64_t>(rows) * cellHeight <= 2 * static_cast<int64_t>(width)) break;
    }
    return width;
}

// Moves x for the alignment: centred by half the width (truncated toward zero), right by all of it.
int32_t AlignedX(const FontAtlas& atlas, int32_t x, std::u16string_view text, int32_t alignment) {
    // A text 15 wide centred on 100 starts at 93, since 15 / 2 gives 7.
    if (alignment == kAlignCentre) return x - atlas.MeasureText(text) / 2;
    if (alignment == kAlignRight) return x - atlas.MeasureText(text);
    return x;
}

// The tight box of the lit pixels inside a cell; a zero box when nothing is lit.
void FindTightBox(const FontAtlas& atlas, int32_t cellX, int32_t cellY, int32_t cellW, int32_t cellH,
                  GlyphRecord& glyph) {
    // The bounds start inside out, so the first lit pixel sets all four. With nothing lit, or a
    // cell of no width, right stays below left and the record keeps its zero size: drawing skips
    // the glyph but still moves on by its advance.
    int32_t left = cellX + cellW, top = cellY + cellH, right = cellX - 1, bottom = cellY - 1;
    for (int32_t y = cellY; y < cellY + cellH; ++y) {
        const uint8_t* row = atlas.coverage.data() + static_cast<size_t>(y) * atlas.width;
        for (int32_t x = cellX; x < cellX + cellW; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left) return;
    glyph.x = static_cast<int16_t>(left);
    glyph.y = static_cast<int16_t>(top);
    glyph.width = static_cast<int16_t>(right - left + 1);
    glyph.height = static_cast<int16_t>(bottom - top + 1);
    // Offsets count from the pen, which stands kCellPadding inside the cell: in a cell at 40 whose
    // first lit column is 44, offsetX is 1. Ink left of the pen gives a negative offset.
    glyph.offsetX = static_cast<int16_t>(left - cellX - kCellPadding);
    glyph.offsetY = static_cast<int16_t>(top - cellY - kCellPadding);
}

bool IsLatin(char32_t c) { return c >= kFirstLatinChar && c <= kLastLatinChar; }

// Every glyph rasterised once into cells laid out in rows of the atlas width; without the Latin
// ones they get no cell and are not in the face until baked.
bool BakeGlyphs(FontAtlas& atlas, plat::font::RasterFont& font, bool latin) {
    // The face's external leading goes into the distance between lines but not into the cells,
    // which hold the glyph height and the padding alone.
    const plat::font::FontMetrics& metrics = font.Metrics();
    atlas.ascent = metrics.ascent;
    atlas.lineHeight = metrics.height + metrics.externalLeading;
    const int32_t cellHeight = metrics.height + 2 * kCellPadding;
    const char32_t mark = font.HasGlyph(kMarkChar) ? kMarkChar : U'?';
    std::vector<int32_t> cellX(kGlyphCount), cellY(kGlyphCount), cellW(kGlyphCount);
    // Each glyph is loaded once: its advance lays the atlas out, its image is placed after.
    std::vector<plat::font::GlyphImage> images(kGlyphCount);
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        const char32_t c = GlyphChar(i, mark);
        // ASCII is always drawn as the face draws it; beyond it only what the face really has.
        atlas.inFace[i] = i < kAsciiGlyphCount || i == kMarkGlyph || (latin && font.HasGlyph(c));
        atlas.glyphs[i] = GlyphRecord{};
        if (atlas.inFace[i]) font.RenderGlyph(c, images[size_t(i)]);
        // A negative advance counts as 0, so a cell is never narrower than its two paddings; a
        // glyph not in the face gets neither advance nor cell.
        const int32_t advance = atlas.inFace[i] ? std::max(0, images[size_t(i)].advance) : 0;
        atlas.glyphs[i].advance = static_cast<int16_t>(advance);
        cellW[i] = atlas.inFace[i] ? advance + 2 * kCellPadding : 0;
    }
    // The width can be chosen only now, once every cell's width is known; the placing below
    // depends on it.
    atlas.width = AtlasWidthFor(cellW.data(), cellHeight);
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        cellW[i] = std::min(cellW[i], atlas.width);
        // At width 512, a cell of 20 at x 500 would end at 520, so it opens the next row instead.
        if (x + cellW[i] > atlas.width) {
            x = 0;
            y += cellHeight;
        }
        cellX[i] = x;
        cellY[i] = y;
        x += cellW[i];
    }
    // y is the top of the last row, which adds its own height.
    atlas.height = y + cellHeight;
    if (cellHeight <= 0 || atlas.height <= 0) return false;
    atlas.coverage.assign(static_cast<size_t>(atlas.width) * atlas.height, 0);
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        if (cellW[i] == 0) continue;
        // The glyph's origin goes inside the padding, by the same amount FindTightBox takes off
        // again for the offsets.
        plat::font::PlaceGlyphImage(images[size_t(i)], atlas.coverage.data(), atlas.width, atlas.width, atlas.height,
                                    cellX[i] + kCellPadding, cellY[i] + kCellPadding);
    }
    for (int32_t i = 0; i < kGlyphCount; ++i) FindTightBox(atlas, cellX[i], cellY[i], cellW[i], cellHeight, atlas.glyphs[i]);
    // Taken from the finished coverage, so it comes after the last glyph is placed.
    atlas.BuildOutline();
    return true;
}

std::u16string FolderFile(const char16_t* name) {
    std::u16string folder = plat::ProgramFolder();
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    return folder + name;
}

}  // namespace

void SetFontRenderer(QuadRenderer* renderer) {
    // Setting the same renderer again keeps the textures and costs no new upload.
    if (renderer == g_Renderer) return;
    while (!g_WithTextures.empty()) g_WithTextures.back()->ReleaseTexture();
    // Changed only after the loop: ReleaseTexture hands a texture back only while its owner is
    // still g_Renderer. The loop ends because each release takes its atlas off the list.
    g_Renderer = renderer;
}

uint64_t FontAtlasTextureUploads() { return g_TextureUploads; }

FontAtlas::~FontAtlas() { Release(); }

// Brings the atlas back to empty, and can be called on an empty one. Each bake starts with it, so
// nothing of an earlier face, its registered file included, outlives a rebake.
void FontAtlas::Release() {
    ReleaseTexture();
    coverage.clear();
    coverage.shrink_to_fit();
    outline.clear();
    outline.shrink_to_fit();
    width = height = 0;
    lineHeight = ascent = 0;
    std::fill(std::begin(glyphs), std::end(glyphs), GlyphRecord{});
    std::fill(std::begin(inFace), std::end(inFace), false);
    faceName.clear();
    latinPending = false;
    bakeFamily.clear();
    bakePixelSize = 0;
    bakeBold = false;
    // Clearing latinPending above means no later Latin bake will ask for the face unregistered
    // here; 0 stands for no registered file.
    if (privateFont) plat::font::RemovePrivateFont(privateFont);
    privateFont = 0;
    privateFontFile.clear();
}

void FontAtlas::ReleaseTexture(bool afterFrame) const {
    // An atlas without a texture is in no list: atlases baked on workers pass here.
    if (!texture) return;
    // Only the renderer that made the texture gets it back, at once or, with afterFrame, by way of
    // RetireTexture. With any other renderer set the pointer is merely forgotten.
    if (g_Renderer && textureOwner == g_Renderer) {
        if (afterFrame) g_Renderer->RetireTexture(texture);
        else g_Renderer->ReleaseTexture(texture);
    }
    std::erase(g_WithTextures, this);
    texture = nullptr;
    textureOwner = nullptr;
}

void FontAtlas::BuildOutline() {
    // The 3x3 maximum of the coverage, taken as a pass along the rows and one down the columns:
    // the same bytes for a third of the reads, and atlases are baked at every start.
    outline.assign(coverage.size(), 0);
    // Planes that do not match the size leave an outline of zeros as long as the coverage, so
    // nothing is read past the end.
    if (width <= 0 || height <= 0 || coverage.size() < static_cast<size_t>(width) * height) return;
    std::vector<uint8_t> across(coverage.size());
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = coverage.data() + static_cast<size_t>(y) * width;
        uint8_t* out = across.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // A row of 0 0 200 0 0 becomes 0 200 200 200 0 here; the pass down the columns then
            // spreads it to the rows above and below, giving a 3x3 block.
            uint8_t most = in[x];
            if (x > 0) most = std::max(most, in[x - 1]);
            if (x + 1 < width) most = std::max(most, in[x + 1]);
            out[x] = most;
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* middle = across.data() + static_cast<size_t>(y) * width;
        // At the top and bottom edges the row stands in for its missing neighbour, which leaves
        // the maximum as it is.
        const uint8_t* above = y > 0 ? middle - width : middle;
        const uint8_t* below = y + 1 < height ? middle + width : middle;
        uint8_t* out = outline.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) out[x] = std::max(middle[x], std::max(above[x], below[x]));
    }
}

bool BakeFontAtlas(FontAtlas& atlas, const char16_t* fontFile, const char16_t* faceName, int32_t pixelSize,
                   bool bold) {
    // Comes before any check, so a bake that fails leaves an empty atlas rather than the old one.
    atlas.Release();
    if (pixelSize < 4 || pixelSize > 256) return false;
    std::u16string face;
    if (fontFile && *fontFile && plat::fs::Exists(fontFile)) {
        std::u16string family;
        int32_t handle = 0;
        // The family name is read first, so a file without one is never registered. The handle is
        // kept in the atlas at once, and the Release of any failure below unregisters it. A file
        // that fails either step falls back to faceName.
        if (plat::font::ReadFontFamilyNameOfFile(fontFile, family) &&
            (handle = plat::font::AddPrivateFontFile(fontFile)) != 0) {
            face = family;
            atlas.privateFont = handle;
            atlas.privateFontFile = fontFile;
        }
    }
    if (face.empty() && faceName && *faceName) face = faceName;
    if (face.empty()) return false;
    std::unique_ptr<plat::font::RasterFont> font = plat::font::OpenRasterFont(face, pixelSize, bold);
    // A face opened under another name, letter case aside, counts as a failure: the caller can
    // then try its next choice instead of drawing with a substitute.
    if (!font || plat::ToLower16(font->FaceName()) != plat::ToLower16(face)) {
        atlas.Release();
        return false;
    }
    atlas.faceName = font->FaceName().substr(0, kMaxFaceNameChars);
    if (!BakeGlyphs(atlas, *font, false)) {
        atlas.Release();
        return false;
    }
    atlas.NameStandIn();
    // Set only after a bake that succeeded, along with what BakeLatin needs to open the same face
    // again. bakeFamily keeps the full name, while faceName may be cut short.
    atlas.latinPending = true;
    atlas.bakeFamily = face;
    atlas.bakePixelSize = pixelSize;
    atlas.bakeBold = bold;
    return true;
}

void FontAtlas::BakeLatin() {
    // Cleared before anything can fail, so the bake is tried once and not again for each
    // character; after a failure the ASCII glyphs stay in use.
    latinPending = false;
    // The face stays registered while the atlas lives; should it not open, the mark stands in.
    std::unique_ptr<plat::font::RasterFont> font = plat::font::OpenRasterFont(bakeFamily, bakePixelSize, bakeBold);
    if (!font) return;
    // Baked apart, so that a failure leaves this atlas whole. The ASCII glyphs are baked anew too
    // and may land elsewhere, so planes, size and records have to be taken over together.
    FontAtlas whole;
    if (!BakeGlyphs(whole, *font, true)) return;
    // Quads handed over this frame may still name the old texture: it goes when the frame is drawn.
    ReleaseTexture(true);
    coverage = std::move(whole.coverage);
    outline = std::move(whole.outline);
    width = whole.width;
    height = whole.height;
    std::copy(std::begin(whole.glyphs), std::end(whole.glyphs), std::begin(glyphs));
    std::copy(std::begin(whole.inFace), std::end(whole.inFace), std::begin(inFace));
    lineHeight = whole.lineHeight;
    ascent = whole.ascent;
    NameStandIn();
}

void FontAtlas::NameStandIn() {
    // Names no renderer gives out (theirs count up from 1), one per bake: a rebaked atlas's quads
    // are told from its old ones.
    static std::atomic<uint32_t> next{0x80000000u};
    // Twice the height, as in the real texture, for the two planes: an atlas of 512 by 300 gives
    // 512 by 600. The counter is atomic because bakes may run on several threads.
    standIn = GpuTexture{width, height * 2, 1, next++};
}

// Looks through the whole text before any of it is measured or drawn, so the planes and the
// texture do not change halfway. Once the Latin bake has been tried it returns at once.
void FontAtlas::PrepareFor(std::u16string_view text) const {
    if (!latinPending) return;
    bool latin = false;
    ForEachTextChar(text, [&](char32_t c) { latin = latin || IsLatin(c); });
    // Atlases are never made const: only their drawing is.
    if (latin) const_cast<FontAtlas*>(this)->BakeLatin();
}

const char16_t* const kHudFaceNames[3] = {u"Consolas", u"Lucida Console", u"Courier New"};

// Returns the index of the face baked, or -1 for none. 0 means either the font file or the first
// face, so callers can test only for success.
int32_t FontAtlas::BakeFirstAvailable(const char16_t* fontFile, const char16_t* const* faces, int32_t faceCount,
                                      int32_t pixelSize, bool bold) {
    // No face name is passed along, so a file that fails does not quietly become a face here; the
    // list below is tried in its order instead.
    if (fontFile && *fontFile && plat::fs::Exists(fontFile) && BakeFontAtlas(*this, fontFile, nullptr, pixelSize, bold))
        return 0;
    if (pixelSize < 4 || pixelSize > 256) return -1;
    for (int32_t i = 0; i < faceCount; ++i) {
        if (!faces || !faces[i] || !*faces[i]) continue;
        if (!plat::font::IsFaceAvailable(faces[i])) continue;
        if (BakeFontAtlas(*this, nullptr, faces[i], pixelSize, bold)) return i;
    }
    return -1;
}

// Null only for an atlas without glyphs. The record lies in the atlas's own array, so a later bake
// or Release changes what the pointer shows.
const GlyphRecord* FontAtlas::Glyph(char32_t c) const {
    if (!HasGlyphs()) return nullptr;
    if (latinPending && IsLatin(c)) const_cast<FontAtlas*>(this)->BakeLatin();
    const int32_t index = GlyphIndex(c);
    // A character outside both ranges (index -1) and one the face lacks both get the mark glyph.
    return &glyphs[index >= 0 && inFace[index] ? index : kMarkGlyph];
}

// Adds up the advances the drawing loops move by, so aligned text ends where it was measured to;
// ink reaching past the last advance is not counted.
int32_t FontAtlas::MeasureText(std::u16string_view text) const {
    if (!HasGlyphs()) return 0;
    PrepareFor(text);
    int32_t total = 0;
    ForEachTextChar(text, [&](char32_t c) {
        const GlyphRecord* glyph = Glyph(c);
        total += glyph ? glyph->advance : SpaceAdvance();
    });
    return total;
}

void FontAtlas::DrawSoftware(Surface* surface, int32_t x, int32_t y, std::u16string_view text, GlyphPlane plane,
                             uint32_t colour, int32_t opacity) const {
    if (!surface) return;
    PrepareFor(text);
    const std::vector<uint8_t>& source = plane == GlyphPlane::Outline ? outline : coverage;
    // Red is in the lowest byte: 0x102030 gives r 0x30, g 0x20 and b 0x10.
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // The outline reaches one pixel beyond the tight box on every side, so the box read from its
    // plane grows by as much.
    const int32_t grow = plane == GlyphPlane::Outline ? 1 : 0;
    ForEachTextChar(text, [&](char32_t c) {
        const GlyphRecord* glyph = Glyph(c);
        if (!glyph || source.empty()) {
            x += SpaceAdvance();
            return;
        }
        if (glyph->width > 0 && glyph->height > 0) {
            const int32_t left = glyph->x - grow, top = glyph->y - grow;
            const int32_t w = glyph->width + 2 * grow, h = glyph->height + 2 * grow;
            // Growing may step outside the plane, so columns are clipped to it. A glyph at x 0, 8
            // wide, has left -1 and w 10 in the outline: firstCol is 1 and 9 columns are drawn,
            // and the target moves by firstCol too, to stay in line.
            const int32_t firstCol = std::max(0, -left);
            const int32_t lastCol = std::min(w, width - left);
            for (int32_t row = 0; row < h && firstCol < lastCol; ++row) {
                const int32_t sy = top + row;
                if (sy < 0 || sy >= height) continue;
                const uint8_t* line = source.data() + static_cast<size_t>(sy) * width + left + firstCol;
                surface->BlendCoverageRow(x + glyph->offsetX - grow + firstCol, y + glyph->offsetY - grow + row,
                                          lastCol - firstCol, line, r, g, b, opacity);
            }
        }
        x += glyph->advance;
    });
}

void FontAtlas::DrawStyled(Surface* surface, int32_t x, int32_t y, std::u16string_view text, uint32_t colour,
                           int32_t alignment, int32_t style, uint32_t styleColour, int32_t opacity) const {
    if (!HasGlyphs() || text.empty() || opacity <= 0) return;
    // Aligned once for all passes, so shadow, outline and fill share one origin.
    x = AlignedX(*this, x, text, alignment);
    opacity = std::min(opacity, 255);
    // The shadow or outline goes first, for the fill to cover it. At full opacity the shadow gets
    // 255 * 3 / 4 = 191.
    if (style == kStyleShadow) DrawSoftware(surface, x + 1, y + 1, text, GlyphPlane::Coverage, styleColour, opacity * 3 / 4);
    if (style == kStyleOutline) DrawSoftware(surface, x, y, text, GlyphPlane::Outline, styleColour, opacity);
    DrawSoftware(surface, x, y, text, GlyphPlane::Coverage, colour, opacity);
}

// Both planes, coverage over outline, in one single-channel texture.
bool FontAtlas::EnsureTexture() const {
    if (texture && textureOwner == g_Renderer) return true;
    // Drops a texture another renderer made before trying for a new one, even if that then fails.
    ReleaseTexture();
    if (!g_Renderer || !HasGlyphs()) return false;
    // Coverage above, outline below, as the glyph records address them.
    const size_t plane = static_cast<size_t>(width) * height;
    if (coverage.size() < plane || outline.size() < plane) return false;
    const uint8_t* planes[2] = {coverage.data(), outline.data()};
    texture = g_Renderer->CreateCoverageTexture(width, height, planes);
    if (!texture) return false;
    textureOwner = g_Renderer;
    // Listed with its owner, so that SetFontRenderer finds the texture and hands it back before
    // the renderer changes.
    g_WithTextures.push_back(this);
    ++g_TextureUploads;
    return true;
}

void FontAtlas::DrawGlyphQuads(const QuadTarget& target, const GpuTexture* glyphs, int32_t x, int32_t y,
                               std::u16string_view text, GlyphPlane plane, uint32_t argb) const {
    const int32_t grow = plane == GlyphPlane::Outline ? 1 : 0;
    // The outline plane starts at row height of the texture. In an atlas 300 high, a glyph at y 20
    // and 10 high is read from rows 20 to 30 for coverage and from 319 to 331 for its outline.
    const int32_t planeTop = plane == GlyphPlane::Outline ? height : 0;
    ForEachTextChar(text, [&](char32_t c) {
        const GlyphRecord* glyph = Glyph(c);
        if (!glyph) {
            x += SpaceAdvance();
            return;
        }
        if (glyph->width > 0 && glyph->height > 0) {
            const Rect box{glyph->x - grow, planeTop + glyph->y - grow, glyph->x + glyph->width + grow,
                           planeTop + glyph->y + glyph->height + grow};
            const Quad quad = MakeSpriteQuad(x + glyph->offsetX - grow, y + glyph->offsetY - grow, box, 0.0, argb, -1,
                                             -1, 1.0);
            target.batch->AddQuad(glyphs, BlendMode::Alpha, ShaderKind::Colour, quad);
        }
        x += glyph->advance;
    });
}

void FontAtlas::DrawQuads(const QuadTarget& target, int32_t x, int32_t y, std::u16string_view text, uint32_t colour,
                          int32_t alignment, int32_t style, uint32_t styleColour, int32_t opacity) const {
    if (!HasGlyphs() || text.empty() || !target.batch || opacity <= 0) return;
    PrepareFor(text);
    const GpuTexture* glyphs = target.batch->RecordsOnly() ? &standIn : (EnsureTexture() ? texture : nullptr);
    if (!glyphs) return;
    x = AlignedX(*this, x, text, alignment);
    opacity = std::min(opacity, 255);
    const auto argb = [](uint32_t bgr, int32_t alpha) {
        // Colours come with red lowest and leave with alpha on top and blue lowest: red 0x0000FF
        // at opacity 191 becomes 0xBFFF0000.
        return (static_cast<uint32_t>(alpha) << 24) | SwapRedBlue(bgr & 0xFFFFFF);
    };
    if (style == kStyleOutline && !outline.empty())
        DrawGlyphQuads(target, glyphs, x, y, text, GlyphPlane::Outline, argb(styleColour, opacity));
    if (style == kStyleShadow)
        DrawGlyphQuads(target, glyphs, x + 1, y + 1, text, GlyphPlane::Coverage, argb(styleColour, opacity * 3 / 4));
    // Added last, so the fill lies over its outline or shadow.
    DrawGlyphQuads(target, glyphs, x, y, text, GlyphPlane::Coverage, argb(colour, opacity));
}

bool LoadGameFonts() {
    static const char16_t* const kUiFaces[] = {u"Segoe UI", u"Tahoma", u"Verdana", u"Arial"};
    const std::u16string hudFile = FolderFile(u"fyq-hud.ttf");
    const std::u16string uiFile = FolderFile(u"fyq-ui.ttf");
    // Each result is kept on its own, so the interface font is baked even when this one fails.
    const bool hud = HudFont.BakeFirstAvailable(hudFile.c_str(), kHudFaceNames, 3, 22, true) >= 0;
    const bool ui = UiFont.BakeFirstAvailable(uiFile.c_str(), kUiFaces, 4, 34, true) >= 0;
    // The same file and faces as HudFont at a smaller size. Its failure does not change the
    // result; text drawn with it then simply does not appear.
    HudSmallFont.BakeFirstAvailable(hudFile.c_str(), kHudFaceNames, 3, 16, true);
    return hud && ui;
}

// Glyph atlases: the printable ASCII, Latin-1 and Latin Extended glyphs of one face at one pixel
// size with a mark for everything else (the Latin ones only once a text needs them: most texts
// never do, and they are four fifths of the glyphs), rasterised once into
// an 8-bit coverage plane beside a second plane grown by one pixel for outlined text. Drawing
// blends stored coverage into a surface, or draws one quad per glyph from one texture that holds
// both planes. The HUD's three atlases are globals baked at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/WorldFont.h"

inline constexpr int32_t kFirstGlyphChar = 32;
inline constexpr int32_t kLastGlyphChar = 126;
inline constexpr int32_t kAsciiGlyphCount = kLastGlyphChar - kFirstGlyphChar + 1;
// Players' and pack authors' names come from everywhere: Latin-1's letters and Latin Extended-A
// and -B are baked beside ASCII.
inline constexpr int32_t kFirstLatinChar = 0xA0;
inline constexpr int32_t kLastLatinChar = 0x24F;
inline constexpr int32_t kLatinGlyphCount = kLastLatinChar - kFirstLatinChar + 1;
// The last glyph is the mark drawn for a character the face does not have.
inline constexpr int32_t kMarkGlyph = kAsciiGlyphCount + kLatinGlyphCount;
inline constexpr int32_t kGlyphCount = kMarkGlyph + 1;
inline constexpr int32_t kFontAtlasWidth = 512;
inline constexpr int32_t kMaxFaceNameChars = 63;

// A glyph's tight box in the planes, the offset from the pen to its top-left, and its advance.
// A glyph without a lit pixel has a zero box and keeps its advance.
struct GlyphRecord {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    int16_t advance = 0;
};

enum class GlyphPlane : int32_t { Coverage = 0, Outline = 1 };

class QuadRenderer;

// The renderer the atlases make their textures with (null: text has no quad path). Changing it
// releases every atlas texture through the renderer that made it: call it with null before
// that renderer goes.
void SetFontRenderer(QuadRenderer* renderer);

class FontAtlas final : public WorldFont {
public:
    mutable GpuTexture* texture = nullptr;  // made on the first quad draw, by textureOwner
    // What a batch that only records is handed instead: no texture, a name of this bake's own.
    GpuTexture standIn;
    mutable const QuadRenderer* textureOwner = nullptr;
    std::vector<uint8_t> coverage;   // width x height
    std::vector<uint8_t> outline;    // the largest coverage of the 3 x 3 around each pixel
    int32_t width = 0;
    int32_t height = 0;
    GlyphRecord glyphs[kGlyphCount] = {};
    bool inFace[kGlyphCount] = {};  // the face has the character (the mark stands in otherwise)
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    std::u16string faceName;         // the face actually used
    std::u16string privateFontFile;  // a file added for this process, removed on Release
    int32_t privateFont = 0;
    // Baked so far without the Latin glyphs; what to open to bake them.
    bool latinPending = false;
    std::u16string bakeFamily;
    int32_t bakePixelSize = 0;
    bool bakeBold = false;

    FontAtlas() = default;
    ~FontAtlas() override;
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // 0 when the file was used, else the index of the face used; -1 when none could be baked.
    int32_t BakeFirstAvailable(const char16_t* fontFile, const char16_t* const* faces, int32_t faceCount,
                               int32_t pixelSize, bool bold);
    void Release();
    // Gives the texture back to its renderer (once the frame being put together is drawn, after
    // a frame); the next quad draw makes it again.
    void ReleaseTexture(bool afterFrame = false) const;

    // The glyph drawn for a character: its own when the face has it and the atlas holds it, else
    // the mark (never a blank); null only before baking. A Latin character not baked yet bakes
    // the atlas again with every glyph: the records and planes change, the texture is made again.
    const GlyphRecord* Glyph(char32_t c) const;
    // Bakes the Latin glyphs now when the text has a character among them (before a draw that
    // hands out the texture).
    void PrepareFor(std::u16string_view text) const;
    int32_t SpaceAdvance() const { return glyphs[0].advance; }

    bool HasGlyphs() const override { return !coverage.empty(); }
    int32_t LineHeight() const override { return lineHeight; }
    int32_t MeasureText(std::u16string_view text) const override;

    void DrawSoftware(Surface* surface, int32_t x, int32_t y, std::u16string_view text, GlyphPlane plane,
                      uint32_t colour, int32_t opacity) const;
    void DrawStyled(Surface* surface, int32_t x, int32_t y, std::u16string_view text, uint32_t colour,
                    int32_t alignment, int32_t style, uint32_t styleColour, int32_t opacity) const override;
    void DrawQuads(const QuadTarget& target, int32_t x, int32_t y, std::u16string_view text, uint32_t colour,
                   int32_t alignment, int32_t style, uint32_t styleColour, int32_t opacity) const override;

    // Steps of baking, open for the tests.
    void BuildOutline();
    void NameStandIn();

private:
    bool EnsureTexture() const;
    void BakeLatin();
    void DrawGlyphQuads(const QuadTarget& target, const GpuTexture* glyphs, int32_t x, int32_t y,
                        std::u16string_view text, GlyphPlane plane, uint32_t argb) const;
};

// Bakes from a font file (its family, added as a private font) or else a face name. Sizes
// outside 4..256 fail at once.
bool BakeFontAtlas(FontAtlas& atlas, const char16_t* fontFile, const char16_t* faceName, int32_t pixelSize,
                   bool bold);

// The characters of a text as the atlases see them: a surrogate pair is one character; every code
// is returned as is otherwise.
template <typename Visit>
void ForEachTextChar(std::u16string_view text, Visit visit) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        visit(c);
    }
}

// The faces the HUD atlases are baked from when the game's own font file is missing.
extern const char16_t* const kHudFaceNames[3];

// The HUD face at 22 px, the UI face at 34 px, the HUD face at 16 px.
extern FontAtlas HudFont;
extern FontAtlas UiFont;
extern FontAtlas HudSmallFont;

// Bakes the three from "fyq-hud.ttf" and "fyq-ui.ttf" beside the program, else the system faces;
// true when the HUD and UI atlases both baked (all three are always tried).
bool LoadGameFonts();

// Counters for the benchmarks: atlases baked and textures uploaded since start-up.
uint64_t FontAtlasTextureUploads();

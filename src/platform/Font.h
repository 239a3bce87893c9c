// Fonts: the family name of a font file, a per-process registry of private font files and
// in-memory fonts, the system faces the game may ask for by name, and FreeType rasterising of
// single characters into an 8-bit coverage plane with the metrics the game's text layout uses.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::font {

// Font files outside this size are refused by ReadFontFamilyName.
inline constexpr uint64_t kMinFontFileBytes = 13;
inline constexpr uint64_t kMaxFontFileBytes = 16u << 20;

// The family name (name ID 1) of a TrueType or OpenType file: a Windows-platform record (UTF-16
// big-endian) wins and ends the search; otherwise the first Macintosh record (a byte a
// character) stands. At most 31 characters. Records that reach past the end are skipped.
bool ReadFontFamilyName(std::span<const uint8_t> file, std::u16string& family);
bool ReadFontFamilyNameOfFile(std::u16string_view path, std::u16string& family);

// Adds a font file or a font in memory (copied) for this process only, under its family name;
// 0 when it cannot be read or has no family name.
int32_t AddPrivateFontFile(std::u16string_view path);
int32_t AddPrivateFontMemory(std::span<const uint8_t> bytes);
void RemovePrivateFont(int32_t handle);

// True when a face of this family can be made: a private font, or one of the system faces.
// The system has exactly two: "Courier New" and "Arial" (metric-compatible stand-ins); every
// other name is missing, never substituted.
bool IsFaceAvailable(std::u16string_view family);

struct FontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t height = 0;  // ascent + descent
    int32_t externalLeading = 0;
};

// A character rasterised on its own: its pen advance, and its coverage rows placed from the top
// left of its cell (the baseline at the cell's ascent).
struct GlyphImage {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height
};

// Puts an image into an 8-bit plane with its cell's top left at (x, y), keeping the larger
// coverage where something is there already; pixels off the plane are dropped.
void PlaceGlyphImage(const GlyphImage& image, uint8_t* plane, int32_t pitch, int32_t width, int32_t height, int32_t x,
                     int32_t y);

// One face at one pixel size (the cell height of a character, as a negative font height asks).
class RasterFont {
public:
    virtual ~RasterFont() = default;
    // The family asked for (the registered name, not the file's own when it is a stand-in).
    virtual const std::u16string& FaceName() const = 0;
    virtual const FontMetrics& Metrics() const = 0;
    // Whether the face has a glyph of its own for the character.
    virtual bool HasGlyph(char32_t c) = 0;
    // The pen advance of a character in whole pixels.
    virtual int32_t Advance(char32_t c) = 0;
    // Rasterises c with the top of its cell at (x, y) (baseline at y + ascent) into an 8-bit plane,
    // keeping the larger coverage where something is there already; pixels off the plane are dropped.
    virtual void DrawGlyph(char32_t c, uint8_t* plane, int32_t pitch, int32_t width, int32_t height, int32_t x,
                           int32_t y) = 0;
    // What Advance and DrawGlyph give, from one load of the glyph: an atlas of hundreds of glyphs
    // is baked at start-up, and the hinting of a load is most of a glyph's cost.
    virtual void RenderGlyph(char32_t c, GlyphImage& image) = 0;
};

// Pixel sizes outside 4..256 give null without touching FreeType; so does a family that is
// not available. Among the faces of the family the weight nearest 700 (bold) or 400 is taken;
// bold asked of a face lighter than 600 is made bold by thickening the outlines.
std::unique_ptr<RasterFont> OpenRasterFont(std::u16string_view family, int32_t pixelSize, bool bold);

// Characters rasterised since start-up, for the benchmarks.
uint64_t GlyphRasterCount();

}  // namespace plat::font

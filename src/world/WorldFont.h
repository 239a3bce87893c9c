// What the world's texts (banners, status lines, name tags) need of a font: its advances and
// line height for layout, and styled drawing into either target. The glyph atlases of the
// renderer are the fonts; the world only holds pointers to them.
#pragma once

#include <cstdint>
#include <string_view>

#include "world/QuadBatch.h"
#include "world/Surface.h"

enum TextAlignment : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
enum TextStyle : int32_t { kStyleNone = 0, kStyleShadow = 1, kStyleOutline = 2 };

class WorldFont {
public:
    virtual ~WorldFont() = default;

    virtual bool HasGlyphs() const = 0;
    virtual int32_t LineHeight() const = 0;
    // The sum of the advances; a character the font lacks counts as its mark.
    virtual int32_t MeasureText(std::u16string_view text) const = 0;
    // Colours are 0x00BBGGRR; (x, y) is the pen position, moved by the alignment.
    virtual void DrawStyled(Surface* surface, int32_t x, int32_t y, std::u16string_view text, uint32_t colour,
                            int32_t alignment, int32_t style, uint32_t styleColour, int32_t opacity) const = 0;
    virtual void DrawQuads(const QuadTarget& target, int32_t x, int32_t y, std::u16string_view text,
                           uint32_t colour, int32_t alignment, int32_t style, uint32_t styleColour,
                           int32_t opacity) const = 0;
};

// 0xAARRGGBB to the text operations' 0x00BBGGRR (the alpha byte goes as the opacity).
inline uint32_t SwapRedBlue(uint32_t argb) {
    return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

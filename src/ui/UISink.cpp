/*
 * Carries the two drawing primitives to surface pixels, to batched quads or to a list of records.
 * The canvas sink adds its origin, the quad sink fetches the batch anew at each call and adds
 * none, and the record sink keeps even the empty rectangles that the others drop. Glyph drawing
 * gets alpha as a separate argument, because UIColourToGlyph drops it.
 */
#include "ui/UISink.h"

#include <algorithm>

#include "world/Quad.h"

void CUICanvasSink::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) {
    if (left >= right || top >= bottom || !target_.IsUsable()) return;
    const Rect rect{left + originX_, top + originY_, right + originX_, bottom + originY_};
    // 0x80FF0000 is passed on as red 255, green 0, blue 0 and alpha 128.
    target_.FillRectBlend(rect, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, static_cast<int32_t>(argb >> 24));
}

void CUICanvasSink::DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) {
    const int32_t alpha = static_cast<int32_t>(argb >> 24);
    if (!face.HasGlyphs() || text.empty() || alpha == 0 || !target_.IsUsable()) return;
    face.DrawSoftware(&target_, x + originX_, y + originY_, text, GlyphPlane::Coverage, UIColourToGlyph(argb), alpha);
}

void CUIQuadSink::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) {
    QuadBatch* batch = Batch();
    if (left >= right || top >= bottom || !batch) return;
    Quad quad;
    // Converted to float before halving, so odd spans keep their half: 10 to 15 gives centre 12.5
    // and width 5.
    quad.centreX = (static_cast<float>(left) + static_cast<float>(right)) / 2.0f;
    quad.centreY = (static_cast<float>(top) + static_cast<float>(bottom)) / 2.0f;
    quad.width = static_cast<float>(right - left);
    quad.height = static_cast<float>(bottom - top);
    // The source covers the whole white texture, which leaves the look to colour alone.
    quad.sourceLeft = 0.0f;
    quad.sourceTop = 0.0f;
    quad.sourceWidth = 1.0f;
    quad.sourceHeight = 1.0f;
    quad.angle = 0.0f;
    quad.colour = argb;
    // Translucent panels and tints blend over what is below.
    batch->AddQuad(batch->WhiteTexture(), BlendMode::Alpha, ShaderKind::Coverage, quad);
}

void CUIQuadSink::DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) {
    QuadBatch* batch = Batch();
    if (!batch) return;
    QuadTarget target;
    target.batch = batch;
    target.space = 1;
    face.DrawQuads(target, x, y, text, UIColourToGlyph(argb), 0, 0, 0, static_cast<int32_t>(argb >> 24));
}

void CUIRecordSink::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) {
    UIDrawRecord record;
    record.kind = 0;
    record.left = left;
    record.top = top;
    record.right = right;
    record.bottom = bottom;
    record.colour = argb;
    records_.push_back(record);
}

void CUIRecordSink::DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) {
    UIDrawRecord record;
    record.kind = 1;
    record.left = x;
    record.top = y;
    // Stays 0 for a face without glyphs, so the record then has no width.
    int32_t advance = 0;
    // Measured as the atlas measures it: a surrogate pair is one character.
    if (face.HasGlyphs()) advance = face.MeasureText(text);
    record.right = x + advance;
    record.bottom = y + face.LineHeight();
    record.colour = argb;
    // Cuts the copy to 63 code units to leave room for the terminator; right still spans the whole
    // text.
    const size_t n = std::min<size_t>(text.size(), kUIRecordTextChars - 1);
    std::copy_n(text.data(), n, record.text);
    record.text[n] = 0;
    records_.push_back(record);
}

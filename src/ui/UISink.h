// The targets of the UI kit's two primitives, a filled rectangle and a run of text: the
// software surface, the quad batch, or a recording that only keeps the calls (so layouts can
// be measured and checked without any renderer).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/FontAtlas.h"
#include "world/QuadBatch.h"
#include "world/Surface.h"

// Colours in the front end are 0xAARRGGBB; alpha 0xFF is opaque.
class IUISink {
public:
    virtual ~IUISink() = default;
    // Right and bottom exclusive.
    virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) = 0;
    // The line box's top-left corner at (x, y).
    virtual void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) = 0;
};

class CUICanvasSink final : public IUISink {
public:
    CUICanvasSink(const Surface& target, int32_t originX, int32_t originY)
        : target_(target), originX_(originX), originY_(originY) {}
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) override;
    void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) override;

private:
    Surface target_;  // a copy of the description; the pixels are not owned
    int32_t originX_;
    int32_t originY_;
};

class CUIQuadSink final : public IUISink {
public:
    // The place where the renderer keeps its current batch; it is read at every call.
    explicit CUIQuadSink(QuadBatch* const* currentBatch) : currentBatch_(currentBatch) {}
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) override;
    void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) override;

private:
    QuadBatch* Batch() const { return currentBatch_ ? *currentBatch_ : nullptr; }
    QuadBatch* const* currentBatch_;
};

inline constexpr int32_t kUIRecordTextChars = 64;  // at most 63 characters and a terminator

struct UIDrawRecord {
    uint8_t kind = 0;  // 0 rectangle, 1 text
    int32_t left = 0;  // or x
    int32_t top = 0;   // or y
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t colour = 0;
    char16_t text[kUIRecordTextChars] = {};

    std::u16string_view Text() const { return text; }
};

class CUIRecordSink final : public IUISink {
public:
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) override;
    void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t argb) override;

    const std::vector<UIDrawRecord>& Records() const { return records_; }
    void Clear() { records_.clear(); }

private:
    std::vector<UIDrawRecord> records_;
};

// 0xAARRGGBB to the 0x00BBGGRR the glyph drawing takes.
inline uint32_t UIColourToGlyph(uint32_t argb) {
    return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

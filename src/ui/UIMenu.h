// A plain list menu drawn straight over the game with the HUD's atlases: a title, a subtitle,
// rows of fixed height with an optional detail at their right end, a footer, one row selected.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/LinkedList.h"
#include "render/FontAtlas.h"
#include "render/UIOverlay.h"
#include "ui/UIKit.h"

class CUIItem : public CLinkedListObject {
public:
    std::u16string label;
    std::u16string detail;  // drawn at the row's right end; empty for none
    int32_t action = 0;     // 0: a caption only
    uint64_t param = 0;     // the row's id, handed back with its action
    int32_t enabled = 1;
    int32_t adjustable = 0;
    Rect rect;              // view pixels from the last layout; empty when out of sight
};

// What choosing or adjusting a row asks for.
struct UIMenuChoice {
    int32_t action = 0;
    uint64_t param = 0;
    int32_t step = 0;  // 1 right, -1 left, 0 Enter
};

inline constexpr int32_t kMenuRowHeight = 30;

class CUIMenu : public IUIOverlay {
public:
    CLinkedList items;
    int32_t selected = 0;
    std::u16string title;
    std::u16string subtitle;
    std::u16string footer;
    int32_t rowWidth = 560;
    int32_t firstVisible = 0;

    ~CUIMenu() override = default;
    uint32_t Tint() const override { return 0x96000000; }
    void DrawCanvas(Surface& surface, const Rect& view, int32_t originX, int32_t originY) override;
    void DrawQuads(const QuadTarget& target, const Rect& view) override;

    CUIItem* AddItem(std::u16string label, int32_t action, uint64_t param, std::u16string detail = {});
    CUIItem* Item(int32_t index);
    int32_t Count() { return static_cast<int32_t>(items.GetCount()); }
    void MoveSelection(int32_t step);
    void Layout(const Rect& view);
    // The owner's keys (virtual-key codes): Up and Down move, Enter chooses, Left and Right
    // adjust. True when the key gives a choice.
    bool Key(int32_t virtualKey, UIMenuChoice& out);
    bool SelectByParam(uint64_t param);
    // The row whose rectangle from the last layout holds the point, -1 for none.
    int32_t RowAt(int32_t x, int32_t y);

private:
    template <typename Painter>
    void Draw(Painter& painter, const Rect& view);
};

// The atlas a row's label is drawn in, and the text shown (cut to fit beside the detail).
const FontAtlas* FitMenuRowLabel(const Rect& row, std::u16string_view label, std::u16string_view detail,
                                 std::u16string& shown);

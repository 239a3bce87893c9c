/*
 * Lays out, scrolls, draws and steers a list of rows. Draw runs Layout first, which stores a
 * rectangle in every row; painting and RowAt then read those rectangles, so a hit test answers for
 * the last layout. One Draw template serves both outputs through two small painters with the same
 * Fill and Text calls. Key moves the selection or fills in a choice for the owner to act on, and
 * the next Layout scrolls to the selected row.
 */
#include "ui/UIMenu.h"

#include <algorithm>

#include "world/Quad.h"

namespace {

// Red goes in the low byte, the reverse of the ARGB order QuadPainter::Fill builds: Bgr(150, 220,
// 255) is 0xFFDC96.
constexpr uint32_t Bgr(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

constexpr uint32_t kTitle = Bgr(150, 220, 255);
constexpr uint32_t kSubtitle = Bgr(150, 160, 175);
constexpr uint32_t kFooter = Bgr(140, 150, 165);
constexpr uint32_t kLabelSelected = Bgr(255, 255, 255);
constexpr uint32_t kLabel = Bgr(220, 228, 235);
constexpr uint32_t kLabelDisabled = Bgr(110, 115, 125);
constexpr uint32_t kDetail = Bgr(190, 175, 130);
constexpr uint32_t kDetailDisabled = Bgr(100, 100, 110);

// Rows are laid out in view coordinates; the origin is added only here, so the stored rectangles
// still suit RowAt.
struct CanvasPainter {
    Surface* surface;
    int32_t ox, oy;
    void Fill(const Rect& r, uint32_t red, uint32_t green, uint32_t blue, int32_t opacity) {
        surface->FillRectBlend(Rect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy}, red, green, blue, opacity);
    }
    void Text(const FontAtlas& font, int32_t x, int32_t y, std::u16string_view text, uint32_t bgr, int32_t align) {
        font.DrawStyled(surface, x + ox, y + oy, text, bgr, align, kStyleOutline, 0, 255);
    }
};

// Holds the target by reference, so it must not outlive the DrawQuads call that makes it.
struct QuadPainter {
    const QuadTarget& target;
    void Fill(const Rect& r, uint32_t red, uint32_t green, uint32_t blue, int32_t opacity) {
        if (!target.batch || r.IsEmpty()) return;
        Quad quad;
        // Quads are placed by their centre. Dividing by 2.0f keeps the half pixel: edges 10 and 15
        // give 12.5 with width 5.
        quad.centreX = (r.left + r.right) / 2.0f;
        quad.centreY = (r.top + r.bottom) / 2.0f;
        quad.width = static_cast<float>(r.Width());
        quad.height = static_cast<float>(r.Height());
        quad.sourceWidth = 1.0f;
        quad.sourceHeight = 1.0f;
        quad.colour = (static_cast<uint32_t>(opacity) << 24) | (red << 16) | (green << 8) | blue;
        target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Alpha, ShaderKind::Colour, quad);
    }
    void Text(const FontAtlas& font, int32_t x, int32_t y, std::u16string_view text, uint32_t bgr, int32_t align) {
        font.DrawQuads(target, x, y, text, bgr, align, kStyleOutline, 0, 255);
    }
};

}  // namespace

// The returned pointer lets the caller set enabled and adjustable, which start as 1 and 0. The
// list holds the same object, so the caller must not delete it.
CUIItem* CUIMenu::AddItem(std::u16string label, int32_t action, uint64_t param, std::u16string detail) {
    auto* item = new CUIItem;
    item->label = std::move(label);
    item->detail = std::move(detail);
    item->action = action;
    item->param = param;
    items.AddTail(item);
    return item;
}

// Gives null outside the list, which Key relies on when the menu is empty. The cast holds as long
// as only CUIItem objects are put in items.
CUIItem* CUIMenu::Item(int32_t index) {
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<CUIItem*>(items.GetAt(index));
}

// Only the sign of step counts, and 0 moves up. Disabled rows are skipped and the ends wrap: with
// three rows, row 2 selected and row 0 disabled, a step down goes to 0 and then settles on 1. At
// most n tries are made, so with no enabled row the selection stays put.
void CUIMenu::MoveSelection(int32_t step) {
    const int32_t n = Count();
    if (n == 0) return;
    int32_t index = selected;
    for (int32_t tries = 0; tries < n; ++tries) {
        index += step >= 1 ? 1 : -1;
        if (index < 0) index = n - 1;
        if (index >= n) index = 0;
        if (Item(index)->enabled) {
            selected = index;
            return;
        }
    }
}

// Moving returns false because it chooses nothing; out is written only when the result is true.
bool CUIMenu::Key(int32_t virtualKey, UIMenuChoice& out) {
    CUIItem* item = Item(selected);
    switch (virtualKey) {
        case 38: MoveSelection(-1); return false;
        case 40: MoveSelection(1); return false;
        case 13:
            if (!item || !item->enabled) return false;
            out = UIMenuChoice{item->action, item->param, 0};
            return true;
        case 37:
        case 39:
            if (!item || !item->enabled || !item->adjustable) return false;
            out = UIMenuChoice{item->action, item->param, virtualKey == 39 ? 1 : -1};
            return true;
        default: return false;
    }
}

// Takes the first enabled match; when there is none the selection is unchanged.
bool CUIMenu::SelectByParam(uint64_t param) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (Item(i)->enabled && Item(i)->param == param) {
            selected = i;
            return true;
        }
    }
    return false;
}

int32_t CUIMenu::RowAt(int32_t x, int32_t y) {
    for (int32_t i = 0; i < Count(); ++i) {
        const Rect& r = Item(i)->rect;
        // Right and bottom edges are excluded, so a point on the border of two rows belongs to the
        // lower one. Rows scrolled out of sight have empty rectangles and never match.
        if (!r.IsEmpty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

void CUIMenu::Layout(const Rect& view) {
    const int32_t n = Count();
    if (n == 0) return;
    const int32_t height = view.bottom - view.top, width = view.right - view.left;
    // The 160 is 90 kept above the rows for the titles and 70 below for the footer. A 720-pixel
    // view holds 560 / 30 = 18 rows; a very low one still shows one.
    const int32_t fit = std::max(1, (height - 160) / kMenuRowHeight);
    const int32_t w = std::min(rowWidth, width - 40);
    const int32_t x = view.left + (width - w) / 2;
    int32_t shown = n;
    if (fit < n) {
        // Scrolls no further than needed to show the selection. With 25 rows, 18 fitting and row
        // 19 selected from the top, firstVisible becomes 19 - 18 + 1 = 2. The clamp to n - fit,
        // here 7, avoids blank space after the last row.
        if (selected < firstVisible) firstVisible = selected;
        if (selected > firstVisible + fit - 1) firstVisible = selected - fit + 1;
        firstVisible = std::max(0, std::min(firstVisible, n - fit));
        shown = fit;
    } else {
        firstVisible = 0;
    }
    const int32_t y0 = view.top + std::max(90, (height - kMenuRowHeight * shown) / 2);
    for (int32_t i = 0; i < n; ++i) {
        CUIItem* item = Item(i);
        if (i >= firstVisible && i < firstVisible + shown) {
            const int32_t top = y0 + kMenuRowHeight * (i - firstVisible);
            item->rect = Rect{x, top, x + w, top + kMenuRowHeight};
        } else {
            item->rect = Rect{};
        }
    }
}

const FontAtlas* FitMenuRowLabel(const Rect& row, std::u16string_view label, std::u16string_view detail,
                                 std::u16string& shown) {
    shown.assign(label);
    if (detail.empty()) return &HudFont;
    // The 48 is the 16-pixel inset at each end plus a 16-pixel gap between label and detail.
    const int32_t room = row.Width() - HudFont.MeasureText(detail) - 48;
    if (!HudSmallFont.HasGlyphs() || label.empty() || HudFont.MeasureText(label) <= room) return &HudFont;
    if (HudSmallFont.MeasureText(label) > room) {
        // Tries the longest cut first and drops at least one code unit: "Options" starts as
        // "Option...". At t == 1 it stops whether or not the text fits, which also keeps the
        // unsigned counter from going below 1.
        for (size_t t = label.size(); t >= 1; --t) {
            shown.assign(label.substr(0, UITextCut(label, t - 1)));
            shown += u"...";
            if (HudSmallFont.MeasureText(shown) <= room || t == 1) break;
        }
    }
    return &HudSmallFont;
}

template <typename Painter>
void CUIMenu::Draw(Painter& painter, const Rect& view) {
    // Must come first: the loop below skips rows with empty rectangles, and those are set here for
    // this view.
    Layout(view);
    const int32_t middle = view.left + (view.right - view.left) / 2;
    if (!title.empty() && UiFont.HasGlyphs()) painter.Text(UiFont, middle, view.top + 26, title, kTitle, kAlignCentre);
    if (!subtitle.empty() && HudFont.HasGlyphs())
        painter.Text(HudFont, middle, view.top + 68, subtitle, kSubtitle, kAlignCentre);
    for (int32_t i = 0; i < Count(); ++i) {
        CUIItem* item = Item(i);
        const Rect& r = item->rect;
        if (r.IsEmpty()) continue;
        // A disabled row is never highlighted, even when selected points at it.
        const bool isSelected = i == selected && item->enabled;
        if (isSelected) {
            painter.Fill(r, 60, 110, 150, 150);
            painter.Fill(Rect{r.left, r.top, r.left + 4, r.bottom}, 255, 200, 90, 255);
        }
        std::u16string shown;
        const FontAtlas* font = FitMenuRowLabel(r, item->label, item->detail, shown);
        const uint32_t colour = !item->enabled ? kLabelDisabled : isSelected ? kLabelSelected : kLabel;
        painter.Text(*font, r.left + 16, r.top + (kMenuRowHeight - font->LineHeight()) / 2, shown, colour, kAlignLeft);
        if (!item->detail.empty()) {
            // The detail stays in HudFont even beside a small label, since FitMenuRowLabel
            // measured it in that font.
            painter.Text(HudFont, r.right - 16, r.top + (kMenuRowHeight - HudFont.LineHeight()) / 2, item->detail,
                         item->enabled ? kDetail : kDetailDisabled, kAlignRight);
        }
    }
    if (!footer.empty()) painter.Text(HudFont, middle, view.bottom - 40, footer, kFooter, kAlignCentre);
}

void CUIMenu::DrawCanvas(Surface& surface, const Rect& view, int32_t originX, int32_t originY) {
    CanvasPainter painter{&surface, originX, originY};
    Draw(painter, view);
}

void CUIMenu::DrawQuads(const QuadTarget& target, const Rect& view) {
    QuadPainter painter{target};
    Draw(painter, view);
}

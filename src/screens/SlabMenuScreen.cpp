/*
 * Runs the slab menus: callers fill the public texts and items, Build turns the items into row
 * widgets, Layout divides the height between header, notice and rows, and Paint draws the rest
 * around them. Layout also decides where the notice goes and stores its wrapped lines, which Paint
 * draws as they are, so a changed notice shows only after a new layout. The header's heights are
 * added up in Layout and stepped through again in Paint, and the two have to agree or the texts
 * run into the rows.
 */
#include "screens/SlabMenuScreen.h"

#include <algorithm>
#include <memory>

#include "ui/UISink.h"
#include "ui/UIWidgets.h"

CSlabMenuScreen MainMenuScreen;
CSlabMenuScreen PauseMenuScreen;
CSlabMenuScreen MultiplayerMenuScreen;

namespace {

constexpr double kHeadingPitch = 57.0;
constexpr int32_t kHeadingLinesDrawn = 3;
constexpr double kRowPitch = 56.0;
constexpr double kLeastRowPitch = 44.0;
constexpr double kNoticePitch = 22.0;
// A notice keeps at least this many lines in the slab, the rows moving down for them as before.
constexpr int32_t kNoticeLinesKept = 3;
// The most a notice is wrapped to, wherever it is read: a failure's cause is a few lines.
constexpr int32_t kNoticeMostLines = 40;
// The panel a notice too long for the slab has beside it.
constexpr double kBesideTop = 34.0;
constexpr double kBesideMostWidth = 556.0;

}  // namespace

std::vector<std::u16string> WrapAtDesignScale(const UIStyle& style, std::u16string_view text, double width,
                                              int32_t maxLines) {
    // The recording is dropped; the sink is there because a kit needs one, and it is declared
    // first so that it outlives the kit.
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    return kit.WrapText(style, text, width, maxLines);
}

CSlabMenuScreen::CSlabMenuScreen() {
    backdropTint_ = 0x50000000;
    viewShiftX_ = 210.0;
    viewShiftY_ = 0.0;
}

// Leaves the widgets and the focus alone, so that a Build after a refill can still find which row
// was focused. minFirstRowY and footerColour keep their values too.
void CSlabMenuScreen::Clear() {
    title = CTString();
    heading.clear();
    label = CTString();
    value = CTString();
    tagline = CTString();
    notice = CTString();
    items.clear();
    footer = CTString();
    footerRight = CTString();
    cardHead = CTString();
    cardTitle = CTString();
    cardNote = CTString();
    cardValue = CTString();
    prompts.clear();
    showCard = 0;
}

void CSlabMenuScreen::AddItem(int32_t id, const CTString& itemLabel, const CTString& detail, uint8_t itemAccent) {
    SlabMenuItem item;
    item.id = id;
    item.label = itemLabel;
    item.detail = detail;
    item.accent = itemAccent;
    items.push_back(item);
}

void CSlabMenuScreen::Build() {
    // The id is copied before the widgets are cleared, because the rows are made anew and the old
    // pointer must not be used after that.
    const CUIWidget* focused = FocusedWidget();
    const bool hadFocus = focused != nullptr;
    const int32_t focusedId = hadFocus ? focused->id : 0;
    ClearWidgets();
    for (const SlabMenuItem& item : items) {
        auto row = std::make_unique<CUIRow>(item.id, std::u16string(item.label.View()), std::u16string(item.detail.View()));
        row->indent = 40;
        row->style = KitStyleMenuRow;
        row->focusedStyle = KitStyleMenuRowFocused;
        row->valueStyle = KitStyleTag;
        row->valueColour = item.accent ? kUIAmber : kUIMutedText;
        row->enabled = item.enabled != 0;
        AddWidget(std::move(row));
    }
    if (!prompts.empty()) AddWidget(MakePromptStrip(prompts));
    Relayout(layoutWidth_, layoutHeight_);
    // Focus returns to the row with the same id; if that row is gone or cannot take it, the first
    // one that can gets it.
    if (!hadFocus || !Focus(focusedId)) FocusFirst();
}

void CSlabMenuScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    // Matches the steps of y in Paint: one heading line with a value and a tagline gives 70 + 57 +
    // 21 + 32 + 22 = 202.
    double header = 70.0 + kHeadingPitch * static_cast<double>(heading.size()) + 21.0;
    if (!value.IsEmpty()) header += 32.0;
    if (!tagline.IsEmpty()) header += 22.0;
    const double bottom = height - 64.0 - 16.0;
    int32_t rows = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        const CUIWidget* w = WidgetAt(i);
        // A widget with id -1 that takes no focus is the prompt strip, not a row. The placing loop
        // below uses the same test, so its k counts the same rows.
        if (w->id != -1 || w->IsFocusable()) ++rows;
    }
    // The notice is read whole (a failure with its cause): in the slab, above the rows set as close
    // as they go; or, when it needs more lines than that leaves, in a panel of its own beside it.
    noticeLines_.clear();
    besideLines_.clear();
    if (!notice.IsEmpty()) {
        const std::vector<std::u16string> wrapped =
            WrapAtDesignScale(kSlabBodyStyle, notice.View(), kSlabTextWidth, kNoticeMostLines);
        // What is left for the notice with the rows at their closest: at height 720, six rows
        // under a header of 148 leave 640 - 264 + 2 - 22 - 148 = 208, which is 9 whole lines. Many
        // rows can make this negative, and the minimum of three lines then applies.
        const double room = bottom - kLeastRowPitch * rows + 2.0 - 22.0 - header;
        const int32_t fit = std::max(kNoticeLinesKept, static_cast<int32_t>(room / kNoticePitch));
        if (static_cast<int32_t>(wrapped.size()) <= fit) {
            for (const std::u16string& line : wrapped) noticeLines_.emplace_back(line);
        } else {
            // Wrapped again because this panel has its own width, less 22 units of margin at
            // either side. At height 720 it holds 26 lines, or 21 when the card is shown below it.
            besideLines_ = WrapAtDesignScale(kSlabBodyStyle, notice.View(), BesideWidth(width) - 44.0,
                                             std::max(1, static_cast<int32_t>((BesideBottom(height) - kBesideTop - 34.0) /
                                                                              kNoticePitch)));
        }
    }
    // Only lines kept in the slab push the rows down; a notice set beside it adds nothing here.
    header += kNoticePitch * static_cast<double>(noticeLines_.size());

    firstRowY_ = std::max(minFirstRowY, header + 22.0);
    rowPitch_ = kRowPitch;
    const double n = static_cast<double>(rows);
    // The last row is 2 shorter than its pitch, hence the 2. Eight rows from 224 would end at 670,
    // past 640, so the pitch becomes (640 - 224 + 2) / 8 = 52.25 and the last row ends on 640.
    if (rows >= 1 && n * kRowPitch + firstRowY_ - 2.0 > bottom) {
        rowPitch_ = (bottom - firstRowY_ + 2.0) / n;
        if (rowPitch_ < kLeastRowPitch) {
            rowPitch_ = kLeastRowPitch;
            // At the least pitch the rows give up the 22-unit gap under the header, and
            // minFirstRowY with it, but do not climb into the header: ten rows under a header of
            // 202 start at max(202, 640 - 440 + 2) = 202.
            firstRowY_ = std::max(header, bottom - n * kLeastRowPitch + 2.0);
        }
    }
    int32_t k = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget* w = WidgetAt(i);
        if (w->id != -1 || w->IsFocusable()) {
            w->rect = UIRect{0.0, firstRowY_ + rowPitch_ * k, kSlabWidth, rowPitch_ - 2.0};
            ++k;
        } else {
            w->rect = UIRect{440.0, height - 50.0, width - 472.0, 26.0};
        }
    }
}

// Leaves 32 units on either side of the panel. Layout wraps to this width and Paint draws the box
// with it, so both must go through here.
double CSlabMenuScreen::BesideWidth(double width) { return std::min(kBesideMostWidth, width - kSlabWidth - 64.0); }

// Above the "Now showing" card when there is one.
double CSlabMenuScreen::BesideBottom(double height) const { return showCard ? height - 168.0 - 16.0 : height - 76.0; }

void CSlabMenuScreen::Paint(const UIKit& kit) {
    const double W = kit.DesignWidth();
    const double H = kit.DesignHeight();
    kit.FillRect(0, 0, kSlabWidth, H, kUIPanelDark);
    kit.FillRect(kSlabWidth, 0, 1, H, kUILine);
    kit.HazardStripes(0, 0, kSlabWidth, 10);
    // Titles, names and level texts can come from packs and servers: every line is cut to its room.
    if (!title.IsEmpty())
        kit.Text(kSlabTitleStyle, 40, 48, kit.Ellipsize(kSlabTitleStyle, title.View(), kSlabTextWidth), kUIMutedText);

    double y = 70.0;
    int32_t drawn = 0;
    for (const CTString& line : heading) {
        if (drawn == kHeadingLinesDrawn) break;
        const UIStyle style = kit.ShrinkToFit(kSlabHeadingStyle, line.View(), kSlabTextWidth, 0.7);
        kit.Text(style, 40, y, kit.Ellipsize(style, line.View(), kSlabTextWidth), kUINearWhite);
        y += kHeadingPitch;
        ++drawn;
    }
    y = 70.0 + kHeadingPitch * drawn + 21.0;

    if (!value.IsEmpty()) {
        const double mid = y + 11.0;
        double x = 40.0;
        if (!label.IsEmpty()) {
            const double w = kit.TextMid(kSlabTitleStyle, x, mid, kit.Ellipsize(kSlabTitleStyle, label.View(), 200), kUIMutedText);
            x += w + 12.0;
        }
        // The value ends by 380 whatever the label takes: a label 100 wide puts x at 152 and
        // leaves 228.
        kit.TextMid(kSlabValueStyle, x, mid, kit.Ellipsize(kSlabValueStyle, value.View(), 380.0 - x), kUIAmber);
        y += 32.0;
    }
    if (!tagline.IsEmpty()) {
        kit.Text(kSlabBodyStyle, 40, y, kit.Ellipsize(kSlabBodyStyle, tagline.View(), kSlabTextWidth), kUIMutedText);
        y += 22.0;
    }
    for (const CTString& line : noticeLines_) {
        kit.Text(kSlabBodyStyle, 40, y, line.View(), kUIAmber);
        y += kNoticePitch;
    }
    if (!besideLines_.empty()) {
        const double x = kSlabWidth + 32.0;
        const double w = BesideWidth(W);
        const double h = 34.0 + kNoticePitch * static_cast<double>(besideLines_.size());
        kit.FillRect(x, kBesideTop, w, h, kUIPanelDark);
        kit.StrokeRect(x, kBesideTop, w, h, 1, kUILine);
        kit.FillRect(x, kBesideTop, 3, h, kUIAmber);
        for (size_t i = 0; i < besideLines_.size(); ++i)
            kit.TextMid(kSlabBodyStyle, x + 22, kBesideTop + 28 + kNoticePitch * static_cast<double>(i), besideLines_[i],
                        kUIAmber);
    }

    if (!footer.IsEmpty() || !footerRight.IsEmpty()) kit.FillRect(0, H - 64, kSlabWidth, 1, kUILine);
    // The right-hand text keeps at most half the line; the footer (the player's name) takes what is
    // left. A name too long for that has the line to itself, set smaller where it must be, and the
    // right-hand text goes under it.
    constexpr double kFooterRoom = 380.0 - 66.0;
    std::u16string right;
    if (!footerRight.IsEmpty()) right = kit.Ellipsize(kSlabFooterRightStyle, footerRight.View(), 150);
    // The 16 is the gap between the two texts. A right-hand text 100 wide leaves the name 314 -
    // 116 = 198, and a wider name switches to two lines.
    const double rightWidth = right.empty() ? 0.0 : kit.MeasureDesign(kSlabFooterRightStyle, right) + 16.0;
    const bool twoLines = !footer.IsEmpty() && !right.empty() &&
                          kit.MeasureDesign(kSlabFooterStyle, footer.View()) > kFooterRoom - rightWidth;
    // Cut again from the full text, since on its own line it may use 314 units instead of 150.
    if (twoLines) right = kit.Ellipsize(kSlabFooterRightStyle, footerRight.View(), kFooterRoom);
    if (!footer.IsEmpty()) {
        const double mid = twoLines ? H - 40 : H - 32;
        const double room = twoLines ? kFooterRoom : kFooterRoom - rightWidth;
        const UIStyle style = kit.ShrinkToFit(kSlabFooterStyle, footer.View(), room, 0.75);
        kit.FillRect(40, mid - 7, 14, 14, footerColour);
        kit.TextMid(style, 66, mid, kit.Ellipsize(style, footer.View(), room), kUIText);
    }
    if (!right.empty()) kit.TextMid(kSlabFooterRightStyle, 380, twoLines ? H - 17 : H - 32, right, kUIMutedText, 2);

    if (showCard) {
        const double x = W - 332.0;
        const double top = H - 168.0;
        kit.FillRect(x, top, 300, 92, kUIPanelDark);
        kit.StrokeRect(x, top, 300, 92, 1, kUILine);
        kit.Text(kSlabTitleStyle, x + 16, top + 14, kit.Ellipsize(kSlabTitleStyle, cardHead.View(), 268), kUIMutedText);
        kit.Text(kSlabFooterStyle, x + 16, top + 32, kit.Ellipsize(kSlabFooterStyle, cardTitle.View(), 268), kUIText);
        double valueWidth = 0.0;
        // The value is drawn before the note because its width, at most 120 plus a gap of 12,
        // decides how much of the 268 units the note may fill.
        if (!cardValue.IsEmpty()) {
            const std::u16string v = kit.Ellipsize(kSlabValueStyle, cardValue.View(), 120);
            valueWidth = kit.TextMid(kSlabValueStyle, x + 284, top + 74, v, kUIAmber, 2) + 12.0;
        }
        if (!cardNote.IsEmpty())
            kit.TextMid(kSlabBodyStyle, x + 16, top + 74, kit.Ellipsize(kSlabBodyStyle, cardNote.View(), 268 - valueWidth),
                        kUIMutedText);
    }
}

/*
 * Shows a scrolled table of levels and, where the view is wide enough, a panel about the selected
 * one. Build turns the items into one row widget each and adds the buttons and the prompt strip;
 * Layout then stacks the rows and sizes the panel, and Paint draws from those stored measures. The
 * public fields have to be filled before Build. rememberedLevel_ ties table and panel together: it
 * holds the row last focused, so that the panel keeps its level while the focus is on a button. A
 * focus change leads through OnFocusChanged to a new layout.
 */
#include "screens/RecordsScreen.h"

#include <algorithm>

#include "platform/Text.h"
#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CRecordsScreen RecordsScreen;

namespace {

// CRecordRow::Paint uses 22, 37 and 43, which follow from the row height of 44 and the header
// height of 38 and have to change with them.
constexpr double kTableTop = 134.0;
constexpr double kRowHeight = 44.0;
constexpr double kHeaderHeight = 38.0;
constexpr double kPanelMinimum = 260.0;
constexpr UIStyle kStyleFigures{4, 16, 0, false};
constexpr UIStyle kStylePanelName{1, 32, 1.5, true};
constexpr UIStyle kStyleRowName{0, 22, 1, true};
constexpr UIStyle kStyleRowNameFocused{1, 22, 1, true};
constexpr UIStyle kStyleHolder{2, 14, 0, false};

}  // namespace

RecordsColumns::RecordsColumns(double width) {
    // These are right edges, shared by the headings and the rows so that both line up. A width of
    // 860 gives 828, 690, 572 and 434; at 660 there is no holder column, world best moves to the
    // end at 628, and the others follow at 510 and 372.
    end = width - 32;
    holder = width >= 800;
    worldBest = holder ? end - 138 : end;
    worldPlace = worldBest - 118;
    yourBest = worldPlace - 138;
}

// The index must be valid here, as the widget id is read from the item. The row keeps the index
// and not the item's address, so items can be refilled under it; Paint checks the index again in
// case the list got shorter.
CRecordRow::CRecordRow(const CRecordsScreen& screen, int32_t index)
    : CUIWidget(screen.items[static_cast<size_t>(index)].levelId), screen_(&screen), index_(index) {}

void CRecordRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    if (index_ < 0 || index_ >= static_cast<int32_t>(screen_->items.size())) return;
    const RecordsItem& item = screen_->items[static_cast<size_t>(index_)];
    const double x = r.x, w = r.w;
    double y0 = r.y;
    if (item.header) {
        // A header row is 82 high: a band of 38 for the pack, then the row proper. Moving y0 down
        // keeps the highlight off the band.
        y0 = r.y + kHeaderHeight;
        kit.FillRect(x + 32, r.y + 20, 8, 8, kUIAmber);
        kit.TextMid(KitStyleLabel, x + 50, r.y + 24, kit.Ellipsize(KitStyleLabel, item.packTitle, w - 232), kUIText, 0);
        if (!item.groupNote.empty()) kit.TextMid(KitStyleLabel, x + w - 32, r.y + 24, item.groupNote, kUIDisabledText, 2);
        kit.FillRect(x, r.y + 37, w, 1, kUILine);
    }
    const bool hot = focused && enabled;
    if (hot) kit.FillRect(x, y0, w, kRowHeight, kUIAmber);
    else kit.FillRect(x, y0 + 43, w, 1, kUILineDark);
    const auto ink = [hot](uint32_t colour) { return hot ? kUIInk : colour; };
    const RecordsColumns c(w);
    const double mid = y0 + 22;

    // Names start at 32. In a table 860 wide they get 434 - 138 = 296 and end by 328, which leaves
    // 106 for the player's best. A long name is set smaller first, then cut in the middle.
    const double nameRoom = c.yourBest - 138;
    const UIStyle nameStyle = kit.ShrinkToFit(hot ? kStyleRowNameFocused : kStyleRowName, item.name, nameRoom, 0.75);
    kit.TextMid(nameStyle, x + 32, mid, kit.EllipsizeMiddle(nameStyle, item.name, nameRoom),
                ink(item.yourBest.empty() ? kUIMutedText : kUILightText), 0);

    if (item.yourBest.empty()) kit.TextMid(KitStyleLabel, x + c.yourBest, mid, u"Not flown", ink(kUIDisabledText), 2);
    else kit.TextMid(kStyleFigures, x + c.yourBest, mid, item.yourBest, ink(kUILightText), 2);

    if (!item.worldPlace.empty()) {
        const UIStyle place = kit.ShrinkToFit(kStyleFigures, item.worldPlace, 120, 0.75);
        kit.TextMid(place, x + c.worldPlace, mid, item.worldPlace, ink(item.worldFirst ? kUIAmber : kUILightText), 2);
    } else if (item.worldNote.empty()) {
        kit.TextMid(KitStyleLabel, x + c.worldPlace, mid, u"-", ink(kUIDisabledText), 2);
    }

    if (!item.worldBest.empty()) {
        kit.TextMid(kStyleFigures, x + c.worldBest, mid, item.worldBest, ink(item.yours ? kUIAmber : kUILightText), 2);
        if (c.holder)
            kit.TextMid(kStyleHolder, x + w - 152, mid, kit.Ellipsize(kStyleHolder, item.holder, 120),
                        ink(item.yours ? kUINearWhite : kUIMutedText), 0);
    } else if (!item.worldNote.empty()) {
        // The note reaches 238 to the left of the world best edge, across the place column: from
        // 690 back to 452, 18 clear of the player's best at 434. That is why no dash is drawn
        // above when there is a note.
        kit.TextMid(KitStyleLabel, x + c.worldBest, mid, kit.Ellipsize(KitStyleLabel, item.worldNote, 238),
                    ink(kUIDisabledText), 2);
    }
}

CRecordsScreen::CRecordsScreen() { backdropTint_ = 0x50000000; }

void CRecordsScreen::Clear() {
    title.clear();
    kicker.clear();
    summary.clear();
    items.clear();
    emptyMessage.clear();
    hints.clear();
    prompts.clear();
}

const RecordsItem* CRecordsScreen::FindItem(uint32_t levelId) const {
    if (levelId == 0) return nullptr;
    for (const RecordsItem& item : items)
        if (item.levelId == static_cast<int32_t>(levelId)) return &item;
    return nullptr;
}

void CRecordsScreen::Build(int32_t focusLevel) {
    ClearWidgets();
    rowRegion_ = AddRegion(ScrollRegion{UIRect{0, kTableTop, 860, 100}, 0});
    for (size_t i = 0; i < items.size(); ++i)
        AddWidget(std::make_unique<CRecordRow>(*this, static_cast<int32_t>(i)))->region = rowRegion_;
    AddWidget(std::make_unique<CUIButton>(kRecordsOpenTable, u"Open table", true));
    AddWidget(std::make_unique<CUIButton>(kRecordsPlay, u"Play"));
    AddWidget(std::make_unique<CUIButton>(kRecordsBack, u"Back"));
    AddWidget(MakePromptStrip(prompts));
    // The level remembered from the old rows is dropped, and the first layout gives the new rows
    // their places before one is focused. The second layout then fits the panel to the level that
    // got the focus.
    rememberedLevel_ = 0;
    Relayout();
    const bool focused = (focusLevel != 0 && FindItem(static_cast<uint32_t>(focusLevel)) && Focus(focusLevel)) ||
                         (!items.empty() && Focus(items.front().levelId));
    if (!focused) Focus(kRecordsBack);
    Relayout();
}

void CRecordsScreen::Relayout() { CUIScreen::Relayout(lastWidth_, lastHeight_); }

uint32_t CRecordsScreen::FocusedLevel() const {
    if (const CUIWidget* w = FocusedWidget(); w && w->id > 0 && FindItem(static_cast<uint32_t>(w->id)))
        return static_cast<uint32_t>(w->id);
    // Reached when the focus is on a button or nowhere. The level is looked up again because items
    // may have been replaced since it was remembered.
    return FindItem(rememberedLevel_) ? rememberedLevel_ : 0;
}

void CRecordsScreen::Layout(double width, double height) {
    lastWidth_ = width;
    lastHeight_ = height;
    // 364 is a panel of 300 with 32 on either side. Width 1280 would allow 916 and gives 860, 1100
    // gives 736, and 1000 would leave 636 but is held at 660.
    tableWidth_ = std::max(std::min(width - 64 - 300, 860.0), 660.0);
    const double T = tableWidth_;
    // The rows end where the hints begin. At height 720 that is 612 with no hints, and 720 - 100 -
    // 74 = 546 with two.
    hintsTop_ = height - 100 - (hints.empty() ? 8.0 : 26.0 * static_cast<double>(hints.size()) + 14 + 8);
    if (ScrollRegion* rows = Region(rowRegion_)) rows->viewport = UIRect{0, kTableTop, T, hintsTop_ - kTableTop};
    CUIWidget* open = nullptr;
    CUIWidget* play = nullptr;
    double y = kTableTop;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (auto* row = dynamic_cast<CRecordRow*>(&w)) {
            // The item is found by id, so two items with one levelId would both take the height of
            // the first. A row whose level is no longer listed counts as a plain one.
            const RecordsItem* item = FindItem(static_cast<uint32_t>(row->id));
            const double h = item && item->header ? kRowHeight + kHeaderHeight : kRowHeight;
            w.rect = UIRect{0, y, T, h};
            y += h;
        } else if (w.id == kRecordsBack) {
            w.rect = UIRect{32, height - 80, 140, 52};
        } else if (w.id == kRecordsOpenTable) {
            open = &w;
        } else if (w.id == kRecordsPlay) {
            play = &w;
        } else if (w.id == -1) {
            w.rect = UIRect{T + 20, height - 50, width - T - 52, 26};
        }
    }
    viewShiftX_ = T / 2;
    viewShiftY_ = 0;

    // With the table at 660, a view 1000 wide leaves 276 for the panel; one of 980 leaves 256,
    // under the minimum, and the panel and its two buttons are hidden.
    panelW_ = std::min(436.0, width - T - 64);
    const RecordsItem* item = FindItem(FocusedLevel());
    panelShown_ = item && panelW_ >= kPanelMinimum;
    for (CUIWidget* button : {open, play}) {
        if (!button) continue;
        button->enabled = panelShown_;
        button->visible = panelShown_;
    }
    panelLines_.clear();
    if (!panelShown_) return;
    const MeasuringKit measure(MeasureView());
    panelLines_ = measure->WrapText(KitStyleBody, item->sentence, panelW_ - 44, 5);
    // The text starts 118 down and 140 remain below it: 16 of space, Open table, 8 of space, Play
    // and a margin of 20, each button 48 high.
    panelH_ = 22.0 * static_cast<double>(panelLines_.size()) + 258;
    panelX_ = T + 32;
    panelY_ = height - 76 - panelH_;
    if (play) play->rect = UIRect{T + 54, panelY_ + panelH_ - 68, panelW_ - 44, 48};
    if (open) open->rect = UIRect{T + 54, panelY_ + panelH_ - 124, panelW_ - 44, 48};
    // The distance from the middle of the view to the middle of the space above the panel. With
    // three lines at height 720 the panel is 324 high and starts at 320, so the shift is 160 - 360
    // = -200.
    viewShiftY_ = panelY_ / 2 - height / 2;
}

void CRecordsScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    const double T = tableWidth_;
    PaintListPanel(kit, T);
    const double summaryWidth = summary.empty() ? 0.0 : kit.MeasureDesign(KitStyleLabel, summary) + 24;
    kit.Text(KitStyleLabel, 32, 22, kit.Ellipsize(KitStyleLabel, kicker, T - 64), kUIMutedText);
    const double titleRoom = std::max(0.0, T - 64 - summaryWidth);
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, titleRoom, 0.75);
    kit.Text(titleStyle, 32, 40, kit.Ellipsize(titleStyle, title, titleRoom), kUINearWhite);
    if (!summary.empty()) kit.TextMid(KitStyleLabel, T - 32, 64, summary, kUIMutedText, 2);

    const RecordsColumns c(T);
    kit.TextMid(KitStyleLabel, 32, 117, u"Level", kUIMutedText, 0);
    kit.TextMid(KitStyleLabel, c.yourBest, 117, u"Your best", kUIMutedText, 2);
    kit.TextMid(KitStyleLabel, c.worldPlace, 117, u"World place", kUIMutedText, 2);
    kit.TextMid(KitStyleLabel, c.worldBest, 117, u"World best", kUIMutedText, 2);
    if (c.holder) kit.TextMid(KitStyleLabel, c.end - 120, 117, u"Held by", kUIMutedText, 0);
    kit.FillRect(0, 133, T, 1, kUILine);

    if (items.empty() && !emptyMessage.empty()) {
        const auto lines = kit.WrapText(KitStyleBody, emptyMessage, T - 64, 3);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.Text(KitStyleBody, 32, 150 + 22.0 * static_cast<double>(i), lines[i], kUIMutedText);
    }
    for (size_t i = 0; i < hints.size(); ++i)
        PaintNoteLine(kit, 32, hintsTop_ + 27 + 26.0 * static_cast<double>(i), hints[i], T - 86);
    kit.FillRect(0, H - 100, T, 1, kUILine);

    int32_t count = 0, first = 0, last = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        const CUIWidget& w = *WidgetAt(i);
        // Until the first Build rowRegion_ is -1, and then nothing is counted as a row.
        if (w.region != rowRegion_ || rowRegion_ < 0) continue;
        ++count;
        if (!IsInView(w)) continue;
        if (first == 0) first = count;
        last = count;
    }
    // first and last count from 1, with 0 for no row in view. The line appears when a row is out
    // of view: 3 to 12 of 40 shows it, 1 to 8 of 8 does not.
    if (first > 0 && (first > 1 || last < count))
        kit.TextMid(KitStyleLabel, T - 32, H - 54, plat::FormatW(u"Levels %d to %d of %d", first, last, count), kUIMutedText, 2);

    const RecordsItem* item = FindItem(FocusedLevel());
    if (!panelShown_ || !item) return;
    const double x = panelX_, y = panelY_, room = panelW_;
    kit.FillRect(x, y, room, panelH_, kUIPanelDark);
    kit.StrokeRect(x, y, room, panelH_, 1, kUILine);
    kit.Text(KitStyleLabel, x + 22, y + 20, u"The level selected", kUIMutedText);
    const UIStyle nameStyle = kit.ShrinkToFit(kStylePanelName, item->name, room - 44, 0.6);
    kit.TextMid(nameStyle, x + 22, y + 65, kit.EllipsizeMiddle(nameStyle, item->name, room - 44), kUINearWhite, 0);
    std::u16string caption = item->packTitle;
    if (!caption.empty() && !item->modeCaption.empty()) caption += u" / ";
    caption += item->modeCaption;
    kit.Text(KitStyleLabel, x + 22, y + 90, kit.Ellipsize(KitStyleLabel, caption, room - 44), kUIMutedText);
    for (size_t i = 0; i < panelLines_.size(); ++i)
        kit.Text(KitStyleBody, x + 22, y + 118 + 22.0 * static_cast<double>(i), panelLines_[i], kUISoftText);
}

bool CRecordsScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* focused = FocusedWidget();
    if (!focused) return false;
    if (action == kActionRight && FindItem(static_cast<uint32_t>(focused->id)) && panelShown_) {
        Focus(kRecordsOpenTable);
        out.kind = kOutcomeFocusMoved;
        out.id = kRecordsOpenTable;
        return true;
    }
    // Left from either panel button goes back to the row the player came from, provided its level
    // is still listed.
    if (action == kActionLeft && (focused->id == kRecordsOpenTable || focused->id == kRecordsPlay) &&
        FindItem(rememberedLevel_)) {
        const int32_t level = static_cast<int32_t>(rememberedLevel_);
        Focus(level);
        out.kind = kOutcomeFocusMoved;
        out.id = level;
        return true;
    }
    return false;
}

void CRecordsScreen::OnFocusChanged() {
    // Rows alone set the remembered level, so moving on to a button leaves the panel as it was.
    // The layout has to follow, since the panel's text and height depend on the level.
    if (const CUIWidget* w = FocusedWidget(); w && dynamic_cast<const CRecordRow*>(w))
        rememberedLevel_ = static_cast<uint32_t>(w->id);
    Relayout();
}

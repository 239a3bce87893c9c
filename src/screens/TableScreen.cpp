/*
 * Lists one level's runs as rows and describes the selected run in a box beside them. A caller
 * fills the public fields and calls Build, which makes a row widget for each run and settles the
 * focus. Layout works out the panel width, the list's bottom and the box; Paint draws from those
 * stored numbers, so it needs a layout first. A focus change updates the selected run and the
 * prompts, then lays out again, because the box's height depends on that run's note.
 */
#include "screens/TableScreen.h"

#include <algorithm>

#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CTableScreen TableScreen;

namespace {

constexpr double kTableListTop = 182.0;
constexpr double kTableRowHeight = 56.0;
constexpr double kGap = 26.0;
constexpr UIStyle kStyleDots{4, 12, 0, true};
constexpr UIStyle kStyleRunName{0, 24, 1, true};
constexpr UIStyle kStyleRunNameBold{1, 24, 1, true};
constexpr UIStyle kStyleBoxTime{5, 26, 0, false};

}  // namespace

// The time is drawn before the name because its width decides what room the name gets. In a row
// from 0 to 780 with a time 90 wide, that is 748 - 90 - 16 - 102 = 540, less the "You" marker on
// the player's own row.
void CRunRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    double top = r.y;
    // The rule and the dots fill the top 26 of a taller rect. Layout adds the same kGap to such a
    // row's height, so both must change together.
    if (run.gapAbove) {
        kit.FillRect(r.x, r.y + 25, r.w, 1, kUILineDark);
        kit.TextMid(kStyleDots, r.x + 32, r.y + 13, u". . .", kUIDisabledText, 0);
        top += kGap;
    }
    const bool hot = focused && enabled;
    uint32_t colour;
    if (hot) {
        kit.FillRect(r.x, top, r.w, kTableRowHeight, kUIAmber);
        colour = kUIInk;
    } else {
        if (run.mine) kit.FillRect(r.x, top, r.w, kTableRowHeight, kUIBandMine);
        kit.FillRect(r.x, top + 55, r.w, 1, kUILineDark);
        colour = run.mine ? kUINearWhite : kUILightText;
    }
    const double c = top + 28;
    kit.TextMid(kStylePlace, r.x + 32, c, run.place, colour, 0);
    const double timeW = kit.TextMid(kStyleRowTime, r.x + r.w - 32, c, run.time, colour, 2);
    const double n = r.x + 102;
    const double marker = run.mine ? kit.MeasureDesign(KitStyleLabel, u"You") + 10 : 0.0;
    const double room = std::max(0.0, (r.x + r.w - 32) - timeW - 16 - n - marker);
    const UIStyle style = kit.ShrinkToFit((hot || run.mine) ? kStyleRunNameBold : kStyleRunName, run.name, room, 0.8);
    const double nameW = kit.TextMid(style, n, c, kit.Ellipsize(style, run.name, room), colour, 0);
    if (run.mine) kit.TextMid(KitStyleLabel, n + nameW + 10, c, u"You", hot ? kUIInk : kUIMutedText, 0);
}

CTableScreen::CTableScreen() { backdropTint_ = 0x50000000; }

// The row widgets of the last Build stay until the next one; each holds its own copy of its run,
// so emptying runs leaves them valid.
void CTableScreen::Clear() {
    title.clear();
    subtitle.clear();
    cornerText.clear();
    runs.clear();
    emptyText.clear();
    noteLines.clear();
    ghostNote.clear();
    noGhostNote.clear();
    prompts.clear();
}

const TableRun* CTableScreen::FindRun(uint32_t id) const {
    if (id == 0) return nullptr;
    for (const TableRun& run : runs)
        if (run.id == id) return &run;
    return nullptr;
}

void CTableScreen::Build(uint32_t runToFocus) {
    ClearWidgets();
    listRegion_ = AddRegion(ScrollRegion{UIRect{0, kTableListTop, 780, 100}, 0});
    AddWidget(std::make_unique<CUITabs>(kTableTabs, std::vector<std::u16string>{u"This machine", u"The world"}, tab));
    // A run's id doubles as its widget id, so it must stay clear of the kTable constants.
    for (const TableRun& run : runs) AddWidget(std::make_unique<CRunRow>(run))->region = listRegion_;
    AddWidget(std::make_unique<CUIButton>(kTableRace, u"Race this ghost", true));
    AddWidget(std::make_unique<CUIButton>(kTableBack, u"Back"));
    AddWidget(MakePromptStrip(prompts));
    Relayout(layoutWidth_, layoutHeight_);
    // Tries the run asked for, then the first run, then Back. FindRun comes first so that an id
    // that is no run never reaches Focus.
    const bool focused = (FindRun(runToFocus) && Focus(static_cast<int32_t>(runToFocus))) ||
                         (!runs.empty() && Focus(static_cast<int32_t>(runs.front().id)));
    if (!focused) Focus(kTableBack);
    ShowPrompts();
    Relayout(layoutWidth_, layoutHeight_);
}

// Enter races only a run with a ghost; on Back it goes back.
void CTableScreen::ShowPrompts() {
    const TableRun* run = FindRun(FocusedRun());
    const CUIWidget* focused = FocusedWidget();
    const bool onBack = focused != nullptr && focused->id == kTableBack;
    ShowPromptEntries(prompts, !onBack && run != nullptr && run->hasGhost);
}

// A focused row wins; otherwise the last selected run stands in, as when the focus is on "Race
// this ghost". Both are looked up in runs, so a selection kept across Clear gives 0 if the new
// table lacks it.
uint32_t CTableScreen::FocusedRun() const {
    if (const CUIWidget* w = FocusedWidget(); w && w->id > 0 && FindRun(static_cast<uint32_t>(w->id)))
        return static_cast<uint32_t>(w->id);
    return FindRun(selectedRun_) ? selectedRun_ : 0;
}

void CTableScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    // A width of 1280 gives 780, 1100 gives 736, and 900 is held at 620.
    tableWidth_ = std::clamp(width - 364, 620.0, 780.0);
    const double T = tableWidth_;
    const double notes = static_cast<double>(noteLines.size());
    // At height 720 the list ends at 612 without notes and at 546 with two.
    listBottom_ = height - 100 - (noteLines.empty() ? 8.0 : 26.0 * notes + 22);
    if (ScrollRegion* list = Region(listRegion_))
        list->viewport = UIRect{0, kTableListTop, T, listBottom_ - kTableListTop};
    CUIWidget* race = nullptr;
    double y = kTableListTop;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (auto* row = dynamic_cast<CRunRow*>(&w)) {
            const double h = row->run.gapAbove ? kTableRowHeight + kGap : kTableRowHeight;
            w.rect = UIRect{0, y, T, h};
            y += h;
        } else if (w.id == kTableTabs) {
            w.rect = UIRect{0, 100, T, 48};
        } else if (w.id == kTableBack) {
            w.rect = UIRect{32, height - 80, 140, 52};
        } else if (w.id == kTableRace) {
            race = &w;
        } else if (w.id == -1) {
            w.rect = UIRect{T + 20, height - 50, width - T - 52, 26};
        }
    }
    // Half the panel's width is the distance from the screen's centre to the middle of the space
    // right of the panel: at 1280 wide, 640 + 390 = 1030, midway between 780 and 1280.
    viewShiftX_ = T / 2;

    // The box is 436 wide at 1280. Once the panel has reached its least width of 620, the box
    // shrinks with the window and disappears below 944, where under 260 is left.
    boxW_ = std::min(436.0, width - T - 64);
    const TableRun* run = FindRun(FocusedRun());
    boxShown_ = run && boxW_ >= 260;
    if (race) {
        race->visible = boxShown_;
        race->enabled = boxShown_ && run->hasGhost;
    }
    boxLines_.clear();
    if (!boxShown_) return;
    const MeasuringKit measure(MeasureView());
    boxLines_ = measure->WrapText(KitStyleBody, run->hasGhost ? ghostNote : noGhostNote, boxW_ - 44, 4);
    // The 176 is 94 above the note, 14 below it and 68 from the button's top to the box's bottom.
    // The bottom edge is fixed, so a longer note makes the box grow upwards.
    boxH_ = 22.0 * static_cast<double>(boxLines_.size()) + 176;
    boxX_ = T + 32;
    boxY_ = height - 76 - boxH_;
    if (race) race->rect = UIRect{T + 54, height - 144, boxW_ - 44, 48};
}

void CTableScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    const double T = tableWidth_;
    PaintListPanel(kit, T);
    // The corner text is ours, but it is cut so that the title keeps some room beside it.
    const std::u16string corner = kit.Ellipsize(KitStyleLabel, cornerText, std::max(0.0, T - 64 - 120));
    // The corner text is cut to T - 184, so even at its longest, with the 24 between them, the
    // title keeps 96.
    const double reserve = corner.empty() ? 0.0 : kit.MeasureDesign(KitStyleLabel, corner) + 24;
    kit.Text(KitStyleLabel, 32, 22, kit.Ellipsize(KitStyleLabel, subtitle, T - 64), kUIMutedText);
    const double titleRoom = std::max(0.0, T - 64 - reserve);
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, titleRoom, 0.75);
    kit.Text(titleStyle, 32, 40, kit.Ellipsize(titleStyle, title, titleRoom), kUINearWhite);
    if (!corner.empty()) kit.TextMid(KitStyleLabel, T - 32, 64, corner, kUIMutedText, 2);
    kit.FillRect(0, 181, T, 1, kUILine);
    kit.TextMid(KitStyleLabel, 32, 165, u"Place", kUIMutedText, 0);
    kit.TextMid(KitStyleLabel, 102, 165, u"Flown by", kUIMutedText, 0);
    kit.TextMid(KitStyleLabel, T - 32, 165, u"Time", kUIMutedText, 2);
    if (runs.empty() && !emptyText.empty()) {
        const auto lines = kit.WrapText(KitStyleBody, emptyText, T - 64, 3);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.Text(KitStyleBody, 32, 198 + 22.0 * static_cast<double>(i), lines[i], kUIMutedText);
    }
    for (size_t i = 0; i < noteLines.size(); ++i)
        PaintNoteLine(kit, 32, listBottom_ + 27 + 26.0 * static_cast<double>(i), noteLines[i], T - 86);
    kit.FillRect(0, H - 100, T, 1, kUILine);

    const TableRun* run = FindRun(FocusedRun());
    // Looks the run up again because runs may have changed since the layout that set boxShown_.
    if (!boxShown_ || !run) return;
    const double x = boxX_, y = boxY_, P = boxW_;
    kit.FillRect(x, y, P, boxH_, kUIPanelDark);
    kit.StrokeRect(x, y, P, boxH_, 1, kUILine);
    kit.Text(KitStyleLabel, x + 22, y + 20, u"The run selected", kUIMutedText);
    // A name too long to stand beside the time, even set smaller, has the line to itself, set
    // smaller still where it must be, and the time goes up beside the heading.
    const double timeW = kit.MeasureDesign(kStyleBoxTime, run->time);
    const double beside = std::max(0.0, P - 44 - timeW - 16);
    // In a box 436 wide with a time 90 wide, a name has 286 beside the time. One still wider at
    // 0.6 of its size gets the full 392 and may shrink to 0.5 before it is cut.
    const bool nameAlone = kit.MeasureDesign(kit.ShrinkToFit(kStyleBoxName, run->name, beside, 0.6), run->name) > beside;
    const double nameRoom = nameAlone ? std::max(0.0, P - 44) : beside;
    kit.TextMid(kStyleBoxTime, x + P - 22, nameAlone ? y + 30 : y + 65, run->time, kUIAmber, 2);
    const UIStyle nameStyle = kit.ShrinkToFit(kStyleBoxName, run->name, nameRoom, nameAlone ? 0.5 : 0.6);
    kit.TextMid(nameStyle, x + 22, y + 65, kit.Ellipsize(nameStyle, run->name, nameRoom), kUINearWhite, 0);
    for (size_t i = 0; i < boxLines_.size(); ++i)
        kit.Text(KitStyleBody, x + 22, y + 94 + 22.0 * static_cast<double>(i), boxLines_[i], kUISoftText);
}

// Only reports the step wanted: the page actions step the level and left and right step the tab.
// The tab field is not changed here.
bool CTableScreen::OnAction(int32_t action, UIOutcome& out) {
    switch (action) {
        case kActionPageBack:
        case kActionPageForward:
            out.kind = kOutcomePage;
            out.id = kTableLevelStep;
            out.step = action == kActionPageForward ? 1 : -1;
            return true;
        case kActionLeft:
        case kActionRight:
            out.kind = kOutcomePage;
            out.id = kTableTabs;
            out.step = action == kActionRight ? 1 : -1;
            return true;
        default: return false;
    }
}

void CTableScreen::OnFocusChanged() {
    // Focus on a button or the tabs leaves selectedRun_ alone, so the box goes on showing the last
    // row visited.
    if (const CUIWidget* w = FocusedWidget(); w && w->id > 0 && FindRun(static_cast<uint32_t>(w->id)))
        selectedRun_ = static_cast<uint32_t>(w->id);
    ShowPrompts();
    Relayout(layoutWidth_, layoutHeight_);
}

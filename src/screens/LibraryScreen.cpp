/*
 * Lays out and draws a list of packs, with a box beside it for the pack in focus, and turns Left
 * and Right into moves between the rows and the box's button. Build makes the widgets and settles
 * the focus. A focus change updates remembered_ and runs Layout, which decides whether the box
 * shows, how big it is and how its text wraps; Paint draws from those results. Rows hold an index
 * into items, so a different set or order of packs needs Build again.
 */
#include "screens/LibraryScreen.h"

#include <algorithm>

#include "platform/Text.h"
#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CLibraryScreen LibraryScreen;

namespace {

constexpr UIStyle kStyleRowStatus{4, 12, 1.5, true};
constexpr UIStyle kStyleFigure{4, 14, 0, false};
constexpr double kStatusPitch = 15.0;
constexpr double kCountPitch = 14.0;

}  // namespace

const LibraryItem* FocusedLibraryPack() { return LibraryScreen.Item(LibraryScreen.FocusedPack()); }

CLibraryScreen::CLibraryScreen() {
    backdropTint_ = 0x50000000;
    viewShiftX_ = 410.0;
}

// Empties the data but leaves the widgets and remembered_ alone. Rows that outlive it draw
// nothing, since their Paint checks the index against items, and looking up their ids gives null.
void CLibraryScreen::Clear() {
    title.clear();
    countLine.clear();
    items.clear();
    stateText.clear();
    prompts.clear();
}

const LibraryItem* CLibraryScreen::Item(uint32_t id) const {
    if (id == 0) return nullptr;
    for (const LibraryItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

// A focusId of 0 means no wish. The focus goes to the wished pack, else to the first fetchable row
// that accepts it, else to the first row, else to Back, which is where an empty list ends up.
void CLibraryScreen::Build(uint32_t focusId) {
    ClearWidgets();
    listRegion_ = AddRegion(ScrollRegion{UIRect{0, 134, 820, 100}, 0.0});
    for (size_t i = 0; i < items.size(); ++i) {
        // The row's widget id is the pack's id, which is how FocusedPack gets from the focus to
        // the pack. Pack ids therefore have to stay below the ids of the two buttons.
        auto* row = AddWidget(std::make_unique<CLibraryRow>(*this, i, static_cast<int32_t>(items[i].id)));
        row->region = listRegion_;
    }
    AddWidget(std::make_unique<CUIButton>(kLibraryFetch, u"Fetch", true));
    AddWidget(std::make_unique<CUIButton>(kLibraryBack, u"Back"));
    AddWidget(MakePromptStrip(prompts));
    remembered_ = 0;
    Relayout(layoutWidth_, layoutHeight_);
    bool done = focusId != 0 && Focus(static_cast<int32_t>(focusId));
    for (size_t i = 0; !done && i < items.size(); ++i)
        if (items[i].canFetch) done = Focus(static_cast<int32_t>(items[i].id));
    if (!done && !items.empty()) done = Focus(static_cast<int32_t>(items[0].id));
    if (!done) Focus(kLibraryBack);
    // A second pass is needed because the box, the button's label and the prompts follow the
    // focused pack, which was not settled at the first one.
    Relayout(layoutWidth_, layoutHeight_);
}

// Enter on Back goes back, and on a pack it does what the card's button says (Fetch, Update, Try
// again), or nothing for a pack that is here or on its way: the strip offers what Enter does.
void CLibraryScreen::ShowPrompts() {
    const CUIWidget* focused = FocusedWidget();
    const LibraryItem* item = focused != nullptr && focused->id != kLibraryBack ? Item(FocusedPack()) : nullptr;
    const bool fetches = item != nullptr && item->canFetch;
    ShowPromptEntries(prompts, fetches, fetches ? std::u16string_view(item->actionText) : std::u16string_view());
}

uint32_t CLibraryScreen::FocusedPack() const {
    const CUIWidget* w = FocusedWidget();
    if (!w) return 0;
    // The remembered pack is looked up again because items may have been replaced while the button
    // kept the focus; a pack that is gone counts as none.
    if (w->id == kLibraryFetch) return Listed(remembered_) ? remembered_ : 0;
    if (w->id > 0 && Listed(static_cast<uint32_t>(w->id)) && dynamic_cast<const CLibraryRow*>(w))
        return static_cast<uint32_t>(w->id);
    return 0;
}

// Compares ids and their order only, not texts, progress or canFetch. When it holds, the existing
// rows still match their packs by index; {3, 5} and {5, 3} differ.
bool CLibraryScreen::SameItems(const std::vector<LibraryItem>& other) const {
    if (other.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id != other[i].id) return false;
    return true;
}

bool CLibraryScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* w = FocusedWidget();
    if (!w) return false;
    const bool onRow = dynamic_cast<const CLibraryRow*>(w) != nullptr;
    // Right on a row is used up whenever the box shows, even if the button does not take the
    // focus.
    if (action == kActionRight && onRow && boxShown_) {
        if (Focus(kLibraryFetch)) {
            out.kind = kOutcomeFocusMoved;
            out.id = kLibraryFetch;
        }
        return true;
    }
    if (action == kActionLeft && w->id == kLibraryFetch && Listed(remembered_)) {
        const uint32_t pack = remembered_;
        if (Focus(static_cast<int32_t>(pack))) {
            out.kind = kOutcomeFocusMoved;
            out.id = static_cast<int32_t>(pack);
            return true;
        }
    }
    return false;
}

// The button acts for the row focused before it, so reaching it keeps remembered_, while Back or
// no focus clears it. This comes before Layout, which asks FocusedPack what to show.
void CLibraryScreen::OnFocusChanged() {
    const CUIWidget* w = FocusedWidget();
    if (w && dynamic_cast<const CLibraryRow*>(w)) remembered_ = static_cast<uint32_t>(w->id);
    else if (!w || w->id != kLibraryFetch) remembered_ = 0;
    Layout(layoutWidth_, layoutHeight_);
}

void CLibraryScreen::Layout(double width, double height) {
    // The items may have changed under the focus (a fetch that failed or ended).
    ShowPrompts();
    layoutWidth_ = width;
    layoutHeight_ = height;
    // A width of 1280 gives a table of 820 and a box of 396, and 1024 gives 660 and 300. Below 984
    // the box would have less than 260 and is not shown.
    const double t = std::clamp(width - 364, 660.0, 820.0);
    tableWidth_ = t;
    listBottom_ = height - 108;
    if (ScrollRegion* region = Region(listRegion_)) region->viewport = UIRect{0, 134, t, std::max(0.0, height - 242)};
    double y = 134;
    CUIWidget* fetch = nullptr;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (dynamic_cast<CLibraryRow*>(&w)) {
            w.rect = UIRect{0, y, t, 62};
            y += 62;
        } else if (w.id == kLibraryBack) {
            w.rect = UIRect{32, height - 80, 140, 52};
        } else if (w.id == -1) {
            w.rect = UIRect{t + 20, height - 50, std::max(0.0, width - t - 52), 26};
        } else if (w.id == kLibraryFetch) {
            fetch = &w;
        }
    }
    // Half the table's width is the distance from the middle of the screen to the middle of the
    // space right of the table.
    viewShiftX_ = t / 2;
    viewShiftY_ = 0;
    const double p = std::min(420.0, width - t - 64);
    const LibraryItem* item = Item(FocusedPack());
    boxShown_ = item != nullptr && p >= 260;
    boxLines_.clear();
    if (fetch) {
        fetch->visible = boxShown_;
        if (boxShown_) {
            fetch->enabled = item->canFetch;
            if (auto* button = dynamic_cast<CUIButton*>(fetch)) button->label = item->actionText;
        }
    }
    if (!boxShown_) return;
    MeasuringKit measure(MeasureView());
    // Wrapped here and kept for Paint, because the box grows upwards from a fixed bottom by 21 a
    // line. Three lines make it 241 high, so on a height of 720 it starts at 403 and the button at
    // 576, 14 below the text.
    boxLines_ = measure->WrapText(KitStyleBody, item->description, p - 44, 6);
    boxH_ = 21.0 * static_cast<double>(boxLines_.size()) + 178;
    boxX_ = t + 32;
    boxY_ = height - 76 - boxH_;
    boxW_ = p;
    if (fetch) fetch->rect = UIRect{t + 54, height - 144, p - 44, 48};
    viewShiftY_ = (boxY_ - height) / 2;
}

// The title and the count line share the panel's head, both read whole: the count line takes one
// line beside the title while the title may shrink to 0.75 of its size for it, else it goes on up
// to three lines in the room the shrunk title leaves.
void CLibraryScreen::PaintHead(const UIKit& kit, double T) const {
    const double head = T - 64;
    std::vector<std::u16string> lines;
    double reserve = 0.0;
    if (!countLine.empty()) {
        // A width of 0 asks for the title at its smallest; what that leaves, less a gap of 24, is
        // the most the count line may take.
        const double least = kit.MeasureDesign(kit.ShrinkToFit(KitStyleScreenTitle, title, 0.0, 0.75), title);
        const double room = std::max(40.0, head - 24 - least);
        if (kit.MeasureDesign(KitStyleLabel, countLine) <= room) lines.push_back(countLine);
        else lines = kit.WrapText(KitStyleLabel, countLine, room, 3);
        for (const std::u16string& line : lines) reserve = std::max(reserve, kit.MeasureDesign(KitStyleLabel, line));
        reserve += 24;
    }
    const double room = std::max(40.0, head - reserve);
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, room, 0.75);
    kit.Text(titleStyle, 32, 34, kit.Ellipsize(titleStyle, title, room), kUINearWhite);
    const double first = 58 - kCountPitch * (static_cast<double>(lines.size()) - 1) / 2;
    for (size_t i = 0; i < lines.size(); ++i)
        kit.TextMid(KitStyleLabel, T - 32, first + kCountPitch * static_cast<double>(i), lines[i], kUIMutedText, 2);
}

void CLibraryScreen::Paint(const UIKit& kit) {
    const double T = tableWidth_;
    const double H = kit.DesignHeight();
    PaintListPanel(kit, T);
    PaintHead(kit, T);
    kit.FillRect(0, 100, T, 1, kUILine);
    kit.FillRect(0, 133, T, 1, kUILine);
    kit.TextMid(KitStyleLabel, 32, 117, u"Pack", kUIMutedText);
    // These offsets from the right edge are the ones CLibraryRow::Paint uses for its columns, so
    // the two have to change together.
    kit.TextMid(KitStyleLabel, T - 450, 117, u"Levels", kUIMutedText);
    kit.TextMid(KitStyleLabel, T - 366, 117, u"Size", kUIMutedText);
    kit.TextMid(KitStyleLabel, T - 262, 117, u"On this machine", kUIMutedText);
    if (items.empty() && !stateText.empty()) {
        const auto lines = kit.WrapText(KitStyleBody, stateText, T - 64, 3);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.Text(KitStyleBody, 32, 152 + 22.0 * static_cast<double>(i), lines[i], kUIMutedText);
    }
    kit.FillRect(0, H - 100, T, 1, kUILine);
    const LibraryItem* item = Item(FocusedPack());
    // The item is looked up again because items may have changed since Layout set boxShown_.
    if (!boxShown_ || !item) return;
    const double x = boxX_, y = boxY_, p = boxW_;
    kit.FillRect(x, y, p, boxH_, kUIPanelDark);
    kit.StrokeRect(x, y, p, boxH_, 1, kUILine);
    kit.Text(KitStyleLabel, x + 22, y + 20, kit.Ellipsize(KitStyleLabel, item->publisher, p - 44), kUIMutedText);
    const UIStyle nameStyle = kit.ShrinkToFit(kStyleBoxName, item->title, p - 44, 0.6);
    kit.TextMid(nameStyle, x + 22, y + 65, kit.Ellipsize(nameStyle, item->title, p - 44), kUINearWhite);
    for (size_t i = 0; i < boxLines_.size(); ++i)
        kit.Text(KitStyleBody, x + 22, y + 96 + 21.0 * static_cast<double>(i), kit.Ellipsize(KitStyleBody, boxLines_[i], p - 44),
                 kUISoftText);
}

void CLibraryRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    if (index_ >= owner_->items.size()) return;
    const LibraryItem& item = owner_->items[index_];
    const double c = r.y + r.h / 2;
    const bool lit = focused && enabled;
    uint32_t text = kUILightText;
    if (lit) {
        kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
        text = kUIInk;
    } else {
        kit.FillRect(r.x, r.y + r.h - 1, r.w, 1, kUILineDark);
    }
    const UIStyle base = lit ? KitStyleTableRowFocused : KitStyleTableRow;
    // The title starts at 32, so this width leaves 14 before the levels column. In the narrowest
    // table, 660, it is 164.
    const double room = std::max(10.0, r.w - 496);
    const UIStyle style = kit.ShrinkToFit(base, item.title, room, 0.8);
    kit.TextMid(style, r.x + 32, c, kit.Ellipsize(style, item.title, room), text);
    kit.TextMid(kStyleFigure, r.x + r.w - 450, c, kit.Ellipsize(kStyleFigure, item.levelsText, 76), text);
    kit.TextMid(kStyleFigure, r.x + r.w - 366, c, kit.Ellipsize(kStyleFigure, item.sizeText, 96), text);
    if (item.progress < 0) {
        const uint32_t colour = lit ? kUIInk : (item.statusColour ? item.statusColour : kUIMutedText);
        // A failed fetch's reason is read whole: up to three lines in the row's height.
        const std::vector<std::u16string> lines = kit.WrapText(kStyleRowStatus, item.statusText, 230, 3);
        // Centres the lines on the row: three sit at c - 15, c and c + 15.
        const double first = c - kStatusPitch * (static_cast<double>(lines.size()) - 1) / 2;
        for (size_t i = 0; i < lines.size(); ++i)
            kit.TextMid(kStyleRowStatus, r.x + r.w - 262, first + kStatusPitch * static_cast<double>(i),
                        kit.Ellipsize(kStyleRowStatus, lines[i], 230), colour);
        return;
    }
    // Clamped so that the fill cannot pass the end of the bar. At 45 it is 58.5 of 130; dividing
    // by 100.0 keeps the half.
    const int32_t percent = std::clamp(item.progress, 0, 100);
    kit.FillRect(r.x + r.w - 262, c - 4, 130, 8, lit ? kUIInk : kUILine);
    kit.FillRect(r.x + r.w - 262, c - 4, percent * 130 / 100.0, 8, lit ? kUIPanelDark : kUIAmber);
    kit.TextMid(kStyleRowStatus, r.x + r.w - 122, c, plat::Utf8ToUtf16(std::to_string(percent) + "%"), text);
}

#include "screens/RoomsScreen.h"

#include <algorithm>
#include <memory>

#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CRoomsScreen RoomsScreen;

namespace {

constexpr double kRoomListTop = 134.0;
constexpr double kRoomRowHeight = 62.0;
constexpr double kRoomLeastShrink = 0.6;
constexpr double kRoomTitleLine = 26.0;  // from one line of the panel's heading to the next
constexpr UIStyle kHost{0, 24, 1, true};
constexpr UIStyle kHostHi{1, 24, 1, true};
constexpr UIStyle kRoomLevel{2, 16, 0, false};
constexpr UIStyle kRoomLevelHi{3, 16, 0, false};
constexpr UIStyle kSub{4, 10, 1.5, true};
constexpr UIStyle kSeats{4, 14, 0, false};
constexpr UIStyle kState{4, 12, 1.5, true};
constexpr UIStyle kTrip{4, 15, 0, false};
constexpr UIStyle kRoom{1, 32, 1.5, true};
constexpr UIStyle kFigure{5, 30, 0, false};
constexpr UIStyle kPath{4, 13, 0.5, true};
constexpr uint32_t kMeasuredColour = 0xFF8FE39A;

// Our own small words set smaller to fit the width; at the smallest face shrinking no longer
// narrows them, and the letters close up instead.
UIStyle FitOwnWords(const UIKit& kit, const UIStyle& style, std::u16string_view text, double width) {
    UIStyle fitted = kit.ShrinkToFit(style, text, width, 0.8);
    if (kit.MeasureDesign(fitted, text) > width) fitted.tracking = 0;
    return fitted;
}

// A cell of one or two lines, each shrunk and then cut to the width, the second under the first.
// The second lines are the game's own words ("Not on this machine"): shrunk, they read whole in
// the narrowest columns.
void TwoLineCell(const UIKit& kit, const UIStyle& style, double x, double cy, double width, std::u16string_view first,
                 std::u16string_view second, uint32_t primary, uint32_t secondary, int32_t align) {
    if (width <= 0) return;
    const UIStyle fitted = kit.ShrinkToFit(style, first, width, 0.8);
    const std::u16string top = kit.Ellipsize(fitted, first, width);
    if (second.empty()) {
        kit.TextMid(fitted, x, cy, top, primary, align);
        return;
    }
    kit.TextMid(fitted, x, cy - 8, top, primary, align);
    const UIStyle sub = FitOwnWords(kit, kSub, second, width);
    kit.TextMid(sub, x, cy + 13, kit.Ellipsize(sub, second, width), secondary, align);
}

}  // namespace

CRoomRow::CRoomRow(CRoomsScreen* owner, const RoomListItem& line, int32_t index)
    : CUIWidget(line.id), owner_(owner), index_(index) {
    enabled = line.joinable;
}

void CRoomRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    if (!owner_ || index_ < 0 || index_ >= static_cast<int32_t>(owner_->lines.size())) return;
    const RoomListItem& line = owner_->lines[static_cast<size_t>(index_)];
    const bool hot = focused && enabled;
    if (hot) kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
    else kit.FillRect(r.x, r.y + r.h - 1, r.w, 1, kUILineDark);
    const double cy = r.y + r.h / 2;
    uint32_t primary = kUIDisabledText, secondary = kUIDisabledText;
    if (hot) primary = secondary = kUIInk;
    else if (line.joinable) primary = kUILightText, secondary = kUIMutedText;
    const double L = owner_->GetSlabWidth();
    const double u = owner_->ColumnSpan();
    const double v = owner_->HostWidth();
    TwoLineCell(kit, hot ? kHostHi : kHost, r.x + 32, cy, v, line.host, line.hostVouched ? u"" : u"Unregistered name",
                primary, secondary, 0);
    TwoLineCell(kit, hot ? kRoomLevelHi : kRoomLevel, r.x + v + 46, cy, u - v, line.level,
                line.levelHere ? u"" : u"Not on this machine", primary, secondary, 0);
    kit.TextMid(kSeats, r.x + u + 60, cy, kit.Ellipsize(kSeats, line.seats, 70), primary, 0);
    const double stateWidth = line.wideState ? (L - 32) - (u + 138) : 110.0;
    uint32_t stateColour = line.stateColour ? line.stateColour : kUIMutedText;
    if (hot) stateColour = kUIInk;
    else if (!line.joinable) stateColour = kUIDisabledText;
    // "On version" reads whole with the longest build numbers.
    const UIStyle state = FitOwnWords(kit, kState, line.state, stateWidth);
    kit.TextMid(state, r.x + u + 138, cy, kit.Ellipsize(state, line.state, stateWidth), stateColour, 0);
    if (line.wideState) return;
    if (!line.trip.empty()) {
        TwoLineCell(kit, kTrip, r.x + L - 32, cy, 120, line.trip, line.tripNote, primary, secondary, 2);
    } else if (!line.tripNote.empty()) {
        kit.TextMid(kSub, r.x + L - 32, cy, kit.Ellipsize(kSub, line.tripNote, 120), secondary, 2);
    }
}

CRoomsScreen::CRoomsScreen() { backdropTint_ = 0x50000000; }

void CRoomsScreen::Clear() {
    title.clear();
    countLine.clear();
    lines.clear();
    emptyText.clear();
    notice.clear();
    prompts.clear();
}

const RoomListItem* CRoomsScreen::FindLine(int32_t id) const {
    if (id == 0) return nullptr;
    for (const RoomListItem& line : lines)
        if (line.id == id) return &line;
    return nullptr;
}

void CRoomsScreen::Build(int32_t focusId) {
    // The list stays where the player left it: a room that comes or goes, or fills, does not take
    // it back to the focus the player scrolled away from.
    const ScrollRegion* list = Region(listRegion_);
    const double scroll = list ? list->scroll : 0.0;
    const CUIWidget* was = FocusedWidget();
    const int32_t wasId = was ? was->id : 0;
    const bool wasShown = was && IsInView(*was);
    ClearWidgets();
    listRegion_ = AddRegion(ScrollRegion{UIRect{0, kRoomListTop, 880, 100}, scroll});
    for (size_t i = 0; i < lines.size(); ++i)
        AddWidget(std::make_unique<CRoomRow>(this, lines[i], static_cast<int32_t>(i)))->region = listRegion_;
    AddWidget(std::make_unique<CUIButton>(kRoomsJoin, u"Join", true));
    AddWidget(std::make_unique<CUIButton>(kRoomsJoinByCode, u"Join by code"));
    AddWidget(std::make_unique<CUIButton>(kRoomsHostOnline, u"Host online"));
    AddWidget(std::make_unique<CUIButton>(kRoomsBack, u"Back"));
    AddWidget(MakePromptStrip(prompts));
    lastRoomId_ = 0;
    Relayout();
    if (!(focusId != 0 && Focus(focusId))) {
        bool focused = false;
        for (const RoomListItem& line : lines) {
            if (line.joinable && Focus(line.id)) {
                focused = true;
                break;
            }
        }
        if (!focused) Focus(kRoomsJoinByCode);
    }
    if (ScrollRegion* kept = Region(listRegion_); kept && !wasShown && wasId != 0 && FocusedWidget() &&
                                                  FocusedWidget()->id == wasId)
        kept->scroll = scroll;
    Relayout();
}

int32_t CRoomsScreen::FocusedRoom() const {
    const CUIWidget* w = FocusedWidget();
    if (!w) return 0;
    if (w->id == kRoomsJoin) return FindLine(lastRoomId_) ? lastRoomId_ : 0;
    return FindLine(w->id) ? w->id : 0;
}

void CRoomsScreen::Relayout() {
    // The focus is kept in view, unless the player has scrolled the list away from it.
    const CUIWidget* focused = FocusedWidget();
    const bool follow = !focused || focused->region != listRegion_ || IsInView(*focused);
    const ScrollRegion* list = Region(listRegion_);
    const double scroll = list ? list->scroll : 0.0;
    CUIScreen::Relayout(lastWidth_, lastHeight_);
    if (follow) {
        if (FocusIndex() >= 0) ScrollIntoView(FocusIndex());
    } else if (ScrollRegion* kept = Region(listRegion_)) {
        kept->scroll = scroll;
    }
    ScrollRegionBy(listRegion_, 0.0);
}

bool CRoomsScreen::LaterRoomTakesFocus(const CUIWidget& row) const {
    bool after = false;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        const CUIWidget* widget = WidgetAt(i);
        if (widget == &row) after = true;
        else if (after && widget->region == listRegion_ && CanFocus(i)) return true;
    }
    return false;
}

void CRoomsScreen::Layout(double w, double h) {
    lastWidth_ = w;
    lastHeight_ = h;
    const double L = std::clamp(w - 364, 680.0, 880.0);
    listWidth_ = L;
    const double d = notice.empty() ? 8.0 : 48.0;
    listBottom_ = h - 100 - d;
    if (ScrollRegion* list = Region(listRegion_))
        list->viewport = UIRect{0, kRoomListTop, L, listBottom_ - kRoomListTop};
    double x = 32.0;
    int32_t k = 0;
    CUIWidget* join = nullptr;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& widget = *WidgetAt(i);
        if (dynamic_cast<CRoomRow*>(&widget)) {
            widget.rect = UIRect{0, kRoomListTop + kRoomRowHeight * k, L, kRoomRowHeight};
            ++k;
        } else if (widget.id == kRoomsJoinByCode || widget.id == kRoomsHostOnline) {
            widget.rect = UIRect{x, h - 80, 230, 52};
            x += 242;
        } else if (widget.id == kRoomsBack) {
            widget.rect = UIRect{x, h - 80, 140, 52};
        } else if (widget.id == -1) {
            widget.rect = UIRect{L + 20, h - 50, w - L - 52, 26};
        } else if (widget.id == kRoomsJoin) {
            join = &widget;
        }
    }
    viewShiftX_ = L / 2;
    viewShiftY_ = 0;
    const double a = std::min(400.0, w - L - 64);
    const RoomListItem* line = FindLine(FocusedRoom());
    panelShown_ = line != nullptr && a >= 260;
    if (join) {
        join->visible = panelShown_;
        join->enabled = panelShown_ && line->joinable;
    }
    panelLines_.clear();
    roomTitleLines_.clear();
    if (!panelShown_) return;
    const MeasuringKit measure(MeasureView());
    // A host's name too long for the heading's line even set smaller goes on under itself, on as
    // many as three lines.
    const std::u16string roomTitle = line->host + u"'s room";
    const UIStyle titleStyle = measure->ShrinkToFit(kRoom, roomTitle, a - 44, kRoomLeastShrink);
    roomTitleLines_ = measure->MeasureDesign(titleStyle, roomTitle) > a - 44
                          ? measure->WrapText(titleStyle, roomTitle, a - 44, 3)
                          : std::vector<std::u16string>{roomTitle};
    const double titleExtra = TitleExtra();
    // The explanation is read whole: the panel grows up beside the list for as many lines as it
    // takes (a room in a round whose level is not here has three sentences), as far as the list's
    // top, and never holds fewer than five.
    const int32_t lineRoom = std::max(5, static_cast<int32_t>((h - 76 - 224 - titleExtra - kRoomListTop) / 21));
    panelLines_ = measure->WrapText(KitStyleBody, line->explanation, a - 44, lineRoom);
    panelH_ = 21.0 * static_cast<double>(panelLines_.size()) + 224 + titleExtra;
    panelX_ = L + 24;
    panelY_ = h - 76 - panelH_;
    panelW_ = a;
    if (join) join->rect = UIRect{L + 46, h - 144, a - 44, 48};
    viewShiftY_ = panelY_ / 2 - h / 2;
}

void CRoomsScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    const double L = listWidth_;
    PaintListPanel(kit, L);
    // The count line is ours, but it is cut so that the title keeps some room beside it.
    const std::u16string count = kit.Ellipsize(KitStyleLabel, countLine, std::max(0.0, L - 64 - 160));
    const double f = count.empty() ? 0.0 : kit.MeasureDesign(KitStyleLabel, count) + 24;
    const double titleRoom = std::max(0.0, L - 64 - f);
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, titleRoom, 0.75);
    kit.Text(titleStyle, 32, 34, kit.Ellipsize(titleStyle, title, titleRoom), kUINearWhite);
    if (!count.empty()) kit.TextMid(KitStyleLabel, L - 32, 58, count, kUIMutedText, 2);
    kit.FillRect(0, 100, L, 1, kUILine);
    kit.FillRect(0, 133, L, 1, kUILine);
    const double u = ColumnSpan();
    const double v = HostWidth();
    kit.TextMid(KitStyleLabel, 32, 117, u"Host", kUIMutedText);
    kit.TextMid(KitStyleLabel, v + 46, 117, u"Level", kUIMutedText);
    kit.TextMid(KitStyleLabel, u + 60, 117, u"Seats", kUIMutedText);
    kit.TextMid(KitStyleLabel, u + 138, 117, u"State", kUIMutedText);
    kit.TextMid(KitStyleLabel, L - 32, 117, u"Round trip", kUIMutedText, 2);
    if (lines.empty() && !emptyText.empty()) {
        const auto wrapped = kit.WrapText(KitStyleBody, emptyText, L - 64, 3);
        for (size_t i = 0; i < wrapped.size(); ++i)
            kit.Text(KitStyleBody, 32, 152 + 22.0 * static_cast<double>(i), wrapped[i], kUIMutedText);
    }
    if (!notice.empty()) {
        const double y = listBottom_ + 27;
        kit.FillRect(32, y - 5, 10, 10, kUIRefusal);
        kit.TextMid(KitStyleBody, 54, y, kit.Ellipsize(KitStyleBody, notice, L - 86), kUISoftText);
    }
    kit.FillRect(0, H - 100, L, 1, kUILine);

    const RoomListItem* line = FindLine(FocusedRoom());
    if (!panelShown_ || !line) return;
    const double x = panelX_, y = panelY_, P = panelW_;
    kit.FillRect(x, y, P, panelH_, kUIPanelDark);
    kit.StrokeRect(x, y, P, panelH_, 1, kUILine);
    kit.Text(KitStyleLabel, x + 22, y + 20, u"The way to this room", kUIMutedText);
    // The heading's lines in one size, the smallest any of them needs.
    UIStyle roomStyle = kRoom;
    for (const std::u16string& title : roomTitleLines_) {
        const UIStyle fitted = kit.ShrinkToFit(kRoom, title, P - 44, kRoomLeastShrink);
        if (fitted.size < roomStyle.size) roomStyle = fitted;
    }
    for (size_t i = 0; i < roomTitleLines_.size(); ++i)
        kit.TextMid(roomStyle, x + 22, y + 65 + kRoomTitleLine * static_cast<double>(i),
                    kit.Ellipsize(roomStyle, roomTitleLines_[i], P - 44), kUINearWhite);
    const double extra = TitleExtra();
    const double y2 = y + 113 + extra;
    // The figure and the way's words share one line: a slow server or a long way makes the figure
    // four digits or more, and a narrow panel must still read both whole. The figure leaves the
    // words the room they need at their smallest and shrinks into the rest; the words then shrink
    // into what the figure left. Cutting is the last resort.
    const double span = P - 44;
    double e = 0.0;
    UIStyle pathStyle = kPath;
    if (!line->pathFigure.empty()) {
        const double wordsLeast = kit.MeasureDesign(FitOwnWords(kit, kPath, line->pathText, 0.0), line->pathText);
        const double room = std::max(0.0, span - 16 - wordsLeast);
        const UIStyle fitted = kit.ShrinkToFit(kFigure, line->pathFigure, room, kRoomLeastShrink);
        const std::u16string figure = kit.Ellipsize(fitted, line->pathFigure, room);
        e = kit.TextMid(fitted, x + 22, y2, figure, kUIAmber) + 16;
        pathStyle = FitOwnWords(kit, kPath, line->pathText, std::max(0.0, span - e));
    }
    kit.TextMid(pathStyle, x + P - 22, y2, kit.Ellipsize(pathStyle, line->pathText, std::max(0.0, span - e)),
                line->measured ? kMeasuredColour : kUIMutedText, 2);
    for (size_t i = 0; i < panelLines_.size(); ++i)
        kit.Text(KitStyleBody, x + 22, y + 142 + extra + 21.0 * static_cast<double>(i), panelLines_[i], kUISoftText);
}

double CRoomsScreen::TitleExtra() const {
    return roomTitleLines_.size() > 1 ? kRoomTitleLine * static_cast<double>(roomTitleLines_.size() - 1) : 0.0;
}

bool CRoomsScreen::OnAction(int32_t action, UIOutcome& out) {
    // Rooms the focus cannot land on (full, or of another build) come after those it can: past
    // the last it can, down scrolls the list on a row at a time until its end is in view, and the
    // page keys scroll it a view at a time wherever the focus is.
    if (action == kActionPageBack || action == kActionPageForward) {
        const ScrollRegion* list = Region(listRegion_);
        const double page = list ? std::max(kRoomRowHeight, list->viewport.h - kRoomRowHeight) : 0.0;
        ScrollRegionBy(listRegion_, action == kActionPageForward ? page : -page);
        return true;
    }
    const CUIWidget* focused = FocusedWidget();
    if (!focused) return false;
    if (action == kActionDown && focused->region == listRegion_ && !LaterRoomTakesFocus(*focused) &&
        ScrollRegionBy(listRegion_, kRoomRowHeight))
        return true;
    if (action == kActionRight && FindLine(focused->id) && panelShown_ && Focus(kRoomsJoin)) {
        out.kind = kOutcomeFocusMoved;
        out.id = kRoomsJoin;
        return true;
    }
    if (action == kActionLeft && focused->id == kRoomsJoin && FindLine(lastRoomId_)) {
        const int32_t room = lastRoomId_;
        if (Focus(room)) {
            out.kind = kOutcomeFocusMoved;
            out.id = room;
            return true;
        }
    }
    return false;
}

void CRoomsScreen::OnFocusChanged() {
    const CUIWidget* w = FocusedWidget();
    if (w && FindLine(w->id)) lastRoomId_ = w->id;
    else if (!w || w->id != kRoomsJoin) lastRoomId_ = 0;
    Relayout();
}

bool SameRoomRows(const std::vector<RoomListItem>& a, const std::vector<RoomListItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].joinable != b[i].joinable) return false;
    return true;
}

const RoomListItem* FocusedRoomListing() { return RoomsScreen.FindLine(RoomsScreen.FocusedRoom()); }

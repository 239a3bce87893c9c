/*
 * Builds, lays out and draws a lobby: a table of seats and notes on the left with buttons below
 * it, and a level panel at the lower right. The public fields are filled first; Build then makes
 * the buttons from the labels and sets the focus, Layout works out sizes and wraps the level's
 * texts, and Paint draws from both. Row height, wrapped lines and panel place come from the last
 * Layout, so changed seats, notes or level texts need a new one before painting.
 */
#include "screens/LobbyScreen.h"

#include <algorithm>
#include <memory>

#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CLobbyScreen LobbyScreen;

namespace {

constexpr UIStyle kCode{5, 34, 6, true};
constexpr UIStyle kName{0, 26, 1, true};
constexpr UIStyle kNameYou{1, 26, 1, true};
constexpr UIStyle kCell{4, 14, 0, false};
constexpr UIStyle kStatus{1, 20, 1.5, true};
constexpr UIStyle kLevel{1, 34, 1.5, true};
constexpr uint32_t kCoopColour = 0xFF8FD8FF;

}  // namespace

CLobbyScreen::CLobbyScreen() { backdropTint_ = 0x50000000; }

// Resets the public fields but keeps the widgets and what Layout worked out, so old buttons and
// wrapped lines stay until the screen is built again.
void CLobbyScreen::Clear() {
    title.clear();
    subtitle.clear();
    codeCaption.clear();
    code.clear();
    seatLines.clear();
    openSeatText.clear();
    notes.clear();
    startLabel.clear();
    startEnabled = false;
    listingLabel.clear();
    levelChosen = false;
    levelCaption.clear();
    levelMode.clear();
    levelModeLit = false;
    levelName.clear();
    levelText.clear();
    levelNote.clear();
    levelNoteColour = 0;
    levelButtonLabel.clear();
    prompts.clear();
}

// A focusId of 0 means no wish. If the wished button is missing or refuses, the focus goes to the
// level button while no level is chosen, else to the first of Start, Level, Listing and Leave that
// takes it.
void CLobbyScreen::Build(int32_t focusId) {
    ClearWidgets();
    auto start = std::make_unique<CUIButton>(kLobbyStart, startLabel, true);
    start->enabled = startEnabled;
    // "Start - waiting for" the longest name Options allows reads whole down to 640x480.
    start->twoLines = true;
    AddWidget(std::move(start));
    // An empty label means no such button; Layout and OnAction look it up by id and allow for its
    // absence.
    if (!listingLabel.empty()) AddWidget(std::make_unique<CUIButton>(kLobbyListing, listingLabel));
    AddWidget(std::make_unique<CUIButton>(kLobbyLeave, u"Leave"));
    if (!levelButtonLabel.empty()) AddWidget(std::make_unique<CUIButton>(kLobbyLevel, levelButtonLabel));
    AddWidget(MakePromptStrip(prompts));
    Relayout(lastWidth_, lastHeight_);
    if (!(focusId != 0 && Focus(focusId))) {
        if (levelChosen || !Focus(kLobbyLevel)) {
            for (int32_t id : {kLobbyStart, kLobbyLevel, kLobbyListing, kLobbyLeave}) {
                if (Focus(id)) break;
            }
        }
    }
    if (FocusIndex() >= 0) ScrollIntoView(FocusIndex());
}

// Adds up the same steps as the running y in Paint, so the two have to change together. Three
// seats, an open seat and two notes at 64 a row end at 256 + 154 + 10 + 48 = 468.
double CLobbyScreen::ContentBottom() const {
    const double rows = static_cast<double>(seatLines.size() + (openSeatText.empty() ? 0 : 1));
    return rows * rowHeight_ + 154.0 + (notes.empty() ? 0.0 : 10.0) + 24.0 * static_cast<double>(notes.size());
}

void CLobbyScreen::Layout(double w, double h) {
    lastWidth_ = w;
    lastHeight_ = h;
    // The table is 720 wide from a width of 1124 up, follows w - 404 below that and stops at 600
    // from 1004 down.
    const double T = std::max(600.0, std::min(720.0, w - 404.0));
    tableWidth_ = T;
    rowHeight_ = 64.0;
    const double n = static_cast<double>(seatLines.size() + (openSeatText.empty() ? 0 : 1));
    if (n > 0) {
        const double room = h - 100.0 - 12.0 - 154.0 - 24.0 * static_cast<double>(notes.size()) - (notes.empty() ? 0.0 : 10.0);
        // Rows shrink only when they must: eight of them on a height of 720 without notes have
        // 454, so each gets 56.75. The floor is 46.
        if (64.0 * n > room) rowHeight_ = std::max(46.0, room / n);
    }
    const bool listing = WidgetById(kLobbyListing) != nullptr;
    // Start is two units wide, the others one. 88 is two margins of 32 and two gaps of 12, and 76
    // has one gap less. At T 720 with a listing the unit is 158 and Leave ends at 688, 32 short of
    // the edge.
    const double l = listing ? (T - 88.0) / 4.0 : (T - 76.0) / 3.0;
    const double a = std::min(496.0, w - T - 64.0);
    const MeasuringKit measure(MeasureView());
    levelLines_ =
        levelText.empty() ? std::vector<std::u16string>() : measure->WrapText(KitStyleBody, levelText, a - 48.0, 5);
    const CUIWidget* levelButton = WidgetById(kLobbyLevel);
    // The button and its gap take 206, so in a panel 496 wide a note has 242 beside it. A wider
    // note moves above the rule, where it has the full 448. Without a button the note stays at the
    // bottom and has the full width there.
    noteBelow_ =
        levelButton && !levelNote.empty() && measure->MeasureDesign(KitStyleBody, levelNote) > a - 48.0 - 190.0 - 16.0;
    // A note too long for one line (why the host's copy could not be fetched) goes on under
    // itself, and the panel grows by its extra lines.
    const double noteRoom = levelButton && !noteBelow_ ? a - 48.0 - 206.0 : a - 48.0;
    noteLines_ =
        levelNote.empty() ? std::vector<std::u16string>() : measure->WrapText(KitStyleBody, levelNote, noteRoom, 3);
    // NoteExtra counts noteLines_, so it has to be called after the wrap above.
    const double v = (noteBelow_ ? 30.0 : 0.0) + NoteExtra();
    // The bottom stays at h - 76 and the panel grows upwards. Two text lines and a one-line note
    // above the rule give 44 + 190 + 30 = 264, so on a height of 720 the top is at 380.
    panelH_ = 22.0 * static_cast<double>(levelLines_.size()) + 190.0 + v;
    panelX_ = T + 32.0;
    panelY_ = h - 76.0 - panelH_;
    panelW_ = a;
    viewShiftX_ = T / 2.0;
    viewShiftY_ = panelY_ / 2.0 - h / 2.0;
    double x = 32.0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& widget = *WidgetAt(i);
        switch (widget.id) {
            case kLobbyStart: widget.rect = UIRect{x, h - 80, 2 * l, 52}; break;
            case kLobbyLevel: widget.rect = UIRect{panelX_ + panelW_ - 214, panelY_ + panelH_ - 66, 190, 44}; break;
            case -1: widget.rect = UIRect{T + 20, h - 50, w - T - 52, 26}; break;
            default: break;
        }
    }
    // These two are placed in turn after the loop, because Leave moves into the listing's place
    // when that button is absent.
    x += 2 * l + 12;
    if (CUIWidget* b = WidgetById(kLobbyListing)) {
        b->rect = UIRect{x, h - 80, l, 52};
        x += l + 12;
    }
    if (CUIWidget* b = WidgetById(kLobbyLeave)) b->rect = UIRect{x, h - 80, l, 52};
}

void CLobbyScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    const double T = tableWidth_;
    kit.FillRect(0, 0, T, H, kUIPanelDark);
    kit.FillRect(T, 0, 1, H, kUILine);
    kit.HazardStripes(0, 0, T, 10);
    double g = 0.0;
    if (!code.empty()) {
        // The code is drawn before the title because its width, plus a gap of 24, is what the
        // title and the standing have to give up.
        g = kit.TextMid(kCode, T - 32, 82, code, kUIAmber, 2) + 24.0;
        kit.TextMid(KitStyleLabel, T - 32, 54, codeCaption, kUIMutedText, 2);
    }
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, T - 64 - g, 0.75);
    kit.Text(titleStyle, 32, 34, kit.Ellipsize(titleStyle, title, T - 64 - g), kUINearWhite);
    // Beside a room's code the standing may not fit one line at the smallest sizes: it goes on
    // under itself rather than losing its end.
    const std::vector<std::u16string> standing = kit.WrapText(KitStyleBody, subtitle, T - 64 - g, 2);
    const double firstLine = standing.size() > 1 ? 90.0 : 92.0;
    for (size_t i = 0; i < standing.size(); ++i)
        kit.TextMid(KitStyleBody, 32, firstLine + 16.0 * static_cast<double>(i),
                    kit.Ellipsize(KitStyleBody, standing[i], T - 64 - g), kUIMutedText);
    kit.FillRect(0, 120, T, 1, kUILine);
    kit.FillRect(0, 153, T, 1, kUILine);
    kit.TextMid(KitStyleLabel, 32, 137, u"Seat", kUIMutedText);
    kit.TextMid(KitStyleLabel, 88, 137, u"Player", kUIMutedText);
    kit.TextMid(KitStyleLabel, T - 386, 137, u"Path", kUIMutedText);
    kit.TextMid(KitStyleLabel, T - 174, 137, u"Round trip", kUIMutedText, 2);
    kit.TextMid(KitStyleLabel, T - 32, 137, u"Status", kUIMutedText, 2);
    double y = 154.0;
    for (const LobbySeatRow& row : seatLines) {
        const double cy = y + rowHeight_ * 0.5;
        if (row.isYou) kit.FillRect(0, y, T, rowHeight_, kUIBandMine);
        kit.FillRect(0, y + rowHeight_ - 1, T, 1, kUILineDark);
        kit.FillRect(32, cy - 11, 22, 22, row.marker);
        PaintSeatName(kit, row, cy);
        kit.TextMid(kCell, T - 174, cy, row.trip, kUILightText, 2);
        kit.TextMid(kStatus, T - 32, cy, row.status, row.statusColour ? row.statusColour : kUIMutedText, 2);
        y += rowHeight_;
    }
    if (!openSeatText.empty()) {
        const double cy = y + rowHeight_ * 0.5;
        kit.FillRect(0, y + rowHeight_ - 1, T, 1, kUILineDark);
        kit.StrokeRect(32, cy - 11, 22, 22, 1, kUIOutlineGrey);
        kit.TextMid(KitStyleBody, 88, cy, kit.Ellipsize(KitStyleBody, openSeatText, T - 120), kUIMutedText);
        y += rowHeight_;
    }
    if (!notes.empty()) y += 10.0;
    for (const std::u16string& note : notes) {
        kit.FillRect(32, y + 8, 8, 8, kUIAmber);
        kit.TextMid(KitStyleBody, 50, y + 12, kit.Ellipsize(KitStyleBody, note, T - 82), kUISoftText);
        y += 24.0;
    }
    kit.FillRect(0, H - 100, T, 1, kUILine);

    kit.FillRect(panelX_, panelY_, panelW_, panelH_, kUIPanelDark);
    kit.StrokeRect(panelX_, panelY_, panelW_, panelH_, 1, kUILine);
    const double x0 = panelX_ + 24.0;
    const double iw = panelW_ - 48.0;
    // The caption, with the pack's title, shares its line with the mode: the two are set smaller
    // together, then their letters close up, before the title is cut ("Level / Deep Field" beside
    // "Co-op / 3 items").
    const double modeGap = levelMode.empty() ? 0.0 : 16.0;
    UIStyle head = kit.ShrinkToFit(KitStyleLabel, levelCaption + levelMode, iw - modeGap, 0.8);
    if (kit.MeasureDesign(head, levelCaption + levelMode) > iw - modeGap) head.tracking = 0;
    // Measured only now, since dropping the tracking changes the width. The mode is kept whole and
    // the caption gets the rest: with iw 448 and a mode 90 wide, 342.
    const double c = levelMode.empty() ? 0.0 : kit.MeasureDesign(head, levelMode);
    const double d = c + modeGap;
    kit.Text(head, x0, panelY_ + 22, kit.Ellipsize(head, levelCaption, iw - d), kUIMutedText);
    if (!levelMode.empty())
        kit.Text(head, x0 + iw - c, panelY_ + 22, levelMode, levelModeLit ? kCoopColour : kUIMutedText);
    const UIStyle levelStyle = kit.ShrinkToFit(kLevel, levelName, iw, 0.6);
    kit.TextMid(levelStyle, x0, panelY_ + 68, kit.Ellipsize(levelStyle, levelName, iw), levelChosen ? kUINearWhite : kUIMutedText);
    for (size_t i = 0; i < levelLines_.size(); ++i) {
        kit.Text(KitStyleBody, x0, panelY_ + 98 + 22.0 * static_cast<double>(i), levelLines_[i], kUISoftText);
    }
    // The note's extra lines are above the rule when it has a line of its own, else below it.
    const double extra = NoteExtra();
    // For three lines extra is 44. Above the rule they sit 141, 119 and 97 from the panel's
    // bottom, with the rule at 78; otherwise the rule rises to 122 and they sit at 88, 66 and 44,
    // the last level with the button's middle.
    kit.FillRect(x0, panelY_ + panelH_ - 78 - (noteBelow_ ? 0.0 : extra), iw, 1, kUILine);
    const double noteY = (noteBelow_ ? panelY_ + panelH_ - 97 : panelY_ + panelH_ - 44) - extra;
    for (size_t i = 0; i < noteLines_.size(); ++i)
        kit.TextMid(KitStyleBody, x0, noteY + 22.0 * static_cast<double>(i), noteLines_[i],
                    levelNoteColour ? levelNoteColour : kUIMutedText);
}

void CLobbyScreen::PaintSeatName(const UIKit& kit, const LobbySeatRow& row, double cy) const {
    const double T = tableWidth_;
    const double f = row.isYou ? kit.MeasureDesign(KitStyleLabel, u"You") + 10.0 : 0.0;
    const UIStyle base = row.isYou ? kNameYou : kName;
    // The name starts at 88, so with T at 720 and no "You" it has 234 and ends 12 before the path
    // column at 334.
    double room = T - 486 - f;
    UIStyle nameStyle = kit.ShrinkToFit(base, row.name, room, 0.75);
    const bool wide = kit.MeasureDesign(nameStyle, row.name) > room;
    // A name too long for its column even set smaller (Options takes 29 letters) has the path's
    // column too, up to the round trip or the status, and the path goes under it.
    if (wide) {
        // The limit is the left edge of the round trip, or of the status when there is no trip.
        // With T at 720 and a trip 40 wide it is 506, which gives the name 394 less f.
        const double end = row.trip.empty() ? T - 32 - kit.MeasureDesign(kStatus, row.status)
                                            : T - 174 - kit.MeasureDesign(kCell, row.trip);
        room = std::max(room, end - 24 - 88 - f);
        nameStyle = kit.ShrinkToFit(base, row.name, room, 0.6);
    }
    // The name moves up only when a path goes under it; with no path it stays centred.
    const double nameY = wide && !row.path.empty() ? cy - 8 : cy;
    const double nameW = kit.TextMid(nameStyle, 88, nameY, kit.Ellipsize(nameStyle, row.name, room), kUIText);
    if (row.isYou) kit.TextMid(KitStyleLabel, 88 + nameW + 10, nameY, u"You", kUIMutedText);
    // The path's own words ("finding the way") are set smaller before they are cut.
    const double x = wide ? 88.0 : T - 386;
    const double pathRoom = wide ? room + f : 110.0;
    const UIStyle pathStyle = kit.ShrinkToFit(kCell, row.path, pathRoom, 0.8);
    kit.TextMid(pathStyle, x, wide ? cy + 13 : cy, kit.Ellipsize(pathStyle, row.path, pathRoom), kUIMutedText);
}

double CLobbyScreen::NoteExtra() const {
    // The check also covers an empty note: size() is unsigned, so taking 1 from 0 would wrap round
    // to a huge number.
    return noteLines_.size() > 1 ? 22.0 * static_cast<double>(noteLines_.size() - 1) : 0.0;
}

// Ties the level button, which stands apart in the panel, to the buttons at the bottom left: Up
// reaches it from any other widget, and Down leaves it for the first of the three that takes the
// focus.
bool CLobbyScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* focused = FocusedWidget();
    if (!focused) return false;
    if (action == kActionUp && focused->id != kLobbyLevel && WidgetById(kLobbyLevel) && Focus(kLobbyLevel)) {
        out.kind = kOutcomeFocusMoved;
        out.id = kLobbyLevel;
        return true;
    }
    if (action == kActionDown && focused->id == kLobbyLevel) {
        for (int32_t id : {kLobbyStart, kLobbyListing, kLobbyLeave}) {
            if (Focus(id)) {
                out.kind = kOutcomeFocusMoved;
                out.id = id;
                return true;
            }
        }
    }
    return false;
}

/*
 * Lets a player browse packs and levels in two columns and see a card about the level in focus.
 * Build turns the caller's groups into one flat widget list, and KindAt later tells what a widget
 * is from its index alone, so the order of that list is what the other methods rest on. A focus
 * change reaches OnFocusChanged, which remembers the level or swaps in another group's rows
 * through SelectGroup, then lays the screen out again. Layout measures the card and stores its
 * offsets; Paint draws from those stored numbers, so a changed focus or text needs a new layout
 * before it shows properly.
 */
#include "screens/LevelSelectScreen.h"

#include <algorithm>

#include "platform/Text.h"
#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CLevelSelectScreen LevelSelectScreen;

namespace {

constexpr UIStyle kStyleRowTitle{0, 26, 1.0, true};
constexpr UIStyle kStyleRowTitleFocused{1, 26, 1.0, true};
constexpr UIStyle kStyleRowBest{5, 20, 0, false};
constexpr UIStyle kStyleCardTitle{1, 34, 1.5, true};
constexpr UIStyle kStyleMoreOnline{0, 19, 1.0, true};
constexpr UIStyle kStylePackHot{1, 21, 1.0, true};
constexpr UIStyle kStylePack{0, 21, 1.0, true};
// Rows start below the column headings, which Paint centres at 114 under the rule at 100.
constexpr double kListTop = 136.0;
constexpr double kPackPitch = 50.0;
constexpr double kLevelPitch = 68.0;
constexpr int32_t kButtons = 3;
// Five lines at 16 units, centred on 58, have their middles from 26 to 90, which keeps them above
// the rule at 100.
constexpr size_t kNoticeLinesBesideTitle = 5;

// Makes one row for SelectGroup to insert. A row that cannot be played gets id 0, the id that
// FindItem, FocusMoved and CycleFocus refuse, and is disabled so that Column leaves it out.
std::unique_ptr<CUIWidget> MakeLevelRow(const LevelSelectItem& item, int32_t region) {
    auto row = std::make_unique<CUITableRow>(item.playable ? item.levelId : 0);
    row->enabled = item.playable;
    row->region = region;
    UITableCell& name = row->AddCell(0, 0, item.title, kStyleRowTitle, kStyleRowTitleFocused, kUILightText, 0);
    name.subText = item.modeLine;
    name.subColour = item.coop ? kUICoopText : 0;
    name.leastShrink = 0.8;
    name.middleEllipsis = true;
    // A note on who lacks the level is read whole, even in the narrowest column.
    name.subLines = 2;
    // Both branches add a second cell, because Layout places the cells only when a row has exactly
    // two.
    if (!item.best.empty())
        row->AddCell(0, 0, item.best, kStyleRowBest, kStyleRowBest, kUILightText, 2);
    else
        row->AddCell(0, 0, u"Not flown", KitStyleTag, KitStyleTag, kUIMutedText, 2);
    return row;
}

}  // namespace

// Focus counts as hot only while the row is enabled, so a disabled row never gets the amber fill.
// Hot outranks selected, which marks the current pack while the focus is elsewhere.
void CPackRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    const bool hot = focused && enabled;
    // The online row draws a one-unit rule along its top edge, and the fill starts below it so as
    // not to cover it.
    double top = r.y;
    if (moreOnline) {
        kit.FillRect(r.x, r.y, r.w, 1, kUILine);
        top += 1;
    }
    if (hot) kit.FillRect(r.x, top, r.w, r.Bottom() - top, kUIAmber);
    else if (selected) kit.FillRect(r.x, top, r.w, r.Bottom() - top, kUIPanel);
    const UIStyle style = moreOnline ? kStyleMoreOnline : (hot || selected) ? kStylePackHot : kStylePack;
    const uint32_t colour = !enabled ? kUIDisabledText
                            : hot    ? kUIInk
                            : selected ? kUINearWhite
                            : moreOnline ? kUIMutedText
                                         : kUILightText;
    // The title gets what the count leaves: 32 units go to the left inset and 16 to the right. A
    // row 279 wide with a count 30 wide leaves 279 - 48 - 40 = 191. The title is first shrunk, to
    // 0.85 at the least, and then cut with an ellipsis.
    const double countW = count.empty() ? 0.0 : kit.MeasureDesign(KitStyleTag, count) + 10;
    const double room = std::max(0.0, r.w - 48 - countW);
    const UIStyle fitted = kit.ShrinkToFit(style, title, room, 0.85);
    kit.TextMid(fitted, r.x + 32, r.CentreY(), kit.Ellipsize(fitted, title, room), colour, 0);
    if (!count.empty()) {
        const uint32_t countColour = hot ? kUIInk : selected ? kUIAmber : kUIMutedText;
        kit.TextMid(KitStyleTag, r.x + r.w - 16, r.CentreY(), count, countColour, 2);
    }
}

// Accepts for the online row alone. A pack row declines here, and the screen's OnAction has the
// Accept case that moves from a pack to its levels.
bool CPackRow::Act(int32_t action, UIOutcome& out) {
    if (!moreOnline || action != kActionAccept || !enabled) return false;
    out.kind = kOutcomeAccepted;
    out.id = id;
    return true;
}

CLevelSelectScreen::CLevelSelectScreen() { backdropTint_ = 0x50000000; }

// Empties the content but leaves the widgets and the current group number until Build. With no
// groups left, ValidGroup refuses that old number. detailsOf is dropped too, so it has to be set
// again before Build, whose layout may already ask for the focused level's details.
void CLevelSelectScreen::Clear() {
    title.clear();
    countLine.clear();
    notice.clear();
    emptyText.clear();
    groups.clear();
    choosingForRoom = false;
    showMoreOnline = false;
    prompts.clear();
    detailsOf = nullptr;
    worldPanel.Reset();
}

// Reads the kind from the position. With 4 packs, the online row and 6 levels, 0 to 3 are packs, 4
// is the online row, 5 to 10 are levels, 11 to 13 buttons and 14 the prompts. A change to the
// order or number of widgets in Build must be matched here. 0 means no widget and equals none of
// the kinds.
int32_t CLevelSelectScreen::KindAt(int32_t index) const {
    if (index < 0 || index >= WidgetCount()) return 0;
    if (index < packRows_) return kPack;
    if (index < levelsAt_) return kMoreOnline;
    if (index < levelsAt_ + levelRows_) return kLevel;
    return index < levelsAt_ + levelRows_ + kButtons ? kButton : kPrompts;
}

// Pack rows come first in the list, so a pack's index is its group number; the level rows present
// belong to the current group.
int32_t CLevelSelectScreen::GroupAt(int32_t index) const {
    const int32_t kind = KindAt(index);
    return kind == kPack ? index : kind == kLevel ? currentGroup_ : -1;
}

// Returns the first match in group order, so a level listed in two packs is found in the earlier
// one. Items that cannot be played are found as well. On failure the group argument is left
// untouched, which is why Build starts it at -1. The pointer leads into groups and lasts only
// until they change.
const LevelSelectItem* CLevelSelectScreen::FindItem(int32_t levelId, int32_t* group) const {
    if (levelId == 0) return nullptr;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const LevelSelectItem& item : groups[g].items) {
            if (item.levelId != levelId) continue;
            if (group) *group = static_cast<int32_t>(g);
            return &item;
        }
    }
    return nullptr;
}

const LevelSelectItem* CLevelSelectScreen::ItemWithDetails(int32_t levelId) {
    // FindItem is const to serve both kinds of caller; the cast is legal because groups is an
    // ordinary member and this method is not const.
    auto* item = const_cast<LevelSelectItem*>(FindItem(levelId));
    if (item != nullptr && item->detailsUnknown) {
        // Cleared before the call, so a callback that comes back here for the same level is not
        // asked twice. It is cleared even when detailsOf is empty, so setting the function later
        // does not bring the question back. The callback must not resize groups, since it holds a
        // reference into them.
        item->detailsUnknown = false;
        if (detailsOf) detailsOf(*item);
    }
    return item;
}

bool CLevelSelectScreen::HasGhost(int32_t levelId) {
    const LevelSelectItem* item = ItemWithDetails(levelId);
    return item != nullptr && item->hasGhost;
}

int32_t CLevelSelectScreen::FirstPlayableLevelOf(int32_t group) const {
    if (!ValidGroup(group)) return 0;
    for (const LevelSelectItem& item : groups[group].items)
        if (item.playable && item.levelId != 0) return item.levelId;
    return 0;
}

// Checked against chosenLevel_ and not groups, because that list is sized in Build while groups
// can change before it.
int32_t CLevelSelectScreen::ChosenLevelOf(int32_t group) const {
    return group >= 0 && group < static_cast<int32_t>(chosenLevel_.size()) ? chosenLevel_[group] : 0;
}

// While the focus is on a pack or a button, the answer is the group's remembered level, so the
// card stays in place and its buttons still have a level to refer to.
int32_t CLevelSelectScreen::FocusedLevel() const {
    if (KindAt(FocusIndex()) == kLevel) return FocusedWidget()->id;
    if (!ValidGroup(currentGroup_)) return 0;
    const int32_t chosen = ChosenLevelOf(currentGroup_);
    return chosen != 0 ? chosen : FirstPlayableLevelOf(currentGroup_);
}

void CLevelSelectScreen::Build(int32_t levelToFocus) {
    ClearWidgets();
    const int32_t groupCount = static_cast<int32_t>(groups.size());
    chosenLevel_.assign(groups.size(), 0);
    levelRegion_.assign(groups.size(), -1);
    // Must be reset along with levelRows_: SelectGroup makes rows only when the group differs from
    // the current one, and the old widgets are gone.
    currentGroup_ = -1;
    cardShown_ = false;

    packRegion_ = AddRegion(ScrollRegion{});
    for (int32_t j = 0; j < groupCount; ++j) {
        auto row = std::make_unique<CPackRow>(kLevelSelectPackRowBase + j);
        row->title = groups[j].title;
        int32_t playable = 0;
        // The number beside a pack counts its playable levels, so a pack of 10 with 3 unplayable
        // ones shows 7.
        for (const LevelSelectItem& item : groups[j].items) playable += item.playable ? 1 : 0;
        row->count = plat::Utf8ToUtf16(std::to_string(playable));
        row->region = packRegion_;
        AddWidget(std::move(row));
    }
    packRows_ = groupCount;
    if (showMoreOnline) {
        auto row = std::make_unique<CPackRow>(kLevelSelectMoreOnline);
        row->title = u"More levels online";
        row->moreOnline = true;
        AddWidget(std::move(row));
    }
    // Only the current group has level rows, but every group keeps a scroll of its own.
    levelsAt_ = WidgetCount();
    levelRows_ = 0;
    // Each group starts with its first playable level remembered, or 0 when it has none.
    for (int32_t l = 0; l < groupCount; ++l) {
        levelRegion_[l] = AddRegion(ScrollRegion{});
        chosenLevel_[l] = FirstPlayableLevelOf(l);
    }
    // These three must stay together and match kButtons. They are added before there are any level
    // rows, and SelectGroup later inserts those in front of them at levelsAt_.
    AddWidget(std::make_unique<CUIButton>(kLevelSelectPlay, choosingForRoom ? u"Choose" : u"Play", true));
    AddWidget(std::make_unique<CUIButton>(kLevelSelectRaceGhost, u"Race a ghost"));
    AddWidget(std::make_unique<CUIButton>(kLevelSelectWorldTable, u"World table"));
    if (!prompts.empty()) AddWidget(MakePromptStrip(prompts));

    // The group is that of the requested level if it can be played, else the first group with a
    // playable level, else group 0. A request for an unplayable level in group 2 thus falls back
    // to the search from group 0.
    int32_t group = -1;
    if (levelToFocus != 0) {
        int32_t found = -1;
        const LevelSelectItem* item = FindItem(levelToFocus, &found);
        if (item && item->playable) {
            chosenLevel_[found] = levelToFocus;
            group = found;
        }
    }
    for (int32_t g = 0; group < 0 && g < groupCount; ++g)
        if (FirstPlayableLevelOf(g) != 0) group = g;
    if (group < 0 && groupCount > 0) group = 0;
    // Without groups there is nothing to select, but the online row may still be there to take the
    // focus.
    if (group < 0) {
        Relayout(layoutWidth_, layoutHeight_);
        FocusFirst();
        return;
    }
    // Has to come before the focus is set, since a level's row does not exist until its group is
    // current. The candidates then run from the remembered level to the pack's own row.
    SelectGroup(group);
    const int32_t candidates[3] = {chosenLevel_[group], FirstPlayableLevelOf(group), kLevelSelectPackRowBase + group};
    for (int32_t id : candidates)
        if (id != 0 && Focus(id)) return;
    FocusFirst();
}

void CLevelSelectScreen::SelectGroup(int32_t group) {
    if (group != currentGroup_) {
        std::vector<std::unique_ptr<CUIWidget>> rows;
        if (ValidGroup(group)) {
            rows.reserve(groups[group].items.size());
            for (const LevelSelectItem& item : groups[group].items) rows.push_back(MakeLevelRow(item, levelRegion_[group]));
        }
        // Counted before the move, which leaves the vector without its rows. KindAt depends on
        // levelRows_, so it is brought up to date before the layout below.
        const int32_t count = static_cast<int32_t>(rows.size());
        ReplaceWidgets(levelsAt_, levelRows_, std::move(rows));
        levelRows_ = count;
    }
    for (int32_t i = 0; i < packRows_; ++i) static_cast<CPackRow&>(*WidgetAt(i)).selected = i == group;
    // Set before the layout, which reads it through FocusedLevel to decide which level the card
    // describes.
    currentGroup_ = group;
    Relayout(layoutWidth_, layoutHeight_);
}

// True only when a level took the focus. False may still leave another group selected, with the
// focus on a pack row or wherever it was.
bool CLevelSelectScreen::FocusGroupLevel(int32_t group) {
    if (!ValidGroup(group)) return false;
    if (group != currentGroup_) SelectGroup(group);
    const int32_t chosen = chosenLevel_[group];
    if (chosen != 0 && Focus(chosen)) return true;
    const int32_t first = FirstPlayableLevelOf(group);
    if (first != 0 && Focus(first)) return true;
    // Swapping the rows can drop a focus that was on a level, so the pack row takes it rather than
    // leaving the screen without one.
    if (!FocusedWidget()) Focus(kLevelSelectPackRowBase + group);
    return false;
}

void CLevelSelectScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    // At a width of 1280 the list is 660 and the packs 280, leaving 380 for levels. At 1064 or
    // less the list is 560 and the packs 240, leaving 320, so the pack column gives up 40 of the
    // 100 units lost.
    listWidth_ = std::clamp(width - 504, 560.0, 660.0);
    packWidth_ = 280 - (660 - listWidth_) * 0.4;
    const double levelWidth = listWidth_ - packWidth_;
    // The packs' viewport ends 50 units early when the online row is shown, because that row is
    // pinned to the bottom of the column.
    if (ScrollRegion* packs = Region(packRegion_))
        packs->viewport = UIRect{0, kListTop, packWidth_, height - kListTop - (showMoreOnline ? 50 : 0)};
    for (int32_t region : levelRegion_)
        if (ScrollRegion* levels = Region(region)) levels->viewport = UIRect{packWidth_, kListTop, levelWidth, height - kListTop};

    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        switch (KindAt(i)) {
            // One unit narrower than the column, to leave room for the divider Paint draws at
            // packWidth_ - 1.
            case kPack: w.rect = UIRect{0, kListTop + kPackPitch * i, packWidth_ - 1, kPackPitch}; break;
            case kMoreOnline: w.rect = UIRect{0, height - 50, packWidth_ - 1, 50}; break;
            case kLevel: {
                const int32_t m = i - levelsAt_;
                w.rect = UIRect{packWidth_, kListTop + kLevelPitch * m, levelWidth, kLevelPitch};
                auto& row = static_cast<CUITableRow&>(w);
                // In a column 380 wide the title runs from 24 to 260 and the best from 272 to 356,
                // which leaves a gap of 12 and a margin of 24.
                if (row.cells.size() == 2) {
                    row.cells[0]->x = 24;
                    row.cells[0]->width = levelWidth - 144;
                    row.cells[1]->x = levelWidth - 108;
                    row.cells[1]->width = 84;
                }
                break;
            }
            case kPrompts: w.rect = UIRect{listWidth_ + 20, height - 50, width - listWidth_ - 52, 26}; break;
            default: break;
        }
    }
    // Half the list's width is the distance from the screen's centre to the centre of the space
    // beside the list: at 1280 and 660, 970 - 640 = 330.
    viewShiftX_ = listWidth_ * 0.5;
    // The card comes first because it enables or disables Play and Race a ghost, and ShowPrompts
    // reads that state from the focused button.
    LayoutCard(width, height);
    ShowPrompts();
}

// Enter on a level plays (or chooses) it, on a pack goes to its levels, on a button does what the
// button says: the strip names that, and offers nothing where Enter does nothing.
void CLevelSelectScreen::ShowPrompts() {
    const CUIWidget* focused = FocusedWidget();
    bool acts = focused != nullptr && focused->enabled;
    // A view is enough, as it points at a literal or at the focused button's own label, and both
    // outlive the call at the end.
    std::u16string_view label;
    if (acts) {
        switch (KindAt(FocusIndex())) {
            case kLevel: {
                const LevelSelectItem* item = FindItem(focused->id);
                acts = item != nullptr && item->playable;
                break;
            }
            case kPack: label = u"Levels"; break;
            case kMoreOnline: label = u"More levels online"; break;
            case kButton:
                if (focused->id != kLevelSelectPlay) label = static_cast<const CUIButton*>(focused)->label;
                break;
            default: acts = false; break;
        }
    }
    ShowPromptEntries(prompts, acts, label);
}

void CLevelSelectScreen::LayoutCard(double width, double height) {
    // All buttons are hidden first, so none is left over when no level is found; those that belong
    // on the card are shown again below.
    for (int32_t i = 0; i < WidgetCount(); ++i)
        if (KindAt(i) == kButton) WidgetAt(i)->visible = false;
    const LevelSelectItem* item = ItemWithDetails(FocusedLevel());
    cardShown_ = item != nullptr;
    if (!item) {
        viewShiftY_ = 0.0;
        return;
    }
    const MeasuringKit measure(MeasureView());
    cardW_ = std::min(556.0, width - listWidth_ - 64);
    const double inner = cardW_ - 48;
    const double titleW = measure->MeasureDesign(kStyleCardTitle, item->title);
    const double editionW = measure->MeasureDesign(KitStyleLabel, item->editionLine);
    // The edition line sits beside the title only if both fit with 24 units between them;
    // otherwise it moves below and the title may be cut.
    cardTwoLines_ = inner < titleW + 24 + editionW;
    cardTitle_ = cardTwoLines_ ? measure->Ellipsize(kStyleCardTitle, item->title, inner) : item->title;
    const double head = cardTwoLines_ ? 80 : 62;
    cardLines_ = measure->WrapText(KitStyleBody, item->description, inner, 5);
    // These offsets count from the card's top, each from the one before. A one-line title and
    // three description lines give 76 for the text, 156 for the divider, 171 for the best, 273 for
    // the buttons and a height of 343. An empty description puts the divider at 76.
    descTop_ = head + 14;
    dividerTop_ = (cardLines_.empty() ? head : descTop_ + 22.0 * static_cast<double>(cardLines_.size())) + 14;
    bestTop_ = dividerTop_ + 15;
    buttonsTop_ = bestTop_ + 102;
    cardH_ = buttonsTop_ + 70;
    cardX_ = listWidth_ + 32;
    // The bottom edge is fixed 76 units above the screen's, clear of the prompt strip, and a
    // longer description makes the card grow upwards. At a height of 720 the example above starts
    // at 301.
    cardY_ = height - 76 - cardH_;

    // Three buttons share the inner width less two gaps of 12, so 508 gives about 161 each. When
    // choosing for a room, the single button takes it all.
    const double buttonW = choosingForRoom ? inner : (inner - 24) / 3;
    int32_t shown = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        if (KindAt(i) != kButton) continue;
        CUIWidget& b = *WidgetAt(i);
        if (b.id == kLevelSelectPlay) b.enabled = item->playable;
        else if (b.id == kLevelSelectRaceGhost) b.enabled = item->hasGhost;
        if (choosingForRoom && b.id != kLevelSelectPlay) continue;
        b.visible = true;
        b.rect = UIRect{cardX_ + 24 + shown * (buttonW + 12), cardY_ + buttonsTop_, buttonW, 48};
        ++shown;
    }
    // The distance from the screen's centre to the middle of the space above the card; with the
    // card at 301 of 720 it is 150.5 - 360 = -209.5.
    viewShiftY_ = cardY_ * 0.5 - height * 0.5;
}

// Above the card, beside the list: as many lines as there is room for before the card.
void CLevelSelectScreen::PaintNoticePanel(const UIKit& kit) const {
    const double x = listWidth_ + 32;
    const double w = std::min(556.0, kit.DesignWidth() - listWidth_ - 64);
    const double top = 34;
    const double bottom = cardShown_ ? cardY_ - 16 : kit.DesignHeight() - 76;
    // The 34 is the panel's own padding and 22 the line height. With the card at 301 the bottom is
    // 285, and 217 / 22 gives 9 lines.
    const int32_t most = static_cast<int32_t>((bottom - top - 34) / 22);
    if (w < 120 || most < 1) return;
    const std::vector<std::u16string> lines = kit.WrapText(KitStyleBody, notice, w - 44, most);
    const double h = 34 + 22.0 * static_cast<double>(lines.size());
    kit.FillRect(x, top, w, h, kUIPanelDark);
    kit.StrokeRect(x, top, w, h, 1, kUILine);
    kit.FillRect(x, top, 3, h, kUIAmber);
    for (size_t i = 0; i < lines.size(); ++i)
        kit.TextMid(KitStyleBody, x + 22, top + 28 + 22.0 * static_cast<double>(i), lines[i], kUIAmber, 0);
}

void CLevelSelectScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    PaintListPanel(kit, listWidth_);
    const double titleW = kit.Text(KitStyleScreenTitle, 32, 34, title, kUINearWhite);
    const double room = listWidth_ - 64 - titleW - 24;
    // A notice too long for one line beside the title takes up to five, so that it is read whole;
    // one longer still (a failure with its cause) has a panel of its own beside the list.
    std::vector<std::u16string> besideTitle;
    // Wrapped to one line more than allowed, so that a sixth line reveals a notice that does not
    // fit and sends it to the panel. The count line then returns to its place beside the title.
    if (!notice.empty() && room > 40) besideTitle = kit.WrapText(KitStyleLabel, notice, room, kNoticeLinesBesideTitle + 1);
    const bool hasNotice = !besideTitle.empty() && besideTitle.size() <= kNoticeLinesBesideTitle;
    if (!notice.empty() && !hasNotice) PaintNoticePanel(kit);
    const std::u16string& side = hasNotice ? notice : countLine;
    if (!side.empty() && room > 40) {
        const auto lines = hasNotice ? besideTitle : std::vector<std::u16string>{kit.Ellipsize(KitStyleLabel, side, room)};
        // Each further line moves the first up by half a line, which keeps the block centred on
        // 58: three lines sit at 42, 58 and 74. There is at least one line here, so the unsigned
        // subtraction cannot wrap.
        const double top = 58 - 8.0 * static_cast<double>(lines.size() - 1);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.TextMid(KitStyleLabel, listWidth_ - 32, top + 16.0 * static_cast<double>(i), lines[i],
                        hasNotice ? kUIAmber : kUIMutedText, 2);
    }

    kit.FillRect(0, 100, listWidth_, 1, kUILine);
    kit.FillRect(packWidth_ - 1, 101, 1, H - 101, kUILine);
    kit.TextMid(KitStyleLabel, 32, 114, u"Pack", kUIMutedText, 0);
    kit.TextMid(KitStyleLabel, packWidth_ + 24, 114, u"Level", kUIMutedText, 0);
    kit.TextMid(KitStyleLabel, listWidth_ - 24, 114, u"Your best", kUIMutedText, 2);

    const bool noItems = !ValidGroup(currentGroup_) || groups[currentGroup_].items.empty();
    // A group's own note goes before the general text, and the general text also serves when there
    // is no current group.
    const std::u16string& said = noItems && ValidGroup(currentGroup_) && !groups[currentGroup_].note.empty()
                                     ? groups[currentGroup_].note
                                     : emptyText;
    if (noItems && !said.empty()) {
        // As many lines as the column holds: a cause names a file, and is read whole.
        const auto room = static_cast<int32_t>(std::max(1.0, (H - 144 - 16) / 22.0));
        const auto lines = kit.WrapText(KitStyleBody, said, listWidth_ - packWidth_ - 48, room);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.Text(KitStyleBody, packWidth_ + 24, 144 + 22.0 * static_cast<double>(i), lines[i], kUIMutedText);
    }
    if (!cardShown_) return;
    // Looked up again because no pointer to the item is kept; the title and description lines
    // drawn are those stored by the last LayoutCard.
    if (const LevelSelectItem* item = ItemWithDetails(FocusedLevel())) PaintCard(kit, *item);
}

void CLevelSelectScreen::PaintCard(const UIKit& kit, const LevelSelectItem& item) const {
    kit.FillRect(cardX_, cardY_, cardW_, cardH_, kUIPanelDark);
    kit.StrokeRect(cardX_, cardY_, cardW_, cardH_, 1, kUILine);
    const double x0 = cardX_ + 24;
    const double inner = cardW_ - 48;
    kit.Text(kStyleCardTitle, x0, cardY_ + 22, cardTitle_, kUINearWhite);
    if (cardTwoLines_)
        kit.Text(KitStyleLabel, x0, cardY_ + 64, kit.Ellipsize(KitStyleLabel, item.editionLine, inner), kUIMutedText);
    else
        kit.TextMid(KitStyleLabel, x0 + inner, cardY_ + 46, item.editionLine, kUIMutedText, 2);
    for (size_t i = 0; i < cardLines_.size(); ++i)
        kit.Text(KitStyleBody, x0, cardY_ + descTop_ + 22.0 * static_cast<double>(i), cardLines_[i], kUISoftText);
    kit.FillRect(x0, cardY_ + dividerTop_, inner, 1, kUILine);

    const double b = cardY_ + bestTop_;
    kit.Text(KitStyleLabel, x0, b, u"Your best", kUIMutedText);
    if (!item.best.empty()) kit.Text(KitStyleFigures, x0, b + 17, item.best, kUIAmber);
    else kit.Text(KitStyleTag, x0, b + 26, u"Not flown", kUIMutedText);
    // The left column takes about a third, at most 150. An inner width of 508 leaves 508 - 150 -
    // 24 = 334 for the world table.
    const double w = std::min(inner * 0.34, 150.0);
    // The panel can be written at any time and may still be about another level, so its footer and
    // lines are drawn only when the ids agree.
    const bool panelHere = worldPanel.levelId == item.levelId;
    if (panelHere && !worldPanel.footer.empty())
        kit.Text(kStyleBodySmall, x0, b + 60, kit.Ellipsize(kStyleBodySmall, worldPanel.footer, w), kUIMutedText);
    if (choosingForRoom) return;
    const double xw = x0 + w + 24;
    kit.Text(KitStyleLabel, xw, b, u"World table", kUIMutedText);
    if (!panelHere) return;
    const double room = x0 + inner - xw;
    // With no times to list, the panel's title is drawn as the message in their place.
    if (worldPanel.lines.empty()) {
        const auto lines = kit.WrapText(kStyleBodySmall, worldPanel.title, room, 3);
        for (size_t i = 0; i < lines.size(); ++i)
            kit.Text(kStyleBodySmall, xw, b + 20 + 18.0 * static_cast<double>(i), lines[i], kUIMutedText);
        return;
    }
    // Three rows sit at 30, 52 and 74 below the heading's top, above the buttons at 102.
    for (size_t i = 0; i < worldPanel.lines.size() && i < 3; ++i) {
        const WorldTableLine& line = worldPanel.lines[i];
        const double y = b + 30 + 22.0 * static_cast<double>(i);
        const uint32_t colour = line.mine ? kUIAmber : kUIText;
        // The time is drawn first because its width decides how much of the text fits to its left.
        const double timeW = kit.TextMid(kStyleMonoSmall, x0 + inner, y, line.time, colour, 2);
        kit.TextMid(kStyleMonoSmall, xw, y, kit.Ellipsize(kStyleMonoSmall, line.text, room - timeW - 12), colour, 0);
    }
}

void CLevelSelectScreen::OnFocusChanged() {
    const int32_t index = FocusIndex();
    const int32_t kind = KindAt(index);
    if (kind == kPack || kind == kLevel) {
        const int32_t g = GroupAt(index);
        // Remembered per group, so returning to a pack leads back to the level last focused there.
        if (kind == kLevel && g >= 0 && g < static_cast<int32_t>(chosenLevel_.size()))
            chosenLevel_[g] = WidgetAt(index)->id;
        // True only for a pack row, as a level row's group is the current one. SelectGroup lays
        // the screen out itself, hence the return. Pack rows stand before the rows it replaces, so
        // the focused index still fits.
        if (g != currentGroup_) {
            SelectGroup(g);
            return;
        }
    }
    Relayout(layoutWidth_, layoutHeight_);
}

// Fills in the outcome only when the focus was taken. Id 0 is refused, since it stands for no
// level or a row that cannot be chosen.
bool CLevelSelectScreen::FocusMoved(int32_t id, UIOutcome& out) {
    if (id == 0 || !Focus(id)) return false;
    out.kind = kOutcomeFocusMoved;
    out.id = FocusedWidget()->id;
    return true;
}

// Gives widget indices, not ids, in list order, leaving out disabled and hidden rows so that Up
// and Down skip them.
std::vector<int32_t> CLevelSelectScreen::Column(bool packs) const {
    std::vector<int32_t> list;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        const CUIWidget& w = *WidgetAt(i);
        if (!w.enabled || !w.visible) continue;
        const bool wanted = packs ? (KindAt(i) == kPack || KindAt(i) == kMoreOnline) : KindAt(i) == kLevel;
        if (wanted) list.push_back(i);
    }
    return list;
}

bool CLevelSelectScreen::CycleFocus(const std::vector<int32_t>& list, int32_t step, UIOutcome& out) {
    const auto at = std::find(list.begin(), list.end(), FocusIndex());
    if (list.size() < 2 || at == list.end()) return false;
    const int32_t n = static_cast<int32_t>(list.size());
    // Adding n keeps the sum from going negative: from the first of 5, a step of -1 gives (0 - 1 +
    // 5) % 5 = 4, the last.
    const int32_t next = list[((at - list.begin()) + step + n) % n];
    if (WidgetAt(next)->id == 0) return false;
    SetFocusIndex(next);
    out.kind = kOutcomeFocusMoved;
    out.id = WidgetAt(next)->id;
    return true;
}

bool CLevelSelectScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* focused = FocusedWidget();
    if (!focused) return false;
    // Taken before any move, because changing the group replaces the level rows and a pointer to a
    // focused one would no longer hold.
    const int32_t kind = KindAt(FocusIndex());
    const bool packColumn = kind == kPack || kind == kMoreOnline;
    switch (action) {
        case kActionUp:
        case kActionDown: {
            const int32_t step = action == kActionDown ? 1 : -1;
            if (kind == kButton) {
                // Up returns to the level the card describes. Down does nothing from a button but
                // still counts as handled.
                if (action == kActionUp) FocusMoved(FocusedLevel(), out);
                return true;
            }
            if (packColumn || kind == kLevel) {
                CycleFocus(Column(packColumn), step, out);
                return true;
            }
            return false;
        }
        case kActionLeft:
            if (kind == kLevel) {
                FocusMoved(kLevelSelectPackRowBase + currentGroup_, out);
                return true;
            }
            if (kind == kButton && focused->id == kLevelSelectPlay) {
                FocusMoved(FocusedLevel(), out);
                return true;
            }
            return false;
        case kActionRight:
            if (packColumn) {
                // The level already has the focus by now; FocusMoved is called with the same id to
                // report it in the outcome.
                if (FocusGroupLevel(currentGroup_)) FocusMoved(FocusedWidget()->id, out);
                return true;
            }
            if (kind == kLevel) {
                FocusMoved(kLevelSelectPlay, out);
                return true;
            }
            return false;
        case kActionAccept:
            if (kind == kPack) {
                if (FocusGroupLevel(currentGroup_)) FocusMoved(FocusedWidget()->id, out);
                return true;
            }
            return false;
        case kActionPageBack:
        case kActionPageForward: {
            const int32_t count = static_cast<int32_t>(groups.size());
            if (count <= 1 || !ValidGroup(currentGroup_)) return true;
            // Wraps at both ends: with 4 groups, going back from group 0 gives (0 - 1 + 4) % 4 =
            // 3.
            const int32_t d = (currentGroup_ + (action == kActionPageForward ? 1 : -1) + count) % count;
            // From the pack column the focus stays among the packs. From elsewhere it goes to a
            // level of the new group, or to its pack row when no level there can take it.
            if (packColumn || !FocusGroupLevel(d)) FocusMoved(kLevelSelectPackRowBase + d, out);
            else FocusMoved(FocusedWidget()->id, out);
            return true;
        }
        default: return false;
    }
}

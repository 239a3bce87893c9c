// The level select ("Choose a job"): a dark list panel with a column of pack rows and the chosen
// pack's level rows, and right of it, over the level flying behind the menus, a card about the
// focused level with its description, the player's best, the head of its world table and the
// buttons Play (or Choose), Race a ghost and World table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/WorldTableView.h"
#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct LevelSelectItem {
    int32_t levelId = 0;  // 0: a line that cannot be chosen
    std::u16string title;
    std::u16string modeLine;
    bool coop = false;
    std::u16string best;  // empty when never flown
    bool playable = true;
    bool hasGhost = false;
    std::u16string description;
    std::u16string editionLine;
    // hasGhost, description and editionLine are still to be asked of the screen's detailsOf: only
    // the focused level's card shows them, and looking for the ghost files and copying the texts
    // of every listed level would cost the entry more than the one level ever needs.
    bool detailsUnknown = false;

    void Init() { *this = LevelSelectItem(); }
};

struct LevelSelectGroup {
    std::u16string title;
    std::vector<LevelSelectItem> items;
    // Shown in the level column in place of levels when it has none (a pack that did not open
    // says why).
    std::u16string note;
};

// Widget ids of the level select.
inline constexpr int32_t kLevelSelectPlay = 1000001;
inline constexpr int32_t kLevelSelectRaceGhost = 1000002;
inline constexpr int32_t kLevelSelectWorldTable = 1000003;
inline constexpr int32_t kLevelSelectMoreOnline = 1000004;
inline constexpr int32_t kLevelSelectPackRowBase = 1001000;

class CPackRow : public CUIWidget {
public:
    std::u16string title;
    std::u16string count;
    bool selected = false;    // its group is the current one
    bool moreOnline = false;  // the "More levels online" row

    explicit CPackRow(int32_t widgetId) : CUIWidget(widgetId) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Act(int32_t action, UIOutcome& out) override;
};

class CLevelSelectScreen : public CUIScreen {
public:
    // Written between Clear and Build.
    std::u16string title;
    std::u16string countLine;
    std::u16string notice;     // shown in place of the count line when not empty
    std::u16string emptyText;  // shown in the level column when the pack has no levels
    std::vector<LevelSelectGroup> groups;
    bool choosingForRoom = false;
    bool showMoreOnline = false;
    std::vector<UIPromptEntry> prompts;
    // Fills in the details of an item that says detailsUnknown; asked once per item.
    std::function<void(LevelSelectItem& item)> detailsOf;
    // Written by the level table controller at any time.
    WorldTableView worldPanel;

    CLevelSelectScreen();

    void Clear();
    void Build(int32_t levelToFocus);
    const LevelSelectItem* FindItem(int32_t levelId, int32_t* group = nullptr) const;
    // The level's item with its details, asking detailsOf the first time; null when not listed.
    const LevelSelectItem* ItemWithDetails(int32_t levelId);
    // Whether the level has a ghost to race.
    bool HasGhost(int32_t levelId);
    int32_t FirstPlayableLevelOf(int32_t group) const;
    int32_t FocusedLevel() const;
    // The level remembered for a group (0 none or out of range).
    int32_t ChosenLevelOf(int32_t group) const;
    bool FocusGroupLevel(int32_t group);

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;
    void OnFocusChanged() override;

    int32_t GetPackIndex() const { return currentGroup_; }
    double GetSlabWidth() const { return listWidth_; }
    bool HasCard() const { return cardShown_; }
    UIRect GetCardRect() const { return UIRect{cardX_, cardY_, cardW_, cardH_}; }
    const std::u16string& CardTitle() const { return cardTitle_; }
    bool CardTwoLines() const { return cardTwoLines_; }
    const std::vector<std::u16string>& CardLines() const { return cardLines_; }

private:
    enum Kind : int32_t { kPack = 1, kMoreOnline = 2, kLevel = 3, kButton = 4, kPrompts = 5 };

    // The widgets in order: a row per pack, the "More levels online" row, the current group's
    // level rows, the card's buttons and the prompt strip.
    int32_t KindAt(int32_t index) const;
    // The group of a pack or level row, -1 for the rest.
    int32_t GroupAt(int32_t index) const;
    // Makes the group current: its level rows take the place of the last group's, and the screen
    // is laid out again; the focus is dropped when it was on a level.
    void SelectGroup(int32_t group);
    bool ValidGroup(int32_t group) const { return group >= 0 && group < static_cast<int32_t>(groups.size()); }
    bool FocusMoved(int32_t id, UIOutcome& out);
    // Moves the focus to the previous or next widget of the list (wrapping); true when it moved.
    bool CycleFocus(const std::vector<int32_t>& list, int32_t step, UIOutcome& out);
    std::vector<int32_t> Column(bool packs) const;
    void LayoutCard(double width, double height);
    void ShowPrompts();
    void PaintCard(const UIKit& kit, const LevelSelectItem& item) const;
    void PaintNoticePanel(const UIKit& kit) const;

    int32_t packRows_ = 0;
    int32_t levelsAt_ = 0;  // the index of the first level row
    int32_t levelRows_ = 0;
    std::vector<int32_t> chosenLevel_;
    std::vector<int32_t> levelRegion_;
    int32_t packRegion_ = -1;
    int32_t currentGroup_ = -1;
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double listWidth_ = 660.0;
    double packWidth_ = 280.0;
    bool cardShown_ = false;
    double cardX_ = 0.0;
    double cardY_ = 0.0;
    double cardW_ = 0.0;
    double cardH_ = 0.0;
    std::u16string cardTitle_;
    bool cardTwoLines_ = false;
    std::vector<std::u16string> cardLines_;
    double descTop_ = 0.0;
    double dividerTop_ = 0.0;
    double bestTop_ = 0.0;
    double buttonsTop_ = 0.0;
};

// The one level select the flow shows.
extern CLevelSelectScreen LevelSelectScreen;

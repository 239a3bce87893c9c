// One level's score table: a dark panel with the level's title lines, the tabs "This machine"
// and "The world", a scrolling list of run rows, notes under the list, and right of the panel a
// box about the selected run with "Race this ghost".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct TableRun {
    uint32_t id = 0;  // 0: no run
    std::u16string place;
    std::u16string name;
    std::u16string time;
    bool mine = false;
    bool hasGhost = false;
    bool gapAbove = false;  // drawn apart from the rows before it
};

// Widget ids of the table.
inline constexpr int32_t kTableRace = 1000001;
inline constexpr int32_t kTableBack = 1000002;
inline constexpr int32_t kTableTabs = 1000003;
inline constexpr int32_t kTableLevelStep = 1000004;  // the id of the level-step outcome

class CRunRow : public CUIWidget {
public:
    TableRun run;

    explicit CRunRow(const TableRun& r) : CUIWidget(static_cast<int32_t>(r.id)), run(r) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
};

class CTableScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string subtitle;
    std::u16string cornerText;
    int32_t tab = 0;  // 0 this machine, 1 the world
    std::vector<TableRun> runs;
    std::u16string emptyText;
    std::vector<std::u16string> noteLines;
    std::u16string ghostNote;
    std::u16string noGhostNote;
    std::vector<UIPromptEntry> prompts;

    CTableScreen();

    // Keeps the tab and the selected run.
    void Clear();
    void Build(uint32_t runToFocus);
    uint32_t FocusedRun() const;

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;
    void OnFocusChanged() override;

    double GetSlabWidth() const { return tableWidth_; }
    bool HasCard() const { return boxShown_; }
    UIRect GetCardRect() const { return UIRect{boxX_, boxY_, boxW_, boxH_}; }

private:
    const TableRun* FindRun(uint32_t id) const;
    void ShowPrompts();

    uint32_t selectedRun_ = 0;
    int32_t listRegion_ = -1;
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double tableWidth_ = 780.0;
    double listBottom_ = 620.0;
    bool boxShown_ = false;
    double boxX_ = 0.0;
    double boxY_ = 0.0;
    double boxW_ = 0.0;
    double boxH_ = 0.0;
    std::vector<std::u16string> boxLines_;
};

// The one level table the flow shows.
extern CTableScreen TableScreen;

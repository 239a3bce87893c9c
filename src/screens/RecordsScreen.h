// The records: every level with the player's own best and its world standing, grouped by pack in
// one scrolled table on the left, and beside it a panel that tells the focused level in a
// sentence with "Open table" and "Play". The screen reads no game data; the records controller
// fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct RecordsItem {
    int32_t levelId = 0;  // 0 none; the row's widget id
    std::u16string name;
    std::u16string packTitle;
    bool header = false;  // the first row of its pack's group, with a band above it
    std::u16string groupNote;
    std::u16string modeCaption;
    std::u16string yourBest;  // empty: not flown
    std::u16string worldPlace;
    bool worldFirst = false;
    std::u16string worldBest;
    std::u16string holder;
    bool yours = false;  // the world best is the player's
    std::u16string worldNote;  // across the world columns when there is no world best
    std::u16string sentence;   // the side panel's
};

// Widget ids of the records.
inline constexpr int32_t kRecordsOpenTable = 1000001;
inline constexpr int32_t kRecordsPlay = 1000002;
inline constexpr int32_t kRecordsBack = 1000003;

class CRecordsScreen;

class CRecordRow : public CUIWidget {
public:
    CRecordRow(const CRecordsScreen& screen, int32_t index);
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;

private:
    const CRecordsScreen* screen_;
    int32_t index_;
};

class CRecordsScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string kicker;
    std::u16string summary;
    std::vector<RecordsItem> items;
    std::u16string emptyMessage;
    std::vector<std::u16string> hints;
    std::vector<UIPromptEntry> prompts;

    CRecordsScreen();

    // Empties the texts and lists; the widgets stay until the next Build.
    void Clear();
    void Build(int32_t focusLevel);
    // Lays out again at the last size, the focused widget scrolled into view (after a refresh
    // that replaced the items in place).
    void Relayout();
    using CUIScreen::Relayout;
    // The focused row's level, else the level last focused while it is still listed; 0 none.
    uint32_t FocusedLevel() const;
    bool IsWide() const { return tableWidth_ >= 800; }
    const RecordsItem* FindItem(uint32_t levelId) const;

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;
    void OnFocusChanged() override;

    double GetSlabWidth() const { return tableWidth_; }
    bool HasCard() const { return panelShown_; }
    UIRect GetCardRect() const { return UIRect{panelX_, panelY_, panelW_, panelH_}; }

private:
    uint32_t rememberedLevel_ = 0;
    int32_t rowRegion_ = -1;
    double lastWidth_ = 1280.0;
    double lastHeight_ = 720.0;
    double tableWidth_ = 860.0;
    double hintsTop_ = 620.0;
    bool panelShown_ = false;
    double panelX_ = 0.0;
    double panelY_ = 0.0;
    double panelW_ = 0.0;
    double panelH_ = 0.0;
    std::vector<std::u16string> panelLines_;
};

// The column edges of the table and its rows, for a table width.
struct RecordsColumns {
    double end, worldBest, worldPlace, yourBest;
    bool holder;
    explicit RecordsColumns(double width);
};

// The one records screen the flow shows.
extern CRecordsScreen RecordsScreen;

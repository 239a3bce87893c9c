// The levels online: the packs the repository publishes, one row each (title, levels, size and
// what this machine has of it, or a bar while it is fetched), and beside the list a box for the
// focused pack with its publisher, its description and the button that fetches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct LibraryItem {
    uint32_t id = 0;  // the pack's number while the program runs, from 1
    std::u16string packId;
    std::u16string title;
    std::u16string levelsText;
    std::u16string sizeText;
    std::u16string statusText;
    uint32_t statusColour = 0;  // 0: the default
    int32_t progress = -1;      // percent while fetched
    std::u16string publisher;
    std::u16string description;
    std::u16string actionText;
    bool canFetch = false;
};

inline constexpr int32_t kLibraryFetch = 1000001;
inline constexpr int32_t kLibraryBack = 1000002;

class CLibraryScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string countLine;
    std::vector<LibraryItem> items;
    std::u16string stateText;  // shown when there are no items
    std::vector<UIPromptEntry> prompts;

    CLibraryScreen();

    void Clear();
    void Build(uint32_t focusId);
    // The focused row's pack, or the remembered one while the button is focused; 0 none.
    uint32_t FocusedPack() const;
    bool SameItems(const std::vector<LibraryItem>& other) const;
    const LibraryItem* Item(uint32_t id) const;

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;
    void OnFocusChanged() override;

    double TableWidth() const { return tableWidth_; }
    double GetSlabWidth() const { return tableWidth_; }
    bool HasCard() const { return boxShown_; }
    UIRect GetCardRect() const { return BoxRect(); }
    bool BoxShown() const { return boxShown_; }
    UIRect BoxRect() const { return UIRect{boxX_, boxY_, boxW_, boxH_}; }

private:
    void PaintHead(const UIKit& kit, double tableWidth) const;
    bool Listed(uint32_t id) const { return Item(id) != nullptr; }
    void ShowPrompts();

    uint32_t remembered_ = 0;
    int32_t listRegion_ = -1;
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double tableWidth_ = 820.0;
    double listBottom_ = 620.0;
    bool boxShown_ = false;
    double boxX_ = 0.0, boxY_ = 0.0, boxW_ = 0.0, boxH_ = 0.0;
    std::vector<std::u16string> boxLines_;
};

class CLibraryRow : public CUIWidget {
public:
    CLibraryRow(const CLibraryScreen& owner, size_t index, int32_t widgetId)
        : CUIWidget(widgetId), owner_(&owner), index_(index) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;

private:
    const CLibraryScreen* owner_;
    size_t index_;
};

extern CLibraryScreen LibraryScreen;
// The item of the focused pack of the global screen, null none.
const LibraryItem* FocusedLibraryPack();

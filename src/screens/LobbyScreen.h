// The lobby of a multiplayer game: the game's standing and its room code (or port), a table of
// up to eight seats, an open-seat row, notes, the level panel, and the buttons to start or get
// ready, to change the room's listing, to leave and to choose the level. Filled by the lobby
// controller; lays out and paints only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

inline constexpr int32_t kLobbyStart = 1;
inline constexpr int32_t kLobbyListing = 2;
inline constexpr int32_t kLobbyLeave = 3;
inline constexpr int32_t kLobbyLevel = 4;

struct LobbySeatRow {
    std::u16string name;
    bool isYou = false;
    uint32_t marker = 0;
    std::u16string path;
    std::u16string trip;
    std::u16string status;
    uint32_t statusColour = 0;
};

class CLobbyScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string subtitle;
    std::u16string codeCaption;
    std::u16string code;
    std::vector<LobbySeatRow> seatLines;
    std::u16string openSeatText;
    std::vector<std::u16string> notes;
    std::u16string startLabel;
    bool startEnabled = false;
    std::u16string listingLabel;
    bool levelChosen = false;
    std::u16string levelCaption;
    std::u16string levelMode;
    bool levelModeLit = false;
    std::u16string levelName;
    std::u16string levelText;
    std::u16string levelNote;
    uint32_t levelNoteColour = 0;
    std::u16string levelButtonLabel;
    std::vector<UIPromptEntry> prompts;

    CLobbyScreen();
    void Clear();
    void Build(int32_t focusId);
    double ContentBottom() const;

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;

    double TableWidth() const { return tableWidth_; }
    UIRect GetCardRect() const { return UIRect{panelX_, panelY_, panelW_, panelH_}; }
    double RowHeight() const { return rowHeight_; }
    double PanelWidth() const { return panelW_; }
    double PanelHeight() const { return panelH_; }
    bool NoteBelow() const { return noteBelow_; }

private:
    // The panel's growth for the note's lines after its first.
    double NoteExtra() const;
    // A seat's name (and "You" after this machine's) and its path, on the row centred on cy.
    void PaintSeatName(const UIKit& kit, const LobbySeatRow& row, double cy) const;

    double lastWidth_ = 1280.0;
    double lastHeight_ = 720.0;
    double tableWidth_ = 720.0;
    double rowHeight_ = 64.0;
    double panelX_ = 0.0, panelY_ = 0.0, panelW_ = 0.0, panelH_ = 0.0;
    std::vector<std::u16string> levelLines_;
    bool noteBelow_ = false;
    std::vector<std::u16string> noteLines_;  // the level note wrapped to its room
};

extern CLobbyScreen LobbyScreen;

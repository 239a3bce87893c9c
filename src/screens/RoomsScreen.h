// The games-online list: one row per room the server lists (host, level, seats, state, round
// trip), a count line, a notice, the buttons, and beside the list a panel about the way to the
// focused room with its "Join". Filled by the games-online controller; lays out and paints only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

// One line of the list, made by the controller from a room the server lists. Every text in it
// came from the server and may be long or in any script.
struct RoomListItem {
    int32_t id = 0;
    std::u16string code;
    std::u16string host;
    bool hostVouched = true;
    std::u16string level;
    bool levelHere = true;
    std::u16string seats;
    std::u16string state;
    uint32_t stateColour = 0;
    bool wideState = false;
    std::u16string trip;
    std::u16string tripNote;
    bool joinable = true;
    std::u16string pathFigure;
    std::u16string pathText;
    bool measured = false;
    std::u16string explanation;
};

inline constexpr int32_t kRoomsJoin = 1000001;
inline constexpr int32_t kRoomsJoinByCode = 1000002;
inline constexpr int32_t kRoomsHostOnline = 1000003;
inline constexpr int32_t kRoomsBack = 1000004;

class CRoomsScreen;

class CRoomRow : public CUIWidget {
public:
    CRoomRow(CRoomsScreen* owner, const RoomListItem& line, int32_t index);
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;

private:
    CRoomsScreen* owner_;
    int32_t index_;
};

class CRoomsScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string countLine;
    std::vector<RoomListItem> lines;
    std::u16string emptyText;
    std::u16string notice;
    std::vector<UIPromptEntry> prompts;

    CRoomsScreen();
    void Clear();
    void Build(int32_t focusId);
    // The focused room's id, or the room "Join" stands for; 0 none.
    int32_t FocusedRoom() const;
    const RoomListItem* FindLine(int32_t id) const;
    void Relayout();

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;
    void OnFocusChanged() override;

    double GetSlabWidth() const { return listWidth_; }
    bool HasCard() const { return panelShown_; }
    UIRect GetCardRect() const { return UIRect{panelX_, panelY_, panelW_, panelH_}; }
    // The column geometry of the rows: host width, and the offset u the other columns hang from.
    double HostWidth() const { return 0.44 * ColumnSpan(); }
    double ColumnSpan() const { return listWidth_ - 414.0; }

private:
    // The panel's growth for the heading's lines after its first.
    double TitleExtra() const;
    // A room row after this one can take the focus.
    bool LaterRoomTakesFocus(const CUIWidget& row) const;

    int32_t lastRoomId_ = 0;
    int32_t listRegion_ = -1;
    double lastWidth_ = 1280.0;
    double lastHeight_ = 720.0;
    double listWidth_ = 880.0;
    double listBottom_ = 620.0;
    bool panelShown_ = false;
    double panelX_ = 0.0, panelY_ = 0.0, panelW_ = 0.0, panelH_ = 0.0;
    std::vector<std::u16string> panelLines_;
    std::vector<std::u16string> roomTitleLines_;  // "%s's room", on up to three lines for a long name
};

// Two lists show the same rows: the same rooms in the same places, each as joinable as before.
bool SameRoomRows(const std::vector<RoomListItem>& a, const std::vector<RoomListItem>& b);
// The line of the rooms screen's focused room, or null.
const RoomListItem* FocusedRoomListing();

extern CRoomsScreen RoomsScreen;

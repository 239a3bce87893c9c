// The games-online list: where the focus starts, the panel about the way to a room and its
// "Join", and rows of rooms whose names and levels the server chose (long, empty, in any script)
// that stay in their cells at every window size.
#include <gtest/gtest.h>

#include <string>

#include "screens/RoomsScreen.h"
#include "ScreenTestSupport.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

// Tests CRoomsScreen with rows made by Line and handed over by Fill, which clears the screen, sets
// its texts and builds it. The tests then move the focus with Act or lay the screen out at a given
// width, and read the focused room, the panel and the drawing records. Room ids start at 1,
// because 0 means no room, both when Fill asks for a focus and when FocusedRoom answers. The panel
// and its Join button appear and vanish together.
RoomListItem Line(int32_t id, const std::u16string& host, bool joinable) {
    RoomListItem line;
    line.id = id;
    // The last letter comes from the id: room 1 gets 'A' + 1, so its code is CODEB.
    line.code = u"CODE" + std::u16string(1, static_cast<char16_t>(u'A' + id));
    line.host = host;
    line.level = u"Rock Garden";
    line.seats = u"2 / 8";
    line.state = joinable ? u"Open" : u"Full";
    line.wideState = !joinable;
    line.joinable = joinable;
    line.trip = u"~21 ms";
    line.tripNote = u"Via server";
    // The panel's figure and text start as copies of the row's, but they are separate fields, and
    // the test with long names sets them apart.
    line.pathFigure = line.trip;
    line.pathText = line.tripNote;
    line.explanation = u"Resting on a room measures the real path to it.";
    return line;
}

// The order matters: Clear drops what an earlier Fill left, and Build comes last because it makes
// the rows from the lines set before it. A focus of 0 asks for no room in particular. The count
// line is fixed text and does not follow the number of lines.
void Fill(CRoomsScreen& s, std::vector<RoomListItem> lines, int32_t focus = 0) {
    s.Clear();
    s.title = u"Games online";
    s.countLine = u"3 rooms / server 12 ms away";
    s.emptyText = u"No rooms are open.";
    s.lines = std::move(lines);
    s.prompts = {{kActionUp, kActionDown, u"Room"}, {kActionAccept, 0, u"Join"}, {kActionBack, 0, u"Back"}};
    s.Build(focus);
}

struct Rooms : ScreenTest {
    CRoomsScreen s;
    int32_t Focused() const { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }
};

TEST_F(Rooms, TheFocusStartsOnTheFirstJoinableRoomElseOnJoinByCode) {
    // Each case lists which rooms can be joined and the widget expected to hold the focus. For
    // {false, true, true} the ids are 1, 2 and 3, and room 2 is the first that can be joined.
    struct Case {
        std::vector<bool> joinable;
        int32_t focus;
    } cases[] = {{{}, kRoomsJoinByCode}, {{false, false}, kRoomsJoinByCode}, {{false, true, true}, 2}, {{true}, 1}};
    for (const Case& c : cases) {
        std::vector<RoomListItem> lines;
        for (size_t i = 0; i < c.joinable.size(); ++i)
            lines.push_back(Line(static_cast<int32_t>(i + 1), u"Host", c.joinable[i]));
        Fill(s, lines);
        EXPECT_EQ(Focused(), c.focus) << c.joinable.size() << " rooms";
        EXPECT_EQ(s.FocusedRoom(), c.focus == kRoomsJoinByCode ? 0 : c.focus);
    }
    Fill(s, {Line(1, u"A", true), Line(2, u"B", true)}, 2);
    EXPECT_EQ(Focused(), 2) << "a room asked for keeps the focus";
    // Room 2 is asked for but is full, so the choice falls back to the first joinable room, 1.
    Fill(s, {Line(1, u"A", true), Line(2, u"B", false)}, 2);
    EXPECT_EQ(Focused(), 1) << "a room that cannot be joined cannot hold the focus";
}

TEST_F(Rooms, AnEmptyListShowsItsParagraphFromTheTopOfTheList) {
    Fill(s, {});
    const auto records = RenderAt(s, 1280, 720);
    bool found = false;
    for (const UIDrawRecord& r : records) {
        // Kind 1 marks a text record. The whole paragraph must come as one record, and at this
        // window size its left edge is exactly 32 pixels.
        if (r.kind == 1 && r.Text() == u"No rooms are open.") {
            found = true;
            EXPECT_EQ(r.left, 32);
            EXPECT_NEAR(r.top, 152, 2);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(s.HasCard());
    EXPECT_FALSE(s.WidgetById(kRoomsJoin)->visible);
}

TEST_F(Rooms, RightGoesToJoinAndLeftComesBackToTheSameRoom) {
    Fill(s, {Line(1, u"A", true), Line(2, u"B", true), Line(3, u"C", true)});
    s.Act(kActionDown);
    ASSERT_EQ(Focused(), 2);
    ASSERT_TRUE(s.HasCard());
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{kOutcomeFocusMoved, kRoomsJoin, 0, 0}));
    // FocusedRoom still answers 2 although the focus is on Join. The accepted outcome below names
    // only Join, so this is how the room to join is known.
    EXPECT_EQ(s.FocusedRoom(), 2) << "Join stands for the room it came from";
    EXPECT_TRUE(s.HasCard()) << "the panel stays while Join has the focus";
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, kRoomsJoin, 0, 0}));
    EXPECT_EQ(s.Act(kActionLeft), (UIOutcome{kOutcomeFocusMoved, 2, 0, 0}));
    EXPECT_EQ(Focused(), 2);
    // Back is not about a room, so moving there forgets it and the panel goes as well.
    s.Focus(kRoomsBack);
    EXPECT_EQ(s.FocusedRoom(), 0);
    EXPECT_FALSE(s.HasCard());
}

TEST_F(Rooms, ThePanelNeedsTwoHundredAndSixtyUnitsBesideTheList) {
    struct Case {
        double width, list;
        // A 680 list in 1004 units leaves 324, which is the panel's 260 and 64 for the space
        // around it; 1003 is one short. The list widths fit the window less 364, held between 680
        // and 880: 1144 gives 780, while 1280 would give 916 and stops at 880.
        bool panel;
    } cases[] = {{960, 680, false}, {1003, 680, false}, {1004, 680, true}, {1044, 680, true},
                 {1144, 780, true}, {1280, 880, true}, {1920, 880, true}};
    for (const Case& c : cases) {
        Fill(s, {Line(1, u"A", true)});
        // The qualified name calls the base class's Relayout, the one that takes a design width
        // and height, so the width can be set exactly without a window.
        s.CUIScreen::Relayout(c.width, 720);
        EXPECT_DOUBLE_EQ(s.GetSlabWidth(), c.list) << c.width;
        EXPECT_EQ(s.HasCard(), c.panel) << c.width;
        EXPECT_EQ(s.WidgetById(kRoomsJoin)->visible, c.panel) << c.width;
        EXPECT_EQ(s.WidgetById(kRoomsJoin)->enabled, c.panel) << c.width;
        if (!c.panel) {
            EXPECT_EQ(s.Act(kActionRight).id == kRoomsJoin, false) << c.width;
        }
    }
}

TEST_F(Rooms, HostileRoomsStayInTheirCellsAtEveryWindowSize) {
    const std::u16string longName(120, u'W');
    const std::u16string foreign = u"Ünïcødé 日本語 🚀 Ωμέγα ÅÄÖ ÅÄÖ ÅÄÖ ÅÄÖ";
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            std::vector<RoomListItem> lines;
            for (int32_t i = 0; i < 12; ++i) {
                // Every third row, ids 3, 6, 9 and 12, cannot be joined, and the state text below
                // uses the same test. The other flags use different divisors so that they mix: row
                // 1 is neither vouched for nor has its level here, while row 2 has both.
                RoomListItem line = Line(i + 1, i % 2 ? longName : foreign, i % 3 != 2);
                line.level = i % 2 ? foreign + longName : longName;
                line.hostVouched = i % 4 != 0;
                line.levelHere = i % 5 != 0;
                line.state = i % 3 == 2 ? u"On version " + longName : u"Open";
                // Row 4 gets the largest 32-bit unsigned figure, the widest trip such a number can
                // print.
                line.trip = i == 3 ? u"~4294967295 ms" : line.trip;
                line.tripNote = i == 3 ? longName : line.tripNote;
                line.pathText = longName;
                line.pathFigure = longName;
                line.explanation = foreign + u" " + longName + u" " + foreign;
                lines.push_back(line);
            }
            CRoomsScreen screen;
            Fill(screen, lines);
            screen.title = longName;
            screen.countLine = foreign + longName;
            screen.notice = longName;
            // The title, count line and notice were changed after Fill had built the screen, so it
            // is laid out again.
            screen.Relayout();
            const std::string where = std::to_string(style) + " " + std::to_string(size.w) + "x" + std::to_string(size.h);
            const auto records = RenderAt(screen, size.w, size.h);
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
            // No text of the list runs over its edge into the panel beside it.
            const double scale = UILayoutScale(size.w, size.h);
            // The list's width is in design units and the records are in pixels, so it is scaled.
            // The 1 makes up for the fraction the cast drops. A text that starts at or past this
            // edge belongs to the panel and is not held to it.
            const int32_t edge = static_cast<int32_t>(screen.GetSlabWidth() * scale) + 1;
            for (const UIDrawRecord& r : records) {
                if (r.kind == 1 && r.left < edge) {
                    EXPECT_LE(r.right, edge) << where << ": " << Describe(r);
                }
            }
            ASSERT_TRUE(screen.HasCard()) << where;
            const UIRect card = screen.GetCardRect();
            EXPECT_GE(card.x, screen.GetSlabWidth() + 23.999) << where;
            EXPECT_LE(card.Right(), size.w / scale - 31.999) << where;
            // Down through every joinable row keeps the focused row inside the list's region.
            for (int32_t i = 0; i < 12; ++i) screen.Act(kActionDown);
            const CUIWidget* focused = screen.FocusedWidget();
            ASSERT_NE(focused, nullptr);
            if (screen.FocusedRoom() != 0) {
                EXPECT_TRUE(screen.IsInView(*focused)) << where;
            }
            // Rendered a second time because the list may have scrolled since the first, which
            // brings other rows to its edges.
            EXPECT_EQ(CountLeavingView(RenderAt(screen, size.w, size.h), size.w, size.h), 0) << where;
        }
    }
}

TEST_F(Rooms, AHighlightedRowIsAmberAndTheRoomsAreDrawnInTheirPlaces) {
    Fill(s, {Line(1, u"Idrel", true), Line(2, u"Sam", true)});
    const auto picture = DrawPicture(s, 1280, 720, "games-online-1280x720");
    const UIRect first = s.WidgetById(1)->rect;
    const UIRect second = s.WidgetById(2)->rect;
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(picture.At(static_cast<int32_t>(first.x + 4), static_cast<int32_t>(first.y + 30)) & 0xFFFFFFu, 0xF2B33Du);
    EXPECT_NE(picture.At(static_cast<int32_t>(second.x + 4), static_cast<int32_t>(second.y + 30)) & 0xFFFFFFu, 0xF2B33Du);
    EXPECT_EQ(second.y - first.y, 62.0);
    const auto records = RenderAt(s, 1280, 720);
    // Matching only the start of the explanation lets the check hold even if the paragraph is
    // broken into lines. The left edge past the row proves that it stands in the panel.
    bool explained = false;
    for (const UIDrawRecord& r : records)
        explained = explained || (r.kind == 1 && r.Text().starts_with(u"Resting on a room") && r.left > first.Right());
    EXPECT_TRUE(explained) << "the panel beside the list explains the focused room";
}

TEST_F(Rooms, SameRowsMeansTheSameRoomsEachAsJoinable) {
    const std::vector<RoomListItem> a = {Line(1, u"A", true), Line(2, u"B", true)};
    std::vector<RoomListItem> b = a;
    // A new name keeps the rows the same. What counts is the ids, their order, their number and
    // whether each can be joined, as the checks below show one by one.
    b[0].host = u"Renamed";
    EXPECT_TRUE(SameRoomRows(a, b));
    b[1].joinable = false;
    EXPECT_FALSE(SameRoomRows(a, b));
    EXPECT_FALSE(SameRoomRows(a, {a[1], a[0]}));
    EXPECT_FALSE(SameRoomRows(a, {a[0]}));
}

}  // namespace

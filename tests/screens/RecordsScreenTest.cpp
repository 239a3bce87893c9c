// The records: rows grouped under their packs, the panel beside the table and its two buttons,
// no items, a window too narrow for the panel, the held-by column, the range line of a long
// table, and the layout at every window size and prompt style.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/ScreenMockups.h"
#include "screens/RecordsScreen.h"
#include "ScreenTestSupport.h"
#include "support/ScreenMockups.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

// Drives CRecordsScreen with mock data and checks what it answers, where the focus lies, where
// rows and buttons stand and what is drawn. Act and Click return an outcome naming a widget. A
// row's widget id is its level number, so ids and FocusedLevel can be compared directly. Checks on
// words go through Draw first, which fills the recording that Drew and RangeLineDrawn read. Checks
// on overlap and on leaving the view use RenderAt's own records instead.
struct Records : ScreenTest {
    CRecordsScreen s;
    // Gives -1 when no widget has the focus, so a lost focus fails the comparison instead of
    // crashing the test.
    int32_t Focused() const { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }
    // Labels are tracked, drawn a letter a call: the drawn lines are read whole.
    fyqtest::Rendered drawn;
    void Draw(int32_t w, int32_t h) { fyqtest::Render(s, fyqtest::WindowSize{w, h}, drawn); }
    // Answers from the recording made by the last Draw and does not draw itself, so after a change
    // to the screen Draw must come first.
    bool Drew(std::u16string_view words) const { return fyqtest::DrewLine(drawn.sink, words); }
    // "Levels %d to %d of %d": "LEVELS" and a figure.
    bool RangeLineDrawn() const {
        // A digit must come directly after the six letters, so the word LEVELS in a heading does
        // not count. In "LEVELS1" the word is found at 0 and index 6 holds the digit; the size
        // check covers a line that ends with the word.
        for (const std::u16string& line : fyqtest::DrawnLines(drawn.sink))
            for (size_t at = line.find(u"LEVELS"); at != std::u16string::npos; at = line.find(u"LEVELS", at + 1))
                if (at + 6 < line.size() && line[at + 6] >= u'0' && line[at + 6] <= u'9') return true;
        return false;
    }
};

TEST_F(Records, LevelsAreFocusedOpenedAndPlayedFromThePanel) {
    MockRecords(s, 3);
    EXPECT_EQ(s.FocusedLevel(), 1u) << "the records open on the first level";
    EXPECT_TRUE(s.HasCard());
    EXPECT_TRUE(s.WidgetById(kRecordsOpenTable)->enabled);
    // Rows 1 and 5 each open a pack and rows 2 and 4 do not, so only the first two carry the extra
    // height.
    EXPECT_GT(s.WidgetById(1)->rect.h, s.WidgetById(2)->rect.h) << "a pack's first level carries its band";
    EXPECT_GT(s.WidgetById(5)->rect.h, s.WidgetById(4)->rect.h);
    // The band belongs to row 5's own rectangle: the rows touch, with no gap between the packs.
    EXPECT_EQ(s.WidgetById(5)->rect.y, s.WidgetById(4)->rect.Bottom());
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, 1, 0, 0}));
    s.Act(kActionDown);
    s.Act(kActionDown);
    EXPECT_EQ(s.FocusedLevel(), 3u);
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{kOutcomeFocusMoved, kRecordsOpenTable, 0, 0}));
    // The focus is on a button by now, but the screen still remembers the level it came from. Open
    // table and Play depend on that memory, since their outcomes carry only the button's id.
    EXPECT_EQ(s.FocusedLevel(), 3u) << "the panel's buttons are about the level left";
    s.Act(kActionDown);
    EXPECT_EQ(Focused(), kRecordsPlay);
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, kRecordsPlay, 0, 0}));
    EXPECT_EQ(s.FocusedLevel(), 3u);
    EXPECT_EQ(s.Act(kActionLeft), (UIOutcome{kOutcomeFocusMoved, 3, 0, 0}));
    EXPECT_EQ(Focused(), 3);

    // A refresh replaces the figures in place: the same widgets, the same focus.
    const CUIWidget* row = s.WidgetById(3);
    // items is counted from 0, so items[2] is level 3, the focused row. The refresh uses Relayout
    // and not Build, and the pointer taken above must still be the row's widget.
    s.items[2].worldPlace = u"2nd of 32";
    s.summary = u"8 of 12 flown / on 5 world tables";
    s.Relayout();
    EXPECT_EQ(s.WidgetById(3), row);
    EXPECT_EQ(Focused(), 3);
    EXPECT_EQ(s.Act(kActionBack).kind, kOutcomeBack);

    RenderAt(s, 1280, 720);
    const UIRect six = s.DisplayRect(*s.WidgetById(6));
    EXPECT_EQ(s.Click(static_cast<int32_t>(six.CentreX()), static_cast<int32_t>(six.Bottom() - 10)),
              (UIOutcome{kOutcomeAccepted, 6, 0, 0}));
    // The layout rectangle is passed to Click as window pixels, which relies on design units and
    // pixels being the same at 1280 by 720.
    const UIRect open = s.WidgetById(kRecordsOpenTable)->rect;
    EXPECT_EQ(s.Click(static_cast<int32_t>(open.CentreX()), static_cast<int32_t>(open.CentreY())),
              (UIOutcome{kOutcomeAccepted, kRecordsOpenTable, 0, 0}));
    EXPECT_EQ(s.FocusedLevel(), 6u) << "Open table is about the level clicked";
}

TEST_F(Records, FocusFallsBackFromTheAskedLevelToTheFirstThenToBack) {
    MockRecords(s, 3);
    s.Build(7);
    EXPECT_EQ(s.FocusedLevel(), 7u);
    s.Build(99);
    EXPECT_EQ(s.FocusedLevel(), 1u) << "a level not listed focuses the first";
    s.Clear();
    s.title = u"Records";
    s.emptyMessage = u"No levels found.";
    // Level 3 is asked for, but the list was just cleared, so neither it nor a first row exists.
    // FocusedLevel then gives 0, which stands for no level.
    s.Build(3);
    EXPECT_EQ(Focused(), kRecordsBack) << "no items: Back";
    EXPECT_EQ(s.FocusedLevel(), 0u);
    EXPECT_FALSE(s.HasCard());
    // Both flags matter: a hidden button that stayed enabled could still take the focus or be
    // accepted.
    for (int32_t id : {kRecordsOpenTable, kRecordsPlay}) {
        EXPECT_FALSE(s.WidgetById(id)->visible) << id;
        EXPECT_FALSE(s.WidgetById(id)->enabled) << id;
    }
    Draw(1280, 720);
    EXPECT_TRUE(Drew(u"No levels found."));
    EXPECT_FALSE(RangeLineDrawn());
    EXPECT_EQ(fyqtest::RecordsOutside(drawn.sink, {1280, 720}), 0);
}

// A design narrower than the table and 260 units beside it hides the panel even with a row
// focused, and Right on a row then does nothing of its own.
TEST_F(Records, ANarrowWindowHidesThePanelAndItsButtons) {
    MockRecords(s, 3);
    // Of 980 units the 660 table leaves 320. Taking off 32 for the gap and 32 for the margin
    // leaves 256, just under the 260 the panel needs. At 1024 the same sum gives 300.
    s.Relayout(980, 720);
    EXPECT_EQ(s.GetSlabWidth(), 660.0);
    EXPECT_FALSE(s.HasCard());
    EXPECT_FALSE(s.WidgetById(kRecordsOpenTable)->enabled);
    EXPECT_FALSE(s.WidgetById(kRecordsPlay)->visible);
    EXPECT_EQ(s.FocusedLevel(), 1u);
    // Only the move to Open table is ruled out here; what Right does instead is left open.
    EXPECT_NE(s.Act(kActionRight), (UIOutcome{kOutcomeFocusMoved, kRecordsOpenTable, 0, 0}));
    EXPECT_NE(Focused(), kRecordsOpenTable);
    s.Relayout(1024, 720);
    EXPECT_TRUE(s.HasCard()) << "300 units beside a 660 table hold the panel";
}

TEST_F(Records, TheHolderColumnComesWithAWideTable) {
    MockRecords(s, 3);
    for (const auto& size : kSizes) {
        Draw(size.w, size.h);
        // The table's width follows the window, so it is read after Draw has laid the screen out
        // at this size. The heading and the holder's name must then come and go together at 800
        // units.
        const bool wide = s.GetSlabWidth() >= 800;
        EXPECT_EQ(wide, s.IsWide());
        EXPECT_EQ(Drew(u"HELD BY"), wide) << size.w << "x" << size.h << " table " << s.GetSlabWidth();
        EXPECT_EQ(Drew(u"Constantine"), wide) << size.w << "x" << size.h;
    }
}

TEST_F(Records, TheRangeLineShowsOnlyWhenTheTableScrolls) {
    MockRecords(s, 1);
    s.items.resize(5);  // two packs' worth: all in view
    // No row has level 0, so the focus goes to the first one.
    s.Build(0);
    Draw(1280, 720);
    EXPECT_FALSE(RangeLineDrawn());
    MockRecords(s, 31);
    Draw(1280, 720);
    EXPECT_TRUE(RangeLineDrawn());
    EXPECT_TRUE(Drew(u"LEVELS 1 TO 8 OF 40")) << "the first rows in view";
    // From level 1, 29 steps down end on level 30. The table must have scrolled by then, with row
    // 1 out of view and the focused row in it.
    for (int32_t i = 0; i < 29; ++i) s.Act(kActionDown);
    EXPECT_EQ(s.FocusedLevel(), 30u);
    EXPECT_TRUE(s.IsInView(*s.WidgetById(30)));
    EXPECT_FALSE(s.IsInView(*s.WidgetById(1)));
}

TEST_F(Records, EverySizeAndPromptStyleKeepsItAllInViewAndApart) {
    for (int32_t style : kStyles) {
        // The fixture's TearDown puts InputMode back, even when an assertion ends the test early.
        InputMode = style;
        for (const auto& size : kSizes) {
            const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h) + " style " +
                                      std::to_string(style);
            // A new screen for each size and style keeps scrolling and focus from carrying over.
            CRecordsScreen screen;
            MockRecords(screen, 3);
            const auto records = RenderAt(screen, size.w, size.h);
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
            ASSERT_TRUE(screen.HasCard()) << where;
            const UIRect card = screen.GetCardRect();
            // The gap and the margin are 32 units each; the missing thousandth allows for rounding
            // in the doubles.
            EXPECT_GE(card.x, screen.GetSlabWidth() + 31.999) << where;
            EXPECT_LE(card.Right(), screen.LastDesignWidth() - 31.999) << where;
            const UIRect open = screen.WidgetById(kRecordsOpenTable)->rect;
            const UIRect play = screen.WidgetById(kRecordsPlay)->rect;
            EXPECT_GE(open.y, card.y + 118) << where << ": the buttons under the panel's words";
            EXPECT_LE(play.Bottom(), card.Bottom()) << where;
        }
    }
    // The loop ends on the controller style, so the keyboard one is set again for the picture.
    InputMode = kInputKeyboard;
    CRecordsScreen screen;
    MockRecords(screen, 3);
    const auto picture = DrawPicture(screen, 1280, 720, "records-1280x720");
    const UIRect card = screen.GetCardRect();
    // DrawPicture fills the ground with 0xFF203040 first, so any other colour just inside the
    // corner means the panel was painted there.
    EXPECT_NE(picture.At(static_cast<int32_t>(card.x) + 4, static_cast<int32_t>(card.y) + 4), 0xFF203040u)
        << "the panel is drawn";
}

}  // namespace

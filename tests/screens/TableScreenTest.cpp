// A level's table: runs and their box, tabs and level steps, scrolling a long table, the widths
// of the panel, and the layout at every window size with untrusted names.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/ScreenMockups.h"
#include "screens/TableScreen.h"
#include "ScreenTestSupport.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

// Drives a mocked level table through actions, clicks, rebuilds and renders, and checks which run
// is focused, which outcome comes back and where things are drawn. Each test first fills the
// screen with MockLevelTable, which leaves it built, so fields changed afterwards need another
// Build before they are checked. Layout is then set by Relayout or by rendering at a window size,
// and rectangles are read back in design units. Pixel checks multiply those units by the layout
// scale.
struct Table : ScreenTest {
    CTableScreen s;
    // Gives -1 when no widget has the focus, so a test compares ids without dereferencing null.
    int32_t Focused() const { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }
};

TEST_F(Table, RunsAreFocusedRacedAndTheTabsAndLevelsStepped) {
    MockLevelTable(s, 4);
    EXPECT_EQ(s.FocusedRun(), 1u) << "a table opens on its first run";
    EXPECT_TRUE(s.HasCard());
    EXPECT_TRUE(s.WidgetById(kTableRace)->enabled);
    // The mock lists ids 1, 2, 3, 4 and then 143, so three steps down from run 1 reach run 4 and a
    // fourth reaches 143.
    for (int32_t i = 0; i < 3; ++i) s.Act(kActionDown);
    EXPECT_EQ(s.FocusedRun(), 4u);
    EXPECT_FALSE(s.WidgetById(kTableRace)->enabled) << "a run with no ghost cannot be raced";
    s.Act(kActionDown);
    EXPECT_EQ(s.FocusedRun(), 143u) << "down past the gap to the player's own";
    // The height includes the gap above the row, which is why the picture test finds amber 30
    // units down but not 4 units down.
    EXPECT_EQ(s.WidgetById(143)->rect.h, 82.0);
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, 143, 0, 0}));
    // A page outcome names the strip that was stepped and carries the direction, 1 or -1, in its
    // third field.
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{kOutcomePage, kTableTabs, 1, 0}));
    EXPECT_EQ(s.Act(kActionLeft), (UIOutcome{kOutcomePage, kTableTabs, -1, 0}));
    EXPECT_EQ(s.Act(kActionPageForward), (UIOutcome{kOutcomePage, kTableLevelStep, 1, 0}));
    EXPECT_EQ(s.Act(kActionPageBack), (UIOutcome{kOutcomePage, kTableLevelStep, -1, 0}));
    EXPECT_EQ(s.FocusedRun(), 143u) << "left and right never move the focus";

    // Click takes pixels while the rectangles are in design units; at 1280x720 the scale is 1, so
    // the centre of the button can be passed unconverted.
    RenderAt(s, 1280, 720);
    const UIRect race = s.WidgetById(kTableRace)->rect;
    EXPECT_EQ(s.Click(static_cast<int32_t>(race.CentreX()), static_cast<int32_t>(race.CentreY())),
              (UIOutcome{kOutcomeAccepted, kTableRace, 0, 0}));
    EXPECT_EQ(s.FocusedRun(), 143u) << "the button races the run selected";
    // With a slab of 780 units this clicks at x 195, in the left half of the tabs, and gives the
    // same outcome as the left action.
    EXPECT_EQ(s.Click(static_cast<int32_t>(s.GetSlabWidth() * 0.25), 124), (UIOutcome{kOutcomePage, kTableTabs, -1, 0}));
    EXPECT_EQ(s.Act(kActionBack).kind, kOutcomeBack);
}

TEST_F(Table, DownFiftyRowsOfAHundredScrollsTheFiftiethIntoView) {
    MockLevelTable(s, 100);
    // The focus starts on run 1, so 49 steps, not 50, reach run 50.
    for (int32_t i = 0; i < 49; ++i) s.Act(kActionDown);
    EXPECT_EQ(s.FocusedRun(), 50u);
    ASSERT_NE(s.WidgetById(50), nullptr);
    EXPECT_TRUE(s.IsInView(*s.WidgetById(50)));
    EXPECT_FALSE(s.IsInView(*s.WidgetById(1)));
    const auto records = RenderAt(s, 1280, 720);
    EXPECT_EQ(CountLeavingView(records, 1280, 720), 0);
    // Finding the "50" at the left edge ends the test as a pass; running out of records falls
    // through to the failure below the loop.
    for (const UIDrawRecord& r : records) {
        if (r.kind == 1 && r.left == 32 && r.Text() == u"1") ADD_FAILURE() << "a row scrolled away is drawn: " << Describe(r);
        if (r.kind == 1 && r.left == 32 && r.Text() == u"50") return;
    }
    ADD_FAILURE() << "the fiftieth row's place is not drawn";
}

TEST_F(Table, RebuildsKeepTheSelectedRunAndAnUnlistedOneFocusesTheFirst) {
    MockLevelTable(s, 4);
    s.Focus(3);
    MockLevelTable(s, 4);  // Build(0): the first row is focused, the selection kept for the box
    EXPECT_EQ(s.FocusedRun(), 1u);
    s.Build(3);
    EXPECT_EQ(s.FocusedRun(), 3u);
    // Run 3 was focused just before, so this also shows that an unknown id does not leave the old
    // focus in place.
    s.Build(77);
    EXPECT_EQ(s.FocusedRun(), 1u) << "an id not listed focuses the first row";
    s.Clear();
    s.emptyText = u"Nobody has finished this one yet.";
    s.Build(3);
    EXPECT_EQ(Focused(), kTableBack) << "an empty table focuses Back";
    // 0 stands for no run, since the focus is now on a button rather than a row.
    EXPECT_EQ(s.FocusedRun(), 0u);
    EXPECT_FALSE(s.HasCard());
    const auto records = RenderAt(s, 1280, 720);
    EXPECT_TRUE(HasText(records, u"Nobody has finished this one yet."));
    EXPECT_EQ(s.Act(kActionRight).kind, kOutcomePage) << "left and right change the tab on any widget";
}

TEST_F(Table, ThePanelAndTheBoxFollowTheDesignWidth) {
    // The expected panel width is the design width less 364, held between 620 and 780: 1024 gives
    // 660 and 1144 gives 780. The box gets what is left after the panel and two margins of 32, so
    // 944 leaves exactly 260 and shows it, while 940 leaves 256 and hides it.
    struct Case {
        double width, table;
        bool box;
    } cases[] = {{900, 620, false}, {940, 620, false}, {944, 620, true}, {984, 620, true},
                 {1024, 660, true}, {1144, 780, true}, {1600, 780, true}};
    for (const Case& c : cases) {
        // Filling the table again puts the focus back on run 1 before each width.
        MockLevelTable(s, 4);
        s.Relayout(c.width, 720);
        EXPECT_DOUBLE_EQ(s.GetSlabWidth(), c.table) << c.width;
        EXPECT_EQ(s.HasCard(), c.box) << c.width << ": the box needs 260 units";
        EXPECT_EQ(s.WidgetById(kTableRace)->visible, c.box) << c.width;
        EXPECT_EQ(s.FocusedRun(), 1u) << c.width << ": a run is selected all the same";
        EXPECT_DOUBLE_EQ(s.ViewShiftX(), c.table / 2) << c.width;
    }
}

TEST_F(Table, EveryWindowSizeKeepsTheTableInViewWithTheBoxClearOfThePanel) {
    const std::u16string longName(150, u'W');
    const std::u16string foreign = u"Ünïcødé 日本語 🚀 Ωμέγα ÅÄÖ";
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            for (bool strange : {false, true}) {
                // A new screen for each combination keeps the strange names of one pass out of the
                // next.
                CTableScreen screen;
                MockLevelTable(screen, 4);
                if (strange) {
                    screen.title = longName;
                    screen.subtitle = foreign + longName;
                    screen.runs[0].name = longName;
                    screen.runs[1].name = foreign;
                    screen.runs[2].name = u"";
                    screen.runs.back().name = longName;
                    screen.noteLines = {longName, foreign};
                    // The names were replaced after the mock had built its rows, so the rows are
                    // built again, this time with 143 focused.
                    screen.Build(143);
                }
                const auto records = RenderAt(screen, size.w, size.h);
                const std::string where = std::to_string(style) + " " + std::to_string(size.w) + "x" +
                                          std::to_string(size.h) + (strange ? " strange" : "");
                EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
                EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
                const UIRect box = screen.GetCardRect();
                // Window pixels divided by the scale give design units, the same units as the box
                // and the slab width.
                const double designW = size.w / UILayoutScale(size.w, size.h);
                ASSERT_TRUE(screen.HasCard()) << where;
                // The margin is 32 units on both sides; the missing thousandth absorbs
                // floating-point error from the scale.
                EXPECT_GE(box.x, screen.GetSlabWidth() + 31.999) << where;
                EXPECT_LE(box.Right(), designW - 31.999) << where;
            }
        }
    }
}

TEST_F(Table, APictureShowsThePanelTheFocusedRunAndTheBox) {
    MockLevelTable(s, 4);
    s.Focus(143);
    for (const WindowSize& size : {kSizes[0], kSizes[3], kSizes[4]}) {
        const auto picture = DrawPicture(s, size.w, size.h, "level-table-" + std::to_string(size.w) + "x" + std::to_string(size.h));
        const double scale = UILayoutScale(size.w, size.h);
        const auto at = [&](double x, double y) {
            // Masking off the alpha byte lets pixels be compared with plain RGB values.
            return picture.At(static_cast<int32_t>(x * scale), static_cast<int32_t>(y * scale)) & 0xFFFFFFu;
        };
        const UIRect row = s.WidgetById(143)->rect;
        EXPECT_EQ(at(row.x + 4, row.y + 30), 0xF2B33Du) << "the focused run is amber below its gap";
        EXPECT_NE(at(row.x + 4, row.y + 4), 0xF2B33Du) << "and its gap is not";
        const UIRect box = s.GetCardRect();
        EXPECT_NE(at(box.x + 4, box.y + 4), 0x203040u) << "the box covers the ground";
        // Eight units to the left of the box lies inside the 32-unit space between panel and box,
        // where the ground colour must survive.
        EXPECT_EQ(at(box.x - 8, box.y + 4), 0x203040u) << "the level shows beside the box";
    }
}

}  // namespace

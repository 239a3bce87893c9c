// The level select: focus order and outcomes over the mock-up packs, the card and its buttons, the
// layout at every window size, untrusted texts and the edge cases of groups and levels.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "diagnostics/ScreenMockups.h"
#include "screens/LevelSelectScreen.h"
#include "ScreenTestSupport.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

struct LevelSelect : ScreenTest {
    CLevelSelectScreen s;
    // With no focused widget the answer is -1, which the table of edge cases expects for an empty
    // catalogue without a library row.
    int32_t Focused() const { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }
    // False both for a widget that is hidden and for one that does not exist. Where the difference
    // matters, the tests ask WidgetById for null instead.
    bool Visible(int32_t id) const {
        const CUIWidget* w = s.WidgetById(id);
        return w && w->visible;
    }
};

// Three packs of twelve levels, pack g's numbered from g * 100 + 1, and one whose only level
// cannot be had.
void MockPacks(CLevelSelectScreen& s) {
    s.Clear();
    s.showMoreOnline = true;
    s.prompts = {{kActionUp, kActionDown, u"Level"}};
    for (int32_t g = 0; g < 3; ++g) {
        LevelSelectGroup group{u"Pack", {}};
        // The ids tell the pack: 1 to 12, 101 to 112 and 201 to 212. An expected focus of 102 is
        // therefore the second level of the second pack.
        for (int32_t l = 1; l <= 12; ++l) group.items.push_back(MockLevelItem(g * 100 + l, u"L", u"Race", false, u"", false));
        s.groups.push_back(group);
    }
    LevelSelectItem taken = MockLevelItem(0, u"Taken", u"Id taken", false, u"", false);
    // With its only level not playable, the fourth pack has a row in the list but nothing the
    // focus can land on.
    taken.playable = false;
    s.groups.push_back({u"Taken", {taken}});
}

// The level rows are the current pack's alone, in its order, right after the pack column.
testing::AssertionResult RowsAreTheCurrentPacks(const CLevelSelectScreen& s) {
    const auto& items = s.groups[s.GetPackIndex()].items;
    // The level rows come after one row for each pack and the library row, so with four packs the
    // first is widget 5. The helper therefore suits only screens built with showMoreOnline.
    const int32_t first = static_cast<int32_t>(s.groups.size()) + 1;
    size_t rows = 0;
    for (int32_t i = 0; i < s.WidgetCount(); ++i) {
        if (!dynamic_cast<const CUITableRow*>(s.WidgetAt(i))) continue;
        const size_t at = static_cast<size_t>(i - first);
        // The order of the tests matters. A row before the first turns into a huge index, and the
        // bounds check must pass before items is read. Comparing with the rows seen so far rules
        // out gaps and a wrong order.
        if (i < first || at != rows || at >= items.size() || s.WidgetAt(i)->id != items[at].levelId)
            return testing::AssertionFailure() << "level row at " << i << ", id " << s.WidgetAt(i)->id;
        ++rows;
    }
    // The loop catches rows that are foreign or out of place. Only the total shows that some are
    // missing.
    if (rows != items.size()) return testing::AssertionFailure() << rows << " level rows of " << items.size();
    return testing::AssertionSuccess();
}

TEST_F(LevelSelect, OnlyTheCurrentPackHasLevelRowsAsAPlayerWalksThePacks) {
    MockPacks(s);
    s.Build(1);
    ASSERT_TRUE(RowsAreTheCurrentPacks(s));
    // The steps build on one another. Page forward from 102 and back returns to 102, since a pack
    // remembers its level. Pack rows have ids from 1001000 up, so 1001003 is the fourth pack's.
    // Paging from the pack column stays in the column, and on the library row the pack stays the
    // last one.
    struct Step {
        int32_t action, pack, focused;
    } steps[] = {
        {kActionUp, 0, 12},
        {kActionPageForward, 1, 101},
        {kActionDown, 1, 102},
        {kActionPageForward, 2, 201},
        {kActionPageBack, 1, 102},
        {kActionLeft, 1, 1001001},
        {kActionDown, 2, 1001002},
        {kActionAccept, 2, 201},
        {kActionPageForward, 3, 1001003},  // nothing there to fly: its pack row
        {kActionDown, 3, kLevelSelectMoreOnline},
        {kActionDown, 0, 1001000},
        {kActionAccept, 0, 12},
        {kActionPageBack, 3, 1001003},
        {kActionPageBack, 2, 1001002},
        {kActionRight, 2, 201},
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        const Step& step = steps[n];
        EXPECT_EQ(s.Act(step.action), (UIOutcome{kOutcomeFocusMoved, step.focused, 0, 0})) << "step " << n;
        EXPECT_EQ(s.GetPackIndex(), step.pack) << "step " << n;
        EXPECT_TRUE(RowsAreTheCurrentPacks(s)) << "step " << n;
        // Four packs, the library row, the current pack's levels and four more widgets: 21 for a
        // pack of twelve and 10 for the last one. Rows left over from an earlier pack would raise
        // the count.
        EXPECT_EQ(s.WidgetCount(), 4 + 1 + static_cast<int32_t>(s.groups[step.pack].items.size()) + 3 + 1) << "step " << n;
    }
}

TEST_F(LevelSelect, EachPackKeepsItsScrollAndItsLevelWhileAnotherIsShown) {
    MockPacks(s);
    s.Build(12);
    EXPECT_FALSE(s.IsInView(*s.WidgetById(1))) << "the last of twelve levels scrolls the first away";
    // Three moves up, from 12 to 9, put the focus inside the list, so the row's height on the
    // screen depends on the scroll and not only on which level is focused.
    for (int32_t i = 0; i < 3; ++i) s.Act(kActionUp);
    ASSERT_EQ(s.FocusedLevel(), 9);
    // DisplayRect is used because it tells where the row is shown, scroll included. Equal values
    // before and after mean that the scroll itself came back.
    const auto top = [&](int32_t id) { return s.DisplayRect(*s.WidgetById(id)).y; };
    const double ninth = top(9);
    s.Act(kActionPageForward);
    EXPECT_TRUE(s.IsInView(*s.WidgetById(101))) << "the next pack has its own scroll";
    // Ten down reaches 111 and scrolls the list, and six up comes back to 105 with 101 still out
    // of view. Going straight to 105 might leave a scroll that a fresh visit would also give.
    for (int32_t i = 0; i < 10; ++i) s.Act(kActionDown);
    for (int32_t i = 0; i < 6; ++i) s.Act(kActionUp);
    ASSERT_EQ(s.FocusedLevel(), 105);
    const double fifth = top(105);
    ASSERT_FALSE(s.IsInView(*s.WidgetById(101)));

    s.Act(kActionPageBack);
    EXPECT_EQ(s.FocusedLevel(), 9);
    EXPECT_DOUBLE_EQ(top(9), ninth);
    // Left goes to the first pack's row, down moves to the second pack, and accept enters its
    // levels. The level and scroll kept must be the same as when paging.
    s.Act(kActionLeft);
    s.Act(kActionDown);  // through the pack column this time
    s.Act(kActionAccept);
    EXPECT_EQ(s.FocusedLevel(), 105);
    EXPECT_DOUBLE_EQ(top(105), fifth);
    EXPECT_FALSE(s.IsInView(*s.WidgetById(101)));
    // The first pack's choice can still be read while its rows are gone, so it is kept apart from
    // the widgets.
    EXPECT_EQ(s.ChosenLevelOf(0), 9);
}

TEST_F(LevelSelect, PagingFromAFocusedLevelToAPackWithNothingToFlyLeavesTheFocusOnThatPack) {
    MockPacks(s);
    s.Build(105);
    ASSERT_EQ(Focused(), 105);
    EXPECT_EQ(s.Act(kActionPageForward), (UIOutcome{kOutcomeFocusMoved, 201, 0, 0}));
    // Changing the pack takes its level rows away, so a row has to be looked up again by id after
    // any move that may change the pack.
    EXPECT_EQ(s.WidgetById(105), nullptr) << "the last pack's level rows are gone";
    EXPECT_EQ(s.ChosenLevelOf(1), 105);
    EXPECT_EQ(s.Act(kActionPageForward), (UIOutcome{kOutcomeFocusMoved, 1001003, 0, 0}))
        << "the level row that had the focus is gone: the pack's row takes it";
    EXPECT_EQ(s.GetPackIndex(), 3);
    EXPECT_EQ(s.WidgetById(201), nullptr);
    // 0 means no level at all, which is also why the level that cannot be had may carry the id 0.
    EXPECT_EQ(s.FocusedLevel(), 0) << "no card for a pack with nothing to fly";
    EXPECT_TRUE(RowsAreTheCurrentPacks(s));
    // An empty outcome means that the action changed nothing. The focus stays on the pack's row,
    // since there is neither a level nor a card to go to.
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{})) << "nothing to the right of it";
    EXPECT_EQ(Focused(), 1001003);
    EXPECT_EQ(s.Act(kActionPageBack), (UIOutcome{kOutcomeFocusMoved, 1001002, 0, 0})) << "the pack column pages packs";
    // The focus is on the pack's row, yet FocusedLevel gives the level the pack was left on. It
    // names the level of the card, not the focused widget.
    EXPECT_EQ(s.FocusedLevel(), 201);
    EXPECT_EQ(s.Act(kActionPageBack), (UIOutcome{kOutcomeFocusMoved, 1001001, 0, 0}));
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{kOutcomeFocusMoved, 105, 0, 0})) << "the level the pack was left on";
    EXPECT_TRUE(RowsAreTheCurrentPacks(s));
}

TEST_F(LevelSelect, FocusMovesThroughPacksLevelsAndTheCardAsAPlayerMovesIt) {
    MockLevelSelect(s, false);
    // The whole walk runs on this one screen, so each expectation depends on the moves before it.
    // A step put in between changes what follows.
    s.Build(11);
    EXPECT_EQ(Focused(), 11) << "opens on the level it was asked to";
    EXPECT_EQ(s.GetPackIndex(), 1);

    s.Act(kActionDown);
    EXPECT_EQ(s.Act(kActionDown), (UIOutcome{kOutcomeFocusMoved, 13, 0, 0}));
    EXPECT_EQ(s.Act(kActionDown).id, 10) << "round from the last to the first";
    EXPECT_EQ(s.Act(kActionUp).id, 13) << "up from the first to the last";

    EXPECT_EQ(s.Act(kActionLeft), (UIOutcome{kOutcomeFocusMoved, 1001001, 0, 0})) << "left is the pack, as a move";
    EXPECT_EQ(s.FocusedLevel(), 13) << "the card is still the level's";

    s.Act(kActionDown);
    EXPECT_EQ(s.GetPackIndex(), 2) << "down the packs changes the pack";
    EXPECT_TRUE(Visible(20) && Visible(21) && !Visible(10));
    EXPECT_EQ(s.FocusedLevel(), 20);

    s.Act(kActionAccept);
    EXPECT_EQ(Focused(), 20) << "accept on a pack goes to its levels";
    // The third pack is left on 21 here on purpose: paging back to it further down must find 21
    // and not its first level.
    s.Act(kActionUp);
    EXPECT_EQ(Focused(), 21);

    s.Act(kActionPageForward);
    EXPECT_EQ(s.GetPackIndex(), 0);
    EXPECT_EQ(Focused(), 1) << "the next pack from the last is the first, on its first level";
    s.Act(kActionDown);
    s.Act(kActionDown);
    EXPECT_EQ(Focused(), 3) << "down past a level that cannot be had";
    s.Act(kActionPageBack);
    EXPECT_EQ(s.GetPackIndex(), 2);
    EXPECT_EQ(Focused(), 21) << "the pack before, on the level it was last on";

    // Right from a level enters its card at Play. The level stays current, so accepting reports
    // the button's id and the caller reads the level from FocusedLevel.
    EXPECT_EQ(s.Act(kActionRight), (UIOutcome{kOutcomeFocusMoved, kLevelSelectPlay, 0, 0}));
    EXPECT_EQ(s.FocusedLevel(), 21);
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, kLevelSelectPlay, 0, 0}));
    s.Act(kActionRight);
    EXPECT_EQ(Focused(), kLevelSelectWorldTable) << "right from Play past a ghost there is not";
    s.Act(kActionLeft);
    EXPECT_EQ(Focused(), kLevelSelectPlay);
    s.Act(kActionLeft);
    EXPECT_EQ(Focused(), 21) << "left from Play is the level";
    EXPECT_EQ(s.Act(kActionSelect), (UIOutcome{kOutcomeSelect, 21, 0, 0}));

    // From level 21, left reaches the third pack's row, and one more down leaves the packs for the
    // library row. The column is a ring: down again is the first pack, and up from there the
    // library.
    s.Act(kActionLeft);
    s.Act(kActionDown);
    EXPECT_EQ(Focused(), kLevelSelectMoreOnline) << "down from the last pack is the library";
    s.Act(kActionDown);
    EXPECT_EQ(Focused(), 1001000);
    s.Act(kActionUp);
    EXPECT_EQ(s.Act(kActionAccept), (UIOutcome{kOutcomeAccepted, kLevelSelectMoreOnline, 0, 0}));

    // Clicks are resolved against the layout last made, so the screen is rendered at 1280 x 720
    // first and the points below are in that window.
    RenderAt(s, 1280, 720);
    const UIOutcome onPack = s.Click(100, 261);
    EXPECT_EQ(s.GetPackIndex(), 2);
    EXPECT_EQ(onPack.kind, kOutcomeNothing) << "a click on a pack chooses nothing";
    EXPECT_EQ(s.Click(400, 238), (UIOutcome{kOutcomeAccepted, 21, 0, 0})) << "a click on a level chooses it";

    const UIRect card = s.GetCardRect();
    // The slab is 660 wide at this size, so the view moves 330 to the right, to the middle of what
    // the slab leaves free. Half the height, 360, plus the negative shift is the ship's row, which
    // must lie above the card.
    EXPECT_DOUBLE_EQ(s.ViewShiftX(), s.GetSlabWidth() * 0.5);
    EXPECT_LT(s.ViewShiftY(), 0.0);
    EXPECT_LT(s.ViewShiftY() + 360, card.y) << "the ship is beside the slab and above the card";
}

TEST_F(LevelSelect, TheCardWrapsALongDescriptionToFiveLinesAndMovesTheEditionUnderALongTitle) {
    MockLevelSelect(s, false);
    s.Build(10);
    ASSERT_TRUE(s.HasCard());
    const auto& lines = s.CardLines();
    ASSERT_EQ(lines.size(), 5u);
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    // The card keeps 24 free on either side, so its texts have the card's width less 48.
    const double width = s.GetCardRect().w - 48;
    for (const auto& line : lines) EXPECT_LE(kit.MeasureDesign(KitStyleBody, line), width + 1e-9);
    // The last line ends in dots, which shows that the description went on and was cut at the
    // fifth line, not that it happened to fit.
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), u"...");
    EXPECT_FALSE(s.CardTwoLines()) << "a short title keeps the edition beside it";

    s.Build(2);
    EXPECT_TRUE(s.CardTwoLines()) << "a title too long for the card takes the edition under it";
    // Even with a line of its own this title is too long, so it is also cut, and the dots must fit
    // within the same width.
    EXPECT_EQ(s.CardTitle().substr(s.CardTitle().size() - 3), u"...");
    EXPECT_LE(kit.MeasureDesign(UIStyle{1, 34, 1.5, true}, s.CardTitle()), width + 1e-9);
}

TEST_F(LevelSelect, ChoosingForARoomOffersOneWideChooseAndNoGhostOrTable) {
    MockLevelSelect(s, true);
    // The table is given for the very level that is focused, so its absence below can only come
    // from choosing for a room.
    s.worldPanel = WorldTableView{10, u"", {{u"1  choc41", u"23.41s", false}}, u""};
    s.Build(10);
    const CUIWidget* choose = s.WidgetById(kLevelSelectPlay);
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->visible);
    EXPECT_EQ(static_cast<const CUIButton*>(choose)->label, u"Choose");
    // With no ghost and table buttons beside it, the one button takes the card's whole inner
    // width.
    EXPECT_DOUBLE_EQ(choose->rect.w, s.GetCardRect().w - 48);
    EXPECT_FALSE(Visible(kLevelSelectRaceGhost));
    EXPECT_FALSE(Visible(kLevelSelectWorldTable));
    EXPECT_EQ(s.WidgetById(kLevelSelectMoreOnline), nullptr) << "no library row while choosing";
    const auto records = RenderAt(s, 1280, 720);
    EXPECT_FALSE(HasText(records, u"1  choc41")) << "no world table while choosing";
}

// Every window size, both prompt styles: inside the view, the card clear of the slab with the
// buttons in it, and no text drawn over another.
TEST_F(LevelSelect, EveryWindowSizeKeepsEverythingInViewAndTheCardClearOfTheSlab) {
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            // A new screen for each size and style, so that no scroll or focus is carried over
            // from the size before.
            CLevelSelectScreen screen;
            MockLevelSelect(screen, false);
            screen.Build(10);
            const auto records = RenderAt(screen, size.w, size.h);
            const std::string where = std::to_string(style) + " " + std::to_string(size.w) + "x" + std::to_string(size.h);
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
            const UIRect card = screen.GetCardRect();
            // The card is laid out in design units, so the window's width is divided by the scale
            // before the two are compared.
            const double designW = size.w / UILayoutScale(size.w, size.h);
            ASSERT_TRUE(screen.HasCard()) << where;
            // The margin is 32 on both sides of the card. The thousandth less allows for the
            // rounding of the division above.
            EXPECT_GE(card.x, screen.GetSlabWidth() + 31.999) << where;
            EXPECT_LE(card.Right(), designW - 31.999) << where;
            EXPECT_GT(card.y, 100) << where;
            for (int32_t id : {kLevelSelectPlay, kLevelSelectRaceGhost, kLevelSelectWorldTable}) {
                const CUIWidget* b = screen.WidgetById(id);
                // This check is fatal because the button is dereferenced right after it.
                ASSERT_TRUE(b && b->visible) << where << " button " << id;
                EXPECT_GE(b->rect.x, card.x) << where;
                EXPECT_LE(b->rect.Right(), card.Right() + 1e-9) << where;
                EXPECT_LE(b->rect.Bottom(), card.Bottom()) << where;
            }
        }
    }
}

TEST_F(LevelSelect, TheListPanelFollowsTheDesignWidthBetweenItsBreakpoints) {
    struct Case {
        // Between 1064 and 1164 the list grows unit for unit and the pack column by two fifths of
        // that: at 1114 they are 560 + 50 = 610 and 240 + 20 = 260. Outside that range both stay
        // at their end values.
        double width, list, pack;
    } cases[] = {{900, 560, 240}, {1024, 560, 240}, {1064, 560, 240}, {1114, 610, 260}, {1164, 660, 280},
                 {1280, 660, 280}, {2000, 660, 280}};
    for (const Case& c : cases) {
        MockLevelSelect(s, false);
        s.Build(1);
        s.Relayout(c.width, 720);
        EXPECT_DOUBLE_EQ(s.GetSlabWidth(), c.list) << c.width;
        const CUIWidget* pack = s.WidgetById(1001000);
        ASSERT_NE(pack, nullptr);
        // The pack's row is 1 narrower than its column, and the level rows begin exactly where the
        // column ends.
        EXPECT_DOUBLE_EQ(pack->rect.w, c.pack - 1) << c.width;
        EXPECT_DOUBLE_EQ(s.WidgetById(1)->rect.x, c.pack) << c.width;
    }
}

// Packs and levels named by strangers: long, not ASCII, empty. Cut to fit, nothing over anything.
TEST_F(LevelSelect, UntrustedTitlesAreCutToTheirPlacesAtEverySize) {
    // One long word without a space, so it can only be cut and never wrapped at a word.
    const std::u16string longName(300, u'W');
    const std::u16string foreign = u"Ünïcødé 日本語のレベル 🚀 Ωμέγα ÅÄÖ ñ";
    for (const WindowSize& size : kSizes) {
        s.Clear();
        s.title = u"Choose a job";
        s.countLine = u"3 packs / 4 levels";
        s.notice = longName;  // a notice too long for the header is cut, not dropped off the panel
        s.showMoreOnline = true;
        LevelSelectItem a = MockLevelItem(1, longName, longName, false, u"19.6s", true);
        a.description = longName + u" " + foreign;
        a.editionLine = longName + u" / edition 1.0";
        LevelSelectItem b = MockLevelItem(2, foreign, foreign, true, u"", false);
        b.editionLine = foreign;
        // A level with nothing to show in its title, mode, edition and description, in a pack
        // without a name. It must still get a row and a card without texts running into each
        // other.
        LevelSelectItem c = MockLevelItem(3, u"", u"", false, u"", false);
        c.editionLine.clear();
        c.description.clear();
        s.groups = {{longName, {a}}, {foreign, {b}}, {u"", {c}}};
        s.worldPanel = WorldTableView{1, u"", {{longName, u"23.41s", false}, {foreign, u"24.02s", true}}, longName};
        s.Build(1);
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
        auto records = RenderAt(s, size.w, size.h);
        EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
        EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
        EXPECT_TRUE(s.CardTwoLines()) << where;
        // Each of the other two levels is alone in its pack, so building on it also switches the
        // pack and puts the foreign and the empty texts on the card.
        for (int32_t level : {2, 3}) {
            s.Build(level);
            records = RenderAt(s, size.w, size.h);
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where << " level " << level;
            EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where << " level " << level;
        }
    }
}

// The shapes a catalogue can take, one table: what gets the focus, which pack, whether a card.
TEST_F(LevelSelect, EdgeCasesOfGroupsAndTheLevelToFocus) {
    const auto item = [](int32_t id, bool playable) {
        LevelSelectItem i = MockLevelItem(id, u"L", u"Race", false, u"", false);
        i.playable = playable;
        return i;
    };
    struct Case {
        const char* name;
        std::vector<LevelSelectGroup> groups;
        bool moreOnline;
        int32_t levelToFocus;
        // Here -1 stands for no focused widget or no pack, and 0 for no focused level. Asked for
        // the unplayable 7, the screen does not take 6 beside it but the first playable level of
        // the catalogue, 4, just as for an id it does not know.
        int32_t focused, pack, focusedLevel;
        bool card;
    } cases[] = {
        {"an empty catalogue", {}, true, 0, kLevelSelectMoreOnline, -1, 0, false},
        {"an empty catalogue, choosing", {}, false, 0, -1, -1, 0, false},
        {"a pack of levels none can fly", {{u"A", {item(7, false), item(0, false)}}}, true, 7, 1001000, 0, 0, false},
        {"the playable pack is taken first", {{u"A", {item(0, false)}}, {u"B", {item(5, true)}}}, true, 0, 5, 1, 5, true},
        {"an unknown level to focus", {{u"A", {item(4, true)}}, {u"B", {item(5, true)}}}, true, 99, 4, 0, 4, true},
        {"an unplayable level to focus", {{u"A", {item(4, true)}}, {u"B", {item(7, false), item(6, true)}}}, true, 7,
         4, 0, 4, true},
        {"a level of the second pack", {{u"A", {item(4, true)}}, {u"B", {item(5, true), item(6, true)}}}, true, 6, 6,
         1, 6, true},
        {"a pack with no levels at all", {{u"A", {}}}, true, 0, 1001000, 0, 0, false},
    };
    for (const Case& c : cases) {
        // One screen serves all the cases, so what the last one set is cleared before the next is
        // filled in.
        s.Clear();
        s.groups = c.groups;
        s.showMoreOnline = c.moreOnline;
        s.emptyText = u"Nothing in /nowhere (beside the game)";
        s.Build(c.levelToFocus);
        EXPECT_EQ(Focused(), c.focused) << c.name;
        EXPECT_EQ(s.GetPackIndex(), c.pack) << c.name;
        EXPECT_EQ(s.FocusedLevel(), c.focusedLevel) << c.name;
        EXPECT_EQ(s.HasCard(), c.card) << c.name;
        const auto records = RenderAt(s, 1280, 720);
        EXPECT_EQ(CountLeavingView(records, 1280, 720), 0) << c.name;
        // The empty text is for a catalogue without level rows. A pack whose levels cannot be
        // flown still shows its rows, so the text stays away there. Asking for empty groups first
        // guards the read of groups[0].
        const bool noLevels = c.groups.empty() || c.groups[0].items.empty();
        EXPECT_EQ(HasText(records, u"Nothing in /nowhere (beside the game)"), noLevels) << c.name;
        // These are the cases where a pack has nothing playable: its row holds the focus, and with
        // no level and no card there is nowhere to go on the right.
        if (c.focused == 1001000) {
            EXPECT_EQ(s.Act(kActionRight).kind, kOutcomeNothing) << c.name << ": right leaves the focus where it is";
            EXPECT_EQ(Focused(), 1001000) << c.name;
        }
    }
    // Page keys with one pack do nothing, and say they took the key.
    s.Clear();
    s.groups = {{u"A", {item(4, true)}}};
    s.Build(0);
    EXPECT_EQ(s.Act(kActionPageForward), UIOutcome{});
    EXPECT_EQ(Focused(), 4);
}

TEST_F(LevelSelect, OnlyThreeWorldLinesAreDrawnAndOnlyForTheLevelOnTheCard) {
    MockLevelSelect(s, false);
    // The first value is the level the table belongs to. Four lines are given and the card has
    // room for three, so the fourth must not be drawn while the rank below them still is.
    s.worldPanel = WorldTableView{10, u"", {{u"1  choc41", u"23.41s", false}, {u"2  Kit", u"24.02s", true},
                                            {u"3  Joan", u"25.80s", false}, {u"4  Mallory", u"31.22s", false}},
                                  u"World rank 143"};
    s.Build(10);
    auto records = RenderAt(s, 1280, 720);
    EXPECT_TRUE(HasText(records, u"1  choc41"));
    EXPECT_TRUE(HasText(records, u"3  Joan"));
    EXPECT_FALSE(HasText(records, u"4  Mallory"));
    EXPECT_TRUE(HasText(records, u"World rank 143"));
    // Moving the focus is enough to change the card, with no new Build. The panel still holds
    // level 10's table and must not be shown for level 11.
    s.Focus(11);
    records = RenderAt(s, 1280, 720);
    EXPECT_FALSE(HasText(records, u"1  choc41")) << "the panel belongs to level 10";
    EXPECT_FALSE(HasText(records, u"World rank 143"));
}

TEST_F(LevelSelect, PicturesOfTheScreenShowThePanelTheFocusAndTheCard) {
    MockLevelSelect(s, false);
    s.worldPanel = WorldTableView{10, u"", {{u"1  choc41", u"23.41s", false}, {u"2  Kit", u"24.02s", true}}, u"World rank 143"};
    s.Build(10);
    for (const WindowSize& size : {kSizes[0], kSizes[3], kSizes[4]}) {
        const auto picture = DrawPicture(s, size.w, size.h,
                                         "level-select-" + std::to_string(size.w) + "x" + std::to_string(size.h));
        const double scale = UILayoutScale(size.w, size.h);
        // Takes a point in design units, as the rects are, and drops the alpha so that only the
        // colour is compared. The ground behind the screen is 0x203040.
        const auto at = [&](double x, double y) {
            return picture.At(static_cast<int32_t>(x * scale), static_cast<int32_t>(y * scale)) & 0xFFFFFFu;
        };
        const UIRect row = s.WidgetById(10)->rect;
        EXPECT_EQ(at(row.x + 4, row.y + 4), 0xF2B33Du) << "the focused level is amber";
        EXPECT_NE(at(s.GetSlabWidth() - 4, 300), 0x203040u) << "the panel covers the ground";
        const UIRect card = s.GetCardRect();
        EXPECT_NE(at(card.x + 4, card.y + 4), 0x203040u) << "the card covers the ground";
        // The card starts at least 32 from the slab, so a point 8 to its left is in the gap, where
        // the ground must show through.
        EXPECT_EQ(at(card.x - 8, card.y + 4), 0x203040u) << "the level shows beside the card";
    }
}

// A mode line too long for its row, on a row that cannot be chosen and so gets no card: it takes
// two lines inside its row, in the smallest window and a large one, clear of the rows around it.
TEST_F(LevelSelect, AModeLineTooLongForItsRowIsWrappedInsideTheRow) {
    const std::u16string why = u"Not everyone has this version of it";
    s.Clear();
    s.choosingForRoom = true;
    LevelSelectItem lacking = MockLevelItem(2, u"Meltwater", why, false, u"", false);
    // Not playable means that the row never gets a card. The row is the only place where the
    // reason can be read in full, so it may not be cut.
    lacking.playable = false;
    s.groups = {{u"Icebound", {MockLevelItem(1, u"Rock Garden", u"Race", false, u"", false), lacking,
                               MockLevelItem(3, u"Breakup", u"Co-op / 8 items", true, u"", false)}}};
    s.Build(1);
    // The large window's canvas is the 1280 x 720 one's, scaled.
    for (const WindowSize& size : {WindowSize{640, 480}, WindowSize{1280, 720}}) {
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
        const auto records = RenderAt(s, size.w, size.h);
        EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
        const double scale = UILayoutScale(size.w, size.h);
        // The lacking level is the middle row, below the first.
        const UIRect first = s.WidgetById(1)->rect;
        // The rows are of equal height and follow each other without a gap, so the middle row is
        // the first one moved down by its own height.
        const UIRect row{first.x, first.Bottom(), first.w, first.h};
        const int32_t top = UIRound(row.y * scale), bottom = UIRound(row.Bottom() * scale);
        // The disabled colour picks out the lacking level's texts, since the two levels around it
        // are playable.
        std::vector<UIDrawRecord> greyed;
        for (const UIDrawRecord& r : records)
            if (r.kind == 1 && r.colour == kUIDisabledText) greyed.push_back(r);
        for (const UIDrawRecord& r : greyed) {
            EXPECT_GE(r.top, top) << where << ": " << Describe(r);
            EXPECT_LE(r.bottom, bottom) << where << ": " << Describe(r);
        }
        const std::u16string drawn = AllText(greyed);
        // Only the words and their order are compared, so the line may break anywhere between
        // words. Looking for dots below rules out a text that was wrapped and then cut as well.
        EXPECT_TRUE(WordsInOrder(drawn, why)) << where << ": " << plat::Utf16ToUtf8(drawn);
        EXPECT_EQ(drawn.find(u"..."), std::u16string::npos) << where << ": " << plat::Utf16ToUtf8(drawn);

        // In the picture: letters on the note's second line, under its first, inside the row.
        const auto picture = DrawPicture(s, size.w, size.h, "level-select-lacking-" + where);
        // A point near the row's corner, clear of its letters, gives the background to compare
        // with, so the test does not depend on the row's colour.
        const int32_t ground = static_cast<int32_t>(picture.At(UIRound((row.x + 4) * scale), UIRound((row.y + 4) * scale)));
        int32_t lit = 0;
        // The second line is looked for 53 to 58 units below the row's top, over the first 96
        // units of the text's width. One pixel that differs from the background is enough, so the
        // exact shape of the letters does not matter.
        for (int32_t y = UIRound((row.y + 53) * scale); y <= UIRound((row.y + 58) * scale); ++y)
            for (int32_t x = UIRound((row.x + 24) * scale); x < UIRound((row.x + 120) * scale); ++x)
                lit += static_cast<int32_t>(picture.At(x, y)) != ground ? 1 : 0;
        EXPECT_GT(lit, 0) << where << ": nothing drawn on the note's second line";
    }
}

// The card's texts and the ghost button come from the screen's detailsOf, asked once for the
// level the card shows and never for the others.
TEST_F(LevelSelect, TheCardAsksForTheDetailsOfItsLevelAlone) {
    s.Clear();
    LevelSelectGroup group{u"Pack", {}};
    for (int32_t id = 1; id <= 3; ++id) {
        LevelSelectItem item = MockLevelItem(id, u"Level", u"Race", false, u"", false);
        item.description.clear();
        item.editionLine.clear();
        // This flag marks the texts as still to be fetched. The fields are also emptied, so what
        // the card shows can only have come from detailsOf.
        item.detailsUnknown = true;
        group.items.push_back(item);
    }
    s.groups = {group};
    std::vector<int32_t> asked;
    // The function fills in the item it is handed and notes the id, so the list shows both which
    // levels were asked about and how often.
    s.detailsOf = [&asked](LevelSelectItem& item) {
        asked.push_back(item.levelId);
        item.description = u"Details of level " + std::u16string(1, static_cast<char16_t>(u'0' + item.levelId));
        item.editionLine = u"Pack / edition 2.0";
        // Only level 2 has a ghost, so the ghost button must be enabled for it and disabled again
        // on level 3. That proves the answer reaches the button and not just the texts.
        item.hasGhost = item.levelId == 2;
    };
    s.Build(2);
    auto records = RenderAt(s, 1280, 720);
    EXPECT_TRUE(HasText(records, u"Details of level 2"));
    EXPECT_TRUE(s.WidgetById(kLevelSelectRaceGhost)->enabled);
    // A second render of the same card must not ask again, so the list below still holds a single
    // 2.
    RenderAt(s, 1280, 720);
    EXPECT_EQ(asked, std::vector<int32_t>{2}) << "asked once, for the card's level only";
    s.Act(kActionDown);
    records = RenderAt(s, 1280, 720);
    EXPECT_TRUE(HasText(records, u"Details of level 3"));
    EXPECT_FALSE(s.WidgetById(kLevelSelectRaceGhost)->enabled);
    // Level 1 is in the same pack and has its row on the screen, but it never had the card and so
    // must not appear here.
    EXPECT_EQ(asked, (std::vector<int32_t>{2, 3}));
}

}  // namespace

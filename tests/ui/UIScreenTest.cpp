// The screen base: focus movement by geometry, clicks, hovering, scroll regions, laying out.
#include <gtest/gtest.h>

#include <memory>

#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UIScreen.h"
#include "ui/UIWidgets.h"

namespace {

// Drives the screen base with the plainest parts: Box widgets stand at fixed places, and
// TestScreen counts the hooks the base calls. A test adds boxes, sets a focus, sends actions,
// clicks or wheel notches, then compares the returned outcome with the focus index. Pointer tests
// draw first, because clicks are turned into design units by the mapping the last drawing left.
// Outcomes name widgets by id, while FocusIndex, FindNeighbour and HitTest give positions in the
// order of adding, so id 1 commonly sits at index 0. The layout tests follow faces from a
// rehearsal through baking to the real draw.
struct Box : CUIWidget {
    bool focusable = true;
    int32_t blurs = 0;
    int32_t paints = 0;
    Box(int32_t widgetId, UIRect r) : CUIWidget(widgetId) { rect = r; }
    bool IsFocusable() const override { return focusable; }
    void Paint(const UIKit&, const UIRect&, bool) override { ++paints; }
    void OnBlur() override { ++blurs; }
};

// Layout only counts, so the boxes stay where Add put them however often the screen is laid out.
struct TestScreen : CUIScreen {
    int32_t layouts = 0;
    int32_t focusChanges = 0;
    std::vector<int32_t> seenActions;
    // When set, OnAction claims every action with id 99, an id no box here has, so a test can tell
    // the screen's answer from the focused widget's.
    bool swallow = false;
    void Layout(double, double) override { ++layouts; }
    void OnFocusChanged() override { ++focusChanges; }
    bool OnAction(int32_t action, UIOutcome& out) override {
        // Recorded before swallow is looked at, so actions that are passed on to the base are
        // listed too.
        seenActions.push_back(action);
        if (!swallow) return false;
        out.kind = kOutcomeAccepted;
        out.id = 99;
        return true;
    }
    // The screen owns the box; the pointer returned is only borrowed, for setting flags or reading
    // counters, and must not be used once the widget is replaced or cleared.
    Box* Add(int32_t id, double x, double y, double w, double h) {
        return AddWidget(std::make_unique<Box>(id, UIRect{x, y, w, h}));
    }
    // The sink and kit end with this call. What a test uses afterwards is what the screen itself
    // keeps: the mapping for clicks and the size it was laid out for.
    void Draw(int32_t w, int32_t h) {
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, w, h});
        Render(kit);
    }
};

TEST(UIScreenNavigation, ColumnWrapsUpAndDownButNotSideways) {
    TestScreen s;
    s.Add(1, 100, 100, 200, 40);
    s.Add(2, 100, 150, 200, 40);
    s.Add(3, 100, 200, 200, 40);
    s.FocusFirst();
    EXPECT_EQ(s.FocusIndex(), 0);
    // Index 0 holds id 1, so one step down reports id 2. The second step reaches index 2, the
    // bottom, from which the next one has to wrap.
    EXPECT_EQ(s.Act(kActionDown), (UIOutcome{kOutcomeFocusMoved, 2, 0, 0}));
    s.Act(kActionDown);
    EXPECT_EQ(s.FocusIndex(), 2);
    EXPECT_EQ(s.Act(kActionDown).id, 1) << "down from the bottom wraps to the top";
    EXPECT_EQ(s.Act(kActionUp).id, 3) << "up from the top wraps to the bottom";
    EXPECT_EQ(s.Act(kActionLeft).kind, kOutcomeNothing);
    EXPECT_EQ(s.Act(kActionRight).kind, kOutcomeNothing);
    // The two refused sideways moves left the focus on id 3, where the wrap upwards had put it.
    EXPECT_EQ(s.FocusIndex(), 2);
}

TEST(UIScreenNavigation, TiesGoToTheEarlierAndFarCandidatesAreSkipped) {
    TestScreen s;
    s.Add(1, 0, 0, 100, 40);     // up-left of the focus
    s.Add(2, 0, 100, 100, 40);   // down-left, same distance
    s.Add(3, 300, 50, 100, 40);  // the focus
    s.Focus(3);
    // The focus has its centre at y 70, the two candidates at 20 and 120: both 50 away and equally
    // far to the left, so the order of adding decides.
    EXPECT_EQ(s.Act(kActionLeft).id, 1);

    TestScreen far;
    far.Add(1, 0, 0, 100, 40);
    far.Add(2, 200, 60, 100, 40);  // below, but off to the side: secondary 100 > primary 20 + 24
    far.FocusFirst();
    // FindNeighbour only answers with an index, or -1 for none, and leaves the focus where it is;
    // Act is what moves it.
    EXPECT_EQ(far.FindNeighbour(kActionDown), -1);
    // Sideways the gaps change roles: 100 is now the primary and 20 the secondary, and 20 is well
    // within 100 + 24.
    EXPECT_EQ(far.FindNeighbour(kActionRight), 1) << "to the right it is near enough";
    // Wrapping only takes the same column.
    EXPECT_EQ(far.Act(kActionDown).kind, kOutcomeNothing);
    far.Add(3, 50, 300, 100, 40);  // overlapping column, far below
    // The answer is index 2, the box with id 3. It spans x 50 to 150 and so overlaps the focus's 0
    // to 100, while the box at 200 to 300 shares no column with it.
    EXPECT_EQ(far.FindNeighbour(kActionUp), 2) << "nothing above: up wraps to the lowest of the column";
}

TEST(UIScreenNavigation, DisabledHiddenAndUnfocusableWidgetsAreSkipped) {
    TestScreen s;
    s.Add(1, 0, 0, 100, 40);
    s.Add(2, 0, 50, 100, 40)->enabled = false;
    s.Add(3, 0, 100, 100, 40)->visible = false;
    s.Add(4, 0, 150, 100, 40)->focusable = false;
    s.Add(5, 0, 200, 100, 40);
    s.FocusFirst();
    // Each of the three boxes between would be nearer, and each is ruled out by a different flag,
    // so reaching id 5 checks all three at once.
    EXPECT_EQ(s.Act(kActionDown).id, 5);
    EXPECT_FALSE(s.Focus(2));
    EXPECT_EQ(s.WidgetById(4), nullptr);
    // Lookup by id passes over the unfocusable box but still finds the disabled one, although
    // Focus has just refused that same id.
    EXPECT_EQ(s.WidgetById(2), s.WidgetAt(1)) << "enabled is not asked";
}

// A range swapped for other widgets: the focus follows its widget, or is blurred and dropped with it.
TEST(UIScreenWidgets, ReplacingARangeKeepsTheFocusOnItsWidgetOrDropsIt) {
    // Counts into an int outside the widget, because the replaced widgets are destroyed before the
    // count is read.
    struct Blurred : CUIWidget {
        int32_t* blurs;
        Blurred(int32_t widgetId, int32_t* counter) : CUIWidget(widgetId), blurs(counter) {}
        void Paint(const UIKit&, const UIRect&, bool) override {}
        void OnBlur() override { ++*blurs; }
    };
    struct Case {
        const char* name;
        // All indices or amounts, with -1 for no focus. The five starting widgets have ids 1 to 5,
        // so the widget at index n has id n + 1.
        int32_t first, count, added, focus;
        std::vector<int32_t> ids;
        // A focus behind the range moves by added minus count: with one widget out and three in,
        // index 2 becomes 2 + 3 - 1 = 4, still the widget with id 3. A focus inside the range
        // becomes -1 and costs one blur.
        int32_t focusAfter, blurs;
    } cases[] = {
        {"after the focus", 3, 1, 2, 1, {1, 2, 3, 10, 11, 5}, 1, 0},
        {"before the focus, more in", 0, 1, 3, 2, {10, 11, 12, 2, 3, 4, 5}, 4, 0},
        {"before the focus, fewer in", 0, 2, 1, 3, {10, 3, 4, 5}, 2, 0},
        {"over the focus", 1, 2, 2, 2, {1, 10, 11, 4, 5}, -1, 1},
        {"nothing focused", 1, 1, 0, -1, {1, 3, 4, 5}, -1, 0},
        {"past the end, cut to the list", 4, 5, 1, 4, {1, 2, 3, 4, 10}, -1, 1},
    };
    for (const Case& c : cases) {
        // Declared before the screen so that it outlives the widgets holding its address.
        int32_t blurs = 0;
        TestScreen s;
        for (int32_t id = 1; id <= 5; ++id) s.AddWidget(std::make_unique<Blurred>(id, &blurs));
        if (c.focus >= 0) s.SetFocusIndex(c.focus);
        std::vector<std::unique_ptr<CUIWidget>> added;
        // Ids from 10 up cannot be mistaken for the starting 1 to 5 when the lists are compared.
        for (int32_t k = 0; k < c.added; ++k) added.push_back(std::make_unique<Blurred>(10 + k, &blurs));
        s.ReplaceWidgets(c.first, c.count, std::move(added));
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < s.WidgetCount(); ++i) ids.push_back(s.WidgetAt(i)->id);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(s.FocusIndex(), c.focusAfter) << c.name;
        EXPECT_EQ(blurs, c.blurs) << c.name;
        if (c.focusAfter >= 0) {
            EXPECT_EQ(s.FocusedWidget()->id, c.focus + 1) << c.name;
        }
        // Moving on blurs no widget that has gone.
        s.SetFocusIndex(0);
        // One more blur is due only if a widget other than the first still had the focus. After a
        // dropped focus the old widget has had its blur already and must not be reached again.
        EXPECT_EQ(blurs, c.blurs + (c.focusAfter > 0 ? 1 : 0)) << c.name;
    }
}

TEST(UIScreenActions, StartIsAcceptAndTheRestMapToOutcomes) {
    TestScreen s;
    s.Add(7, 0, 0, 100, 40);
    s.FocusFirst();
    // The outcome carries the id of the focused widget, as a plain accept would.
    EXPECT_EQ(s.Act(kActionStart), (UIOutcome{kOutcomeAccepted, 7, 0, 0}));
    EXPECT_EQ(s.Act(kActionBack).kind, kOutcomeBack);
    EXPECT_EQ(s.Act(kActionPageBack), (UIOutcome{kOutcomePage, 0, -1, 0}));
    EXPECT_EQ(s.Act(kActionPageForward), (UIOutcome{kOutcomePage, 0, 1, 0}));
    EXPECT_EQ(s.Act(kActionSelect), (UIOutcome{kOutcomeSelect, 7, 0, 0}));
    s.swallow = true;
    // OnAction is asked before the base makes its own outcome, so the id is 99 and not the focused
    // box's 7.
    EXPECT_EQ(s.Act(kActionStart).id, 99);
    EXPECT_EQ(s.seenActions.back(), kActionAccept) << "the screen sees start as accept";
    s.swallow = false;
    EXPECT_EQ(s.KeyDown(13).kind, kOutcomeAccepted);  // Enter
    EXPECT_EQ(s.KeyDown(27).kind, kOutcomeBack);      // Esc
    EXPECT_EQ(s.Char(u'a').kind, kOutcomeNothing);
}

TEST(UIScreenPointer, ClicksMapThroughTheLastDrawing) {
    TestScreen s;
    s.Add(1, 100, 100, 200, 40);
    s.Add(2, 100, 200, 200, 40)->enabled = false;
    s.FocusFirst();
    // The point lies inside the first box in design units, so only the missing drawing can explain
    // the empty outcome.
    EXPECT_EQ(s.Click(150, 110).kind, kOutcomeNothing) << "no drawing yet: no mapping";
    s.Draw(1920, 1080);  // scale 1.5
    // Pixel (225, 165) divided by 1.5 is (150, 110), inside the first box.
    EXPECT_EQ(s.Click(int32_t(150 * 1.5), int32_t(110 * 1.5)), (UIOutcome{kOutcomeAccepted, 1, 0, 0}));
    EXPECT_EQ(s.Click(int32_t(150 * 1.5), int32_t(210 * 1.5)).kind, kOutcomeNothing);
    EXPECT_EQ(s.FocusIndex(), 0) << "a disabled widget does not take the focus";
    // 148.5 is cut to pixel 148, about 98.7 in design units, just left of the box's edge at 100.
    EXPECT_EQ(s.Click(int32_t(99 * 1.5), int32_t(110 * 1.5)).kind, kOutcomeNothing);
    // Right and bottom edges are outside.
    EXPECT_EQ(s.HitTest(300, 110), -1);
    EXPECT_EQ(s.HitTest(100, 100), 0);
}

// Cannot take the focus, yet can be clicked. Its Click sets only the action and leaves the rest of
// the outcome alone, so a kind seen by the caller must come from the screen performing that
// action.
struct ActionButton : CUIWidget {
    explicit ActionButton(UIRect r) { rect = r; }
    bool IsFocusable() const override { return false; }
    void Paint(const UIKit&, const UIRect&, bool) override {}
    bool Click(double, double, const UIRect&, UIOutcome& out) override {
        out.action = kActionBack;
        return true;
    }
};

TEST(UIScreenPointer, AClickLeavingAnActionPerformsIt) {
    TestScreen s;
    s.Add(1, 0, 0, 100, 40);
    s.AddWidget(std::make_unique<ActionButton>(UIRect{0, 600, 300, 40}));
    s.FocusFirst();
    s.Draw(1280, 720);
    // At 1280 x 720 a pixel is one design unit, so the point falls in the button without any
    // scaling.
    EXPECT_EQ(s.Click(10, 610).kind, kOutcomeBack);
    EXPECT_EQ(s.FocusIndex(), 0);
}

TEST(UIScreenPointer, HoverMovesTheFocusUnlessAFieldIsBeingEdited) {
    TestScreen s;
    auto* field = s.AddWidget(std::make_unique<CUIField>(1, u"", 10));
    // The field's constructor takes no rectangle, so its place is set here, before the drawing and
    // the hovering that depend on it.
    field->rect = UIRect{0, 0, 300, 40};
    s.Add(2, 0, 100, 300, 40);
    s.FocusFirst();
    s.Draw(1280, 720);
    // Accept on a focused field starts the edit, and the second accept further down ends it.
    s.Act(kActionAccept);
    ASSERT_TRUE(s.FocusedIsEditing());
    EXPECT_TRUE(s.IsEditing());
    // Hover answers whether it moved the focus. The pointer is over the second box here, so false
    // can only be due to the edit.
    EXPECT_FALSE(s.Hover(10, 110));
    EXPECT_EQ(s.FocusIndex(), 0);
    EXPECT_EQ(s.Act(kActionDown).kind, kOutcomeNothing) << "the field swallows moves";
    s.Act(kActionAccept);
    EXPECT_TRUE(s.Hover(10, 110));
    EXPECT_EQ(s.FocusIndex(), 1);
    EXPECT_FALSE(s.Hover(10, 110)) << "already focused";
}

TEST(UIScreenRegions, HalfHiddenWidgetsAreNeitherDrawnNorHitAndFocusScrolls) {
    TestScreen s;
    // The viewport covers y 100 to 300. Rows of 50 starting at its top put rows 0 to 3 wholly
    // inside and row 4 at 300, just below.
    const int32_t region = s.AddRegion(ScrollRegion{UIRect{0, 100, 300, 200}, 0});
    Box* rows[6];
    for (int32_t i = 0; i < 6; ++i) {
        rows[i] = s.Add(i + 1, 0, 100 + i * 50, 300, 50);
        rows[i]->region = region;
    }
    Box* aside = s.Add(10, 600, 120, 100, 40);  // beside the viewport's x, within its height
    aside->region = region;
    s.FocusFirst();
    s.Draw(1280, 720);
    EXPECT_EQ(rows[3]->paints, 1);
    EXPECT_EQ(rows[4]->paints, 0);
    EXPECT_EQ(aside->paints, 1) << "only the vertical extent is tested";
    EXPECT_EQ(s.HitTest(650, 130), 6);
    s.Region(region)->scroll = 25;
    // Scrolled by 25, the first row stands at 75 to 125. The point at 105 is on its visible half
    // and still misses, whereas the second row, now at 125 to 175, is whole and is hit at 140.
    EXPECT_EQ(s.HitTest(10, 105), -1) << "the first row is half out";
    EXPECT_EQ(s.HitTest(10, 140), 1);
    s.SetFocusIndex(5);
    // The last row ends at 400 and the viewport at 300, so 100 is the least scroll that shows it
    // whole.
    EXPECT_DOUBLE_EQ(s.Region(region)->scroll, 100 + 6 * 50 - 300);
    s.SetFocusIndex(0);
    EXPECT_DOUBLE_EQ(s.Region(region)->scroll, 0) << "a widget above scrolls its top to the viewport's";
    EXPECT_EQ(rows[4]->blurs, 0);
    // Only the row that had the focus is blurred when it moves; row 4 never had it.
    EXPECT_EQ(rows[5]->blurs, 1);
}

// The wheel over a region scrolls it three of its rows a notch, no further than its last row at
// the viewport's foot nor above its first; a region of rows not shown in the same place (another
// group's) is passed over; the wheel elsewhere, or before the screen is drawn, does nothing.
TEST(UIScreenRegions, TheWheelScrollsTheRegionUnderThePointerThatShowsRows) {
    TestScreen s;
    // Both regions have the same viewport, and the one with hidden rows comes first, so choosing
    // by rectangle alone would scroll the wrong one.
    const int32_t hidden = s.AddRegion(ScrollRegion{UIRect{0, 100, 300, 200}, 0});
    const int32_t shown = s.AddRegion(ScrollRegion{UIRect{0, 100, 300, 200}, 0});
    for (int32_t i = 0; i < 10; ++i) {
        s.Add(i + 1, 0, 100 + i * 50, 300, 50)->region = shown;
        Box* other = s.Add(i + 101, 0, 100 + i * 50, 300, 50);
        other->region = hidden;
        other->visible = false;
    }
    s.Add(200, 400, 100, 100, 40);
    EXPECT_FALSE(s.Wheel(10, 150, -1)) << "not drawn yet: nowhere to say where the pointer is";
    s.Draw(1280, 720);
    EXPECT_TRUE(s.Wheel(10, 150, -1));
    // Three rows of 50 for one notch; a negative count scrolls down.
    EXPECT_DOUBLE_EQ(s.Region(shown)->scroll, 150);
    EXPECT_DOUBLE_EQ(s.Region(hidden)->scroll, 0);
    EXPECT_TRUE(s.Wheel(10, 150, -5));
    // Five notches ask for 750 more on top of 150, but the last row ends at 600 and the viewport
    // at 300, so the scroll stops at 300.
    EXPECT_DOUBLE_EQ(s.Region(shown)->scroll, 100 + 10 * 50 - 300) << "the last row at the foot";
    EXPECT_FALSE(s.Wheel(10, 150, -1)) << "at the end already";
    EXPECT_FALSE(s.Wheel(450, 120, 1)) << "the pointer over no region";
    // The region is at its end and could scroll up, so the refusal comes from the pointer at 320,
    // below the viewport's foot at 300.
    EXPECT_FALSE(s.Wheel(10, 320, 1)) << "the pointer below the viewport";
    EXPECT_TRUE(s.Wheel(10, 150, 9));
    EXPECT_DOUBLE_EQ(s.Region(shown)->scroll, 0) << "the first row at the top";
}

// Texts measure differently at each pixel size, so a window of the same design size at another
// scale is laid out again too; drawing again in the same window is not.
TEST(UIScreenLayout, LaysOutOnlyWhenTheDesignSizeOrTheScaleChanges) {
    TestScreen s;
    s.Draw(1280, 720);
    s.Draw(1280, 720);
    EXPECT_EQ(s.layouts, 1);
    s.Draw(1920, 1080);
    EXPECT_EQ(s.layouts, 2) << "1280 x 720 design units at another scale";
    s.Draw(1920, 1080);
    EXPECT_EQ(s.layouts, 2);
    s.Draw(1920, 720);
    // The height still gives scale 1, so the extra pixels become extra design width: 1920 units
    // instead of 1280.
    EXPECT_EQ(s.layouts, 3);
    EXPECT_DOUBLE_EQ(s.LastDesignWidth(), 1920);
    s.ClearWidgets();
    s.Draw(1920, 720);
    // The window is the same as before; clearing the widgets is enough to make the old layout
    // stale.
    EXPECT_EQ(s.layouts, 4) << "a rebuilt screen lays out again";
}

TEST(UIScreenLayout, ARehearsalNamesTheFacesAndTheRealDrawLaysOutAgainWithThem) {
    ASSERT_TRUE(InstallUIFaces());
    struct Labelled : TestScreen {
        // No text measures below zero, so a positive value later proves that Paint ran and
        // measured.
        double measured = -1.0;
        void Paint(const UIKit& kit) override {
            // One face is only measured and the other only drawn, so the rehearsal has to note
            // both kinds of use.
            measured = kit.MeasureDesign(UIStyle{1, 43, 0, true}, u"Rehearsed");
            kit.Text(UIStyle{3, 17, 0, false}, 10, 10, u"body", 0xFFFFFFFFu);
        }
    } s;
    // The tests compare differences in this counter and not fixed totals, since tests run earlier
    // in the same process may have baked faces too.
    const uint64_t before = UIFaceBakes();
    {
        // Kept to its own block so that the needs are gone before the real draw, which must manage
        // with the faces already baked.
        UIFaceNeeds needs;
        s.Rehearse(Rect{0, 0, 1280, 720}, needs);
        EXPECT_EQ(UIFaceBakes(), before) << "a rehearsal bakes nothing";
        EXPECT_EQ(needs.Missing(), (std::vector<UIFaceSize>{{1, 43}, {3, 17}}));
        EXPECT_EQ(BakeUIFaces(needs.Missing()), 2);
    }
    EXPECT_EQ(s.layouts, 1);
    const uint64_t baked = UIFaceBakes();
    s.Draw(1280, 720);
    EXPECT_EQ(s.layouts, 2) << "what the rehearsal laid out with stand-in faces is laid out again";
    EXPECT_EQ(UIFaceBakes(), baked) << "the real draw found its faces baked";
    EXPECT_GT(s.measured, 0.0);
    s.Draw(1280, 720);
    EXPECT_EQ(s.layouts, 2);
}

// Entering a screen: the faces its building measured with stand-ins are baked, and its first real
// draw lays it out again with them, even when the rehearsal itself found every face there.
TEST(UIScreenLayout, FacesABuildMeasuredWithStandInsAreBakedAndTheFirstDrawMeasuresAgain) {
    ASSERT_TRUE(InstallUIFaces());
    const std::vector<UIFaceSize> painted{{2, 19}};
    // Baked beforehand so that Paint finds its face. What is reported as missing can then only be
    // the face asked for in Layout.
    BakeUIFaces(painted);
    struct Measured : TestScreen {
        double inLayout = -1.0;
        void Layout(double width, double height) override {
            TestScreen::Layout(width, height);
            CUIRecordSink sink;
            // Layout is handed no kit, so it builds one over the screen's measuring view; the sink
            // is there only because a kit needs one.
            inLayout = UIKit(sink, MeasureView()).MeasureDesign(UIStyle{0, 37, 0, true}, u"Measured in layout");
        }
        void Paint(const UIKit& kit) override { kit.Text(UIStyle{2, 19, 0, false}, 10, 10, u"painted", 0xFFFFFFFFu); }
    };
    Measured entered;
    {
        UIFaceNeeds needs;
        entered.Relayout(1280, 720);  // a build lays out as it goes
        entered.Rehearse(Rect{0, 0, 1280, 720}, needs);
        EXPECT_EQ(needs.Missing(), (std::vector<UIFaceSize>{{0, 37}}));
        EXPECT_EQ(BakeUIFaces(needs.Missing()), 1);
    }
    // Read after the rehearsal because the test depends only on the real draw adding one layout,
    // not on how many came before.
    const int32_t layouts = entered.layouts;
    entered.Draw(1280, 720);
    EXPECT_EQ(entered.layouts, layouts + 1) << "laid out again now that its face is there";
    Measured baked;  // built with every face there
    baked.Draw(1280, 720);
    EXPECT_GT(baked.inLayout, 0.0);
    EXPECT_DOUBLE_EQ(entered.inLayout, baked.inLayout);
}

// A text shrunk to fit its room takes a size its face's measure decides: baking a screen's faces
// before its first draw finds that size too, so the draw itself bakes nothing.
TEST(UIScreenLayout, TheFacesATextFittedToItsRoomTakesAreBakedBeforeTheDraw) {
    ASSERT_TRUE(InstallUIFaces());
    struct Fitted : TestScreen {
        // Keeps the style chosen by the latest Paint, so after the draw the test can check which
        // size was really used.
        UIStyle drawn{};
        void Paint(const UIKit& kit) override {
            drawn = kit.ShrinkToFit(UIStyle{0, 47, 0, true}, u"A name much too long for the room it has", 260, 0.4);
            kit.Text(drawn, 10, 10, u"A name much too long for the room it has", 0xFFFFFFFFu);
        }
    } s;
    {
        UIFaceNeeds needs;
        s.BakeFaces(Rect{0, 0, 1280, 720}, needs);
    }
    const uint64_t baked = UIFaceBakes();
    s.Draw(1280, 720);
    // Without real shrinking the size would stay 47 and the unchanged bake count would say nothing
    // about fitted texts.
    EXPECT_LT(s.drawn.size, 47.0) << "the text was shrunk";
    EXPECT_EQ(UIFaceBakes(), baked) << "the draw found every face it asked for";
}

}  // namespace

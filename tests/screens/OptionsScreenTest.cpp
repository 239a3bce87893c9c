// The options screen: its tabs, the rows of each tab and where they stand, the bindings' chips,
// the help panel, texts that fit the panel at every window size, and the way to the other pages
// kept at a narrow and a wide window.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "screens/OptionsScreen.h"
#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

// Builds one row of the bindings list: two key slots and two pad slots, where an empty string
// stands for a slot with nothing bound.
OptionEntry Line(std::u16string label, std::u16string key1, std::u16string key2, std::u16string pad1,
                 std::u16string pad2, bool fixed = false) {
    OptionEntry e;
    e.label = std::move(label);
    e.keys = {std::move(key1), std::move(key2)};
    e.pads = {std::move(pad1), std::move(pad2)};
    e.fixed = fixed;
    return e;
}

// Texts drawn a character a call (tracked styles) put back together: runs of text records on one
// line, in one colour, left to right (blanks are not drawn).
struct TextRun {
    std::u16string text;
    // Kept with the text so that CountRuns can tell the same word drawn in two colours apart.
    uint32_t colour;
};
// Works in draw order and compares each text record only with the text record just before it, so a
// word whose letters are interrupted by text elsewhere comes back as two runs. Records of another
// kind in between do not break a run.
std::vector<TextRun> Runs(const std::vector<UIDrawRecord>& records) {
    std::vector<TextRun> runs;
    int32_t lastTop = -1, lastRight = 0;
    for (const UIDrawRecord& r : records) {
        if (r.kind != 1) continue;
        // The gap allowed runs from 1 pixel of overlap to 12 pixels of space, which lets a run
        // carry on over an undrawn blank. After a letter ending at 100, a next one starting at 99
        // to 112 joins and one at 113 starts a new run.
        const bool joins = !runs.empty() && r.top == lastTop && runs.back().colour == r.colour && r.left >= lastRight - 1 &&
                           r.left <= lastRight + 12;
        if (joins) runs.back().text += r.Text();
        else runs.push_back({std::u16string(r.Text()), r.colour});
        lastTop = r.top;
        lastRight = r.right;
    }
    return runs;
}
// Blanks advance the pen without a call, so they are compared left out.
int32_t CountRuns(const std::vector<UIDrawRecord>& records, std::u16string_view spaced, uint32_t colour = 0) {
    // Only blanks are dropped and case is kept, so callers pass the capitals that are drawn, such
    // as PAUSE for the label Pause.
    std::u16string text;
    for (char16_t c : spaced)
        if (c != u' ') text += c;
    int32_t n = 0;
    // The whole run has to match, not a part of it, and colour 0 accepts a run of any colour.
    for (const TextRun& run : Runs(records)) n += run.text == text && (colour == 0 || run.colour == colour) ? 1 : 0;
    return n;
}

struct OptionsScreenTest : ScreenTest {
    COptionsScreen screen;
    void SetUp() override {
        ScreenTest::SetUp();
        screen.Clear();
        screen.audioStatus = u"48000 Hz, 2 channels";
        screen.padStatus = u"None connected";
        screen.playerName = u"Bea";
        // The tests reach the first four lines as widgets 100 to 103, in this order, and the fixed
        // Pause line as widget 0.
        screen.bindings = {Line(u"Thrust", u"Up", u"W", u"RT", u""), Line(u"Turn left", u"", u"", u"", u""),
                           Line(u"Turn right", u"Right", u"D", u"LS Right", u"D-Right"),
                           Line(u"Grapple", u"Down", u"S", u"A", u""), Line(u"Pause", u"Esc", u"", u"Start", u"", true)};
        // Each record is tied to a widget id: 1 is on the first tab and 100 is the Thrust line.
        // Widget 2 has no record on purpose, which the help panel test relies on.
        screen.help = {{1, u"Sound", u"Every sound the game makes.", false},
                       {100, u"Thrust", u"Pushes the ship forward.", false}};
        // The tests start on tab 0. One that changes the fields afterwards builds again before it
        // looks at the result.
        screen.Build(0);
    }
    // Ids come in widget order, so comparing the list checks the order as well as which widgets
    // are shown.
    std::vector<int32_t> VisibleIds() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < screen.WidgetCount(); ++i)
            if (screen.WidgetAt(i)->visible) ids.push_back(screen.WidgetAt(i)->id);
        return ids;
    }
};

TEST_F(OptionsScreenTest, EachTabShowsItsOwnOptionsBetweenTheStripAndBack) {
    const struct {
        int32_t tab;
        std::vector<int32_t> ids;
    } cases[] = {
        {0, {-2, 1, 2, 3, 4, 200, -1}},
        {1, {-2, 5, 6, 7, 200, -1}},
        {2, {-2, 100, 101, 102, 103, 0, 120, 200, -1}},
        {3, {-2, 130, 131, 132, 133, 200, -1}},
    };
    for (const auto& c : cases) {
        screen.Build(c.tab);
        EXPECT_EQ(screen.Tab(), c.tab);
        EXPECT_EQ(VisibleIds(), c.ids) << "tab " << c.tab;
        // The strip is expected at index 0; the cast gives null for any other type, and the assert
        // stops the test before the pointer is used.
        const auto* tabs = dynamic_cast<const CUITabs*>(screen.WidgetAt(0));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->selected, c.tab);
    }
}

TEST_F(OptionsScreenTest, TabsWrapAndARebuildKeepsTheTabAndTheFocus) {
    // From tab 0 a step back wraps to 3, a step on wraps to 0 again, and one more reaches tab 1,
    // where widget 7 lives.
    screen.StepTab(-1);
    EXPECT_EQ(screen.Tab(), 3);
    screen.StepTab(+1);
    EXPECT_EQ(screen.Tab(), 0);
    screen.StepTab(+1);
    ASSERT_TRUE(screen.Focus(7));
    // -1 asks for a rebuild of the current tab instead of naming one.
    screen.Build(-1);
    EXPECT_EQ(screen.Tab(), 1);
    ASSERT_NE(screen.FocusedWidget(), nullptr);
    EXPECT_EQ(screen.FocusedWidget()->id, 7);
    // Leaving a tab and coming back focuses what was focused there.
    screen.StepTab(+1);
    screen.StepTab(-1);
    EXPECT_EQ(screen.FocusedWidget()->id, 7);
}

TEST_F(OptionsScreenTest, ThePauseLineCannotBeFocusedAndBackMakesRoomForReset) {
    screen.Build(2);
    const CUIWidget* pause = nullptr;
    // Matched by row type as well as by id, so another kind of widget with id 0 would not be taken
    // for the Pause line.
    for (int32_t i = 0; i < screen.WidgetCount(); ++i)
        if (dynamic_cast<const CBindingRow*>(screen.WidgetAt(i)) && screen.WidgetAt(i)->id == 0) pause = screen.WidgetAt(i);
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->IsFocusable());
    EXPECT_FALSE(screen.Focus(0));
    // On the bindings tab, widget 120 takes the left place at 32 and 200 moves over to 304. On tab
    // 0, which has no 120, 200 stands at 32 itself.
    EXPECT_DOUBLE_EQ(screen.WidgetById(200)->rect.x, 304.0);
    EXPECT_DOUBLE_EQ(screen.WidgetById(120)->rect.x, 32.0);
    // The fourth binding row: 182 + 58 * 3 = 356. The fourth row of tab 0 below is at 148 + 64 * 3
    // = 340.
    EXPECT_DOUBLE_EQ(screen.WidgetById(103)->rect.y, 182.0 + 58 * 3);
    screen.Build(0);
    EXPECT_DOUBLE_EQ(screen.WidgetById(200)->rect.x, 32.0);
    EXPECT_DOUBLE_EQ(screen.WidgetById(4)->rect.y, 148.0 + 64 * 3);
    screen.Build(3);
    EXPECT_DOUBLE_EQ(screen.WidgetById(130)->rect.y, 158.0);
}

TEST_F(OptionsScreenTest, BindingRowsShowTheirChipsNoneAndGreyedFixedLines) {
    screen.Build(2);
    screen.Focus(102);
    const auto records = RenderAt(screen, 1280, 720);
    // One NONE stands for the keys and one for the pads. Lines with just one of two slots empty,
    // such as Thrust's pads, must not add to the count.
    EXPECT_EQ(CountRuns(records, u"NONE"), 2) << "turn left has neither a key nor a button";
    EXPECT_EQ(CountRuns(records, u"PAUSE", kUIDisabledText), 1);
    EXPECT_EQ(CountRuns(records, u"D-RIGHT", kUIInk), 1) << "the focused row draws its chips in ink";
    EXPECT_EQ(CountRuns(records, u"START", kUIDisabledText), 1);
}

TEST_F(OptionsScreenTest, AWaitingLineShowsThePromptAndItsHelp) {
    // An index into the bindings, not a widget id: 0 is Thrust.
    screen.waitingIndex = 0;
    screen.waitingText = u"Press the key.";
    screen.Build(2);
    const auto records = RenderAt(screen, 1280, 720);
    EXPECT_EQ(CountRuns(records, u"PRESS A KEY OR A BUTTON"), 1);
    EXPECT_EQ(CountRuns(records, u"UP"), 0) << "the waiting line's chips give way to the prompt";
    EXPECT_TRUE(screen.HelpVisible());
    EXPECT_EQ(screen.HelpTitle(), u"Thrust");
}

TEST_F(OptionsScreenTest, TheHelpPanelFollowsTheFocusAndHidesInANarrowView) {
    screen.Build(0);
    screen.Focus(1);
    RenderAt(screen, 1280, 720);
    EXPECT_TRUE(screen.HelpVisible());
    EXPECT_EQ(screen.HelpTitle(), u"Sound");
    EXPECT_DOUBLE_EQ(screen.HelpRect().x, 692.0);
    screen.Focus(2);
    // Checked without another render: moving the focus alone is enough to change what the panel
    // shows.
    EXPECT_FALSE(screen.HelpVisible()) << "the volume has no help record here";
    screen.Focus(1);
    RenderAt(screen, 1024, 768);  // 1024 design units wide: a panel of 300
    EXPECT_TRUE(screen.HelpVisible());
    RenderAt(screen, 800, 720);   // 1024 x 921.6: still 1024 wide
    // Relayout takes design units directly, which gets below the 1024 that the 800 pixel window
    // above still has.
    screen.Relayout(900, 720);
    EXPECT_FALSE(screen.HelpVisible()) << "a view under 924 units wide has no room for it";
}

// The help's words as drawn in the panel at a window size, blanks left out: a line cut short at
// the panel's edge loses letters and gains "...".
std::u16string HelpWordsDrawn(const std::vector<UIDrawRecord>& records, const COptionsScreen& screen, int32_t w, int32_t h) {
    // The panel is in design units and the records are in pixels, so its edges are scaled before
    // they are compared. The screen must have been rendered last at this same w and h, or HelpRect
    // belongs to another layout.
    const double scale = UILayoutScale(w, h);
    const UIRect panel = screen.HelpRect();
    std::u16string drawn;
    for (const UIDrawRecord& r : records) {
        if (r.kind != 1 || r.colour != kUISoftText) continue;
        // One pixel of slack covers rounding. The right edge is not tested, so words running out
        // past it are still collected.
        if (r.left < panel.x * scale - 1 || r.top < panel.y * scale - 1 || r.bottom > panel.Bottom() * scale + 1) continue;
        for (char16_t c : r.Text())
            if (c != u' ') drawn += c;
    }
    return drawn;
}

TEST_F(OptionsScreenTest, TheHelpIsWrappedToThePanelAndNoLineCutAtEverySize) {
    const std::u16string words =
        u"The knocks, the thrust, the vents and every other sound the game makes. Off, it makes none.";
    std::u16string whole;
    for (char16_t c : words)
        if (c != u' ') whole += c;
    // help[0] is the record of widget 1, which is why that widget is focused below.
    screen.help[0].value = words;
    screen.Build(0);
    screen.Focus(1);
    for (const WindowSize& s : kSizes) {
        const auto records = RenderAt(screen, s.w, s.h);
        ASSERT_TRUE(screen.HelpVisible()) << s.w << "x" << s.h;
        // The expected words leave out the title "Sound", so the helper's colour filter has to
        // keep the title out.
        EXPECT_EQ(plat::Utf16ToUtf8(HelpWordsDrawn(records, screen, s.w, s.h)), plat::Utf16ToUtf8(whole))
            << "at " << s.w << "x" << s.h;
        const UIRect panel = screen.HelpRect();
        // Each wrapped line needs 22 units, and 62 more go to the rest of the panel: four lines
        // need at least 150. The 1e-9 absorbs floating-point error.
        EXPECT_GE(panel.h, 22.0 * static_cast<double>(screen.HelpLines().size()) + 62 - 1e-9) << s.w << "x" << s.h;
        EXPECT_EQ(CountLeavingView(records, s.w, s.h), 0) << s.w << "x" << s.h;
    }
}

TEST_F(OptionsScreenTest, LongAndStrangeTextsStayInsideTheViewAtEverySize) {
    screen.audioStatus = std::u16string(400, u'W');
    // Mixes accented letters and control characters with sheer length, so odd glyphs are laid out
    // as well as long lines.
    screen.padStatus = u"\u00c5ngstr\u00f6m \u0001\u0007 " + std::u16string(300, u'x');
    screen.bindings[0].label = std::u16string(200, u'M');
    screen.bindings[2].keys = {std::u16string(60, u'K'), u"D"};
    screen.help[0].value = std::u16string(3000, u'y');
    for (int32_t tab = 0; tab < 4; ++tab) {
        screen.Build(tab);
        // Puts the focus at the start of each tab; on tab 0 that can bring up the 3000-letter
        // help.
        screen.FocusFirst();
        for (const WindowSize& s : kSizes) {
            const auto records = RenderAt(screen, s.w, s.h);
            EXPECT_EQ(CountLeavingView(records, s.w, s.h), 0) << "tab " << tab << " at " << s.w << "x" << s.h;
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(OverlappingTexts(records).empty()) << OverlappingTexts(records).front();
        }
    }
    screen.Build(2);
    screen.Focus(100);
    DrawPicture(screen, 1280, 720, "options-controls");
}

// The way to the other pages, with the options filled as above.
struct KeptOptions : OptionsScreenTest {};

// The other pages are found through Q and E: every tab's strip keeps them at both sizes.
TEST_F(KeptOptions, TheStripKeepsPageOnEveryTabSmallAndLarge) {
    for (int32_t tab = 0; tab < 4; ++tab) {
        screen.Build(tab);
        for (const WindowSize& size : kSmallAndLarge) {
            const auto records = RenderAt(screen, size.w, size.h);
            const std::u16string drawn = AllText(records);
            const std::string where = "tab " + std::to_string(tab) + " at " + std::to_string(size.w) + "x" +
                                      std::to_string(size.h) + ": " + plat::Utf16ToUtf8(drawn);
            EXPECT_TRUE(WordsInOrder(drawn, u"Q E Page")) << where;
            EXPECT_TRUE(WordsInOrder(drawn, u"Esc Back")) << where;
            // Tab 2 holds the bindings, where Enter starts a rebind; the other three tabs change
            // their values with A and D.
            EXPECT_TRUE(WordsInOrder(drawn, tab == 2 ? u"Enter Rebind" : u"A D Change")) << where;
            EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
            EXPECT_TRUE(OverlappingTexts(records).empty()) << where << "\n" << OverlappingTexts(records).front();
        }
    }
}

}  // namespace

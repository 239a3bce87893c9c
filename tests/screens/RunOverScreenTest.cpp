// The result: typing the run's name, the focus among the field and buttons, where the name field
// and the table lines go, and the layout at every window size with untrusted names.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/ScreenMockups.h"
#include "screens/RunOverScreen.h"
#include "ScreenTestSupport.h"
#include "ui/UIWidgets.h"

namespace {

using namespace screens_test;

// Tests CRunOverScreen, which shows a finished run's result, takes a name for it and offers up to
// three buttons. MockResult fills the screen with a run that made the table or one that did not;
// other tests clear it, set the fields by hand and call Build, which places the name field and the
// buttons. Typing goes through Char and KeyDown, moving through Act. Layout is checked from the
// records RenderAt returns and colours from a drawn picture.
struct RunOver : ScreenTest {
    CRunOverScreen s;
    int32_t Focused() const { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }
    // The prompt strip's id is -1, so it is found by its type instead of by WidgetById. The answer
    // is null if the screen has none, which the caller must check before using it.
    const CUIPrompts* Strip() const {
        for (int32_t i = 0; i < s.WidgetCount(); ++i)
            if (auto* p = dynamic_cast<const CUIPrompts*>(s.WidgetAt(i))) return p;
        return nullptr;
    }
};

TEST_F(RunOver, ANewBestTypesItsNameThenMovesAmongTheButtons) {
    MockResult(s, true);
    EXPECT_TRUE(s.IsEditing());
    EXPECT_EQ(Focused(), kResultNameField) << "a new best opens typing its name";
    ASSERT_NE(Strip(), nullptr);
    EXPECT_EQ(Strip()->id, -1);
    EXPECT_EQ(Strip()->entries.front().label, u"Keep the name") << "the strip follows the typing";

    s.Char(u'e');
    s.Char(u'l');
    // Key 13 ends the typing and reports a change, not an acceptance, so the screen stays open
    // with the name kept. The mock name was "Idr", and the two letters make it "Idrel".
    EXPECT_EQ(s.KeyDown(13), (UIOutcome{kOutcomeChanged, kResultNameField, 0, 0}));
    EXPECT_FALSE(s.IsEditing());
    EXPECT_EQ(s.Text(), u"Idrel");
    // Nothing has been rendered since the key, so the test brings the strip up to date itself
    // before reading it.
    s.SyncPrompts();
    EXPECT_EQ(Strip()->entries.front().label, u"Confirm");

    EXPECT_EQ(s.Act(kActionDown), (UIOutcome{kOutcomeFocusMoved, kResultDone, 0, 0}));
    EXPECT_EQ(s.Act(kActionRight).id, kResultFlyAgain);
    EXPECT_EQ(s.Act(kActionRight).id, kResultWorldTable);
    // The focus is on World table, the last button, and Up still finds the name although the field
    // is not straight above.
    EXPECT_EQ(s.Act(kActionUp).id, kResultNameField) << "up from the buttons is the name";
    EXPECT_EQ(s.Act(kActionBack).kind, kOutcomeBack);

    const CUIWidget* field = s.WidgetById(kResultNameField);
    ASSERT_NE(field, nullptr);
    // The run's row is 64 units high here and must hold the whole field. Staying between 72 and
    // 528 leaves both ends of the row free for its other columns.
    EXPECT_LE(s.GetRowsTop(), field->rect.y);
    EXPECT_GE(s.GetRowsTop() + 64, field->rect.Bottom()) << "the name is on the run's row";
    EXPECT_GT(field->rect.x, 72);
    EXPECT_LT(field->rect.Right(), 528);
}

TEST_F(RunOver, ARunThatMadeNoTableOpensOnDoneAndTheFieldTakesNoMoreThanItsLimit) {
    MockResult(s, false);
    EXPECT_FALSE(s.IsEditing());
    EXPECT_EQ(Focused(), kResultDone);
    EXPECT_EQ(s.WidgetById(kResultNameField), nullptr);
    EXPECT_EQ(s.Text(), u"Idr") << "without a field the name is the one given";

    MockResult(s, true);
    // Set after MockResult and before Build. "Idr" already uses three of the five places, so only
    // "ab" of the eight letters fits and the rest are dropped.
    s.nameLimit = 5;
    s.Build();
    for (char16_t c : std::u16string(u"abcdefgh")) s.Char(c);
    EXPECT_EQ(s.Text(), u"Idrab");
    EXPECT_EQ(s.nameLimit, 5) << "a rebuild keeps the limit";
    s.Clear();
    EXPECT_EQ(s.nameLimit, 5) << "and so does Clear";
    // Clear leaves typing switched on, so code that wants a field at rest must turn it off after
    // each Clear.
    EXPECT_TRUE(s.nameEditing);
}

// Where the field goes with the run's line among 0..7 lines, and how wide the buttons are.
TEST_F(RunOver, TheFieldFollowsTheRunsLineAndTheButtonsShareTheirRow) {
    struct Case {
        const char* name;
        int32_t lines;
        int32_t runLine;  // 0-based, -1 none
        int32_t buttons;
        // The rows start at 196, are 54 apart and hold the field 10 down. The first gives 206 and
        // the fifth 196 + 216 + 10 = 422; with no line, or one past the fifth, the field goes
        // where the first row's would be. The buttons share 556 units with gaps of 12: two are 272
        // wide each and three about 177.3.
        double fieldY, buttonW;
    } cases[] = {
        {"no lines", 0, -1, 1, 206, 556},
        {"first of three", 3, 0, 3, 206, (556.0 - 24) / 3},
        {"fifth of five", 5, 4, 2, 196 + 4 * 54 + 10, (556.0 - 12) / 2},
        {"sixth of seven: only five laid out", 7, 5, 3, 206, (556.0 - 24) / 3},
    };
    for (const Case& c : cases) {
        s.Clear();
        s.nameFieldShown = true;
        s.nameEditing = false;
        // Places count from 1 but runLine from 0. With runLine at -1 no line is marked as the
        // run's own.
        for (int32_t i = 0; i < c.lines; ++i) s.lines.push_back({i + 1, u"Kit", u"27.3s", i == c.runLine});
        // Done is there in every case; a second button is Fly again and a third is World table.
        s.offerFlyAgain = c.buttons >= 2;
        s.offerWorldTable = c.buttons == 3;
        s.Build();
        EXPECT_DOUBLE_EQ(s.WidgetById(kResultNameField)->rect.y, c.fieldY) << c.name;
        EXPECT_DOUBLE_EQ(s.WidgetById(kResultDone)->rect.w, c.buttonW) << c.name;
        const auto records = RenderAt(s, 1280, 720);
        int32_t places = 0;
        // Only the last case has a line in place 7, so there a count of zero shows that the lines
        // past the fifth were left out.
        for (const UIDrawRecord& r : records) places += r.kind == 1 && r.Text() == u"7" ? 1 : 0;
        EXPECT_EQ(places, 0) << c.name << ": the sixth and seventh lines are not drawn";
    }
    // No lines: the world note's square at 218.
    s.Clear();
    s.worldNote = u"Sent to be checked for the world table.";
    s.Build();
    const auto records = RenderAt(s, 1280, 720);
    // The square is a plain fill, kind 0, ten pixels wide from 32 to 42. Position and colour must
    // match exactly.
    bool square = false;
    for (const UIDrawRecord& r : records)
        square |= r.kind == 0 && r.colour == kUIAmber && r.left == 32 && r.top == 218 && r.right == 42;
    EXPECT_TRUE(square);
}

TEST_F(RunOver, ALongHeadlineShrinksThenIsCutAndABigTimeNarrowsItButNotTheTitle) {
    s.Clear();
    s.title = std::u16string(200, u'T');
    s.headline = u"All items home and a great deal more said about it than a headline holds";
    s.detail = std::u16string(200, u'd');
    s.timeText = u"9999.9s";
    s.Build();
    const auto records = RenderAt(s, 1280, 720);
    EXPECT_EQ(CountLeavingView(records, 1280, 720), 0);
    EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{});
    // Found in a pass of its own, since the time may be recorded after the headline it limits. It
    // stays 0 if the time was not drawn whole, and the assertion stops the test there.
    int32_t timeLeft = 0;
    for (const UIDrawRecord& r : records)
        if (r.kind == 1 && r.Text() == u"9999.9s") timeLeft = r.left;
    ASSERT_GT(timeLeft, 0);
    for (const UIDrawRecord& r : records) {
        if (r.kind != 1) continue;
        // Texts starting from 50 down to 139 are the headline and the detail. The title starts
        // higher, so it may run above the time and is held only to the panel's edge at 620.
        if (r.top >= 50 && r.top < 140 && r.Text() != u"9999.9s") {
            EXPECT_LE(r.right, timeLeft - 19) << "headline and detail keep clear of the time: " << Describe(r);
        }
        EXPECT_LE(r.right, 620) << "nothing leaves the panel: " << Describe(r);
    }
}

TEST_F(RunOver, EveryWindowSizeKeepsTheResultInViewWithUntrustedNames) {
    const std::u16string longName(120, u'M');
    const std::u16string foreign = u"Ünïcødé 日本語 🚀 Ωμέγα";
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            // The plain mock-up goes first, then the same screen with long and foreign names.
            for (bool strange : {false, true}) {
                CRunOverScreen screen;
                MockResult(screen, true);
                if (strange) {
                    screen.title = longName + u" / " + foreign;
                    // The third line is the run's own and has an empty name, so the name field
                    // stands between rows whose names are far too long.
                    screen.lines = {{1, foreign, u"26.7s", false}, {2, longName, u"27.3s", false},
                                    {3, u"", u"31.0s", true}, {4, longName, u"35.8s", false}};
                    screen.teamNote = u"+3";
                    screen.worldNote = longName;
                    // The run's line has changed since MockResult, and the field's place depends
                    // on it, so the screen is built anew.
                    screen.Build();
                }
                const auto records = RenderAt(screen, size.w, size.h);
                const std::string where =
                    std::to_string(style) + " " + std::to_string(size.w) + "x" + std::to_string(size.h);
                EXPECT_EQ(CountLeavingView(records, size.w, size.h), 0) << where;
                EXPECT_EQ(OverlappingTexts(records), std::vector<std::string>{}) << where;
            }
        }
    }
}

TEST_F(RunOver, APictureShowsThePanelTheRunsLineAndTheTime) {
    MockResult(s, true);
    for (const WindowSize& size : {kSizes[0], kSizes[3], kSizes[4]}) {
        const auto picture = DrawPicture(s, size.w, size.h, "result-" + std::to_string(size.w) + "x" + std::to_string(size.h));
        const double scale = UILayoutScale(size.w, size.h);
        // Takes a point in design units, scales it to this window's pixels and drops the alpha, so
        // the same points can be checked at all three sizes.
        const auto at = [&](double x, double y) {
            return picture.At(static_cast<int32_t>(x * scale), static_cast<int32_t>(y * scale)) & 0xFFFFFFu;
        };
        EXPECT_EQ(at(600, 200), 0x1B2026u) << "the run's line is banded";
        EXPECT_NE(at(610, 300), 0x203040u) << "the panel covers the ground";
        EXPECT_EQ(at(700, 300), 0x203040u) << "the level shows right of the panel";
        // Read after the picture is drawn, so that the rectangle comes from the layout at this
        // size.
        const UIRect done = s.WidgetById(kResultDone)->rect;
        EXPECT_EQ(at(done.x + 4, done.y + 4), 0xF2B33Du) << "Done is filled";
        // Counts pixels of exactly the amber colour in the box where the time stands; blended
        // edges do not count. At scale 1 the box is 148 by 50, or 7400 pixels, so more than 50 is
        // a low bar that only asks for real strokes.
        int32_t amber = 0;
        for (int32_t y = static_cast<int32_t>(70 * scale); y < static_cast<int32_t>(120 * scale); ++y)
            for (int32_t x = static_cast<int32_t>(440 * scale); x < static_cast<int32_t>(588 * scale); ++x)
                amber += (picture.At(x, y) & 0xFFFFFFu) == 0xF2B33Du ? 1 : 0;
        EXPECT_GT(amber, 50) << "the time is drawn large in amber";
    }
}

}  // namespace

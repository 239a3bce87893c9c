// The text pages: where the buttons stand with and without an action, the progress bar at its
// edges, the notes kept to the room there is, and untrusted texts kept on the panel.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "screens/InfoScreen.h"

namespace {

using namespace screens_test;

// Each test starts from a page with no action, status or notes set, and adds only what it is
// about. The fields are plain data: Build has to run after they change and before widgets are
// looked up.
struct InfoScreenTest : ScreenTest {
    CInfoScreen page;
    void SetUp() override {
        ScreenTest::SetUp();
        page.Clear();
        page.kicker = u"Vorn 04 / Update";
        page.title = u"Update";
        page.paragraphs = {u"Version 1.2.3 is out."};
        // The third value is the colour of the line's second text. 0 stands for the default, which
        // a later test expects to be 0xFFE6EAEE.
        page.lines = {{u"This is", u"1.2.0", 0}, {u"The new one", u"1.2.3, 5.0 MB", 0xFFF2B33D}};
        page.prompts = {{kActionBack, 0, u"Back"}};
    }
    // The widest amber fill on the row of the bar.
    static int32_t BarFill(const std::vector<UIDrawRecord>& records, int32_t top) {
        // Starting from 0 means that a bar without a fill and a bar not drawn at all give the same
        // answer. BottomY tells the two apart.
        int32_t widest = 0;
        for (const UIDrawRecord& r : records)
            if (r.kind == 0 && r.colour == kUIAmber && r.top == top) widest = std::max(widest, r.right - r.left);
        return widest;
    }
};

TEST_F(InfoScreenTest, BackStandsAloneWithoutAnActionAndBesideIt) {
    page.Build(0);
    EXPECT_EQ(page.WidgetById(kInfoAction), nullptr);
    ASSERT_NE(page.WidgetById(kInfoBack), nullptr);
    EXPECT_EQ(page.WidgetById(kInfoBack)->rect, (UIRect{32, 640, 180, 52}));
    EXPECT_EQ(page.FocusedWidget()->id, kInfoBack);
    page.actionLabel = u"Download and install";
    page.actionEnabled = true;
    // Asking for widget 0 leaves the choice to the page: the action when there is one, otherwise
    // Back. The action pushes Back to the right, to 32 + 362.67 + a gap of 12 = 406.67.
    page.Build(0);
    EXPECT_EQ(page.FocusedWidget()->id, kInfoAction);
    EXPECT_DOUBLE_EQ(page.WidgetById(kInfoBack)->rect.x, 406.6666666666667);
    EXPECT_DOUBLE_EQ(page.WidgetById(kInfoAction)->rect.w, 362.6666666666667);
    page.Build(kInfoBack);
    EXPECT_EQ(page.FocusedWidget()->id, kInfoBack) << "the focus asked for is kept";
}

TEST_F(InfoScreenTest, TheBarIsFullAbove100AndTakesNoRoomWhenHidden) {
    page.status = u"Downloading";
    const struct {
        int32_t progress;
        int32_t fill;  // pixels at 1280 x 720
    } cases[] = {{130, 556}, {100, 556}, {50, 278}, {0, 0}};
    // The full bar is 556 wide, so 50 gives 278, and 130 is held at the width of 100. At 0 nothing
    // is filled, yet the bar keeps its room: the page ends 10 below ProgressY.
    for (const auto& c : cases) {
        page.progress = c.progress;
        page.Build(0);
        const auto records = RenderAt(page, 1280, 720);
        EXPECT_EQ(BarFill(records, UIRound(page.ProgressY())), c.fill) << c.progress;
        EXPECT_DOUBLE_EQ(page.BottomY(), page.ProgressY() - 8 + 18);
    }
    // A negative progress hides the bar, unlike 0. ProgressY still answers, and the page now ends
    // 8 above it.
    page.progress = -1;
    page.Build(0);
    const auto records = RenderAt(page, 1280, 720);
    EXPECT_EQ(BarFill(records, UIRound(page.ProgressY())), 0);
    EXPECT_DOUBLE_EQ(page.BottomY(), page.ProgressY() - 8);
}

TEST_F(InfoScreenTest, NotesKeepALineOnAShortViewAndEightOnATallOne) {
    page.notesHeading = u"What changed";
    // This makes 40 + 60 * 31 = 1900 characters, far more than eight lines hold, so the counts
    // below come from the room and the limits and not from the text.
    page.notes = std::u16string(40, u'x');
    for (int32_t i = 0; i < 60; ++i) page.notes += u" a longer line of release notes";
    page.Build(0);
    // Relayout alone wraps the notes again, without another Build. The short view still keeps one
    // line, and the tall one stops at eight.
    page.Relayout(1280, 300);
    EXPECT_EQ(page.NotesLines().size(), 1u);
    page.Relayout(1280, 1400);
    EXPECT_EQ(page.NotesLines().size(), 8u);
}

TEST_F(InfoScreenTest, ALineWithoutAColourDrawsItsValueInTheDefault) {
    page.Build(0);
    const auto records = RenderAt(page, 1280, 720);
    // Both flags start false, so a value that is never drawn fails just as one in the wrong colour
    // does.
    bool plain = false, amber = false;
    for (const UIDrawRecord& r : records) {
        if (r.kind == 1 && r.Text() == u"1.2.0") plain = r.colour == 0xFFE6EAEE;
        if (r.kind == 1 && r.Text() == u"1.2.3, 5.0 MB") amber = r.colour == 0xFFF2B33D;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(amber);
}

// What a server says is not to be trusted: long, empty, not ASCII, control characters.
TEST_F(InfoScreenTest, ServerTextsStayOnThePanelAtEveryWindowSize) {
    // The 700 letters hold no space, so wrapping at words cannot make them fit: they must be
    // broken or cut.
    const std::u16string odd = u"\u00e9t\u00e9 \u4e16\u754c \u0001\u001b[2J\u0007 " + std::u16string(700, u'W');
    page.title = odd;
    page.kicker = odd;
    page.paragraphs = {odd, u"", odd + u" " + odd};
    page.lines.push_back({odd, odd, 0});
    page.lines.push_back({u"", u"", 0});
    page.notesHeading = odd;
    page.notes = odd + u" " + odd + u" " + odd;
    page.status = odd;
    page.progress = 130;
    page.actionLabel = odd;
    page.actionEnabled = true;
    page.Build(0);
    for (const WindowSize& s : kSizes) {
        const auto records = RenderAt(page, s.w, s.h);
        EXPECT_EQ(CountLeavingView(records, s.w, s.h), 0) << s.w << "x" << s.h;
        const auto overlaps = OverlappingTexts(records);
        // The streamed message is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(overlaps.empty()) << s.w << "x" << s.h << ": " << overlaps.front();
        const double scale = UILayoutScale(s.w, s.h);
        for (const UIDrawRecord& r : records) {
            // Texts that start left of 620 design units belong to the panel and must also end
            // there, give or take a pixel of rounding. Texts that start further right are left to
            // the check on the view.
            if (r.kind == 1 && r.left < UIRound(620 * scale)) {
                EXPECT_LE(r.right, UIRound(620 * scale) + 1) << Describe(r);
            }
        }
    }
    DrawPicture(page, 1280, 720, "info-hostile-texts");
}

}  // namespace

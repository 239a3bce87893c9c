// The stock widgets: values, editing, clicks and how they look.
#include <gtest/gtest.h>

#include "support/TestText.h"
#include "ui/UIFaces.h"
#include "ui/UIWidgets.h"

namespace {

// Works the stock widgets directly, with no screen around them: actions, clicks, keys and
// characters go in, and the outcome is checked beside the widget's own value. Do starts each
// action with a fresh outcome and reports separately whether the widget took it, since an action
// can be taken and still change nothing. The look tests install the faces first, paint into a
// recording sink and read back the order, text, colours and edges of what was drawn, where records
// of kind 1 are texts.
UIOutcome Do(CUIWidget& w, int32_t action, bool* handled = nullptr) {
    UIOutcome out;
    const bool h = w.Act(action, out);
    if (handled) *handled = h;
    return out;
}

TEST(UISlider, StepsClampAndWrapOnAccept) {
    CUISlider slider(4, u"Volume", 100);
    bool handled = false;
    // At the maximum a step right changes nothing, yet it is still taken, so a screen would not go
    // on to use it for moving the focus.
    EXPECT_EQ(Do(slider, kActionRight, &handled).kind, kOutcomeNothing);
    EXPECT_TRUE(handled);
    EXPECT_EQ(slider.value, 100);
    // Accept steps upwards like right does, but from 100 it goes round to 0.
    EXPECT_EQ(Do(slider, kActionAccept), (UIOutcome{kOutcomeChanged, 4, 0, 0}));
    EXPECT_EQ(Do(slider, kActionLeft).kind, kOutcomeNothing);  // already at the minimum
    slider.value = 100;
    // One step is 10, and the outcome carries the new value.
    EXPECT_EQ(Do(slider, kActionLeft), (UIOutcome{kOutcomeChanged, 4, 90, 0}));
    EXPECT_EQ(Do(slider, kActionUp, &handled).kind, kOutcomeNothing);
    // Up and down are not the slider's, so they are left for whoever called it.
    EXPECT_FALSE(handled);
    slider.enabled = false;
    Do(slider, kActionLeft, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(slider.value, 90);
}

TEST(UISlider, ClicksOnTheTrackSetTheValue) {
    CUISlider slider(4, u"", 50);
    const UIRect r{100, 100, 362, 40};
    const UIRect track = slider.Track(r);
    // The cases below are worked out from a track starting at 100 and 300 wide, so the test stops
    // here if the slider's proportions change.
    ASSERT_DOUBLE_EQ(track.x, 100);
    ASSERT_DOUBLE_EQ(track.w, 300);
    struct Case {
        double x;
        // Each start differs from the value wanted, so a click that did nothing would fail. On the
        // track the value goes to the nearest ten: 0.44 of the width is 44 and gives 40, 0.46 is
        // 46 and gives 50.
        int32_t start, want;
    } cases[] = {
        {100, 50, 0},         // the left end
        {92, 50, 0},          // 8 left still counts
        {91, 50, 60},         // 9 left is accept: one step up
        {400, 50, 100},       // the right end
        {100 + 0.44 * 300, 0, 40},
        {100 + 0.46 * 300, 0, 50},
    };
    for (const Case& c : cases) {
        slider.value = c.start;
        UIOutcome out;
        EXPECT_TRUE(slider.Click(c.x, 120, r, out));
        EXPECT_EQ(slider.value, c.want) << "x " << c.x;
    }
}

TEST(UISwitch, TogglesAndFallsThroughWhenDisabled) {
    CUISwitch sw(3, u"Music", false);
    // The outcome's step carries the new state, 1 for on and 0 for off.
    EXPECT_EQ(Do(sw, kActionAccept), (UIOutcome{kOutcomeChanged, 3, 1, 0}));
    bool handled = false;
    // Right means on rather than toggle, so on a switch already on it is taken without a change.
    EXPECT_EQ(Do(sw, kActionRight, &handled).kind, kOutcomeNothing);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Do(sw, kActionLeft), (UIOutcome{kOutcomeChanged, 3, 0, 0}));
    UIOutcome click;
    // An empty rectangle will do, because the switch toggles wherever it is clicked.
    EXPECT_TRUE(sw.Click(0, 0, {}, click));
    EXPECT_EQ(click.step, 1);
    sw.enabled = false;
    for (int32_t action : {kActionAccept, kActionLeft, kActionRight}) {
        Do(sw, action, &handled);
        EXPECT_FALSE(handled);
    }
    // Still on from the click: none of the three refused actions changed it.
    EXPECT_TRUE(sw.on);
}

// A character outside the basic plane arrives as two units: with room for only one more, neither
// is kept, and a low half with no high half before it is not a character at all.
TEST(UIField, ACharacterThatDoesNotFitWholeIsRefusedWhole) {
    // The limit counts UTF-16 units. Four are used, so one is free and the pair sent next needs
    // two.
    CUIField field(1, u"abcd", 5);
    UIOutcome out;
    field.Char(0xD83D, out);
    field.Char(0xDE00, out);
    EXPECT_EQ(field.text, u"abcd");
    field.Char(0xDE00, out);
    EXPECT_EQ(field.text, u"abcd");
    field.Char(u'e', out);
    // The refused pair used up no room, so a single unit still fits as the fifth.
    EXPECT_EQ(field.text, u"abcde");

    CUIField roomy(2, u"abc", 5);
    roomy.Char(0xD83D, out);
    roomy.Char(0xDE00, out);
    // Three units and a pair make exactly five, so this time the pair goes in whole.
    EXPECT_EQ(roomy.text, u"abc\U0001F600");
    // A high half whose low half never comes is not left behind.
    roomy.Key(8, out);
    roomy.Char(0xD83D, out);
    roomy.Char(u'z', out);
    EXPECT_EQ(roomy.text, u"abcz");
}

TEST(UIField, EditingLimitsAndControlCharacters) {
    CUIField field(1, u"abcde", 5);
    UIOutcome out;
    // A field not being edited leaves moves to its caller, so the focus can pass over it.
    EXPECT_FALSE(field.Act(kActionDown, out));
    EXPECT_TRUE(field.Act(kActionAccept, out));
    EXPECT_TRUE(field.editing);
    EXPECT_EQ(out.kind, kOutcomeNothing);
    field.Char(u'f', out);
    EXPECT_EQ(field.text, u"abcde") << "at the limit more is ignored";
    // Seven presses for five characters: the last two meet an empty text and must do no harm.
    for (int32_t i = 0; i < 7; ++i) field.Key(8, out);
    EXPECT_EQ(field.text, u"");
    EXPECT_TRUE(field.Act(kActionUp, out)) << "moves are swallowed while editing";
    for (char16_t c : {u'\t', u'\n', u'\x7F', u'\x01'}) field.Char(c, out);
    EXPECT_EQ(field.text, u"");
    field.Char(u'\u00e9', out);
    field.Char(0xD83D, out);
    field.Char(0xDE00, out);
    EXPECT_EQ(field.text, u"\u00e9\U0001F600");
    field.Key(8, out);
    EXPECT_EQ(field.text, u"\u00e9") << "Backspace takes a surrogate pair whole";
    // The filter is asked only about characters typed from now on; the accented letter already in
    // the text stays, though it would not pass.
    field.filter = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    field.Char(u'x', out);
    field.Char(u'7', out);
    EXPECT_EQ(field.text, u"\u00e97");
    // A fresh outcome, because out has been shared by all the calls above.
    UIOutcome esc;
    EXPECT_TRUE(field.Key(27, esc));
    EXPECT_EQ(esc, (UIOutcome{kOutcomeChanged, 1, 0, 0}));
    EXPECT_FALSE(field.editing);
    field.Act(kActionAccept, out);
    UIOutcome enter;
    field.Key(13, enter);
    EXPECT_EQ(enter, esc) << "Esc ends the edit like Enter";
    field.Click(0, 0, {}, out);
    // Losing the focus ends an edit too, without Esc or Enter.
    field.OnBlur();
    EXPECT_FALSE(field.editing);
}

TEST(UITabs, ClicksPageByTheDifference) {
    CUITabs tabs(9, {u"A", u"B", u"C", u"D"}, 0);
    const UIRect r{0, 0, 400, 40};
    UIOutcome out;
    EXPECT_TRUE(tabs.Click(10, 10, r, out));
    EXPECT_EQ(out.kind, kOutcomeNothing);
    // Four tabs over 400 units are 100 wide each, so x 250 is tab 2, and the step is 2 - 0 = 2.
    EXPECT_TRUE(tabs.Click(250, 10, r, out));
    EXPECT_EQ(out, (UIOutcome{kOutcomePage, 9, 2, 0}));
    EXPECT_EQ(tabs.selected, 0) << "the screen is rebuilt on the new page";
    UIOutcome none;
    CUITabs empty(9, {}, 0);
    // With no tabs there is nothing to divide the width by, and the click is refused.
    EXPECT_FALSE(empty.Click(10, 10, r, none));
    EXPECT_FALSE(tabs.IsFocusable());
}

TEST(UIWidgetLook, AFocusedRowIsAmberWithInkText) {
    ASSERT_TRUE(InstallUIFaces());
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    CUIRow row(1, u"Play", u"3");
    // Joins the texts in drawing order and leaves the colour of the last one in the argument.
    const auto texts = [&](uint32_t& colour) {
        std::u16string all;
        for (const UIDrawRecord& rec : sink.Records())
            if (rec.kind == 1) {
                all += rec.Text();
                colour = rec.colour;
            }
        return all;
    };
    row.Paint(kit, UIRect{0, 0, 400, 50}, true);
    ASSERT_FALSE(sink.Records().empty());
    // The fill has to come first, or it would cover the text.
    EXPECT_EQ(sink.Records()[0].kind, 0);
    EXPECT_EQ(sink.Records()[0].colour, kUIAmber);
    uint32_t colour = 0;
    EXPECT_EQ(texts(colour), u"PLAY3") << "tracked labels are drawn a letter at a time, upper-cased";
    EXPECT_EQ(colour, kUIInk);
    // Emptied so that record 0 below belongs to the second painting.
    sink.Clear();
    row.enabled = false;
    row.Paint(kit, UIRect{0, 0, 400, 50}, true);
    EXPECT_EQ(sink.Records()[0].kind, 1) << "no amber for a disabled row";
    texts(colour);
    EXPECT_EQ(colour, kUIDisabledText);
}

TEST(UIWidgetLook, ALongButtonLabelShrinksThenIsCut) {
    ASSERT_TRUE(InstallUIFaces());
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    CUIButton button(2, u"A very long label that cannot possibly fit in here", true);
    const UIRect r{100, 100, 200, 50};
    button.Paint(kit, r, false);
    std::u16string drawn;
    // Starts from extremes that any drawn letter replaces, so the results are the true outer
    // edges.
    int32_t left = 1 << 30, right = 0, top = 0;
    for (const UIDrawRecord& rec : sink.Records()) {
        if (rec.kind != 1) continue;
        drawn += rec.Text();
        left = std::min(left, rec.left);
        right = std::max(right, rec.right);
        top = rec.top;
    }
    EXPECT_NE(drawn.find(u"..."), std::u16string::npos);
    // Beginning with the label's first letter shows that the cut is at the end.
    EXPECT_EQ(drawn.rfind(u"A", 0), 0u);
    // The button spans 100 to 300 and keeps 8 free at each side, which is also why the fitting
    // below is given 184 of its 200 units.
    EXPECT_GE(left, 108);
    EXPECT_LE(right, 292);
    const UIStyle least = kit.ShrinkToFit(KitStyleButton, button.label, 184, 7.0 / 11.0);
    EXPECT_DOUBLE_EQ(least.size, 14.0);
    (void)top;
}

// A button that may take two lines: a label that will not go on one even set smaller takes a
// second where the button is tall enough, and reads whole there; in a button too low for two, or
// one that keeps to one line, it is cut as before.
TEST(UIWidgetLook, ALabelTooLongForOneLineGoesOnToASecondBeforeItIsCut) {
    ASSERT_TRUE(InstallUIFaces());
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 640, 480});
    CUIButton button(1, u"Start - waiting for Wilhelmina Mawdsley-Wodehouse", true);
    const struct {
        bool twoLines;
        double height;
        bool whole;
    } cases[] = {{true, 52, true}, {true, 30, false}, {false, 52, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        SCOPED_TRACE(c.twoLines);
        sink.Clear();
        button.twoLines = c.twoLines;
        const UIRect r{32, 100, 266, c.height};
        button.Paint(kit, r, false);
        std::vector<int32_t> tops;
        std::u16string drawn;
        int32_t left = 1 << 30, right = 0, bottom = 0;
        for (const UIDrawRecord& rec : sink.Records()) {
            if (rec.kind != 1) continue;
            // Letters on one line share their top, so a new top marks a new line. The space added
            // stands for the break between the two lines.
            if (tops.empty() || tops.back() != rec.top) {
                if (!tops.empty()) drawn += u' ';
                tops.push_back(rec.top);
            }
            drawn += rec.Text();
            left = std::min(left, rec.left);
            right = std::max(right, rec.right);
            bottom = std::max(bottom, rec.bottom);
        }
        EXPECT_EQ(tops.size(), c.whole ? 2u : 1u);
        // In a cut label the dots must be the last three characters; in a whole one they must not
        // occur at all.
        EXPECT_EQ(drawn.find(u"..."), c.whole ? std::u16string::npos : drawn.size() - 3) << Narrow(drawn);
        // Inside the button, in pixels: design units at 640x480 are 0.625 of a pixel.
        EXPECT_GE(left, UIRound(0.625 * r.x));
        EXPECT_LE(right, UIRound(0.625 * (r.x + r.w)));
        EXPECT_GE(tops.front(), UIRound(0.625 * r.y));
        EXPECT_LE(bottom, UIRound(0.625 * (r.y + r.h)));
    }
}

TEST(UIWidgetLook, TableCellsFitTheirWidth) {
    ASSERT_TRUE(InstallUIFaces());
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    CUITableRow row(5);
    UITableCell& cell = row.AddCell(10, 120, u"averyveryverylongname_of_a_level.lvl", KitStyleTableRow,
                                    KitStyleTableRowFocused, kUIText, 0);
    cell.middleEllipsis = true;
    cell.subText = u"sub line";
    row.Paint(kit, UIRect{0, 0, 600, 60}, false);
    int32_t texts = 0;
    for (const UIDrawRecord& rec : sink.Records()) {
        if (rec.kind != 1) continue;
        ++texts;
        // The cell starts at 10 and is 120 wide, and design units are pixels at this size; one
        // pixel more is allowed. The limit holds for the long name and the line under it alike.
        EXPECT_LE(rec.right, 10 + 120 + 1);
    }
    // Guards against a loop that passes because hardly anything was drawn.
    EXPECT_GT(texts, 2);
}

}  // namespace

// The prompt strip and the kit board.
#include <gtest/gtest.h>

#include "support/SurfaceBlock.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIKitScreen.h"
#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

namespace {

using test_support::SurfaceBlock;

// InputMode is global, so it is put back when the test ends; the destructor does so after a failed
// ASSERT too.
struct ModeGuard {
    int32_t saved = InputMode;
    ~ModeGuard() { InputMode = saved; }
};

// Joins the drawn texts in drawing order with a bar after each, so that one comparison covers key
// caps and labels. Other records are left out.
std::u16string Texts(const CUIRecordSink& sink) {
    std::u16string all;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1) all += std::u16string(r.Text()) + u"|";
    return all;
}

TEST(UIPrompts, GlyphsFollowTheInputMode) {
    ASSERT_TRUE(InstallUIFaces());
    ModeGuard guard;
    CUIPrompts strip;
    strip.Add(kActionUp, u"Select", kActionDown);
    strip.Add(kActionAccept, u"Confirm", kActionSelect);
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    InputMode = kInputKeyboard;
    strip.Paint(kit, UIRect{0, 0, 1000, 26}, false);
    EXPECT_EQ(Texts(sink), u"W|S|Select|ENTER|X|Confirm|");
    sink.Clear();
    InputMode = kInputController;
    strip.Paint(kit, UIRect{0, 0, 1000, 26}, false);
    // One direction pad (no text), then two round buttons.
    EXPECT_EQ(Texts(sink), u"Select|A|X|Confirm|");
    std::vector<UIPromptBox> boxes;
    // Measured while the controller mode is still set, so the boxes are those of round buttons and
    // not of key caps. Prompts are 20 apart, and the total ends at the last box without a gap
    // after it.
    const double total = CUIPrompts::Measure(kit, strip.entries, 0, 0, false, &boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[1].x, boxes[0].w + 20);
    EXPECT_DOUBLE_EQ(total, boxes[1].x + boxes[1].w);
    // Two buttons of 26 with 6 between them, then 8 before the label.
    EXPECT_DOUBLE_EQ(boxes[1].w, 26 + 6 + 26 + 8 + kit.MeasureDesign(KitStyleBody, u"Confirm"));
}

TEST(UIPrompts, NarrowStripsKeepTheLastPrompt) {
    ASSERT_TRUE(InstallUIFaces());
    CUIPrompts strip;
    strip.Add(kActionUp, u"Select", kActionDown);
    strip.Add(kActionAccept, u"Confirm");
    strip.Add(kActionBack, u"Back");
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    // No prompt fits in a width of 5, yet the last one added must remain, which here is the way
    // back.
    const auto none = strip.Fit(kit, 5);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, u"Back");
    EXPECT_EQ(strip.Fit(kit, 2000).size(), 3u);
}

TEST(UIPrompts, ClickingBackActsLikeEsc) {
    ASSERT_TRUE(InstallUIFaces());
    ModeGuard guard;
    // The test looks for the text "ESC", which is drawn only for the keyboard.
    InputMode = kInputKeyboard;
    struct Screen : CUIScreen {} screen;
    // Gives the screen something to focus, so that the check below can show that a click on the
    // strip doesn't take the focus away.
    screen.AddWidget(std::make_unique<CUIRow>(1, u"Row"))->rect = UIRect{0, 0, 300, 50};
    // The screen owns the widget; the pointer stays usable as long as the screen lives.
    auto* strip = screen.AddWidget(std::make_unique<CUIPrompts>());
    strip->Add(kActionAccept, u"Confirm");
    strip->Add(kActionBack, u"Back");
    strip->rect = UIRect{400, 600, 560, 26};
    screen.FocusFirst();
    CUIRecordSink sink;
    // Scale 1.5, so the design positions below are multiplied by 1.5 to become click positions in
    // pixels.
    const UIKit kit(sink, PixelRect{0, 0, 1920, 1080});
    screen.Render(kit);
    // A click where the Esc cap is drawn, at the right end of the right-aligned strip.
    int32_t escX = -1;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1 && r.Text() == u"ESC") escX = r.left + 1;
    // 680 is the middle of the strip, 400 + 560 / 2.
    ASSERT_GT(escX, int32_t(680 * 1.5)) << "no Esc cap in the strip's right half";
    EXPECT_EQ(screen.Click(escX, int32_t(610 * 1.5)), screen.KeyDown(27));
    EXPECT_EQ(screen.Click(escX, int32_t(610 * 1.5)).kind, kOutcomeBack);
    EXPECT_EQ(screen.FocusIndex(), 0);
    // This point lies inside the strip's rectangle but left of the right-aligned prompts: only the
    // prompts themselves answer a click.
    EXPECT_EQ(screen.Click(int32_t(401 * 1.5), int32_t(610 * 1.5)).kind, kOutcomeNothing) << "left of the strip";
}

TEST(UIKitBoard, BuildsEveryWidgetInItsPlace) {
    ASSERT_TRUE(InstallUIFaces());
    CUIKitScreen board;
    board.Build(false);
    ASSERT_EQ(board.WidgetCount(), 16);
    EXPECT_EQ(board.FocusedWidget()->id, 1);
    EXPECT_EQ(board.WidgetById(6)->rect, (UIRect{0, 586, 420, 54}));
    EXPECT_EQ(board.WidgetById(9)->rect, (UIRect{840, 370, 180, 48}));
    EXPECT_FALSE(board.WidgetById(9)->enabled);
    EXPECT_EQ(board.WidgetById(12)->rect, (UIRect{710, 462, 302, 26}));
    // The strip at the bottom is looked up by position, as the last of the 16 widgets.
    EXPECT_EQ(board.WidgetAt(15)->rect, (UIRect{460, 620, 560, 26}));
    EXPECT_EQ(board.BackdropTint(), 0x70000000u);
    EXPECT_DOUBLE_EQ(board.ViewShiftX(), 210);
    EXPECT_FALSE(static_cast<CUIField*>(board.WidgetById(14))->editing);
    EXPECT_TRUE(static_cast<CUIField*>(board.WidgetById(15))->refused);
    // Down from the last row wraps to Play; right from a row goes to the nearest widget.
    board.Focus(6);
    EXPECT_EQ(board.Act(kActionDown).id, 1);
    board.Focus(2);
    EXPECT_EQ(board.Act(kActionRight).id, 7);
    // Building again starts afresh: the focus, moved to 7 just before, is back on 1.
    board.Build(true);
    EXPECT_TRUE(static_cast<CUIField*>(board.WidgetById(14))->editing);
    EXPECT_EQ(board.FocusedWidget()->id, 1);
}

TEST(UIKitBoard, PanelRunsTheFullHeightAndTheFooterFollowsTheBottom) {
    ASSERT_TRUE(InstallUIFaces());
    CUIKitScreen board;
    board.Build(false);
    // The three sizes give scales of 1, 1.25 and 0.625, and so design heights of 720, 819.2 and
    // 768. What hangs on the bottom must follow these, while the rest stays in place.
    for (const auto& size : {std::pair{1280, 720}, std::pair{1280, 1024}, std::pair{640, 480}}) {
        SurfaceBlock block(size.first, size.second, 0xFF000000u);
        board.DrawCanvas(block.surface, Rect{0, 0, size.first, size.second}, 0, 0);
        const double s = UILayoutScale(size.first, size.second);
        const double H = size.second / s;
        EXPECT_DOUBLE_EQ(board.LaidOutHeight(), H);
        // The panel's colour at its bottom-left, the blue footer square, a row where the layout put it.
        const auto px = [&](double x, double y) { return block.At(UIRound(x * s), UIRound(y * s)) & 0xFFFFFF; };
        // The panel is not quite opaque. At alpha 0xF5, 245 of 255, the red 0x0D over black gives
        // 13 * 245 / 255 = 12.5, drawn as 0x0C.
        EXPECT_EQ(px(5, H - 2), 0x0C0F12u) << size.first << "x" << size.second;  // 0xF50D1013 over black
        EXPECT_EQ(px(47, H - 32), 0x7FB2FFu);
        EXPECT_EQ(px(10, 330), 0xF2B33Du) << "the focused row is amber";
        // The swatches start at 461 and are 40 apart; the sixth begins after five steps, and 10
        // more lands inside it.
        EXPECT_EQ(px(461 + 40 * 5 + 10, 70), 0xF2B33Du) << "the sixth swatch";
        EXPECT_EQ(px(430, 100), 0x000000u);
        EXPECT_EQ(board.WidgetById(7)->rect.x, 460) << "widgets keep their design places";
    }
}

TEST(UIKitBoard, TheSecondFieldShowsTheTypingBorderOnlyWhenTyping) {
    ASSERT_TRUE(InstallUIFaces());
    CUIKitScreen board;
    for (bool typing : {false, true}) {
        board.Build(typing);
        // A new surface for each pass, so that nothing from the first drawing can be taken for the
        // second.
        SurfaceBlock block(1280, 720, 0xFF000000u);
        board.DrawCanvas(block.surface, Rect{0, 0, 1280, 720}, 0, 0);
        EXPECT_EQ(block.At(650, 540) & 0xFFFFFF, typing ? 0xF2B33Du : 0x8A949Eu);
        EXPECT_EQ(block.At(840, 540) & 0xFFFFFF, 0xFF8A80u) << "refused";
        EXPECT_EQ(block.At(460, 540) & 0xFFFFFF, 0x8A949Eu);
        // One pixel in from the left edge tells the border's width: amber means it is 2 wide,
        // otherwise the field's own background shows.
        EXPECT_EQ(block.At(651, 540) & 0xFFFFFF, typing ? 0xF2B33Du : 0x14181Du) << "2 wide only while typing";
    }
}

}  // namespace

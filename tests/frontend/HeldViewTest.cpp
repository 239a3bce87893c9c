// C while flying holds the view still, and again has it follow the ship. There is no menu bar to
// carry Centre on Player's check mark: the HUD says the view is held, with the key that has it
// follow again. Keys go in as the window's messages, a key held down among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/HudScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/ScreenMockups.h"
#include "support/SurfaceBlock.h"
#include "ui/InputMapping.h"
#include "ui/UIKit.h"

namespace {

struct HeldView : ::testing::Test {
    int32_t keptBindings[kBindingActions][kBindingSlots] = {};

    void SetUp() override {
        std::copy(&g_Settings.keyBindings[0][0], &g_Settings.keyBindings[0][0] + kBindingActions * kBindingSlots,
                  &keptBindings[0][0]);
        flow_test::FlyTheFirstBuiltLevel();
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        std::copy(&keptBindings[0][0], &keptBindings[0][0] + kBindingActions * kBindingSlots,
                  &g_Settings.keyBindings[0][0]);
        // The next run starts with the view on its ship, as a new game does.
        CentreOnPlayer = 1;
        plat::SetFixedClock(false);
        ResetFrontEndFlow();
    }
    // C as the window hears it: pressed, or repeating while held down.
    static void KeyC(bool repeat) {
        flow_test::WindowKeyDown('C', repeat);
        flow_test::LoopFrame();
    }
    // The HUD of this frame drawn in a 1280 x 720 window.
    static fyqtest::Rendered Hud() {
        UpdateHudScreen();
        fyqtest::Rendered out;
        fyqtest::Render(HudScreen, {1280, 720}, out);
        return out;
    }
    // The view's note and its key cap, each in amber on the HUD.
    static bool SaysHeld(const fyqtest::Rendered& hud) { return fyqtest::DrewLine(hud.sink, u"VIEW HELD"); }
    static bool ShowsCap(const fyqtest::Rendered& hud, std::u16string_view key) {
        for (const UIDrawRecord& r : fyqtest::TextsStartingWith(hud.sink, key))
            if (r.Text() == key && r.colour == kUIAmber) return true;
        return false;
    }
    static bool ShowsCapC(const fyqtest::Rendered& hud) { return ShowsCap(hud, u"C"); }
    // A key as the window hears it, and a pass of the loop.
    static void Key(int32_t vk) {
        flow_test::WindowKeyDown(vk);
        flow_test::LoopFrame();
    }
};

// The texts drawn on the row of the screen whose label reads these words, left to right, the
// label's own letters left out (a tracked text comes a letter a call).
std::vector<std::u16string> RowTexts(const CUIRecordSink& sink, std::u16string_view label) {
    std::u16string wanted;
    for (char16_t c : label)
        if (c != u' ') wanted += c;
    // The label is drawn a letter a call: its letters share a top.
    std::map<int32_t, std::u16string> lines;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1) lines[r.top] += r.Text();
    int32_t top = -1;
    for (const auto& [at, line] : lines) {
        std::u16string bare;
        for (char16_t c : line)
            if (c != u' ') bare += c;
        if (bare == wanted) top = at;
    }
    std::vector<const UIDrawRecord*> row;
    const UIDrawRecord* first = nullptr;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1 && r.top == top && first == nullptr) first = &r;
    if (first == nullptr) return {};
    const int32_t middle = (first->top + first->bottom) / 2;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1 && r.top != top && std::abs((r.top + r.bottom) / 2 - middle) <= 12) row.push_back(&r);
    std::sort(row.begin(), row.end(), [](const UIDrawRecord* a, const UIDrawRecord* b) { return a->left < b->left; });
    std::vector<std::u16string> texts;
    for (const UIDrawRecord* r : row) texts.emplace_back(r->Text());
    return texts;
}

// The Controls page as the player sees it in a 1280 x 720 window: the key cap the row that says
// which key holds the view shows first (the keyboard's column); empty without the row.
std::u16string HoldKeyShown() {
    fyqtest::Rendered page;
    fyqtest::Render(OptionsScreen, {1280, 720}, page);
    const std::vector<std::u16string> texts = RowTexts(page.sink, u"HOLD THE VIEW");
    return texts.empty() ? std::u16string() : texts.front();
}

TEST_F(HeldView, CHoldsTheViewStillAndTheHudSaysSoUntilCAgain) {
    ASSERT_TRUE(CameraFollowsShip());
    EXPECT_FALSE(SaysHeld(Hud())) << "a view that follows the ship needs no word";

    KeyC(false);
    EXPECT_FALSE(CameraFollowsShip()) << "C did not hold the view";
    const fyqtest::Rendered held = Hud();
    EXPECT_TRUE(SaysHeld(held)) << "the HUD does not say the view is held";
    EXPECT_TRUE(ShowsCapC(held)) << "the HUD does not say which key follows the ship again";
    EXPECT_EQ(fyqtest::RecordsOutside(held.sink, {1280, 720}), 0);

    KeyC(false);
    EXPECT_TRUE(CameraFollowsShip()) << "C again did not follow the ship";
    EXPECT_FALSE(SaysHeld(Hud())) << "the note stayed after the view followed the ship again";

    // A player who flies with C keeps C for the ship: the view held another way says so without
    // offering C.
    KeyC(false);
    g_Settings.keyBindings[kControlGrapple][1] = 'C';
    const fyqtest::Rendered bound = Hud();
    EXPECT_TRUE(SaysHeld(bound));
    EXPECT_FALSE(ShowsCapC(bound)) << "C is offered while it flies the ship";
    KeyC(false);
    EXPECT_FALSE(CameraFollowsShip()) << "a C bound to the ship moved the view";
}

// A player who puts C on Grapple (Esc, the pause menu's Options, the Controls page, Grapple, Enter, C)
// flies with C; the view is held by V instead, and the Controls page says so where C was put on.
TEST_F(HeldView, CPutOnAControlFliesTheShipAndTheControlsPageNamesTheKeyThatHoldsTheViewNow) {
    Key(27);
    ASSERT_TRUE(RunPaused);
    ASSERT_TRUE(PauseMenuScreen.Focus(17));  // Options
    Key(13);
    ASSERT_EQ(CurrentScreen(), &OptionsScreen);
    // E pages on to Controls (the options open on the page they were left at).
    for (int32_t page = 0; page < 4 && OptionsScreen.Tab() != 2; ++page) Key('E');
    ASSERT_EQ(OptionsScreen.Tab(), 2);
    EXPECT_EQ(HoldKeyShown(), u"C") << "before: C holds the view";
    ASSERT_TRUE(OptionsScreen.Focus(kOptionFirstBinding + kControlGrapple));
    Key(13);
    ASSERT_EQ(BindingWaitAction, kControlGrapple);
    Key('C');
    ASSERT_EQ(g_Settings.keyBindings[kControlGrapple][0], 'C') << "C was not put on Grapple";
    EXPECT_EQ(HoldKeyShown(), u"V")
        << "the Controls page does not say which key holds the view now";

    Key(27);  // back to the pause menu
    Key(27);  // and flying again
    ASSERT_FALSE(RunPaused);
    ASSERT_EQ(CurrentScreen(), nullptr);
    KeyC(false);
    EXPECT_TRUE(CameraFollowsShip()) << "C moved the view while it flies the ship";
    Key('V');
    EXPECT_FALSE(CameraFollowsShip()) << "V did not hold the view";
    const fyqtest::Rendered held = Hud();
    EXPECT_TRUE(SaysHeld(held));
    EXPECT_TRUE(ShowsCap(held, u"V")) << "the HUD does not say V has the ship followed again";
    Key('V');
    EXPECT_TRUE(CameraFollowsShip()) << "V again did not follow the ship";
}

// The HUD as the game draws it into a 1280 x 720 frame (design units are pixels there), over black.
test_support::SurfaceBlock DrawnHud() {
    test_support::SurfaceBlock frame(1280, 720, 0xFF000000u);
    HudScreen.DrawCanvas(frame.surface, Rect{0, 0, 1280, 720}, 0, 0);
    return frame;
}

// A session's line too wide to sit between the time and the edge drops below the boxes at the
// top; the view held has its box under the time, and the line drops below that box too, never
// onto it: the box is drawn the same with the line as without it.
TEST_F(HeldView, ASessionLineDroppedBelowTheTimeLeavesTheViewHeldBoxAsItWas) {
    KeyC(false);
    ASSERT_FALSE(CameraFollowsShip());
    ASSERT_FALSE(HudScreen.viewNote.IsEmpty()) << "the loop's HUD does not say the view is held";
    const test_support::SurfaceBlock alone = DrawnHud();

    // As long as a line naming players can be: the whole width of the HUD.
    HudScreen.banner = u"WAITING FOR PLAYER 2, PLAYER 3, PLAYER 4 AND PLAYER 5, WHOSE LINKS TO THIS MACHINE ARE ALL "
                       u"SLOW (ROUND TRIP 400 MS)";
    CUIRecordSink measure;
    const CHudScreen::Boxes boxes = HudScreen.HudLayout(UIKit(measure, PixelRect{0, 0, 1280, 720}));
    const UIRect view = boxes[CHudScreen::kViewBox];
    const UIRect line = boxes[CHudScreen::kBannerBox];
    ASSERT_GT(view.w, 0);
    ASSERT_GE(line.y, boxes[CHudScreen::kTimeBox].Bottom()) << "the line did not drop below the time";
    ASSERT_LT(line.x, view.Right()) << "the line does not reach over the view's box at its side";
    const test_support::SurfaceBlock withLine = DrawnHud();
    EXPECT_GT(withLine.CountNot(0xFF000000u), alone.CountNot(0xFF000000u)) << "the line is not drawn";

    // The box and a margin of a few pixels round it.
    int32_t changed = 0;
    for (int32_t y = std::max(0, int32_t(view.y) - 3); y < std::min(720, int32_t(view.Bottom()) + 3); ++y)
        for (int32_t x = std::max(0, int32_t(view.x) - 3); x < std::min(1280, int32_t(view.Right()) + 3); ++x)
            changed += alone.At(x, y) != withLine.At(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0) << "the dropped line is drawn over the view held box";
    HudScreen.banner = CTString();
}

// Held down, C repeats: only the press counts, so the view held by it stays held.
TEST_F(HeldView, HoldingCDownChangesTheViewOnce) {
    KeyC(false);
    ASSERT_FALSE(CameraFollowsShip());
    for (int32_t i = 0; i < 5; ++i) {
        KeyC(true);
        EXPECT_FALSE(CameraFollowsShip()) << "repeat " << i << " of a held C let the view follow again";
    }
    EXPECT_TRUE(SaysHeld(Hud()));
}

}  // namespace

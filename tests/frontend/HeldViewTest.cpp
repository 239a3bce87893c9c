// C while flying holds the view still, and again has it follow the ship. There is no menu bar to
// carry Centre on Player's check mark: the HUD says the view is held, with the key that has it
// follow again. Keys go in as the window's messages, a key held down among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
#include "support/ScreenMockups.h"
#include "ui/InputMapping.h"
#include "ui/UIKit.h"

namespace {

struct HeldView : ::testing::Test {
    int32_t keptBindings[kBindingActions][kBindingSlots] = {};

    void SetUp() override {
        std::copy(&g_Settings.keyBindings[0][0], &g_Settings.keyBindings[0][0] + kBindingActions * kBindingSlots,
                  &keptBindings[0][0]);
        plat::SetFixedClock(true);
        ResetFrontEndFlow();
        TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
        RefreshBestScores();
        SetFrontEndState(kStateMainMenu);
        const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
        ASSERT_NE(first, nullptr);
        PlayChosenLevel(first->number);
        ASSERT_EQ(FrontEndState, kStateFlying);
        flow_test::LoopFrame();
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
    static bool ShowsCapC(const fyqtest::Rendered& hud) {
        for (const UIDrawRecord& r : fyqtest::TextsStartingWith(hud.sink, u"C"))
            if (r.Text() == u"C" && r.colour == kUIAmber) return true;
        return false;
    }
};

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

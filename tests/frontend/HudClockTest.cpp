// The HUD's clock of a run in flight, as the HUD screen draws it: whole seconds and tenths, the
// tenths cut and never rounded up, so that the clock never shows a time not yet flown.
#include <gtest/gtest.h>

#include <string>

#include "FlowTestSupport.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/HudScreen.h"
#include "support/ScreenMockups.h"
#include "world/World.h"

namespace {

struct HudClock : ::testing::Test {
    void SetUp() override { flow_test::FlyTheFirstBuiltLevel(); }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        plat::SetFixedClock(false);
        ResetFrontEndFlow();
    }
};

TEST_F(HudClock, ShowsTheTenthsFlownCutNotRounded) {
    const struct {
        uint32_t steps;  // of 8 ms since the clock started
        const char16_t* shown;
    } cases[] = {
        {1549, u"12.3"},  // 12.392 s
        {1545, u"12.3"},  // 12.36 s
        {1245, u"9.9"},   // 9.96 s
        {1250, u"10.0"},  // 10.0 s
        {12, u"0.0"},     // 0.096 s
        {625, u"5.0"},
    };
    ASSERT_LT(g_RunClock.end, 0) << "the run is still flying";
    for (const auto& c : cases) {
        g_World.stepCount = static_cast<uint32_t>(g_RunClock.start) + c.steps;
        UpdateHudScreen();
        ASSERT_EQ(HudOverlayScreen, &HudScreen);
        fyqtest::Rendered hud;
        fyqtest::Render(HudScreen, {1280, 720}, hud);
        bool drawn = false;
        for (const UIDrawRecord& r : fyqtest::TextsStartingWith(hud.sink, c.shown)) drawn = drawn || r.Text() == c.shown;
        EXPECT_TRUE(drawn) << c.steps << " steps: the HUD drew " << plat::Utf16ToUtf8(HudScreen.timeText.View());
    }
}

}  // namespace

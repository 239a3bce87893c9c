// The tow hint teaches once: a player who tows a drum home through the real loop does not see
// "Tow it back to the waste collector" again, in the next run or after a restart, because the
// settings file the result screen writes says so.
#include <gtest/gtest.h>

#include <string>

#include "app/Entry.h"
#include "app/MainLoop.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "screens/HudScreen.h"
#include "support/LoopDriving.h"
#include "world/World.h"

namespace tow_hint {

constexpr int32_t kVkReturn = 13;

using fyqtest::LoopPass;
using fyqtest::PressKey;

struct Flight {
    int32_t hookedFrames = 0;
    int32_t towHintFrames = 0;
};

// Enter on the focused level of the level select, and the pilot flies it to its result.
Flight FlyToResult() {
    Flight flight;
    PressKey(kVkReturn);
    EXPECT_EQ(FrontEndState, kStateFlying) << "the level did not start";
    if (FrontEndState != kStateFlying) return flight;
    fyqtest::PilotTheRunInPlay();
    for (int32_t frame = 0; frame < 90 * 60 && FrontEndState != kStateResult; ++frame) {
        LoopPass();
        if (FrontEndState != kStateFlying || !g_RunRoster.LocalShip()) continue;
        if (g_RunRoster.LocalShip()->RodObject()) ++flight.hookedFrames;
        if (HudScreen.hint == u"Tow it back to the waste collector") ++flight.towHintFrames;
    }
    EXPECT_EQ(FrontEndState, kStateResult) << "the pilot did not finish; it was in mode " << fyqtest::LoopPilot().mode;
    return flight;
}

TEST(TowHint, ADrumTowedHomeEndsTheTowHintForGoodAndTheSettingsFileSaysSo) {
    const SettingsValues saved = g_Settings;
    plat::SetFixedClock(true);
    ResetFrontEndFlow();
    TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
    g_Settings.scores.DeleteAll();  // the run takes a place: the result screen keeps the settings
    RefreshBestScores();
    g_Settings.readOnly = 0;
    g_Settings.hintGrapple = 1;
    g_Settings.hintTow = 1;
    SetLoopInputScript(fyqtest::LoopPilotScript);
    SetFrontEndState(kStateMainMenu);
    ASSERT_TRUE(CurrentScreen()->Focus(2));
    PressKey(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);

    const Flight first = FlyToResult();
    EXPECT_GT(first.towHintFrames, 0) << "the tow hint never showed while the drum was towed";
    EXPECT_EQ(g_Settings.hintTow, 0) << "the drum came home and the tow hint stays on";
    PressKey(kVkReturn);  // keeps the name typed for the run
    PressKey(kVkReturn);  // Done: the settings are written
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    plat::SettingsStore written(plat::SettingsStore::Instance().Path());
    uint32_t stored = 1;
    EXPECT_TRUE(written.ReadNumber(u"Hint_Tow", stored));
    EXPECT_EQ(stored, 0u) << "the settings file keeps the tow hint on";

    const Flight second = FlyToResult();
    EXPECT_GT(second.hookedFrames, 0) << "the pilot towed nothing in the second run";
    EXPECT_EQ(second.towHintFrames, 0) << "the tow hint came back";

    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
    g_Settings.scores.DeleteAll();
    static_cast<SettingsValues&>(g_Settings) = saved;
}

}  // namespace tow_hint

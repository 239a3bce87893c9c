// A player's road through the front end, with no window: the main menu, Play, the level select,
// the first level flown by the pilot through the real loop with a pause on the way, and the
// result with that run flown again behind it; keys go in as the window's messages and every
// screen is drawn on the record sink.
#include <gtest/gtest.h>

#include <string>

#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "content/Catalogue.h"
#include "platform/Text.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "support/RecordingQuadRenderer.h"
#include "render/ViewHost.h"
#include "screens/HudScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "render/FontAtlas.h"
#include "world/TextSprite.h"
#include "support/LoopDriving.h"
#include "support/ScreenMockups.h"
#include "world/World.h"

namespace {

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkDown = 40;

void Pass() { fyqtest::LoopPass(); }
void Press(int32_t vk) { fyqtest::PressKey(vk); }

// The current screen (or the HUD) drawn in a 1280 x 720 window.
fyqtest::Rendered Draw(CUIScreen* screen) {
    fyqtest::Rendered out;
    if (screen) fyqtest::Render(*screen, {1280, 720}, out);
    return out;
}

// The main menu on the built levels with Play focused, as the window's creation leaves it, on a
// clock that moves only when a pass says so.
void OpenMainMenu() {
    plat::SetFixedClock(true);
    ResetFrontEndFlow();
    TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
    RefreshBestScores();
    SetFrontEndState(kStateMainMenu);
    ASSERT_TRUE(MainMenuScreen.Focus(2));
}

TEST(MenuFlow, MainMenuLevelSelectAFlownLevelAndItsResult) {
    ASSERT_NO_FATAL_FAILURE(OpenMainMenu());
    SetLoopInputScript(fyqtest::LoopPilotScript);
    g_Settings.hintGrapple = 1;
    g_Settings.hintTow = 1;
    g_Settings.keyBindings[kControlGrapple][0] = 40;  // Down, as a new player has it

    fyqtest::Rendered menu = Draw(CurrentScreen());
    EXPECT_TRUE(fyqtest::DrewLine(menu.sink, u"QUORVANE"));
    EXPECT_TRUE(fyqtest::DrewLine(menu.sink, u"PLAY"));
    EXPECT_TRUE(fyqtest::DrewLine(menu.sink, u"QUIT"));

    Press(kVkDown);
    EXPECT_EQ(MainMenuScreen.FocusedWidget()->id, 20) << "Down moves to Multiplayer";
    plat::PostKeyDown(38);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateLevelSelect) << "Enter on Play opens the level select";
    fyqtest::Rendered select = Draw(CurrentScreen());
    EXPECT_TRUE(fyqtest::DrewLine(select.sink, u"ROCK GARDEN"));
    const int32_t chosen = LevelSelectFocusedLevel();
    ASSERT_NE(chosen, 0) << "the level select focuses a level";

    // The level behind the level select had settled on another level before this one was chosen.
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o; o = o->next) {
        const auto* other = static_cast<const CLevelObject*>(o);
        if (other->number != chosen) FocusedLevelId = other->id;
    }
    ASSERT_FALSE(FocusedLevelId.IsEmpty());
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateFlying) << "Enter on a level flies it";
    EXPECT_EQ(LastFlownLevel, chosen);
    EXPECT_EQ(CurrentScreen(), nullptr);
    fyqtest::PilotTheRunInPlay();

    Pass();
    ASSERT_NE(HudOverlayScreen, nullptr) << "no HUD while flying";
    EXPECT_TRUE(HudScreen.hint == u"Hold to reach for the drum");
    EXPECT_TRUE(HudScreen.keyCap == u"Down");
    EXPECT_EQ(HudScreen.itemsTotal, 0) << "a race has no items box";
    // With nothing bound to Grapple there is nothing to teach.
    const int32_t bound[2] = {g_Settings.keyBindings[kControlGrapple][0], g_Settings.keyBindings[kControlGrapple][1]};
    g_Settings.keyBindings[kControlGrapple][0] = 0;
    UpdateHudScreen();
    EXPECT_TRUE(HudScreen.hint.IsEmpty());
    EXPECT_TRUE(HudScreen.keyCap.IsEmpty());
    g_Settings.keyBindings[kControlGrapple][0] = bound[0];

    for (int32_t frame = 0; frame < 120; ++frame) Pass();
    fyqtest::Rendered hud = Draw(HudOverlayScreen);
    const CTString time = HudTimeText(static_cast<int32_t>(g_World.GetStep()), g_RunClock.start);
    EXPECT_TRUE(fyqtest::DrewLine(hud.sink, time.View())) << "the HUD shows the time flown";

    Press(kVkEscape);
    ASSERT_EQ(RunPaused, 1) << "Esc pauses";
    const uint32_t pausedAt = g_World.GetStep();
    for (int32_t frame = 0; frame < 30; ++frame) Pass();
    EXPECT_EQ(g_World.GetStep(), pausedAt) << "a paused run does not step";
    fyqtest::Rendered pause = Draw(CurrentScreen());
    EXPECT_TRUE(fyqtest::DrewLine(pause.sink, u"PAUSED"));
    EXPECT_TRUE(fyqtest::DrewLine(pause.sink, u"RESUME"));
    Press(kVkEscape);
    EXPECT_EQ(RunPaused, 0) << "Esc on the pause menu resumes";

    bool sawTowHint = false;
    for (int32_t frame = 0; frame < 90 * 60 && FrontEndState != kStateResult; ++frame) {
        Pass();
        if (FrontEndState == kStateFlying && HudScreen.hint == u"Tow it back to the waste collector") {
            sawTowHint = true;
            EXPECT_EQ(g_Settings.hintGrapple, 0) << "the reach hint is learnt once the drum is hooked";
        }
    }
    EXPECT_TRUE(sawTowHint) << "the tow hint never showed";
    ASSERT_EQ(FrontEndState, kStateResult) << "the pilot did not finish; it was in mode " << fyqtest::LoopPilot().mode;
    EXPECT_EQ(LastRun.finished, 1);
    EXPECT_EQ(LastRunPlace, 1);
    // Behind the result: the level just flown, flown again by the run just made.
    EXPECT_TRUE(TheBackdrop.active) << "nothing flies behind the result";
    EXPECT_EQ(plat::Utf16ToUtf8(TheBackdrop.level.View()), plat::Utf16ToUtf8(LastRun.levelId.View()));
    ASSERT_FALSE(LastRun.ghost.poses.empty());
    ASSERT_EQ(TheBackdrop.ghost.poses.size(), LastRun.ghost.poses.size()) << "another run flies behind the result";
    EXPECT_TRUE(TheBackdrop.ghost.poses.back().Matches(LastRun.ghost.poses.back()));
    fyqtest::Rendered result = Draw(CurrentScreen());
    EXPECT_TRUE(fyqtest::DrewLine(result.sink, u"DELIVERED"));
    EXPECT_TRUE(fyqtest::DrewLine(result.sink, u"DONE"));

    ASSERT_NE(CurrentScreen()->FocusedWidget(), nullptr);
    // A place on the table opens the name field: Enter keeps the name, then Enter on Done.
    Press(kVkReturn);
    EXPECT_EQ(FrontEndState, kStateResult);
    Press(kVkReturn);
    EXPECT_EQ(FrontEndState, kStateLevelSelect) << "Done goes back to the level select";
    EXPECT_EQ(LevelSelectFocusedLevel(), chosen) << "on the level just flown";
    Press(kVkEscape);
    EXPECT_EQ(FrontEndState, kStateMainMenu);

    StopBackdropRun();
    FocusedLevelId = CTString();
    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
}

uint8_t NoInput(uint32_t) { return 0; }

// A run out of time: the HUD's clock stops where the run did, at the level's limit, while the
// world flies on under "OUT OF TIME" and "YOU HAD 2 SECONDS".
TEST(MenuFlow, TheHudClockStopsWithARunOutOfTime) {
    ASSERT_NO_FATAL_FAILURE(OpenMainMenu());
    SetLoopInputScript(NoInput);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateFlying);
    TheCatalogue().level.header.timeLimit = 2.0;

    for (int32_t frame = 0; frame < 400 && FrontEndState == kStateFlying; ++frame) Pass();
    ASSERT_EQ(FrontEndState, kStateBanner) << "the run did not run out of time";
    EXPECT_EQ(LastRun.timeLimit, 2);
    UpdateHudScreen();
    const CTString atTheEnd = HudScreen.timeText;
    const uint32_t endedAt = g_World.GetStep();
    for (int32_t frame = 0; frame < 30 && FrontEndState == kStateBanner; ++frame) Pass();
    ASSERT_EQ(FrontEndState, kStateBanner);
    ASSERT_GT(g_World.GetStep(), endedAt + 30) << "the world flies on under the banner";
    UpdateHudScreen();
    EXPECT_EQ(HudScreen.timeText, atTheEnd);
    EXPECT_EQ(HudScreen.timeText, HudTimeText(g_RunClock.end, g_RunClock.start));
    const std::u16string shown(HudScreen.timeText.View());
    EXPECT_TRUE(shown == u"2.0" || shown == u"2.1") << plat::Utf16ToUtf8(shown);

    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
}

// The banner of a run out of time, flown through the real loop: its words in the world's first
// face and its figures in the second, both baked from the program's own faces.
TEST(MenuFlow, ARunOutOfTimeSaysSoInTheWorldsWordsAndFigures) {
    ASSERT_NO_FATAL_FAILURE(OpenMainMenu());
    SetLoopInputScript(NoInput);
    Press(kVkReturn);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateFlying);
    TheCatalogue().level.header.timeLimit = 1.0;
    for (int32_t frame = 0; frame < 300 && FrontEndState == kStateFlying; ++frame) Pass();
    ASSERT_EQ(FrontEndState, kStateBanner) << "the run did not run out of time";

    const CTextSprite* words = nullptr;
    const CTextSprite* figures = nullptr;
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next) {
        const auto* text = dynamic_cast<const CTextSprite*>(o);
        if (text && text->text == u"OUT OF TIME") words = text;
        if (text && text->text == u"YOU HAD 1 SECONDS") figures = text;
    }
    ASSERT_NE(words, nullptr);
    ASSERT_NE(figures, nullptr);
    const FontAtlas* large = WorldTextFont(0);
    const FontAtlas* figure = WorldTextFont(1);
    EXPECT_EQ(words->font, large);
    EXPECT_EQ(figures->font, figure);
    EXPECT_TRUE(large != &UiFont && figure != &HudFont) << "the world's faces fell back to the HUD's";
    EXPECT_EQ(large->faceName, u"Barlow Condensed");
    EXPECT_EQ(figure->faceName, u"IBM Plex Mono Medium");

    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
}

// The HUD's frame rate is each run's own: a run starts with none until its first second is
// over, and counts only its own frames, not the last run's nor the menus' time between.
TEST(MenuFlow, EachRunCountsItsOwnFrameRate) {
    ASSERT_NO_FATAL_FAILURE(OpenMainMenu());
    SetLoopInputScript(NoInput);
    const int32_t showFrameRate = g_Settings.showFrameRate;
    g_Settings.showFrameRate = 1;
    // Frames counted as a window's renderer counts them.
    auto* renderer = new RecordingQuadRenderer();
    std::unique_ptr<QuadRenderer> kept(renderer);
    g_ViewHost.renderer.swap(kept);
    const auto present = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            renderer->BeginFrame(64, 64, 0.0f, 64, 64);
            renderer->EndFrame(nullptr);
        }
    };
    const auto fps = [] { return plat::Utf16ToUtf8(HudScreen.fpsText.View()); };

    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    Press(kVkReturn);
    ASSERT_EQ(FrontEndState, kStateFlying);
    UpdateHudScreen();
    present(30);
    plat::AdvanceFixedClock(1000 * 1000000LL);
    UpdateHudScreen();
    EXPECT_EQ(fps(), "30 fps");

    // Out of the run and straight into the next one.
    CloseLevel(0);
    SetFrontEndState(kStateLevelSelect);
    plat::PostKeyDown(kVkReturn);
    Pass();
    ASSERT_EQ(FrontEndState, kStateFlying);
    UpdateHudScreen();
    EXPECT_EQ(fps(), "") << "the last run's frame rate shows in the new one";
    present(12);
    plat::AdvanceFixedClock(1000 * 1000000LL);
    UpdateHudScreen();
    EXPECT_EQ(fps(), "12 fps");

    CloseLevel(0);
    g_ViewHost.renderer.swap(kept);
    g_Settings.showFrameRate = showFrameRate;
    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
}

}  // namespace

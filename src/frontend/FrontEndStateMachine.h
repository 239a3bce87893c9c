// The front end's flow: one number says which global screen shows. SetFrontEndState switches it,
// tidies what the old state leaves and runs the new state's builder; CurrentScreen maps the state
// (and the pause) to the screen that takes input and is drawn. The pad's queued actions, the idle
// tick and the pause over a flown run live here too. Window thread only.
#pragma once

#include <cstdint>

#include "app/FrontEndHook.h"
#include "foundation/TString.h"

class CUIScreen;

extern uint8_t OptionsOverPause;
// What the view host draws over the flown world (pause menu or options), null otherwise.
extern CUIScreen* OverlayScreen;
extern int32_t BindingWaitAction;
extern int32_t ChoosingForRoom;
extern int32_t JoinByCodeMode;
extern int32_t TableLevel;
extern uint8_t TableFromLevelSelect;
extern uint8_t TableFromRecords;
extern CTString LevelSelectNotice;
extern CTString MultiplayerNotice;
extern CTString BackdropLevelKey;

// The level select's focus must rest on one level before the level behind the menus and its
// world table follow it.
struct LevelSelectDebounce {
    int32_t focused = -1;
    uint32_t since = 0;
    int32_t shown = -1;
};
extern LevelSelectDebounce SelectDebounce;
inline constexpr uint32_t kSelectSettleMs = 500;

// A state's screen and what entering it builds. States whose screens come later show a plain
// notice; 9 and 10 have no screen.
struct FrontEndStateHooks {
    CUIScreen* (*screen)() = nullptr;
    void (*enter)() = nullptr;
};
// The hooks of a state (0..16); a controller may replace them.
FrontEndStateHooks& StateHooks(int32_t state);

void SetFrontEndState(int32_t state);
CUIScreen* CurrentScreen();
// The pad's queued actions for the current screen, once a frame before messages.
void PollPadInput();
// The idle pass of the menus: the level select's debounce, and the current screen drawn.
void FrontEndTick();
void PauseRun();
void ResumeRun();

// The interface sounds of the outcome kinds (moves and back 18, the rest 19).
void PlayOutcomeSound(int32_t kind);

// Everything the flow keeps, back to how start-up leaves it.
// Tests start each case from it; the game starts the flow once and never needs it.
void ResetFrontEndFlow();

// The front end as this build has it: a stand-in for the menus (front-end flow issue) with the
// states the loop needs. State 0, the main menu, flies the first level of the built-in pack;
// the end of a run (state 11) offers that level again or the next one; every other menu state
// shows its notice and offers the first level. Keys are shown on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

class CLevelObject;
class WorldFont;

enum FrontEndStates : int32_t {
    kStateMainMenu = 0,
    kStateLevelSelect = 1,
    kStateMultiplayer = 5,
    kStateOnlineGames = 7,
    kStateLobby = 8,
    kStateFlying = 9,
    kStateBanner = 10,
    kStateResult = 11,
};

// A screen of the stand-in: lines of text and the keys it answers.
class StandInScreen {
public:
    virtual ~StandInScreen() = default;
    // A key code (Windows virtual-key numbers) pressed on this screen.
    virtual void Key(int32_t vk) = 0;
};

// One line of a stand-in screen: size 0 is the title face, 1 the text face; colour 0xRRGGBB.
struct StandInLine {
    CTString text;
    int32_t size = 1;
    uint32_t colour = 0xF8F6F4u;
};

extern int32_t FrontEndState;
extern uint32_t StateEnteredAt;   // when the state last changed (timeGetTime)
extern CTString FrontEndNotice[2];
extern CTString MultiplayerNotice;
extern int32_t InPlay;
extern int32_t RunPaused;

// Switches state; 9 and 10 are flying. Returns the state switched to.
int32_t SetFrontEndState(int32_t state);
// The current state's screen; null while flying unpaused.
StandInScreen* CurrentScreen();
// The lines the current screen shows (none while flying unpaused).
std::vector<StandInLine> CurrentScreenLines();
// Draws the lines centred over the view (the paused world under them) and presents the frame.
void ShowStandInScreen(const std::vector<StandInLine>& lines);
// One idle pass of the menus: acts on what the state asks and draws its screen.
void FrontEndTick();
void UpdateHudScreen();
void PauseRun();
void ResumeRun();
// Pads are not read until the input issue lands.
inline void PollPadInput() {}
inline void PollBackgroundResults() {}
void ToggleFullScreen();

// The art of the level's pack on the atlas plane; true when it is loaded or was loaded now. why
// (when given) says which of the pack's pictures could not be used, or is empty.
bool PrepareLevelArt(const CLevelObject* level, CTString* why = nullptr);
// Forgets which pack's art is loaded (the art must be prepared again).
void ForgetLevelArt();

// The fonts of the world's texts (banners): 0 the large one, 1 the smaller one. The front-end
// framework's world-text fonts replace these.
const WorldFont* BannerTextFont(int32_t index);

// Loads and starts a catalogue level (by number); false when it cannot be flown.
bool FlyLevelNumber(int32_t number);

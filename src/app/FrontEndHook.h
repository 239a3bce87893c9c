// The front end as the application reaches it: the screens, their flow and the HUD live above the
// application and connect themselves at start-up. The state words are the application's, since
// starting and ending a run writes them; everything else goes through the hook. Unconnected (the
// application's own tests), a bare hook keeps the state words and shows no screen.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class IUIOverlay;
class WorldFont;

enum FrontEndStates : int32_t {
    kStateMainMenu = 0,
    kStateLevelSelect = 1,
    kStateOptions = 2,
    kStateLevelTable = 3,
    kStateAbout = 4,
    kStateMultiplayer = 5,
    kStateJoin = 6,
    kStateOnlineGames = 7,
    kStateLobby = 8,
    kStateFlying = 9,
    kStateBanner = 10,
    kStateResult = 11,
    kStateUpdate = 12,
    kStateOnlineName = 13,
    kStateLevelsOnline = 14,
    kStateRecords = 15,
    kStateKitBoard = 16,
};
inline constexpr int32_t kFrontEndStateCount = 17;

extern int32_t FrontEndState;
extern uint32_t StateEnteredAt;  // when the state last changed (timeGetTime)
extern int32_t InPlay;           // 1 exactly in states 9 and 10
extern int32_t RunPaused;
// The level last started from a choice of the player's (the level select, a table, the command
// line): what Restart flies again; 0 none.
extern int32_t LastFlownLevel;

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;
    // The switch of states with everything the old state leaves and the new one builds.
    virtual void SetState(int32_t state);
    // Whether a screen takes input and is drawn now (none while a run is flown unpaused).
    virtual bool HasScreen() const { return false; }
    // What is drawn over the flown world this frame: the pause menu or options, else null.
    virtual IUIOverlay* Overlay() const { return nullptr; }
    // The idle pass of the menus: their polls and the frame of the current screen.
    virtual void Tick() {}
    // Once a frame before messages: the controller's queued actions for the screen.
    virtual void PollPad() {}
    // The window lost the focus: the controller's held buttons and queued actions are let go.
    virtual void ReleaseHeldInput() {}
    virtual void PollBackground() {}
    // Whether a worker is bringing in what the player's files must keep (a name the server is
    // registering for this key): a quit waits for it.
    virtual bool WorkToFinishAtQuit() const { return false; }
    // The quit waits for that: the screen says what it is finishing, and how not to wait.
    virtual void ShowWorkToFinish() {}
    // At quit, once the window is gone: what a worker has brought in that the player's files must
    // keep is kept; what is still on its way is let go.
    virtual void FinishBackgroundWork() {}
    // At start-up and when the player turns the update check on: the packs online and the version.
    virtual void StartBackgroundChecks() {}
    // Once the identity is read at start-up: the runs queued in the outbox are sent when they may be.
    virtual void ConfigureScoresClient() {}
    // The controller's input byte for the flown ship.
    virtual uint8_t PadGameBits() const { return 0; }
    // Fills the HUD for this frame; the overlay to draw as the HUD (null none).
    virtual IUIOverlay* UpdateHud() { return nullptr; }
    virtual void Pause();
    virtual void Resume();
    // A run starts from the screen shown now, which is left as a state switch would leave it;
    // the HUD starts afresh.
    virtual void LeaveForRun() {}
    // The window's input for the current screen (the window checks that one exists).
    virtual void KeyDown(int32_t /*virtualKey*/) {}
    // A key while a binding waits for one (repeats included): true when the wait took it.
    virtual bool BindingKey(int32_t /*virtualKey*/, bool /*repeat*/) { return false; }
    virtual void Char(char16_t /*c*/) {}
    virtual void MouseMove(int32_t /*x*/, int32_t /*y*/) {}
    virtual void Click(int32_t /*x*/, int32_t /*y*/) {}
    // The mouse wheel turned by notches (up positive) with the pointer at x, y.
    virtual void Wheel(int32_t /*x*/, int32_t /*y*/, int32_t /*notches*/) {}
    // Reads the screens' faces out of the program, on the worker that loads the fonts while the
    // window is made; WindowOpened, after it, finds them read.
    virtual void ReadFaces() {}
    // The window and its fonts are up (the screens' faces can be installed), or about to go.
    virtual void WindowOpened() {}
    virtual void WindowClosing() {}
    // A start-up failure shown on the screen of a state: the level select's or the
    // multiplayer menu's notice line.
    virtual void ShowNotice(int32_t state, const CTString& /*text*/) { SetState(state); }
    // The capture mode's screen by its name (the main menu for a name it does not know), filled
    // with sample content and asking no server; levelNumber (0 none) is the level it is about.
    virtual void ShowCaptureScreen(const CTString& /*name*/, int32_t /*levelNumber*/) {}
    // The screen shown now, drawn over the level behind it; null none.
    virtual IUIOverlay* Screen() const { return nullptr; }
    // The font of world-text slot 0..2 (0 the banners' words and the count-in, 1 their figures,
    // 2 the small one), baked from the screens' faces on first use; never null. Bare, the HUD's.
    virtual const WorldFont* WorldText(int32_t slot) const;
};

void SetFrontEnd(IFrontEnd* frontEnd);
// Never null: the bare hook stands in until the front end connects.
IFrontEnd& FrontEnd();

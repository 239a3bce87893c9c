/*
 * Passes the application's calls on to the screen state machine and its controllers through one
 * object that keeps no data of its own. Keys, characters and clicks go to the screen CurrentScreen
 * names at that moment, and the outcome goes to HandleScreenOutcome. Pad presses come by another
 * way: PollPad drains a queue once a frame. WindowOpened and WindowClosing bracket the time in
 * which UI faces and text input are in use. ConnectTheGame joins the other subsystems first and
 * hands this object to the application last.
 */
#include "frontend/AppFrontEnd.h"

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "audio/AppSoundOutput.h"
#include "frontend/CaptureScreens.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/HudTexts.h"
#include "frontend/InfoPagesController.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/OptionsController.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/WorldTableQueue.h"
#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "screens/SlabMenuScreen.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "frontend/JoinController.h"
#include "frontend/LobbyController.h"
#include "frontend/RoomsController.h"
#include "net/NetplayForApp.h"
#include "online/LocalRepository.h"
#include "online/OnlineForApp.h"
#include "world/TurnedTileTable.h"

namespace {

// Built afresh from the settings at each call, so a changed binding counts at the next read.
// Column 0 of an action's row is its primary binding, column 1 its secondary.
ControlBindings PadBindingsFromSettings() {
    ControlBindings pad;
    for (int32_t action = 0; action < kControlCount; ++action) {
        pad.primary[action] = g_Settings.padBindings[action][0];
        pad.secondary[action] = g_Settings.padBindings[action][1];
    }
    return pad;
}

class AppFrontEnd final : public IFrontEnd {
public:
    void SetState(int32_t state) override { SetFrontEndState(state); }
    bool HasScreen() const override { return CurrentScreen() != nullptr; }
    // Over a paused run the current screen is the pause menu, or the options opened from it.
    // Otherwise OverlayScreen counts, which FrontEndTick sets just while it presents a level
    // behind the menus.
    IUIOverlay* Overlay() const override { return InPlay && RunPaused ? CurrentScreen() : OverlayScreen; }
    void Tick() override { FrontEndTick(); }
    void PollPad() override { PollPadInput(); }
    void PollBackground() override {
        PollBackgroundResults();
        PollBackdropReading();
        PollNameRegistration();
        if (FrontEndState == kStateOnlineGames && !InPlay) PollOnlineConnect();
    }
    bool WorkToFinishAtQuit() const override { return NameRegistrationOnItsWay(); }
    void ShowWorkToFinish() override { ShowNameRegistrationAtQuit(); }
    void FinishBackgroundWork() override { FinishNameRegistrationAtQuit(); }
    void StartBackgroundChecks() override { StartBackgroundChecksNow(); }
    void ConfigureScoresClient() override { ::ConfigureScoresClient(); }
    uint8_t PadGameBits() const override { return ThePad.GameBits(PadBindingsFromSettings()); }
    IUIOverlay* UpdateHud() override {
        UpdateHudScreen();
        return HudOverlayScreen;
    }
    void Pause() override { PauseRun(); }
    void Resume() override { ResumeRun(); }
    // FrontEndState still names the screen being left here, so it tells which leaving step is due.
    void LeaveForRun() override {
        if (FrontEndState == kStateResult) LeaveResultScreen();
        // A level given on the command line flies straight from the main menu.
        if (FrontEndState == kStateMainMenu) LeaveMainMenu();
        // The HUD's frame rate and hints start afresh with each run.
        ResetHudTexts();
    }
    bool BindingKey(int32_t virtualKey, bool repeat) override { return OptionsBindingKey(virtualKey, repeat); }
    void KeyDown(int32_t virtualKey) override {
        InputMode = kInputKeyboard;
        if (CUIScreen* screen = CurrentScreen()) HandleScreenOutcome(screen, screen->KeyDown(virtualKey));
    }
    void Char(char16_t c) override {
        // Characters count only while the focused item is being edited; elsewhere they are
        // dropped.
        if (CUIScreen* screen = CurrentScreen(); screen && screen->FocusedIsEditing())
            HandleScreenOutcome(screen, screen->Char(c));
    }
    void MouseMove(int32_t x, int32_t y) override {
        InputMode = kInputMouse;
        if (CUIScreen* screen = CurrentScreen()) screen->Hover(x, y);
    }
    void Click(int32_t x, int32_t y) override {
        InputMode = kInputMouse;
        // A click that ends a wait for a binding is used up, so it does not also press what lies
        // under the pointer.
        if (CancelBindingWait()) return;
        if (CUIScreen* screen = CurrentScreen()) HandleScreenOutcome(screen, screen->Click(x, y));
    }
    void Wheel(int32_t x, int32_t y, int32_t notches) override {
        InputMode = kInputMouse;
        if (CUIScreen* screen = CurrentScreen(); screen && !screen->FocusedIsEditing()) screen->Wheel(x, y, notches);
    }
    void ReadFaces() override { InstallUIFaces(); }
    // Must come before the first screen is entered: SetFrontEndState bakes that screen's faces and
    // then clears the work set here. Missing faces are logged and start-up goes on.
    void WindowOpened() override {
        if (!InstallUIFaces()) plat::LogLine(u"some UI faces are missing from the program's resources");
        // A software GL compiles what the first frame's present needs at its first draw: the
        // first screen's faces bake on workers meanwhile.
        SetWorkWhileFacesBake(WarmUpMenuPresent);
        plat::SetTextInput(true);
        ThePad.Release();
    }
    void ReleaseHeldInput() override { ThePad.Release(); }
    void WindowClosing() override {
        // The level behind the menus goes with the window whose pictures it uses.
        StopBackdropRun();
        StopMenuRoomCounts();
        plat::SetTextInput(false);
        OverlayScreen = nullptr;
        // The atlases go back to the renderer before it goes.
        ReleaseUIFaces();
    }
    void ShowCaptureScreen(const CTString& name, int32_t levelNumber) override { ::ShowCaptureScreen(name, levelNumber); }
    // The capture's kit board comes first, because a flown run that is not paused has no current
    // screen of its own.
    IUIOverlay* Screen() const override { return CaptureOverlayScreen ? CaptureOverlayScreen : CurrentScreen(); }
    const WorldFont* WorldText(int32_t slot) const override { return WorldTextFont(slot); }
    // Entering the state already builds its screen, before the text is set, so the menu is built a
    // second time to show it.
    void ShowNotice(int32_t state, const CTString& text) override {
        if (state == kStateMultiplayer) {
            SetFrontEndState(state);
            MultiplayerNotice = text;
            BuildMultiplayerMenu();
        } else if (state == kStateLevelSelect) {
            SetFrontEndState(state);
            // Set after the state change, since entering with an empty notice takes a waiting
            // player notice, which this text then replaces.
            LevelSelectNotice = text;
            BuildLevelSelect(0);
        } else {
            // Other states are entered without the text.
            SetFrontEndState(state);
        }
    }
};

AppFrontEnd g_frontEnd;

}  // namespace

// The controllers connect before the front end is handed over, so their screens are in place when
// the application first calls it.
void ConnectFrontEndToApp() {
    ConnectJoinScreens();
    ConnectLobby();
    ConnectRoomsList();
    SetFrontEnd(&g_frontEnd);
    SetRunEndListener(OnRunEnded);
}

void ConnectTheGame() {
    ConnectRepositoryToCatalogue();
    ConnectOnlineToApp();
    ConnectAtlasToCatalogue();
    ConnectSoundToApp();
    ConnectNetplayToApp();
    ConnectFrontEndToApp();
}

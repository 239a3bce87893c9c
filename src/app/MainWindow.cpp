#include "app/MainWindow.h"
#include "app/StartupMark.h"

#include <algorithm>
#include <future>
#include <map>

#include "app/AppOnline.h"
#include "app/CameraDrag.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/LevelReadAhead.h"
#include "app/MainLoop.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/AppNetplay.h"
#include "app/AppSound.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "world/CollisionField.h"
#include "world/FrameProfiler.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"

int32_t WindowActive = 1;
int32_t CentreOnPlayer = 1;

namespace {

using plat::kVkEscape;
using plat::kVkReturn;
constexpr int32_t kVkF11 = 122;
constexpr int32_t kVkF12 = 123;
constexpr uint32_t kRepeatHoldMs = 1000;
// The longest a quit waits for what a worker brings in: its requests end within their own
// time-outs, and this only keeps the game from staying on a worker that cannot end.
constexpr uint32_t kQuitWaitMs = 25000;

bool g_windowGone = false;
// A quit waits, with the window up, since then.
bool g_quitWaits = false;
uint32_t g_quitWaitSince = 0;
CTString g_levelName;

void FailWindow(const CTString& text) {
    // With no display a box cannot show either, and would knock at a server that never answers or
    // turns the game away again.
    if (QuietMode || ConsoleModeActive || plat::Window::NoDisplay()) plat::LogLine(text.View());
    else ShowMessageBox(text, MessageKind::kError);
}

void FailAt(int32_t step) {
    CTString text;
    text.Format(u"Could not open main window\nFailed at %d\nPhone Idrel and tell him!", step);
    FailWindow(text);
}

// The first level's art, ready for a first flight. A level already flying (started from the
// command line) has its own art in the plane, which stays.
void PrepareFirstLevelArt() {
    if (InPlay) return;
    const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    CTString badPictures;
    if (first == nullptr || PrepareLevelArt(first, &badPictures)) return;
    // A pack's bad picture keeps its levels from flying, not the game from going on: the built-in
    // sheet stands in and the level select says what is wrong, unless the command line has taken
    // the player somewhere else (a lobby) by now.
    CTString builtIn;
    if (badPictures.IsEmpty() || !LoadLevelArt(nullptr, nullptr, builtIn)) {
        FailWindow(CTString(u"Could not initialise main graphics pool"));
        PostCloseMessage();
        return;
    }
    if (FrontEndState == kStateMainMenu) FrontEnd().ShowNotice(kStateLevelSelect, badPictures);
}

// C while flying: the camera follows the local ship again, or stays where the ship is now.
void ToggleCentreOnPlayer() {
    CentreOnPlayer = CentreOnPlayer ? 0 : 1;
    CShipSprite* ship = g_RunRoster.LocalShip();
    SetCameraTarget(CentreOnPlayer ? ship : nullptr);
    if (!CentreOnPlayer && ship) SetCameraPoint(static_cast<int32_t>(ship->x), static_cast<int32_t>(ship->y));
}

// Where a key went down: the screen shown then, and when its state was entered.
struct ScreenStamp {
    const IUIOverlay* screen = nullptr;
    uint32_t enteredAt = 0;
    bool operator==(const ScreenStamp&) const = default;
};

ScreenStamp ShownNow() { return {FrontEnd().Screen(), StateEnteredAt}; }

// The keys down now, each with the screen it went down on.
std::map<int32_t, ScreenStamp> g_keysDown;
// The latest key message is a repeat of a key held down from before the screen now shown opened
// (Space or Backspace held through a run's end into the result's name field): neither the key
// nor its characters do anything on it until it is let go.
bool g_keyHeldFromBefore = false;

void NoteKeyDown(const plat::Msg& message) {
    if (!message.repeat) {
        g_keysDown[message.vk] = ShownNow();
        g_keyHeldFromBefore = false;
        return;
    }
    // A repeat of a key whose going down was never seen (held as the window took the focus) is
    // held from before too.
    const auto found = g_keysDown.find(message.vk);
    g_keyHeldFromBefore = found == g_keysDown.end() || !(found->second == ShownNow());
}

void KeyUp(const plat::Msg& message) {
    g_keysDown.erase(message.vk);
    g_keyHeldFromBefore = false;
}

void KeyDown(const plat::Msg& message) {
    NoteKeyDown(message);
    if (message.vk == kVkF11) {
        // One press, one switch: a held key's repeats would switch back and forth.
        if (!message.repeat) ToggleFullScreen();
        return;
    }
    if (g_keyHeldFromBefore) return;
    if (!FrontEnd().HasScreen()) {
        if (!message.repeat) NoteFlyingKeyPress(message.vk);
        if (message.vk == kVkEscape && FrontEndState == kStateFlying) FrontEnd().Pause();
        else if (message.vk == kVkF12) PostCloseMessage();
        else if (message.vk != 0 && message.vk == ViewHoldKey() && !message.repeat && InPlay)
            ToggleCentreOnPlayer();
        return;
    }
    if (FrontEnd().BindingKey(message.vk, message.repeat)) return;
    // A key held from the last screen does not run on into this one.
    if (message.repeat && plat::TimeMs() - StateEnteredAt < kRepeatHoldMs) return;
    FrontEnd().KeyDown(message.vk);
}

void TypedText(const plat::Msg& message) {
    if (!FrontEnd().HasScreen() || g_keyHeldFromBefore) return;
    for (char16_t c : message.text) FrontEnd().Char(c);
}

void Activate(bool active) {
    if (active) {
        WindowActive = 1;
        return;
    }
    WindowActive = 0;
    // What was held when the focus went is let go: its release goes to another window.
    plat::ReleaseHeldKeys();
    g_keysDown.clear();
    g_keyHeldFromBefore = false;
    ForgetFlyingKeyPresses();
    FrontEnd().ReleaseHeldInput();
    if (InPlay && !RunPaused && !AppNetplay().SessionExists() && !ConsoleModeActive) FrontEnd().Pause();
}

// What a quit keeps that needs no display: the session left, the workers stopped.
void StopWhatNeedsNoDisplay() {
    AppNetplay().EndNetplay();
    AppOnline().StopWorkers();
    JoinLevelReadAheads();
}

bool IsInput(uint32_t id) {
    switch (id) {
        case plat::kMsgKeyDown:
        case plat::kMsgKeyUp:
        case plat::kMsgChar:
        case plat::kMsgSysKeyDown:
        case plat::kMsgMouseMove:
        case plat::kMsgLButtonDown:
        case plat::kMsgLButtonUp:
        case plat::kMsgMouseWheel:
            return true;
        default:
            return false;
    }
}

void Redraw() {
    RedrawNextFrame();
    if (InPlay) PresentGameFrame(&TheCatalogue(), FrontEnd().Overlay());
    else FrontEnd().Tick();
}

}  // namespace

int32_t ViewHoldKey() { return ViewHoldKeyOf(KeyBindingsOf(g_Settings)); }

void ToggleFullScreen() {
    SetFullScreen(!IsFullScreen());
}

void ShowMessageBox(const CTString& text, MessageKind kind) {
    const plat::MessageIcon icon = kind == MessageKind::kError     ? plat::MessageIcon::kError
                                   : kind == MessageKind::kWarning ? plat::MessageIcon::kWarning
                                                                   : plat::MessageIcon::kInformation;
    plat::ShowMessageBox(text.View(), u"Quorvane", icon);
}

int32_t CreateMainWindow() {
    // What was queued for an earlier window (its quit message above all) is not this one's.
    plat::DiscardPostedEvents();
    const bool hidden = QuietMode || ConsoleModeActive;
    // Before any worker starts: starting the video may fork a helper process.
    plat::StartVideo();
    // The fonts, the screens' faces, the built-in sounds and the catalogue are made ready on one
    // worker while the window and its graphics are made (most of a start, and on two cores the
    // window wants one of them to itself); nothing touches them until they are taken below, and
    // the online workers, which may reload the catalogue, start after that. They are taken
    // before the sound starts, which may fork a helper too.
    std::future<bool> fontsBaked = std::async(std::launch::async, [hidden] {
        FrontEnd().ReadFaces();
        AppSound().ReadAhead(!hidden);
        const bool baked = LoadGameFonts();
        TheCatalogue();
        return baked;
    });
    if (const int32_t failedAt = OpenGameWindow(hidden); failedAt != 0) {
        fontsBaked.wait();
        // Asked to quit meanwhile, the player is not told of a window the game no longer wants.
        if (!plat::Window::ClosedAsMade() && plat::QuitSignalsCaught() == 0) FailAt(failedAt);
        return 0;
    }
    NoteWindowOpened();
    g_windowGone = false;

    const bool fontsReady = fontsBaked.get();
    // The first level's art waits for the first frame, which does not draw it (the level behind
    // the menus has art of its own); what a new window's runs held is prepared again.
    ForgetLevelArt();
    AfterFirstFrame(PrepareFirstLevelArt);
    AppSound().Open(!hidden);
    if (AppSound().IsOn()) AppSound().Play(3);
    // The soundfont is megabytes to read and parse: it waits for the first frame. A level started
    // from the command line is flying by then, and its music holds as a level's does.
    if (!hidden) {
        AfterFirstFrame([] {
            AppSound().OpenMusic();
            if (InPlay) AppSound().LevelStarted();
        });
    }
    AppOnline().StartWorkers();

    if (!hidden && g_Settings.fullScreen) SetFullScreen(true);

    // A window opened after another closed starts with no run behind it.
    ItemDelivered = 0;
    RunPaused = 0;
    LastRunPlace = 0;
    PlacedRunKey = ScoreKey();
    RunSeed() = plat::TimeMs();
    BuildTrigTables();
    RefreshBestScores();
    WindowActive = 1;
    plat::SetTimerPeriod1ms(true);

    if (!fontsReady) FailWindow(CTString(u"No usable font was found, so the game cannot draw text."));
    FrontEnd().WindowOpened();
    FrontEnd().SetState(kStateMainMenu);
    return 1;
}

void MainWndProc(const plat::Msg& message) {
    // While a quit waits, the screen only says what for; closing again is all that acts.
    if (g_quitWaits && IsInput(message.id)) return;
    if (CameraDragMessage(message)) return;
    switch (message.id) {
        case plat::kMsgClose:
            CloseMainWindow();
            break;
        case plat::kMsgMove:
        case plat::kMsgSize:
            RememberWindowPlacement();
            Redraw();
            NoteLoopHeldOutsideFlight();
            break;
        case plat::kMsgPaint:
            Redraw();
            break;
        case plat::kMsgActivate:
            Activate(message.active);
            break;
        case plat::kMsgKeyDown:
            KeyDown(message);
            break;
        case plat::kMsgKeyUp:
            KeyUp(message);
            break;
        case plat::kMsgChar:
            TypedText(message);
            break;
        case plat::kMsgMouseMove:
            if (FrontEnd().HasScreen()) FrontEnd().MouseMove(message.x, message.y);
            break;
        case plat::kMsgLButtonDown:
            if (FrontEnd().HasScreen()) FrontEnd().Click(message.x, message.y);
            break;
        case plat::kMsgMouseWheel:
            if (FrontEnd().HasScreen()) FrontEnd().Wheel(message.x, message.y, message.wheel);
            break;
        case plat::kMsgSysKeyDown:
            if (message.vk == kVkReturn && message.alt && !message.repeat) ToggleFullScreen();
            break;
        default:
            break;
    }
}

void ShutdownApp() {
    EndCameraDrag();
    StopWhatNeedsNoDisplay();
    WriteFrameLogReport();
    FrontEnd().WindowClosing();
    g_RunRoster.Clear();
    g_World.Clear();
    HudFont.Release();
    UiFont.Release();
    HudSmallFont.Release();
    BuildLevelCollisionField(nullptr, nullptr);
    ClearShapeCache();
    DropWorkAfterFirstFrame();
    AppSound().Close();
    plat::SetTimerPeriod1ms(false);
}

void CloseMainWindow() {
    if (g_quitWaits || g_windowGone || !FrontEnd().WorkToFinishAtQuit()) {
        DestroyMainWindow(0);
        return;
    }
    g_quitWaits = true;
    g_quitWaitSince = plat::TimeMs();
    // The run and the session end as the quit ends them; the others need not wait for this one.
    if (InPlay) CloseLevel(kStateMainMenu);
    AppNetplay().EndNetplay();
    FrontEnd().ShowWorkToFinish();
}

bool QuitWaitPass() {
    if (!g_quitWaits || g_windowGone) return false;
    if (!FrontEnd().WorkToFinishAtQuit() || plat::TimeMs() - g_quitWaitSince >= kQuitWaitMs) {
        DestroyMainWindow(0);
        return true;
    }
    FrontEnd().Tick();
    plat::SleepMs(16);
    return true;
}

void KeepWhileHeldUp() {
    // The settings first: what comes after may wait on a worker, and the time to keep is short.
    KeepWindowPlacement();
    SaveSettingsAtExit();
    FrontEnd().FinishBackgroundWork();
}

void KeepWithoutTheDisplay() {
    StopWhatNeedsNoDisplay();
    KeepWhileHeldUp();
    // Last: written to wherever the developer pointed it (a pipe no one reads may hold it), and it
    // is nothing the player keeps.
    WriteFrameLogReport();
}

void PostCloseMessage() { plat::PostClose(); }

int32_t PumpMessages() {
    plat::Msg message;
    while (plat::PeekEvent(message)) MainWndProc(message);
    return 0;
}

void ResizeClientArea(int32_t width, int32_t height) {
    // No menu bar is drawn, so the window's inside is its client area.
    if (plat::Window* window = GameWindow()) {
        const plat::ScreenRect outer = window->OuterRect();
        window->PlaceInside(outer.x, outer.y, width, height);
    }
}

int DestroyMainWindow(int code) {
    if (!g_windowGone) {
        g_windowGone = true;
        plat::MainThreadOnItsWayOut();
        ShutdownApp();
        CloseGameWindow();
        FrontEnd().FinishBackgroundWork();
        g_quitWaits = false;
        plat::PostQuit(code);
    }
    return code;
}

void SetLevelTitle(const CTString& levelName) {
    g_levelName = levelName;
    SetPausedTitle(false);
}

void SetPausedTitle(bool paused) {
    CTString title;
    title.Format(u"%s%s (%s)", paused ? u"[PAUSED] " : u"", g_levelName.c_str(), u"FYQ");
    SetWindowTitle(title.View());
}

void SetPlainTitle() {
    g_levelName = CTString();
    SetWindowTitle(u"Quorvane");
}

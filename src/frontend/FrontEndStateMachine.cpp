#include "frontend/FrontEndStateMachine.h"

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/StartupMark.h"
#include "audio/SoundSet.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/InfoPagesController.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/NowShowingCaption.h"
#include "frontend/OptionsController.h"
#include "frontend/RecordsController.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "foundation/PlayerNotices.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "platform/Window.h"
#include "screens/SlabMenuScreen.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIKitScreen.h"
#include "world/World.h"
#include "net/NetplaySession.h"

uint8_t OptionsOverPause = 0;
CUIScreen* OverlayScreen = nullptr;
int32_t BindingWaitAction = -1;
int32_t ChoosingForRoom = 0;
int32_t JoinByCodeMode = 0;
int32_t TableLevel = 0;
uint8_t TableFromLevelSelect = 0;
uint8_t TableFromRecords = 0;
CTString LevelSelectNotice;
CTString MultiplayerNotice;
CTString BackdropLevelKey;
LevelSelectDebounce SelectDebounce;

namespace {

constexpr int32_t kMaxPadActionsPerFrame = 16;
using plat::kVkEscape;

CUIScreen* MainMenu() { return &MainMenuScreen; }
CUIScreen* MultiplayerMenu() { return &MultiplayerMenuScreen; }
CUIScreen* KitBoard() { return &KitScreen; }

void EnterLevelSelect() {
    SelectDebounce = LevelSelectDebounce();
    if (LevelSelectNotice.IsEmpty()) LevelSelectNotice = TakePlayerNotice();
    BuildLevelSelect(0);
}

void EnterLevelTable() {
    ClearLevelTableNote();
    BuildLevelTable(0);
}

void EnterKitBoard() { KitScreen.Build(false); }

// The result stands over the level just flown, flown again by the run just made when it finished.
void EnterResult() {
    BuildRunOver();
    if (BackdropDisabled || ConsoleModeActive || NetplaySessionExists()) return;
    CLevelObject* flown = TheCatalogue().FindLevel(LastRun.levelId.c_str());
    if (!flown) return;
    const Ghost* run = LastRun.ghost.poses.empty() ? nullptr : &LastRun.ghost;
    if (!RequestBackdropRun(flown, run, CTString())) StopBackdropRun();
}

void EnterRecords() {
    RequestRecordsTables();
    BuildRecords(false);
}

void EnterLibrary() {
    if (!UISampleData && !SampleLibrary) ThePackRepository().Refresh(ServerUrl());
    BuildLibrary(false);
}

void EnterOptions() {
    BindingWaitAction = -1;
    BuildOptions(-1);
}

FrontEndStateHooks g_hooks[kFrontEndStateCount] = {
    {MainMenu, BuildMainMenu},                              // 0 main menu
    {LevelSelectScreenObject, EnterLevelSelect},           // 1 level select
    {OptionsScreenObject, EnterOptions},                   // 2 options
    {LevelTableScreenObject, EnterLevelTable},             // 3 a level's table
    {AboutScreenObject, BuildAbout},                       // 4 about
    {MultiplayerMenu, BuildMultiplayerMenu},               // 5 multiplayer menu
    {nullptr, nullptr},                                    // 6 join: the join controller's
    {nullptr, nullptr},                                    // 7 games online: the rooms list's
    {nullptr, nullptr},                                    // 8 lobby: the lobby controller's
    {nullptr, nullptr},                                    // 9 flying
    {nullptr, nullptr},                                    // 10 run-over banner
    {ResultScreenObject, EnterResult},                     // 11 result
    {UpdateScreenObject, BuildUpdatePage},                 // 12 update page
    {nullptr, nullptr},                                    // 13 online name: the join controller's
    {LibraryScreenObject, EnterLibrary},                   // 14 levels online
    {RecordsScreenObject, EnterRecords},                   // 15 records
    {KitBoard, EnterKitBoard},                             // 16 kit board
};

bool HasMenuScreen(int32_t state) { return state >= 0 && state < kFrontEndStateCount && g_hooks[state].screen; }

// The set makes the menu sounds quieter itself: they are asked for at full volume.
void PlayUISound(int32_t id) {
    SoundSet* set = g_SoundSet;
    if (set && set->enabled && set->mixer && set->SoundFor(id)) set->Play(id, 0, 0, 0, 0, 0);
}

}  // namespace

FrontEndStateHooks& StateHooks(int32_t state) {
    static FrontEndStateHooks none;
    if (state < 0 || state >= kFrontEndStateCount) {
        none = FrontEndStateHooks();
        return none;
    }
    return g_hooks[state];
}

void PlayOutcomeSound(int32_t kind) {
    if (kind == kOutcomeFocusMoved || kind == kOutcomeBack || kind == kOutcomePage) PlayUISound(18);
    else if (kind == kOutcomeAccepted || kind == kOutcomeChanged || kind == kOutcomeSelect) PlayUISound(19);
}

namespace {

// A screen's faces are baked together, side by side, before its first draw would ask for them
// one at a time: entering a screen at a new window size bakes several. needs holds those its
// building measured with.
void BakeFacesOfCurrentScreen(const UIFaceNeeds& needs) {
    plat::Window* window = GameWindow();
    CUIScreen* screen = CurrentScreen();
    int32_t width = 0, height = 0;
    if (window != nullptr) window->ClientSize(width, height);
    if (screen != nullptr && width > 0 && height > 0) {
        screen->BakeFaces(Rect{0, 0, width, height}, needs);
        return;
    }
    if (screen != nullptr && !needs.Missing().empty()) screen->LayOutAtNextDraw();
    BakeUIFaces(needs.Missing());
}

}  // namespace

void SetFrontEndState(int32_t n) {
    const int32_t old = FrontEndState;
    if (old == kStateResult && n != kStateResult) LeaveResultScreen();
    if (n == kStateFlying || n == kStateBanner || n < 0 || n >= kFrontEndStateCount) StopBackdropRun();
    if (n != kStateLevelSelect) LevelSelectNotice = CTString();
    if (n != kStateLevelTable) {
        TableFromLevelSelect = 0;
        TableFromRecords = 0;
    }
    if (old == kStateMultiplayer && n != kStateMultiplayer) MultiplayerNotice = CTString();
    if (old == kStateMainMenu && n != kStateMainMenu) LeaveMainMenu();
    if (old == kStateOnlineGames && n != kStateOnlineGames) {
        LeaveRoomsList();
        if (!NetplaySessionExists()) EndNetplay();
    }
    if (n != kStateLevelSelect) ChoosingForRoom = 0;

    FrontEndState = n;
    StateEnteredAt = plat::TimeMs();
    InPlay = (n == kStateFlying || n == kStateBanner) ? 1 : 0;
    if (!InPlay) {
        RunPaused = 0;
        OptionsOverPause = 0;
        OverlayScreen = nullptr;
        SetHudOverlay(nullptr);
    }
    // A screen built here measures its texts with stand-ins for faces not baked yet; they are
    // baked side by side below and its first draw lays it out again.
    UIFaceNeeds needs;
    if (n >= 0 && n < kFrontEndStateCount && g_hooks[n].enter) g_hooks[n].enter();

    // The menus came back: a level goes behind them (only with a window to show it in). The
    // result chose its own above.
    if (!InPlay && n != kStateResult && !TheBackdrop.active && GameWindow()) RefreshBackdrop();
    BakeFacesOfCurrentScreen(needs);
    // Work given for this screen's bake is not carried to a later screen's.
    SetWorkWhileFacesBake(nullptr);
}

CUIScreen* CurrentScreen() {
    if (RunPaused && InPlay) return OptionsOverPause ? OptionsScreenObject() : &PauseMenuScreen;
    if (!HasMenuScreen(FrontEndState)) return nullptr;
    return g_hooks[FrontEndState].screen();
}

void PollPadInput() {
    if (UISampleData || ConsoleModeActive || !WindowActive) return;
    const uint32_t now = plat::TimeMs();
    // The controller support starts once the player has something to look at.
    PollController(now, MenuFrameShown());
    // A binding that waits takes the controller's press, and nothing else happens this frame.
    if (OptionsBindingPad()) return;
    int32_t action = 0;
    for (int32_t n = 0; n < kMaxPadActionsPerFrame && ThePad.PopAction(action); ++n) {
        CUIScreen* screen = CurrentScreen();
        if (screen) {
            const UIOutcome out = screen->Act(action);
            HandleScreenOutcome(screen, out);
            // A screen that went away takes the rest of the queue with it, and buttons still held
            // do not run on into the next one.
            if (CurrentScreen() != screen) ThePad.Release();
            continue;
        }
        if (action == kActionStart && InPlay && !RunPaused && FrontEndState == kStateFlying) {
            plat::PostKeyDown(kVkEscape);
        } else if ((action == kActionStart || action == kActionAccept) && FrontEndState == kStateBanner &&
                   !RunPaused) {
            ThePad.Release();
            BannerEndTime = now - 1;
        }
    }
}

void FrontEndTick() {
    RefreshMenuRoomCounts();
    if (FrontEndState == kStateLevelSelect && !UISampleData) {
        const int32_t level = LevelSelectFocusedLevel();
        const uint32_t now = plat::TimeMs();
        if (level != SelectDebounce.focused) {
            SelectDebounce.focused = level;
            SelectDebounce.since = now;
            if (CLevelObject* record = FindLevelByNumber(level)) BackdropLevelKey = record->id;
        } else if (level != SelectDebounce.shown && now - SelectDebounce.since >= kSelectSettleMs) {
            SelectDebounce.shown = level;
            CLevelObject* record = FindLevelByNumber(level);
            if (record && GameWindow()) ShowBackdropLevel(record);
            if (record && !ChoosingForRoom) RequestLevelWorldTable(*record);
        }
        UpdateLevelSelectWorldStanding();
    }
    if (FrontEndState == kStateRecords && !UISampleData) TickRecordsScreen();
    OptionsFollowFullScreen();
    CUIScreen* screen = CurrentScreen();
    if (!screen) return;
    if (TheBackdrop.active && !UISampleData) TickBackdrop();
    if (TheBackdrop.active) {
        if (screen == &MainMenuScreen || screen == &MultiplayerMenuScreen) SetNowShowingCaption(*static_cast<CSlabMenuScreen*>(screen));
        // The level behind the menus, with the screen drawn over it.
        OverlayScreen = screen;
        PresentGameFrame(nullptr, screen);
        OverlayScreen = nullptr;
    } else {
        PresentMenuFrame(screen);
    }
    if (screen == &MainMenuScreen) MainMenuShown();
}

void PauseRun() {
    if (!InPlay || RunPaused) return;
    SetPausedTitle(true);
    RunPaused = 1;
    // A round flown together stops for everybody; the session refuses once it is decided or left.
    // It knows who paused before the menu says so.
    if (CLockstep* session = NetplaySession()) session->SetPaused(true);
    BuildPauseMenu();
    OverlayScreen = &PauseMenuScreen;
    SetHudOverlay(nullptr);
}

void ResumeRun() {
    OptionsOverPause = 0;
    BindingWaitAction = -1;
    OverlayScreen = nullptr;
    if (!RunPaused) return;
    SetPausedTitle(false);
    // The world must not make up the time spent paused.
    g_World.ResetClock();
    RunPaused = 0;
    if (CLockstep* session = NetplaySession()) session->SetPaused(false);
}

void ResetFrontEndFlow() {
    OptionsOverPause = 0;
    OverlayScreen = nullptr;
    BindingWaitAction = -1;
    ChoosingForRoom = 0;
    JoinByCodeMode = 0;
    TableLevel = 0;
    TableFromLevelSelect = 0;
    TableFromRecords = 0;
    LastFlownLevel = 0;
    LevelSelectNotice = CTString();
    MultiplayerNotice = CTString();
    ForgetMainMenuNotice();
    BackdropLevelKey = CTString();
    SelectDebounce = LevelSelectDebounce();
    FrontEndState = kStateMainMenu;
    InPlay = 0;
    RunPaused = 0;
}

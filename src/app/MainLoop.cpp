#include "app/MainLoop.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/GhostRecorder.h"
#include "app/HighScoreTable.h"
#include "app/LevelFlight.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/StartupMark.h"
#include "app/WorldBanners.h"
#include "app/AppNetplay.h"
#include "app/AppSound.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "platform/Process.h"
#include "world/FrameProfiler.h"
#include "world/World.h"

uint32_t BannerEndTime = 0;
int32_t LastRunPlace = 0;
ScoreKey PlacedRunKey;
LastRunRecord LastRun;
RunClock g_RunClock;

namespace {

constexpr uint32_t kBannerLifeMs = 3500;
using plat::kVkReturn;
constexpr int32_t kVkSpace = 32;

LoopInputScript g_inputScript = nullptr;
int32_t g_longSleeps = 0;
// Slept after the last flying frame, told to the profiler with the next.
double g_sleptAfterFrame = 0.0;
// Flying frames still to come whose dropped frame is no stall: the next, whose gap holds what held
// the loop, and the one after, whose gap holds the first frame drawn after it (a level's first
// frame with its HUD and the work that waited for it, the first frame at a new size).
int32_t g_framesHeldOutsideFlight = 0;


CShipSprite* LocalShip() { return g_RunRoster.LocalShip(); }

int32_t LevelLimitTenths() { return TheCatalogue().level.header.LimitTenths(); }

// Over when the drum is home, in a team's run as in a race: the clock stopped when the last drum
// touched the pad, and the run ends once it has gone in.
bool RunIsOver() { return g_RunRoster.IsCleared(ItemDelivered != 0); }

BannerLine Line(const CTString& text, int32_t font, uint32_t colour, int32_t offset) {
    BannerLine line;
    line.text = text;
    line.font = BannerTextFont(font);
    line.colour = colour;
    line.offset = offset;
    return line;
}

CTString Seconds(int32_t tenths) {
    CTString text;
    text.Format(u"%.1f SECONDS", tenths * 0.1);
    return text;
}

// A local win: the time, the table, the ghost kept; the banner lines (2 or 3).
RunEndListener g_runEndListener = nullptr;

int32_t RecordFinishedRun(BannerLine* lines) {
    const auto tenths = static_cast<int32_t>(g_RunClock.Tenths());
    LastRun.tenths = tenths;
    LastRun.finished = 1;
    const bool session = AppNetplay().SessionExists();
    // A run timed at nought was over before any time was flown (a drum home at its first steps,
    // however it got there): no run to put on a table, keep as a ghost or send.
    const bool keep = tenths > 0;
    // A session's run is no solo run to race or send on from the result screen.
    if (!session && keep) {
        LastRun.ghost = g_GhostRecorder.ghost;
        LastRun.ghost.finish = g_RunRoster.FinishStep();
        LastRun.ghost.time = static_cast<uint32_t>(tenths);
    }
    if (AppSound().HasMixer()) AppSound().Play(17);

    const bool coop = g_RunRoster.coop != 0;
    lines[0] = Line(CTString(coop ? u"ALL ITEMS HOME" : u"FINISHED"), 0, coop ? 0xFFD88Fu : 0x3DB3F2u, -40);
    lines[1] = Line(Seconds(tenths), 1, 0xF8F6F4u, 0);

    if (!keep) {
        LastRunPlace = 0;
        PlacedRunKey = ScoreKey();
        lines[2] = Line(CTString(u"NOT KEPT  -  THE DRUM WAS HOME AT ONCE"), 1, 0x808AFFu, 28);
        return 3;
    }

    const uint32_t now = static_cast<uint32_t>(plat::UnixTime());
    // A team that brought every item home keeps the run with the names of the others.
    std::vector<CTString> team;
    if (session && coop) {
        for (int32_t seat = 0; seat < g_RunRoster.SeatCount(); ++seat)
            if (seat != g_RunRoster.LocalSeat()) team.push_back(SeatPlayerName(seat));
    }
    const int32_t place = AddRun(g_Settings.scores, LastRun.key, static_cast<uint32_t>(tenths), now, team);
    // Kept on the disk at once, so that a refusal is told while the player is here to read it.
    if (place != 0) g_Settings.SaveScores(ScoresFilePath());
    LastRunPlace = place;
    PlacedRunKey = place != 0 ? LastRun.key : ScoreKey();

    Ghost kept = g_GhostRecorder.ghost;
    kept.name = g_Settings.userName;
    kept.time = static_cast<uint32_t>(tenths);
    kept.finish = g_RunRoster.FinishStep();
    kept.date = now;
    Catalogue& catalogue = TheCatalogue();
    kept.revision = catalogue.PackDigest(catalogue.current);
    if (kept.IsTeam()) {
        // The world flies on past the finish until the end is seen: the team's run ends there.
        kept.Truncate(kept.finish + 1);
        kept.team = ListSeatNames(g_RunRoster);
    }
    if (place != 0) SaveRunGhost(kept, GhostFilePath(catalogue.levelId, static_cast<uint32_t>(tenths), now));
    if (g_runEndListener) g_runEndListener(&kept);
    if (place == 0) return 2;
    CTString third;
    third.Format(u"NEW HIGH SCORE  -  POSITION %d", place);
    lines[2] = Line(third, 1, 0x9AE38Fu, 28);
    return 3;
}

// Every sleep of the loop; one of more than 1 ms while a run is flown is counted.
void LoopSleep(uint32_t ms) {
    if (ms > 1 && InPlay && !RunPaused) ++g_longSleeps;
    plat::SleepMs(ms);
}

// A flying pass that took no step and presented nothing waits for the next step: the swap that
// would have waited for the display was never made.
void SleepUntilNextStep() {
    const double start = ProfilerNowMs();
    plat::SleepMs(std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(MsUntilNextTick()))));
    g_sleptAfterFrame = ProfilerNowMs() - start;
}

// The sleep rule of the menus: with the level behind them shown and the frame wait on, the wait
// for the display paces the passes; else 16 ms. A pass that presented nothing waited for nothing,
// so it sleeps too, or the menus would spin a whole core.
void MenuSleep(bool presented) {
    if (TheBackdrop.active && FrameWaitOn() && presented) return;
    LoopSleep(16);
}

// Keys pressed while flying since the world last stepped: one pressed and let go between two
// frames is gone from the keys' state by the next, yet the step after it sees it once.
std::bitset<256> g_pressedSinceStep;

bool KeyHeldOrPressedSinceStep(int32_t vk) {
    return plat::IsKeyDown(vk) || (vk > 0 && vk < 256 && g_pressedSinceStep[static_cast<size_t>(vk)]);
}

// Step 1 of the flying step: the input byte from the bound keys and the controller.
uint8_t ReadInputByte(int32_t state) {
    if (state == kStateBanner || !WindowActive) {
        g_pressedSinceStep.reset();
        return 0;
    }
    if (g_inputScript) return g_inputScript(g_World.GetStep());
    return static_cast<uint8_t>(PollKeyBits(KeyBindingsOf(g_Settings), KeyHeldOrPressedSinceStep) |
                                FrontEnd().PadGameBits());
}


void FlyingStep(int32_t state) {
    const double inStart = ProfilerNowMs();
    const uint8_t input = ReadInputByte(state);
    const double inMs = ProfilerNowMs() - inStart;
    SetLocalInput(input);
    // A session's pass: its links and steps, then the local byte it sends, its countdown, and the
    // pause it may have decided for everyone.
    AppNetplay().FrameTick();
    AppNetplay().SetLocalInput(input);
    AppNetplay().HudText();
    const bool sessionPaused = AppNetplay().PauseCheck(false);

    Catalogue& catalogue = TheCatalogue();
    const double updStart = ProfilerNowMs();
    const bool held = g_framesHeldOutsideFlight > 0;
    if (held) --g_framesHeldOutsideFlight;
    // The banner is no flight: the run's time is kept, and the frame after its end (the table and
    // the ghost written, perhaps to a folder another copy holds) is no stall to pause for.
    if (!sessionPaused && !TickWorld(&catalogue, LevelMask()) && !held && state == kStateFlying &&
        !AppNetplay().SessionExists())
        FrontEnd().Pause();
    const double updMs = ProfilerNowMs() - updStart;
    // A frame that took no step leaves its presses to the next.
    if (!sessionPaused && g_World.GetStepsThisFrame() > 0) g_pressedSinceStep.reset();

    if (state == kStateFlying) {
        const int32_t finish = g_RunRoster.FinishStep();
        if (finish >= 0) g_RunClock.Stop(finish + 1);
    }

    double sleepMs = g_sleptAfterFrame;
    g_sleptAfterFrame = 0.0;
    if (g_World.GetStepsThisFrame() == 0 && !FrameWaitOn()) {
        const double sleepStart = ProfilerNowMs();
        LoopSleep(1);
        sleepMs += ProfilerNowMs() - sleepStart;
    }
    ProfilerSetLoopTimes(inMs, updMs, sleepMs);

    const int32_t presented = FramesPresented();
    SetHudOverlay(FrontEnd().UpdateHud());
    PresentGameFrame(&catalogue, FrontEnd().Overlay());
    if (g_World.GetStepsThisFrame() == 0 && FramesPresented() == presented) SleepUntilNextStep();

    const bool over = RunIsOver();
    if (state == kStateFlying) {
        if (FlownRunEnds(over)) EndOfRun(over);
    } else if (state == kStateBanner) {
        if (static_cast<int32_t>(plat::TimeMs() - BannerEndTime) > 0 || plat::IsKeyDown(kVkSpace) ||
            plat::IsKeyDown(kVkReturn)) {
            // A session's run that placed nothing here goes back to its lobby.
            CloseLevel(!AppNetplay().SessionExists() || LastRunPlace != 0 ? kStateResult : 0);
        }
    }
}

// The idle work of one pass (step 3 of the loop).
void IdleWork() {
    if (QuitWaitPass()) return;
    const int32_t state = FrontEndState;
    const bool inPlay = InPlay != 0;
    const bool paused = RunPaused != 0;
    // A session goes on while its window is in the background: the others would wait on it.
    const bool live = WindowActive || AppNetplay().SessionExists();
    if (live && FrontEnd().HasScreen()) {
        const int32_t framesBefore = FramesPresented();
        if (paused && inPlay) {
            AppNetplay().FrameTick();
            AppNetplay().PauseCheck(true);
            SetHudOverlay(nullptr);
            PresentGameFrame(&TheCatalogue(), FrontEnd().Overlay());
        } else {
            if (!inPlay) AppNetplay().StatusTick();
            FrontEnd().PollBackground();
            FrontEnd().Tick();
            NoteMenuFrameDrawn();
        }
        RunWorkAfterFirstFrame();
        // A tick that started a level goes straight on to flying.
        if (InPlay && !RunPaused && !inPlay) return;
        MenuSleep(FramesPresented() != framesBefore);
        return;
    }
    if (!live || !inPlay || paused) {
        // In the background the menus draw nothing, but what the workers bring in (a name the
        // server registered, a download, a look-up) is still taken: the wait below wakes the
        // loop often enough for that, and costs nothing when no worker has anything.
        if (!live && !inPlay) FrontEnd().PollBackground();
        RunWorkAfterFirstFrame();
        plat::WaitEvent();
        return;
    }
    FlyingStep(state);
    RunWorkAfterFirstFrame();
}

}  // namespace

void SetLoopInputScript(LoopInputScript script) { g_inputScript = script; }
void NoteFlyingKeyPress(int32_t vk) {
    if (FrontEndState == kStateFlying && InPlay && !RunPaused && vk > 0 && vk < 256)
        g_pressedSinceStep.set(static_cast<size_t>(vk));
}
void ForgetFlyingKeyPresses() { g_pressedSinceStep.reset(); }
void NoteLoopHeldOutsideFlight() { g_framesHeldOutsideFlight = 2; }
void SetRunEndListener(RunEndListener listener) { g_runEndListener = listener; }
int32_t FlyingLongSleeps() { return g_longSleeps; }
void ResetFlyingLongSleeps() { g_longSleeps = 0; }

namespace {

// The seat of the session that left the round, -1 for none (or no session).
int32_t SessionLeftSeat(bool& quit) {
    quit = false;
    return AppNetplay().SessionExists() ? AppNetplay().LeftSeat(quit) : -1;
}

}  // namespace

bool FlownRunEnds(bool over) {
    bool quit = false;
    return static_cast<int32_t>(g_RunClock.Tenths()) > LevelLimitTenths() || over || SessionLeftSeat(quit) >= 0;
}

void EndOfRun(bool over) {
    CShipSprite* ship = LocalShip();
    Catalogue& catalogue = TheCatalogue();
    const double anchorX = ship ? ship->x : catalogue.widthPx * 0.5;
    const double anchorY = ship ? ship->y : catalogue.heightPx * 0.5;
    g_RunClock.Stop(static_cast<int32_t>(g_World.GetStep()));
    if (g_runEndListener) g_runEndListener(nullptr);

    LastRun.Init();
    LastRun.levelId = catalogue.levelId;
    LastRun.key = catalogue.CurrentScoreKey();
    LastRun.coop = g_RunRoster.coop;
    LastRun.tenths = static_cast<int32_t>(g_RunClock.Tenths());
    LastRun.timeLimit = static_cast<int32_t>(catalogue.level.header.timeLimit);

    BannerLine lines[3];
    int32_t count = 0;
    bool quit = false;
    const int32_t leftSeat = SessionLeftSeat(quit);
    const int32_t winner = g_RunRoster.FirstFinisher();
    if (over && winner >= 0 && winner != g_RunRoster.LocalSeat()) {
        LastRun.beaten = 1;
        LastRun.winnerName = SeatPlayerName(winner);
        CTString first;
        first.Format(u"PLAYER %d FINISHED", winner + 1);
        lines[0] = Line(first, 0, 0xF8F6F4u, -40);
        lines[1] = Line(Seconds(LastRun.tenths), 1, 0xF8F6F4u, 0);
        count = 2;
    } else if (over) {
        count = RecordFinishedRun(lines);
    } else if (leftSeat >= 0) {
        CTString left;
        left.Format(u"PLAYER %d %s", leftSeat + 1, quit ? u"QUIT" : u"LEFT");
        lines[0] = Line(left, 0, 0x808AFFu, -40);
        count = 1;
    } else {
        CTString had;
        had.Format(u"YOU HAD %d SECONDS", LastRun.timeLimit);
        lines[0] = Line(CTString(u"OUT OF TIME"), 0, 0x808AFFu, -40);
        lines[1] = Line(had, 1, 0xF8F6F4u, 0);
        count = 2;
    }
    LayOutBanners(g_World, lines, count, anchorX, anchorY, kBannerLifeMs, catalogue.widthPx, catalogue.heightPx);
    FrontEnd().SetState(kStateBanner);
    BannerEndTime = plat::TimeMs() + kBannerLifeMs;
    if (AppNetplay().SessionExists()) AppNetplay().MarkDecided();
    ItemDelivered = 0;
}

namespace {

// SIGINT or SIGTERM, taken as the window's close: one a pass, so that a second is a second quit.
bool TakeQuitSignal(plat::Msg& message) {
    static int32_t taken = 0;
    if (plat::QuitSignalsCaught() == taken) return false;
    ++taken;
    message = plat::Msg();
    message.id = plat::kMsgClose;
    return true;
}

}  // namespace

bool MainLoopPass(int& exitCode) {
    plat::MainLoopComesRound();
    FrontEnd().PollPad();
    SettleWindowFrame();
    plat::Msg message;
    if (TakeQuitSignal(message) || plat::PeekEvent(message)) {
        if (message.id == plat::kMsgQuit) {
            exitCode = message.code;
            return false;
        }
        const double start = ProfilerNowMs();
        MainWndProc(message);
        ProfilerNoteMessage(message.id, ProfilerNowMs() - start);
        return true;
    }
    IdleWork();
    return true;
}

int RunMainLoop() {
    int exitCode = 0;
    while (MainLoopPass(exitCode)) {
    }
    return exitCode;
}

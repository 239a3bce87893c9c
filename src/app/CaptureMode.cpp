#include "app/CaptureMode.h"

#include <algorithm>
#include <string>

#include "app/Backdrop.h"
#include "app/CommandLine.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/ScriptedRun.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "world/CollisionField.h"
#include "world/RunState.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr uint32_t kCaptureSeed = 12345;
// A picture larger than any screen is a request to run out of memory.
constexpr int32_t kLargestSide = 8192;

bool IsScreen(const CTString& name, const char16_t* word) { return name.View() == std::u16string_view(word); }

// The picture goes to the output path only on the frame that is the picture.
class DumpPath {
public:
    explicit DumpPath(const CTString& path) : path_(plat::Utf16ToUtf8(path.View())) {}
    void Open() const { g_ViewHost.captureOutputPath = path_; }
    static void Hold() { g_ViewHost.captureOutputPath.clear(); }

private:
    std::string path_;
};

// A window is never larger than the display, nor than its level needs: a picture that cannot
// have the size asked for is refused rather than written smaller.
bool SizeWindow(const CaptureRequest& request) {
    const int32_t width = std::clamp(request.width, 1, kLargestSide);
    const int32_t height = std::clamp(request.height, 1, kLargestSide);
    ResizeClientArea(width, height);
    PumpMessages();
    int32_t gotWidth = 0, gotHeight = 0;
    g_ViewHost.ClientSize(gotWidth, gotHeight);
    if (gotWidth == width && gotHeight == height) return true;
    CTString message;
    message.Format(u"capture: a %dx%d picture cannot be made here: the window could only be %dx%d", width, height,
                   gotWidth, gotHeight);
    plat::LogLine(message.View());
    return false;
}

// Takes the flown or shown level down without ending anybody's run: no score, no ghost kept.
void TakeLevelDown() {
    g_RunRoster.Clear();
    g_World.Clear();
    TheCatalogue().ClearRotationVariants();
    BuildLevelCollisionField(nullptr, nullptr);
    RaceGhostShown = false;
    RunSeed() = kCaptureSeed;
}

void StepWorld(Catalogue& catalogue) {
    g_World.Advance(kStepMs, &catalogue, LevelMask());
    g_CaptureClock.ms += static_cast<int32_t>(kStepMs);
}

// A level that is not there, one refused for what it holds, and one that is there but does not
// load, each said as it is. asked is the level's name or id as the request gave it.
void SayNotLoaded(const CLevelObject* level, const CTString& asked, const char16_t* missing, const CTString& why) {
    if (level == nullptr) {
        const CTString refused = RefusedLevelWords(asked);
        if (refused.IsEmpty()) {
            plat::LogLine(missing);
            return;
        }
        CTString message;
        message.Format(u"capture: %s", refused.c_str());
        plat::LogLine(message.View());
        return;
    }
    CTString message;
    message.Format(u"capture: the level %s could not be loaded", level->id.c_str());
    if (!why.IsEmpty()) message.Append(u": ").Append(why);
    plat::LogLine(message.View());
}

bool LoadForCapture(const CTString& asked, const char16_t* missing) {
    CLevelObject* level = FindLevelByText(asked);
    CTString why;
    if (level != nullptr && LoadLevelForFlight(level, &why)) return true;
    SayNotLoaded(level, asked, missing, why);
    return false;
}

// The result's sample is a run that finished first on the sample's own table: 26.7 s, place 1.
void FillSampleResult(CLevelObject* level) {
    LastRun.Init();
    LastRun.finished = 1;
    LastRun.tenths = 267;
    if (level) {
        LastRun.key = TheCatalogue().ScoreKeyOf(level);
        LastRun.levelId = level->id;
    }
    LastRunPlace = 1;
    PlacedRunKey = LastRun.key;
}

// Only warms up what the first real frame would otherwise build (art, atlases, fonts).
int Preload(const CaptureRequest& request) {
    if (!LoadForCapture(request.preload, u"capture: no such preload level")) return 3;
    StartLevel();
    if (!SizeWindow(request)) {
        TakeLevelDown();
        return 2;
    }
    PresentGameFrame(&TheCatalogue(), nullptr);
    TakeLevelDown();
    return 0;
}

// Case 1: a screen with a level behind it.
bool ScreenCanHaveALevel(const CTString& name) {
    return IsScreen(name, u"kit") || IsScreen(name, u"main") || IsScreen(name, u"levels") || IsScreen(name, u"result");
}

int ScreenWithLevel(const CaptureRequest& request, const DumpPath& dump) {
    const CTString& name = request.screen;
    CLevelObject* level = FindLevelByText(request.level);
    Ghost ghost;
    if (!request.ghost.IsEmpty()) {
        CTString message;
        if (!ghost.LoadFile(request.ghost, message)) {
            plat::LogLine(message.View());
            return 2;
        }
    }
    if (!SizeWindow(request)) return 2;
    if (IsScreen(name, u"result")) FillSampleResult(level);
    FrontEnd().ShowCaptureScreen(name, level ? level->number : 0);
    if (IsScreen(name, u"result") && !ReplayGhosts.empty() && ghost.poses.empty()) ghost = ReplayGhosts.front();

    // The level stands behind the screen as it does behind the menus: the ghost's seed and detail.
    CTString why;
    if (!StartBackdropRun(level, ghost.poses.empty() ? nullptr : &ghost, CTString(), &why)) {
        if (level == nullptr || !why.IsEmpty()) SayNotLoaded(level, request.level, u"capture: no such level", why);
        else plat::LogLine(u"capture: no such level, or it could not be put behind the screen");
        return 3;
    }
    AdvanceBackdrop(request.steps);
    dump.Open();
    FrontEnd().Tick();
    DumpPath::Hold();
    StopBackdropRun();
    return 0;
}

// False, said with its cause, when the run could not be kept where asked (a folder, a device or a
// pipe there, a full disk): the request is not done.
bool RecordFlight(const CaptureRequest& request) {
    Ghost kept = g_GhostRecorder.ghost;
    Catalogue& catalogue = TheCatalogue();
    kept.revision = catalogue.PackDigest(catalogue.current);
    kept.finish = g_RunRoster.FinishStep();
    kept.time = g_RunClock.Tenths();
    CTString message;
    if (kept.SaveFile(request.record, message)) return true;
    CTString told;
    told.Format(u"capture: the run could not be recorded: %s", message.c_str());
    plat::LogLine(told.View());
    return false;
}

// Case 2: a level flown for a number of steps.
int FlownFrame(const CaptureRequest& request, const DumpPath& dump) {
    if (!LoadForCapture(request.level, u"capture: no such level")) return 3;
    CLevelObject* level = FindLevelByText(request.level);
    CurrentLevelNumber = level->number;
    if (!request.ghost.IsEmpty()) {
        CTString message;
        if (RaceGhost.LoadFile(request.ghost, message)) RaceGhostShown = true;
        else plat::LogLine(message.View());
    }
    StartLevel();
    // The level is there and loaded: a start that did not fly has said why (its collision map).
    if (FrontEndState != kStateFlying) return 3;
    if (!SizeWindow(request)) {
        TakeLevelDown();
        return 2;
    }
    Catalogue& catalogue = TheCatalogue();
    for (int32_t i = 0; i < request.steps; ++i) {
        if (g_RunRoster.LocalShip()) {
            SetLocalInput(request.inputScript != 0 ? ScriptedInput(static_cast<uint32_t>(request.inputScript), i)
                                                   : static_cast<uint8_t>(request.input));
        }
        CTowObject* towed = g_RunRoster.LocalTowedObject();
        if (i == request.smashStep && towed) towed->OnImpact(towed->breakSpeed * 2, towed->x + 20, towed->y);
        if (i == request.deliverStep && towed) StageAtFinish(g_RunRoster, catalogue);
        StepWorld(catalogue);
        const int32_t finish = g_RunRoster.FinishStep();
        if (finish >= 0 && g_RunClock.end < 0) g_RunClock.Stop(finish + 1);
    }
    if (!request.record.IsEmpty() && !RecordFlight(request)) {
        TakeLevelDown();
        return 2;
    }
    if (request.pause) FrontEnd().Pause();
    IUIOverlay* over = FrontEnd().Overlay();
    if (IsScreen(request.overlay, u"kit")) {
        FrontEnd().ShowCaptureScreen(request.overlay, level->number);
        over = FrontEnd().Screen();
    }
    // As in the game, a paused run shows its menu without the HUD.
    IUIOverlay* hud = FrontEnd().UpdateHud();
    SetHudOverlay(request.pause ? nullptr : hud);
    for (int32_t frame = 1; frame < request.frames; ++frame) PresentGameFrame(&catalogue, over);
    dump.Open();
    PresentGameFrame(&catalogue, over);
    DumpPath::Hold();
    TakeLevelDown();
    return 0;
}

// Case 3: a screen alone.
int ScreenAlone(const CaptureRequest& request, const DumpPath& dump) {
    if (IsScreen(request.screen, u"result")) FillSampleResult(nullptr);
    FrontEnd().ShowCaptureScreen(request.screen, 0);
    if (!SizeWindow(request)) return 2;
    if (IsScreen(request.screen, u"kit")) {
        int32_t width = 0, height = 0;
        g_ViewHost.ClientSize(width, height);
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (!g_ViewHost.EnsureBackBuffer(width, height)) return 2;
        g_ViewHost.backBuffer.FillRect(Rect{0, 0, width, height}, 0xFF000000u);
        if (IUIOverlay* screen = FrontEnd().Screen()) screen->DrawCanvas(g_ViewHost.backBuffer, Rect{0, 0, width, height}, 0, 0);
        dump.Open();
        g_ViewHost.Repaint();
    } else {
        dump.Open();
        FrontEnd().Tick();
    }
    DumpPath::Hold();
    return 0;
}

int Capture(const CaptureRequest& request) {
    const DumpPath dump(request.capture);
    if (!request.preload.IsEmpty()) {
        if (const int code = Preload(request); code != 0) return code;
    }
    if (!request.screen.IsEmpty() && !request.level.IsEmpty()) return ScreenWithLevel(request, dump);
    if (!request.level.IsEmpty()) return FlownFrame(request, dump);
    return ScreenAlone(request, dump);
}

}  // namespace

int RunCaptureMode(const CaptureRequest& request) {
    // The pictures come from a run of its own, whatever ran before in this process.
    FreshRun run;
    ConsoleModeActive = 1;
    g_Settings.readOnly = 1;
    // The frame rate is wall time: never in a picture.
    g_Settings.showFrameRate = 0;
    g_CaptureClock.running = true;
    g_CaptureClock.ms = 0;
    DumpPath::Hold();
    // A request that cannot be met is refused before a window and its GL are made.
    if (!request.screen.IsEmpty() && !request.level.IsEmpty() && !ScreenCanHaveALevel(request.screen)) {
        plat::LogLine(u"capture: only the kit board, the main menu, the level select and the result have a level "
                      u"behind them");
        return 2;
    }
    BuildTrigTables();
    if (!CreateMainWindow()) return 2;
    if (request.lowDetail) g_Settings.lowDetail = 1;
    SetFrameWait(false);
    PumpMessages();
    RunSeed() = kCaptureSeed;
    const int code = Capture(request);
    DumpPath::Hold();
    return DestroyMainWindow(code);
}

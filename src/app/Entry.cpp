#include "app/Entry.h"

#include <algorithm>
#include <string>

#include "app/AppNetplay.h"
#include "app/AppOnline.h"
#include "app/Backdrop.h"
#include "app/CaptureMode.h"
#include "app/CommandLine.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/StartupMark.h"
#include "foundation/BuildVersion.h"
#include "app/UpdateMode.h"
#include "app/VerifyMode.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "platform/Diagnostics.h"
#include "platform/Http.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "world/TrigTables.h"
#include "world/World.h"

int32_t PlayerCount = 1;
int32_t QuietMode = 0;
int32_t ConsoleModeActive = 0;
int32_t ForceHints = 0;
int32_t CurrentLevelNumber = 0;
CTString UpdatedFromVersion;
int32_t HostSeatCount = 8;
int32_t HostLevelNumber = 0;
CTString ProposedOnlineName;

CLevelObject* FindLevelByText(const CTString& text) {
    Catalogue& catalogue = TheCatalogue();
    if (CLevelObject* byId = catalogue.FindLevel(text.c_str())) return byId;
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        if (plat::CmpOrdinal16(level->name.c_str(), text.c_str()) == 0) return level;
    }
    return nullptr;
}

namespace {

// The pack the command line named when its listing refused it (its tileset, say), with the levels
// the listing read: the search list's packs replace it, and a level of it asked for is told why.
UnopenedPack& RefusedCommandLinePack() {
    static UnopenedPack pack;
    return pack;
}

// The pack refused at listing that holds the level text names, or null.
const UnopenedPack* RefusedPackOf(const CTString& text) {
    if (const UnopenedPack* pack = TheCatalogue().FindUnopenedPackOf(text.c_str())) return pack;
    const UnopenedPack& named = RefusedCommandLinePack();
    return named.Holds(text.c_str(), true) || named.Holds(text.c_str(), false) ? &named : nullptr;
}

}  // namespace

CTString RefusedLevelWords(const CTString& text) {
    CTString words;
    if (const RefusedLevel* refused = TheCatalogue().FindRefusedLevel(text.c_str())) {
        words.Format(u"\"%s\" is refused: %s", text.c_str(), refused->why.c_str());
    } else if (const UnopenedPack* pack = RefusedPackOf(text)) {
        // As the level select tells of the pack: its file's name, then why it did not open.
        const CTString file(pack->FileName());
        words.Format(u"\"%s\" is in %s. %s", text.c_str(), file.c_str(), pack->Note().c_str());
    }
    return words;
}

void EnterQuietMode() {
    QuietMode = 1;
    g_Settings.readOnly = 1;
}

void ShowStartMessage(const CTString& text, MessageKind kind, bool toLog) {
    if (toLog || QuietMode || ConsoleModeActive) {
        plat::LogLine(text.View());
        return;
    }
    ShowMessageBox(text, kind);
}

namespace {

bool ConsoleRun(const StartOptions& options) { return options.capture || !options.verifyPath.IsEmpty(); }
bool ConsoleMode(const StartOptions& options) { return options.update || ConsoleRun(options); }

// Step 11: the pack named on the command line replaces the catalogue's packs.
void OpenCommandLinePack(const StartOptions& options) {
    PackContext context;
    CTString message;
    if (OpenPackPath(context, options.packPath.c_str(), message)) {
        context.Close();
        Catalogue& catalogue = TheCatalogue();
        catalogue.LoadSinglePack(options.packPath);
        if (catalogue.unopened.empty()) return;
        // Refused as its listing read it (its tileset): told and replaced as a pack that does not open.
        message = catalogue.unopened.front().why;
        RefusedCommandLinePack() = catalogue.unopened.front();
        ReloadCatalogue();
    }
    CTString text;
    text.Format(u"%s\n\nThe levels in %s will be used instead.", message.c_str(), FindDataFolder(nullptr).c_str());
    ShowStartMessage(text, MessageKind::kWarning, ConsoleRun(options));
}

// After a multiplayer start that did not open a session: the multiplayer menu with its notice.
void EndOnMultiplayerMenu(const CTString& message) { FrontEnd().ShowNotice(kStateMultiplayer, message); }

void StartOnlinePath(const StartOptions& options) {
    CLevelObject* level = options.levelGiven ? FindLevelByText(options.request.level) : nullptr;
    const int32_t seats = PlayerCount > 1 ? PlayerCount : 8;
    PlayerCount = 1;
    HostLevelNumber = level ? level->number : 0;
    HostSeatCount = seats;
    if (!options.hostOnline) AppNetplay().KeepRoomCode(options.joinCode);
    // Without a name the name screen shows, and the start goes on once one stands.
    if (!AppNetplay().EnsureOnlineName(options.hostOnline ? 2 : 4)) return;
    CTString message;
    const bool ok = options.hostOnline ? AppNetplay().HostGame(level, seats, 0, true, message)
                                       : AppNetplay().JoinByCode(options.joinCode, message);
    if (ok) FrontEnd().SetState(kStateLobby);
    else EndOnMultiplayerMenu(message);
}

void StartLocalNetworkPath(const StartOptions& options) {
    CTString message;
    bool ok = false;
    if (options.host) {
        CLevelObject* level = options.levelGiven ? FindLevelByText(options.request.level) : nullptr;
        const int32_t seats = PlayerCount;
        PlayerCount = 1;
        if (!level && options.request.level.IsEmpty()) {
            message = u"To host a game, name its level too: --level and the level's name";
        } else if (!level) {
            const CTString refused = RefusedLevelWords(options.request.level);
            if (refused.IsEmpty()) message.Format(u"--host needs --level: no level called \"%s\"", options.request.level.c_str());
            else message.Format(u"--host needs --level: %s", refused.c_str());
        } else {
            ok = AppNetplay().HostGame(level, seats, options.hostPort, false, message);
        }
    } else {
        PlayerCount = 1;
        ok = AppNetplay().JoinByAddress(options.joinAddress, message);
    }
    if (ok && message.IsEmpty()) FrontEnd().SetState(kStateLobby);
    else EndOnMultiplayerMenu(message);
}

void FlyCommandLineLevel(const CTString& text) {
    CLevelObject* level = FindLevelByText(text);
    CTString why;
    // The level behind the menus gives the world back first.
    StopBackdropRun();
    if (level && LoadLevelForFlight(level, &why)) {
        CurrentLevelNumber = level->number;
        LastFlownLevel = level->number;
        StartLevel();
        return;
    }
    CTString notice = why;
    if (notice.IsEmpty()) notice = RefusedLevelWords(text);
    if (notice.IsEmpty()) notice.Format(u"No level called \"%s\"", text.c_str());
    FrontEnd().ShowNotice(kStateLevelSelect, notice);
}

// Step 20: what the command line asks the game to do first.
void ApplyStartActions(const StartOptions& options) {
    const bool multiplayer = options.host || !options.joinAddress.IsEmpty() || options.hostOnline ||
                             !options.joinCode.IsEmpty() || options.rooms;
    if (options.levelGiven && !multiplayer) {
        FlyCommandLineLevel(options.request.level);
    } else if (options.hostOnline || !options.joinCode.IsEmpty()) {
        StartOnlinePath(options);
    } else if (options.host || !options.joinAddress.IsEmpty()) {
        StartLocalNetworkPath(options);
    }
}

}  // namespace

int wWinMain(SelfTestEntry selfTests) {
    // The world's maths is our own, with no fused multiply-add path to switch off.
    std::string reportPath;
    if (plat::GetEnvA("FYQ_SELFTEST", reportPath)) {
        BuildTrigTables();
        return selfTests ? selfTests(reportPath.c_str()) : 255;
    }

    // A quit is counted from the start, and taken once the loop comes round; until then a main
    // thread held up after it ends the game (see CatchQuitSignals).
    plat::CatchQuitSignals();

    // The command line only reads words. A build started by an update waits for the one it
    // replaces, which may still save the player's settings and scores as it closes; only then are
    // they read. The console modes run beside the player's own game (a server, a script): they read
    // the player's settings and score table and never write them, not even the defaults of values
    // that are missing.
    StartOptions options;
    ParseCommandLine(plat::Args(), options);
    for (uint32_t pid : options.waitForProcesses) plat::WaitForProcessExit(pid, 10000);
    if (ConsoleMode(options)) {
        plat::SettingsStore::Instance().SetReadOnly(true);
        g_Settings.readOnly = 1;
        // They keep nothing as they end: a quit signal ends them there and then (one that came
        // already ends them now).
        plat::LeaveQuitSignalsToTheSystem();
    }
    LoadSettingsAtStart();

    ForceHints = options.forceHints;
    PlayerCount = options.playerCount;
    if (options.quiet) EnterQuietMode();
    if (!options.server.IsEmpty()) AppOnline().SetServerUrl(options.server);
    ProposedOnlineName = options.proposedName;
    UpdatedFromVersion = options.updatedVersion;
    AppNetplay().SetRendezvousOverride(options.rendezvous);

    if (options.update) return RunUpdateMode();

    CTString replayError;
    LoadReplayGhosts(options.replayPaths, replayError);
    if (!replayError.IsEmpty()) ShowStartMessage(replayError, MessageKind::kError, ConsoleRun(options));

    PlayerCount = std::min(std::max(PlayerCount, ReplayGhostCount() + 1), 8);
    if (!options.packPath.IsEmpty()) OpenCommandLinePack(options);

    if (!options.verifyPath.IsEmpty()) return RunVerifyMode(options.verifyPath, options.outPath, options.trace);
    if (options.capture) return RunCaptureMode(options.request);

    // The first menu frame comes before the level behind the menus.
    HoldBackdropUntilFirstFrame();
    // From here a quit signal that the game is held up and does not come to ends it with what can be
    // kept, and a display that goes away under it ends it with what a quit keeps.
    plat::KeepWhenHeldUp(KeepWhileHeldUp);
    plat::WhenDisplayLost(KeepWithoutTheDisplay);
    // A game that could not open its window has failed, and its caller (a script, a launcher) is told
    // so; one whose window another program closed as it appeared ends as a close ends it, and so
    // does one asked to quit while it opened it.
    if (!CreateMainWindow()) return plat::Window::ClosedAsMade() || plat::QuitSignalsCaught() > 0 ? 0 : 1;
    if (QuietMode) SetFrameWait(false);

    AppOnline().DeleteOldProgram(AppOnline().RunningProgramPath());
    // The update check loads the network libraries on its worker: after the first frame.
    AfterFirstFrame([] { FrontEnd().StartBackgroundChecks(); });
    AppOnline().ReadIdentityAtStart(options.identityPath, SettingsFolder(), g_Settings.readOnly != 0);
    // Runs queued in an earlier game go out now, not only after the next run ends.
    FrontEnd().ConfigureScoresClient();
    if (options.rooms && AppNetplay().EnsureOnlineName(1)) FrontEnd().SetState(kStateOnlineGames);
    if (options.kit) FrontEnd().SetState(kStateKitBoard);

    ApplyStartActions(options);
    const int code = RunMainLoop();
    // Kept before the libraries' own work at exit, which a busy machine may hold up for seconds.
    SaveSettingsAtExit();
    plat::GameEndKept(code);
    return code;
}

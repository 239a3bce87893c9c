/*
 * Flies a stored run, or shows a standing level, behind the menus, in a run state of its own so
 * that the game's is left alone. RefreshBackdrop and ShowBackdropLevel choose the level;
 * RequestBackdropRun starts it at once or has it read ahead, and PollBackdropReading takes up a
 * finished reading. StartBackdropRun loads the level and FlyBackdropRun seats the ship.
 * TickBackdrop or AdvanceBackdrop then steps the world and compares its poses with the recording,
 * and NextBackdropRun repeats or replaces a run that is over. Stepping the world belongs between
 * SwapIn and SwapOut.
 */
#include "app/Backdrop.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/AppNetplay.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/GhostRecorder.h"
#include "app/HighScoreTable.h"
#include "app/LevelFlight.h"
#include "app/LevelReadAhead.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "world/CollisionField.h"
#include "world/RunState.h"
#include "world/ShipSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

Backdrop TheBackdrop;
std::vector<CTString> RefusedBackdropGhosts;
CTString FocusedLevelId;
bool BackdropDisabled = false;

namespace {

// A run asked for by the menus whose level is being read: it starts once the level is read.
struct PendingRun {
    bool waiting = false;
    CTString level;
    Ghost ghost;
    CTString ghostPath;
};
PendingRun g_pending;

// The levels whose run could not start, and the listing of the packs that was: none is read again
// for the menus until the packs are.
std::vector<CTString> g_failedLevels;
// The catalogue's reload count when the list was last begun; a different count makes the whole
// list stale.
uint32_t g_failedListing = 0;

bool StartFailedBefore(const CLevelObject& level) {
    if (g_failedListing != TheCatalogue().reloads) return false;
    for (const CTString& id : g_failedLevels)
        if (id == level.id) return true;
    return false;
}

// A stale list is emptied before the id goes in, so ids from two listings never stand together.
void NoteStartFailed(const CLevelObject& level) {
    if (g_failedListing != TheCatalogue().reloads) {
        g_failedLevels.clear();
        g_failedListing = TheCatalogue().reloads;
    }
    g_failedLevels.push_back(level.id);
}

// At start the level behind the menus waits for the first menu frame (it builds a level's
// collision field, a tenth of a second or more): it comes in behind the menus on the next pass.
bool g_heldForFirstFrame = false;
// Set by a refresh or a chosen level during the hold; however many there were, the release makes
// one refresh.
bool g_wantedWhileHeld = false;

}  // namespace

void HoldBackdropUntilFirstFrame() { g_heldForFirstFrame = true; }

// Does nothing unless a hold stands. The hold is cleared before RefreshBackdrop is called, which
// would otherwise only note the wish again and return.
void ReleaseBackdropAfterFirstFrame() {
    if (!g_heldForFirstFrame) return;
    g_heldForFirstFrame = false;
    if (!g_wantedWhileHeld) return;
    g_wantedWhileHeld = false;
    if (!InPlay && !TheBackdrop.active) RefreshBackdrop();
}

namespace {

// A ghost recorded with any other physics number is not flown.
constexpr int32_t kPhysics = 2;
constexpr uint32_t kDefaultSeed = 12345;
constexpr uint32_t kLingerMs = 2500;
constexpr uint32_t kLingerPartedMs = 1500;

IWorldSoundOutput* g_gameSound = nullptr;

// One slot, like g_gameSound, so SwapIn and SwapOut must pair and not nest: a second SwapIn would
// store the backdrop's own run here and lose the game's.
RunState* g_outerRun = nullptr;  // the run current before SwapIn

// The backdrop's run becomes current, its detail and delivered flag change places with the
// game's, and the world goes silent; the same call puts everything back.
void SwapIn() {
    g_outerRun = MakeRunCurrent(&BackdropRun());
    std::swap(TheBackdrop.savedLowDetail, LowDetail);
    std::swap(TheBackdrop.raceWon, ItemDelivered);
    g_gameSound = SetWorldSoundOutput(nullptr);
}

void SwapOut() {
    SetWorldSoundOutput(g_gameSound);
    g_gameSound = nullptr;
    std::swap(TheBackdrop.savedLowDetail, LowDetail);
    std::swap(TheBackdrop.raceWon, ItemDelivered);
    MakeRunCurrent(g_outerRun);
}



// A ghost without poses is turned away because the rest of the code takes empty poses to mean that
// no run is flown.
bool UsableGhost(const Ghost& ghost, const CLevelObject& level) {
    return !ghost.poses.empty() && !ghost.IsTeam() && ghost.level.View() == level.id.View() && ghost.physics == kPhysics;
}

bool Refused(const CTString& path) {
    for (const CTString& p : RefusedBackdropGhosts)
        if (p.GetLength() == path.GetLength() && p.View() == path.View()) return true;
    return false;
}

// A flown run, or a session past its lobby, owns the world: nothing flies behind it. A lobby's
// level may.
bool SessionHasDisplay() { return InPlay != 0 || AppNetplay().SessionBeyondLobby(); }

// A stored run that cannot be flown is said once in the log and never tried again.
void Refuse(const CTString& path, const CTString& why) {
    RefusedBackdropGhosts.push_back(path);
    BackdropLog(CTString(plat::FormatW(u"refused %s: %s", path.c_str(), why.c_str())));
}

// Null when there is no seat, or when the seat's input is not a replay, as on a level that only
// stands.
CReplayInput* SeatReplay() {
    if (g_RunRoster.SeatCount() < 1) return nullptr;
    return dynamic_cast<CReplayInput*>(g_RunRoster.Seat(0).input);
}

// Works on whichever run is current, so a caller that means the backdrop's holds a ScopedRun. The
// step listener and the recorder are let go before the ships and the world they follow are
// cleared.
void TakeWorldDown() {
    g_World.SetStepListener(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
}

void LogOver() {
    BackdropLog(CTString(plat::FormatW(u"over after %d steps", g_GhostRecorder.StepCount())));
}

}  // namespace

RunState& BackdropRun() {
    // Never destroyed, as the default run: the world's pieces may hand blocks back to it at exit.
    static RunState* const run = new RunState;
    return *run;
}

void BackdropLog(const CTString& line) {
    // The variable is read once, at the first call; a later change to it has no effect, and unset
    // or empty means that nothing is written.
    static const std::string path = [] {
        std::string value;
        return plat::GetEnvA("FYQ_BACKDROP_LOG", value) ? value : std::string();
    }();
    if (path.empty()) return;
    std::u16string text(line.View().substr(0, 512));
    // Opened and closed for each line, so a line is already in the file if the program ends
    // abruptly later.
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        const std::string bytes = plat::Utf16ToUtf8(text) + "\n";
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Stops the backdrop that stands first, so a false return leaves none active. A ghost that cannot
// be used is no failure: the level is shown standing, without a run. why is filled only when the
// level or its collision map fails; the other refusals go to the log alone.
bool StartBackdropRun(CLevelObject* level, const Ghost* ghost, const CTString& path, CTString* why) {
    if (why) why->Empty();
    StopBackdropRun();
    if (!level) {
        BackdropLog(CTString(u"not started: no level"));
        return false;
    }
    if (SessionHasDisplay()) {
        BackdropLog(CTString(u"not started: a run or a session has the display list"));
        return false;
    }
    // A zero in this entry is taken as the sign that the tables have not been filled.
    if (SineTable[64] == 0.0f) {
        BackdropLog(CTString(u"not started: the rotation tables are not built yet"));
        return false;
    }
    const bool keep = ghost && UsableGhost(*ghost, *level);
    Catalogue& catalogue = TheCatalogue();
    const ScopedRun run(BackdropRun());
    const bool loaded = LoadLevelForFlight(level, why);
    // A level that failed to load skips the collision field, and why keeps the loader's reason;
    // the text about the collision map is only for a level that did load.
    if (!loaded || !BuildLevelCollisionField(&catalogue, LevelMask())) {
        if (loaded && why) *why = u"its collision map could not be built";
        BackdropLog(CTString(plat::FormatW(u"could not load %s", level->id.c_str())));
        // The cleaning is done here by hand because active is still false, and StopBackdropRun
        // would return before reaching it.
        catalogue.ClearRotationVariants();
        BuildLevelCollisionField(nullptr, nullptr);
        return false;
    }
    Backdrop& b = TheBackdrop;
    // Set before flying, so that the StopBackdropRun after a failed FlyBackdropRun does its full
    // clean-up.
    b.active = true;
    b.level = level->id;
    b.ghostPath = keep ? path : CTString();
    if (keep) b.ghost = *ghost;
    else b.ghost.Clear();
    g_ViewHost.hudOn = false;
    g_ViewHost.fitToLevel = true;
    if (!FlyBackdropRun()) {
        StopBackdropRun();
        return false;
    }
    return true;
}

// Needs the level loaded and the backdrop's ghost already set. It serves the first flight and each
// repeat, so it sets all the run's progress back to its start. False means there is no ship, and
// both callers then stop the backdrop.
bool FlyBackdropRun() {
    const ScopedRun run(BackdropRun());
    Backdrop& b = TheBackdrop;
    const bool hasGhost = !b.ghost.poses.empty();
    std::vector<Ghost> replays;
    // The game's replays and player count are put aside while the backdrop's single seat is
    // attached, and put back after SwapOut.
    replays.swap(ReplayGhosts);
    const int32_t players = PlayerCount;
    PlayerCount = 1;
    // These values are set before SwapIn, which exchanges them with the game's: the run gets its
    // recorded detail and a clear delivered flag, and the game's values wait in the backdrop. With
    // the recorded seed as well, the replayed inputs can lead to the recorded poses.
    b.savedLowDetail = hasGhost ? (b.ghost.lowDetail ? 1 : 0) : g_Settings.lowDetail;
    RunSeed() = hasGhost ? b.ghost.seed : kDefaultSeed;
    b.raceWon = 0;
    SwapIn();
    AttachPlayers(1, 0, nullptr);
    if (hasGhost) g_RunRoster.ReplaySeat(0, b.ghost.inputs);
    SwapOut();
    ReplayGhosts.swap(replays);
    PlayerCount = players;
    b.poseCheck = hasGhost;
    // Minus one means not parted and, below, not lingering; a nextRunAt of 0 means no next run is
    // planned.
    b.partedAt = -1;
    b.lingerSteps = -1;
    b.poseIndex = 0;
    b.nextRunAt = 0;
    BackdropLog(CTString(plat::FormatW(u"flying %s on %s: %s, %d steps", hasGhost ? u"a run" : u"nothing",
                                       b.level.c_str(), b.ghostPath.IsEmpty() ? u"-" : b.ghostPath.c_str(),
                                       b.ghost.StepCount())));
    CShipSprite* ship = g_RunRoster.LocalShip();
    if (!ship) return false;
    SetCameraTarget(ship);
    g_World.ResetClock();
    CheckBackdropPose();
    return true;
}

// Goes on from poseIndex, so a pose that agreed is not compared again, and poseIndex is also the
// number that agreed. It stops at the shorter of the two lists and waits for more poses.
void CheckBackdropPose() {
    Backdrop& b = TheBackdrop;
    if (!b.poseCheck) return;
    const auto& flown = g_GhostRecorder.ghost.poses;
    const auto& recorded = b.ghost.poses;
    for (uint64_t i = b.poseIndex; i < flown.size() && i < recorded.size(); ++i) {
        if (!flown[i].Matches(recorded[i])) {
            b.poseCheck = false;
            // Pose i is the one after step i - 1: a difference at pose 5 gives 4. Poses 0 and 1
            // both give 0, never -1, which would mean that the run had not parted.
            b.partedAt = i == 0 ? 0 : static_cast<int32_t>(i - 1);
            const Pose& f = flown[i];
            const Pose& r = recorded[i];
            BackdropLog(CTString(plat::FormatW(
                u"parted after step %d: the ship at %.3f,%.3f heading %.3f, the run has %.3f,%.3f heading %.3f",
                b.partedAt, f.shipX, f.shipY, f.shipHeading, r.shipX, r.shipY, r.shipHeading)));
            // The rest of the recording is dropped: the ship gets nothing more to do.
            if (CReplayInput* replay = SeatReplay()) replay->inputs.resize(static_cast<size_t>(replay->cursor));
            return;
        }
        b.poseIndex = i + 1;
    }
}

// A level without a run is never over, and a parted run is over at once. In coop the items alone
// decide; otherwise a delivered drum ends it, or the inputs and the recorded poses both being used
// up.
bool BackdropRunOver() {
    const Backdrop& b = TheBackdrop;
    if (!b.active || b.ghost.poses.empty()) return false;
    if (b.partedAt >= 0) return true;
    if (g_RunRoster.coop) return g_RunRoster.ItemCount() > 0 && g_RunRoster.AllItemsHome();
    // A race is over with its drum home, however long the recording flew on after it (the
    // backdrop's own flag: the game's is back in place here).
    if (b.raceWon) return true;
    const CReplayInput* replay = SeatReplay();
    // A missing replay counts as used up, so only the poses are waited for.
    const bool inputsUsed = !replay || replay->cursor >= static_cast<int32_t>(replay->inputs.size());
    return inputsUsed && b.poseIndex >= b.ghost.poses.size();
}

void NextBackdropRun() {
    Backdrop& b = TheBackdrop;
    if (b.partedAt >= 0) {
        // Noting the path makes TryBackdropLevel pass this run over, so the refresh below does not
        // choose it again.
        if (!b.ghostPath.IsEmpty()) RefusedBackdropGhosts.push_back(b.ghostPath);
        BackdropLog(CTString(plat::FormatW(u"refused %s; trying the next", b.ghostPath.IsEmpty() ? u"-" : b.ghostPath.c_str())));
        RefreshBackdrop();
        return;
    }
    BackdropLog(CTString(u"flying it again"));
    {
        // Only the ships and the world go; the level and its collision field stay loaded, so
        // flying again needs no reading.
        const ScopedRun run(BackdropRun());
        TakeWorldDown();
    }
    if (!FlyBackdropRun()) StopBackdropRun();
}

// A level that only stands is never over and nothing compares its flight with a run: its
// recording starts again once it holds a minute, or it would grow for as long as the menus show.
static void KeepAStandingRecordingShort() {
    if (!TheBackdrop.ghost.poses.empty() || g_GhostRecorder.ghost.inputs.size() < kStandingRecordingSteps) return;
    // Copied first, so that Begin is not handed a name inside the recording it starts over.
    const CTString level = g_GhostRecorder.ghost.level;
    g_GhostRecorder.Begin(level, g_GhostRecorder.ghost.seed, g_GhostRecorder.ship);
}

// Moves by a count of 8 ms steps instead of the clock. active is tested before each step because
// NextBackdropRun may stop the backdrop midway.
void AdvanceBackdrop(int32_t steps) {
    for (int32_t n = 0; n < steps && TheBackdrop.active; ++n) {
        // A capture's picture takes its time from its steps, never from the wall clock.
        if (g_CaptureClock.running) g_CaptureClock.ms += static_cast<int32_t>(kStepMs);
        Backdrop& b = TheBackdrop;
        // While lingerSteps is above zero the world stands still and the count runs down; at zero
        // the next run is started.
        if (b.lingerSteps <= 0) {
            SwapIn();
            g_World.Advance(8.0, &TheCatalogue(), LevelMask());
            KeepAStandingRecordingShort();
            SwapOut();
            CheckBackdropPose();
            if (b.lingerSteps < 0 && BackdropRunOver()) {
                LogOver();
                // Milliseconds become 8 ms steps, rounded down: 2500 gives 312 and 1500 gives 187.
                b.lingerSteps = static_cast<int32_t>((b.partedAt >= 0 ? kLingerPartedMs : kLingerMs) * 0.125);
            }
        } else if (--b.lingerSteps == 0) {
            NextBackdropRun();
        }
    }
}

// The clock's counterpart of AdvanceBackdrop. Here the world goes on moving through the linger,
// until nextRunAt is reached.
void TickBackdrop() {
    Backdrop& b = TheBackdrop;
    if (!b.active) return;
    const uint32_t now = plat::TimeMs();
    // The signed difference holds when the 32-bit clock wraps: with nextRunAt 5 ms before the wrap
    // and now 5 ms after it, the result is 10 and the run is due.
    if (b.nextRunAt != 0 && static_cast<int32_t>(now - b.nextRunAt) >= 0) {
        NextBackdropRun();
        return;
    }
    SwapIn();
    TickWorld(&TheCatalogue(), LevelMask());
    KeepAStandingRecordingShort();
    SwapOut();
    CheckBackdropPose();
    if (b.nextRunAt == 0 && BackdropRunOver()) {
        LogOver();
        b.nextRunAt = now + (b.partedAt >= 0 ? kLingerPartedMs : kLingerMs);
        // Zero means nothing planned, so a time that wraps to exactly 0 is moved on by a
        // millisecond.
        if (b.nextRunAt == 0) b.nextRunAt = 1;
    }
}

int32_t BackdropPosesAgreed() { return static_cast<int32_t>(TheBackdrop.poseIndex); }

// True means that the run has started or its level is being read, so a later failure shows only in
// PollBackdropReading. A level that failed under this listing is refused without touching what is
// shown.
bool RequestBackdropRun(CLevelObject* level, const Ghost* ghost, const CTString& path) {
    if (!level || StartFailedBefore(*level)) return false;
    // Nothing else asks for frames in a console mode, and a small level takes a few milliseconds:
    // either is read as it is started.
    if (!GameWindow() || ConsoleModeActive || !LevelWantsReadingAhead(*level)) {
        return StartBackdropRun(level, ghost, path);
    }
    if (SessionHasDisplay()) return false;
    // The level is already on its way: the reading goes on and only the run to fly on it is
    // changed.
    if (g_pending.waiting && g_pending.level == level->id && LevelReadAheadIsFor(*level)) {
        g_pending.ghost = ghost ? *ghost : Ghost();
        g_pending.ghostPath = ghost ? path : CTString();
        return true;
    }
    StopBackdropRun();
    CTString why;
    if (!StartLevelReadAhead(*level, &why)) {
        BackdropLog(CTString(plat::FormatW(u"could not read %s: %s", level->id.c_str(), why.c_str())));
        NoteStartFailed(*level);
        return false;
    }
    g_pending.waiting = true;
    g_pending.level = level->id;
    g_pending.ghost = ghost ? *ghost : Ghost();
    g_pending.ghostPath = ghost ? path : CTString();
    BackdropLog(CTString(plat::FormatW(u"reading %s", level->id.c_str())));
    return true;
}

void PollBackdropReading() {
    if (!g_pending.waiting || !LevelReadAheadEnded() || SessionHasDisplay()) return;
    // Moved out and reset before anything is started: StartBackdropRun calls StopBackdropRun,
    // which would drop the reading just finished if waiting were still set.
    PendingRun pending = std::move(g_pending);
    g_pending = PendingRun();
    // Looked up again by id, since the packs may have been listed anew during the reading; null
    // when the level is gone.
    CLevelObject* level = TheCatalogue().FindLevel(pending.level.c_str());
    CTString why;
    if (!HandOverLevelReadAhead(why)) {
        BackdropLog(CTString(plat::FormatW(u"could not read %s: %s", pending.level.c_str(), why.c_str())));
        if (level) NoteStartFailed(*level);
        RefreshBackdrop();
        return;
    }
    // TryBackdropLevel set this when it asked for the run; it is carried over StartBackdropRun,
    // because stopping a standing backdrop clears it.
    const bool isBest = TheBackdrop.isBest;
    if (level && StartBackdropRun(level, pending.ghost.poses.empty() ? nullptr : &pending.ghost, pending.ghostPath)) {
        TheBackdrop.isBest = isBest;
        return;
    }
    // Without this note the refresh could choose the same level and have it read again, over and
    // over.
    if (level) NoteStartFailed(*level);
    RefreshBackdrop();
}

// Does nothing when no run is active or being read, so callers need not ask first.
void StopBackdropRun() {
    // A run on its way stops too: its reading is let go.
    if (g_pending.waiting) {
        g_pending = PendingRun();
        DropLevelReadAhead();
    }
    Backdrop& b = TheBackdrop;
    if (!b.active) return;
    {
        // The world and collision field taken down must be the backdrop's, so its run is current
        // just for this block.
        const ScopedRun run(BackdropRun());
        TakeWorldDown();
        BuildLevelCollisionField(nullptr, nullptr);
        TheCatalogue().ClearRotationVariants();
    }
    SetCameraTarget(nullptr);
    SetCameraPoint(1, 1);
    g_ViewHost.hudOn = true;
    g_ViewHost.fitToLevel = false;
    b.active = false;
    b.isBest = false;
    b.poseCheck = false;
    b.partedAt = -1;
    b.lingerSteps = -1;
    b.poseIndex = 0;
    b.nextRunAt = 0;
    b.level = CTString();
    b.ghostPath = CTString();
    b.ghost.Clear();
}

// Only the backdrop run's record is replaced with an empty one.
void ForgetBackdropLevelArt() { BackdropRun().levelArt = LevelArtRecord(); }

// Asks for the first run in the table's order whose ghost file exists, loads and can be flown
// here. A missing file is only skipped and may be found another time, while a bad one is refused
// for good.
bool TryBackdropLevel(CLevelObject* level) {
    if (!level) return false;
    const ScoreKey key = TheCatalogue().ScoreKeyOf(level);
    MergeScoreLevels(g_Settings.scores, key);
    CHighScoreLevel* entry = FindMergedScoreLevel(g_Settings.scores, key);
    if (!entry) return false;
    bool first = true;
    // first is cleared on every turn, skipped runs included, so isBest is true only for the run at
    // the head of the table.
    for (CLinkedListObject* o = entry->runs.GetHead(); o; o = o->next, first = false) {
        const auto* run = static_cast<CHighScoreObject*>(o);
        const CTString path = GhostFilePath(level->id, run->time, run->date);
        if (!plat::fs::Exists(path.View()) || Refused(path)) continue;
        Ghost ghost;
        CTString message;
        if (!ghost.LoadFile(path, message)) {
            Refuse(path, message);
            continue;
        }
        if (!UsableGhost(ghost, *level)) {
            Refuse(path, ghost.level.View() != level->id.View() ? CTString(u"it is a run of another level")
                                                                 : CTString(u"it cannot be flown here"));
            continue;
        }
        // A failed request ends the search instead of trying the level's next run.
        if (!RequestBackdropRun(level, &ghost, path)) return false;
        TheBackdrop.isBest = first;
        return true;
    }
    return false;
}

// The order of choice is the focused level with a run or standing, the current level's run, any
// other level's run in catalogue order, and last the current or first level standing.
void RefreshBackdrop() {
    if (BackdropDisabled || ConsoleModeActive || SessionHasDisplay()) {
        StopBackdropRun();
        return;
    }
    if (g_heldForFirstFrame) {
        g_wantedWhileHeld = true;
        return;
    }
    Catalogue& catalogue = TheCatalogue();
    if (!FocusedLevelId.IsEmpty()) {
        if (CLevelObject* focused = catalogue.FindLevel(FocusedLevelId.c_str())) {
            if (TryBackdropLevel(focused) || RequestBackdropRun(focused, nullptr, CTString())) return;
        }
    }
    CLevelObject* current = FindLevelByNumber(CurrentLevelNumber);
    if (current && TryBackdropLevel(current)) return;
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        if (level != current && TryBackdropLevel(level)) return;
    }
    CLevelObject* fallback = current ? current : static_cast<CLevelObject*>(catalogue.levels.GetHead());
    // An empty catalogue leaves the fallback null, which is refused, so the old backdrop is
    // stopped.
    if (!RequestBackdropRun(fallback, nullptr, CTString())) StopBackdropRun();
}

void ShowBackdropLevel(CLevelObject* level) {
    if (!level) return;
    // Kept even when the call returns early below, so that a later refresh goes to this level.
    FocusedLevelId = level->id;
    const Backdrop& b = TheBackdrop;
    // A level already shown or being read is left alone, so choosing it again does not restart its
    // run.
    if ((b.active && b.level.View() == level->id.View()) || (g_pending.waiting && g_pending.level == level->id) ||
        BackdropDisabled || ConsoleModeActive || SessionHasDisplay())
        return;
    if (g_heldForFirstFrame) {
        g_wantedWhileHeld = true;
        return;
    }
    if (TryBackdropLevel(level) || RequestBackdropRun(level, nullptr, CTString())) return;
    RefreshBackdrop();
}

// Hashes the world after one 8 ms step with two seats and a fixed seed, so that hashes of the same
// level can be compared. The level must already be loaded in the current run. On false hash is
// untouched; on success the seed and delivered flag are put back, but the run's world is left
// empty.
bool HashFirstStep(uint32_t& hash) {
    Catalogue& catalogue = TheCatalogue();
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) return false;
    const uint32_t seed = RunSeed();
    const int32_t delivered = ItemDelivered;
    RunSeed() = 4242;
    ItemDelivered = 0;
    AttachPlayers(2, 0, nullptr);
    g_World.Advance(8.0, &catalogue, LevelMask());
    hash = g_World.Hash(4242);
    RunSeed() = seed;
    ItemDelivered = delivered;
    TakeWorldDown();
    BuildLevelCollisionField(nullptr, nullptr);
    return true;
}

#include "app/LevelFlight.h"

#include <algorithm>

#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/GameView.h"
#include "app/GhostRecorder.h"
#include "app/GhostSprite.h"
#include "app/HighScoreTable.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/AppNetplay.h"
#include "app/WorldBanners.h"
#include "app/AppSound.h"
#include "app/Backdrop.h"
#include "content/Catalogue.h"
#include "content/Tileset.h"
#include "foundation/BuildVersion.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/FrameProfiler.h"
#include "world/LevelArt.h"
#include "world/NameTags.h"
#include "world/Physics.h"
#include "world/RunState.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/World.h"

std::vector<Ghost> ReplayGhosts;

namespace {

// The byte the player holds this frame, read by the local ship on every step the frame takes.
class LiveInput : public IInputSource {
public:
    uint8_t held = 0;
    uint8_t NextInput() override { return held; }
};

LiveInput g_liveInput;

FontAtlas g_nameTagFont;
bool g_nameTagFontBaked = false;
// The current run's plane holds the art of the pack its record names only while the plane is
// the one the record saw: the plane may have been loaded by something else since.
bool PlaneHoldsArtOf(int32_t wanted) {
    const RunState& run = CurrentRun();
    return run.levelArt.pack >= 0 && run.levelArt.pack == wanted && run.levelArt.generation == run.atlasPlane.generation;
}

// The steps of the count-in before a session's run; none for a run flown alone.
int32_t SessionCountInSteps() { return AppNetplay().SessionExists() ? std::max(AppNetplay().Countdown(), 0) : 0; }

void FillRecordingHeader() {
    Catalogue& catalogue = TheCatalogue();
    Ghost& ghost = g_GhostRecorder.ghost;
    ghost.pack = catalogue.PackAt(catalogue.current).id;
    ghost.levelEdition = RecordedEdition(catalogue.level.header.edition);
    ghost.tilesetEdition = RecordedEdition(catalogue.CurrentTileset().edition);
    ghost.physics = kPhysicsGeneration;
    ghost.lowDetail = g_Settings.lowDetail != 0;
    ghost.build = plat::Utf16ToUtf8(FormatVersion(BuildVersion()).View());
    // A run flown together starts after its count-in: its time leaves those steps out.
    ghost.countdown = SessionCountInSteps();
}

void ShowCollisionFailure() {
    const CTString text(u"The collision map for this level could not be built, so it cannot be played.");
    if (ConsoleModeActive || QuietMode) plat::LogLine(text.View());
    else ShowMessageBox(text, MessageKind::kError);
}

}  // namespace

bool PrepareLevelArt(const CLevelObject* level, CTString* why) {
    if (why) why->Empty();
    if (!level) return false;
    Catalogue& catalogue = TheCatalogue();
    const Tileset& tileset = catalogue.PackTilesetAt(level->pack);
    // The plume is the pack's even when its art is still on the plane: another run (the level
    // behind the menus) may have flown another pack's ship since.
    ApplyShipExhaust(tileset);
    if (PlaneHoldsArtOf(level->pack)) return true;
    CTString artName;
    const bool hasPacks = !catalogue.packs.empty();
    if (!LoadLevelArt(&tileset, hasPacks ? &catalogue.PackAt(level->pack).context : nullptr, artName, why)) {
        CurrentRun().levelArt = LevelArtRecord();
        return false;
    }
    CurrentRun().levelArt = LevelArtRecord{level->pack, g_AtlasPlane().generation};
    // Art that does not cover its tiles still flies (what lies outside it is empty); the author
    // learns of it on the debugger's output.
    CTString message;
    if (!CheckTilesetArtwork(tileset, g_AtlasPlane().width, g_AtlasPlane().sheetHeight, message)) {
        CTString line(u"FYQ: the pack's ");
        line.Append(message);
        line.Append(u"\n");
        plat::DebugOutput(line.View());
    }
    return true;
}

void ForgetLevelArt() {
    CurrentRun().levelArt = LevelArtRecord();
    ForgetBackdropLevelArt();
}

const uint8_t* LevelMask() { return g_AtlasPlane().edges.empty() ? nullptr : g_AtlasPlane().edges.data(); }

void SetLocalInput(uint8_t input) { g_liveInput.held = input; }

int32_t ReplayGhostCount() { return static_cast<int32_t>(ReplayGhosts.size()); }
void ClearReplayGhosts() { ReplayGhosts.clear(); }

void LoadReplayGhosts(const std::vector<CTString>& paths, CTString& error) {
    for (const CTString& path : paths) {
        Ghost ghost;
        CTString message;
        if (ghost.LoadFile(path, message)) ReplayGhosts.push_back(std::move(ghost));
        else error = message;
    }
}

int32_t LoadLevelForFlight(CLevelObject* level, CTString* why) {
    if (why) why->Empty();
    if (!level || !PrepareLevelArt(level, why)) return 0;
    Catalogue& catalogue = TheCatalogue();
    if (!catalogue.LoadLevel(level, why)) return 0;
    // A drum that starts on the collector, as the world places it, is home before anyone flies:
    // every run of the level would end at its first step with a time of nought.
    if (LevelStartsADrumHome(catalogue)) {
        CTString message;
        message.Format(u"%s starts a drum on its waste collector, so every run of it would be over before it began",
                       catalogue.levelName.IsEmpty() ? catalogue.levelId.c_str() : catalogue.levelName.c_str());
        plat::DebugOutput(message.View());
        plat::DebugOutput(u"\n");
        if (why) *why = message;
        catalogue.ClearRotationVariants();
        return 0;
    }
    // Bodies of very long outlines would make every step of the level cost many times its time.
    int32_t points = 0;
    if (const TileObject* body = LevelBodyOfLongOutline(catalogue, points)) {
        CTString message;
        message.Format(u"%s: classic.tiles.json gives %s art whose outline is %d points, more than the %d a body's "
                       u"outline may have: a level of such bodies could not be stepped in time",
                       catalogue.packs.empty() ? u"the tileset" : catalogue.PackAt(level->pack).context.path.c_str(),
                       body->name.c_str(), points, kMostBodyOutlinePoints);
        plat::DebugOutput(message.View());
        plat::DebugOutput(u"\n");
        if (why) *why = message;
        catalogue.ClearRotationVariants();
        return 0;
    }
    AppSound().PackLoaded(catalogue.PackAt(level->pack));
    return 1;
}

void ReloadFlownPackSounds() {
    if (!InPlay) return;
    Catalogue& catalogue = TheCatalogue();
    AppSound().PackLoaded(catalogue.PackAt(catalogue.current));
}

void StartLevel() {
    FrontEnd().LeaveForRun();

    FrontEndState = kStateFlying;
    StateEnteredAt = plat::TimeMs();
    InPlay = 1;

    ItemDelivered = 0;
    ForgetFlyingKeyPresses();
    plat::KeepAwake(true);
    LastRunPlace = 0;
    PlacedRunKey = ScoreKey();

    Catalogue& catalogue = TheCatalogue();
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) {
        ShowCollisionFailure();
        FrontEnd().SetState(kStateMainMenu);
        return;
    }
    // Only a level that will be flown holds the menu music: one that cannot be leaves it playing.
    AppSound().LevelStarted();
    FitWindowToLevel(catalogue);
    OpenParticleTrace();

    int32_t seats = PlayerCount;
    int32_t localSeat = 0;
    const bool session = AppNetplay().RunSeats(seats, localSeat);
    // Every run flies with the detail of the settings (a session's round puts the host's there):
    // the exhaust draws from the run's seed, so a re-flight must use the detail the ghost names.
    LowDetail = g_Settings.lowDetail != 0 ? 1 : 0;
    AttachPlayers(seats, localSeat, nullptr);
    if (session) AppNetplay().AttachRun(g_World, g_RunRoster);
    if (RaceGhostShown) {
        ShowGhostInWorld(g_World, catalogue.CurrentTileset(), catalogue.levelId, catalogue.level.DrumObject(),
                         RaceGhost, g_GhostRecorder);
    }
    MakeNameTags();
    SetLevelTitle(catalogue.levelName);

    CShipSprite* ship = g_RunRoster.LocalShip();
    if (CentreOnPlayer) {
        SetCameraTarget(ship);
    } else {
        SetCameraTarget(nullptr);
        if (ship) SetCameraPoint(static_cast<int32_t>(ship->x), static_cast<int32_t>(ship->y));
    }

    const ScoreKey key = catalogue.CurrentScoreKey();
    MergeScoreLevels(g_Settings.scores, key);
    CHighScoreLevel* entry = FindMergedScoreLevel(g_Settings.scores, key);
    if (!entry) entry = NewScoreLevel(g_Settings.scores, key);
    if (entry) entry->lastPlayed = CurrentUnixTime();
    // The first frame of a level uploads its art and fonts: draw it before the clock starts, so
    // that its cost is not taken for a stalled machine and the run paused.
    if (GameWindow()) PresentGameFrame(&catalogue, {});
    g_RunClock.Start(&g_World, SessionCountInSteps());
    g_World.ResetClock();
    // The run flies from its first whole frame: until then the start is still being paid for.
    NoteLoopHeldOutsideFlight();
}

void AttachPlayers(int32_t seatCount, int32_t localSeat, void* /*session*/) {
    Catalogue& catalogue = TheCatalogue();
    BuildRunWorld(&g_World, &catalogue, seatCount, g_RunRoster);
    for (size_t i = 0; i < ReplayGhosts.size(); ++i) {
        g_RunRoster.ReplaySeat(static_cast<int32_t>(i) + 1, ReplayGhosts[i].inputs);
    }
    if (localSeat <= 7) g_RunRoster.SetLocalSeat(localSeat);
    WatchLocalSeat();
    g_liveInput.held = 0;
    if (CShipSprite* ship = g_RunRoster.LocalShip(); ship && !ship->GetInputSource()) ship->SetInputSource(&g_liveInput);
    g_GhostRecorder.Begin(catalogue.levelId, RunSeed(), g_RunRoster.LocalShip());
    g_World.SetStepListener(&g_GhostRecorder);
    g_GhostRecorder.BeginTeam(&g_RunRoster);
    FillRecordingHeader();
    const int32_t placed = SpawnLevelMovers(&g_World, &catalogue);
    if (placed > 0) plat::DebugOutput(plat::FormatW(u"placed %d object(s)\n", placed));
}

void MakeNameTags() {
    if (g_RunRoster.SeatCount() < 2) return;
    if (!g_nameTagFontBaked) {
        static const char16_t* const kFaces[] = {u"Barlow Condensed SemiBold"};
        g_nameTagFont.BakeFirstAvailable(nullptr, kFaces, 1, 19, false);
        g_nameTagFontBaked = true;
    }
    const WorldFont* font = g_nameTagFont.HasGlyphs() ? static_cast<const WorldFont*>(&g_nameTagFont) : &HudSmallFont;
    // The tags stay through a session's count-in and 3 s after it; they keep inside the level,
    // so they flip at its real edges.
    const int32_t countIn = SessionCountInSteps();
    const Catalogue& catalogue = TheCatalogue();
    auto* tags = new CNameTags(font, countIn * kStepMs + 3000.0, catalogue.widthPx, catalogue.heightPx);
    for (int32_t seat = 0; seat < g_RunRoster.SeatCount(); ++seat) {
        CShipSprite* ship = g_RunRoster.Seat(seat).ship;
        if (!ship) continue;
        const CTString name = SeatPlayerName(seat);
        if (seat == g_RunRoster.LocalSeat()) tags->ownTag = static_cast<int32_t>(tags->tags.size());
        tags->AddTag(ship, name.c_str(), PlayerColours[seat % kMaxSeats].accent);
    }
    // The count-in is drawn over the local ship (moved inside the level near its edges): the
    // other tags keep clear of where it is drawn.
    if (countIn > 0 && tags->ownTag >= 0) {
        const CShipSprite* own = g_RunRoster.LocalShip();
        if (own) tags->reserved = CountInBox(own->x, own->y, catalogue.widthPx, catalogue.heightPx);
    }
    g_World.lists[kListText].AddTail(tags);
}

void ReleaseRunWorld() {
    g_World.SetStepListener(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    TheCatalogue().ClearRotationVariants();
    BuildLevelCollisionField(nullptr, nullptr);
}

int32_t CloseLevel(int32_t reason) {
    plat::KeepAwake(false);
    if (AppSound().IsOn()) AppSound().Play(3);
    AppSound().LevelClosed();
    ItemDelivered = 0;
    FrontEnd().Resume();
    RefreshBestScores();

    AppNetplay().DetachRun(g_World, g_RunRoster);
    ReleaseRunWorld();
    CTString sessionMessage;
    reason = AppNetplay().CloseRun(FrontEndState != kStateBanner, reason, sessionMessage);

    SetCameraTarget(nullptr);
    SetCameraPoint(1, 1);
    FitWindowToNoLevel();
    SetPlainTitle();
    if (!sessionMessage.IsEmpty()) FrontEnd().ShowNotice(reason, sessionMessage);
    else FrontEnd().SetState(reason);
    return FrontEndState;
}

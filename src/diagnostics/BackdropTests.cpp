/*
 * Runs the backdrop through its start, advance and stop calls and checks both what it flies and
 * what it leaves in global state. TestBackdrop first lets scripted inputs fly a level, copies the
 * ghost recorded from that, and then offers the ghost back as the run to fly: as it was, across a
 * pack rescan, with one input altered, and under another level's name. The lobby, shape cache and
 * hash checks follow on the same globals. Order matters, because every later section depends on
 * that first recording and on the snapshot of borrowed state taken before it.
 */
#include "diagnostics/BackdropTests.h"

#include <memory>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestReport.h"
#include "frontend/LibraryController.h"
#include "net/LoopbackHub.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "render/ViewHost.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

SelfTestReport g_BackdropReport;

// What the backdrop borrows and must give back.
struct Borrowed {
    int32_t lowDetail = 0;
    IWorldSoundOutput* sound = nullptr;
    int32_t delivered = 0;
    int32_t players = 0;
    uint32_t seed = 0;

    // The sound output is read by setting null and keeping what the setter hands back, so it must
    // be put back at once. A snapshot therefore leaves the output as it found it.
    static Borrowed Now() {
        Borrowed b;
        b.lowDetail = LowDetail;
        b.sound = SetWorldSoundOutput(nullptr);
        SetWorldSoundOutput(b.sound);
        b.delivered = ItemDelivered;
        b.players = PlayerCount;
        b.seed = RunSeed();
        return b;
    }
    // The defaulted comparison covers all five fields, so a field added here is checked everywhere
    // a snapshot is compared, provided Now() fills it in.
    bool operator==(const Borrowed&) const = default;
};

// A pilot that thrusts and turns in stretches of 25 steps, the same for the same seed.
uint8_t SyntheticPilotInput(uint32_t seed, int32_t step) {
    // Integer division keeps the hash the same through a stretch: steps 0 to 24 hash 0 and steps
    // 25 to 49 hash 1. The arithmetic is unsigned, so it wraps and gives the same script on every
    // run.
    uint32_t h = seed * 2654435761u ^ static_cast<uint32_t>(step / 25) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    uint8_t input = 4;
    // Two of the four values of the low bits add a turn, giving 5 or 6; the values 0 and 3 leave
    // the input at 4. Bit 4 is thus set at every step, which the altered run in TestBackdrop
    // relies on.
    if ((h & 3u) == 1u) input |= 1;
    else if ((h & 3u) == 2u) input |= 2;
    return input;
}

// Gives null both when there is no seat and when seat 0 is driven by some other kind of input, so
// the caller has to test the result.
CReplayInput* SeatReplay() {
    if (g_RunRoster.SeatCount() < 1) return nullptr;
    return dynamic_cast<CReplayInput*>(g_RunRoster.Seat(0).input);
}

// Cells are 64 pixels square, ten to a row: cell 23 has its left edge at 192 and its top at 128.
Rect Cell(int32_t i) {
    const int32_t x = (i % 10) * 64, y = (i / 10) * 64;
    return Rect{x, y, x + 64, y + 64};
}

void ShapeChecks() {
    ClearShapeCache();
    int32_t found = -1;
    for (int32_t i = 0; i < 60 && found < 0; ++i)
        if (GetArtShape(Cell(i), 31, 31, 0)) found = i;
    g_BackdropReport.ExpectBool("a cell of the plane has an outline", found >= 0, 1);
    // The search has left entries of its own behind, one for each cell it tried, and they would
    // upset the exact count below.
    ClearShapeCache();
    // Forty cells from the first with an outline, wherever the plane's layout puts it.
    const Shape* first = nullptr;
    // Forty different cells with a last argument of 2, then the first cell again with 0, make
    // forty-one separate entries. The count only comes out if a cell without an outline takes an
    // entry as well.
    for (int32_t i = 0; i < 40 && found >= 0; ++i) {
        const Shape* s = GetArtShape(Cell(found + i), 31, 31, 2);
        if (i == 0) first = s;
    }
    const int32_t firstPoints = first ? static_cast<int32_t>(first->points.size()) : -1;
    const Shape* again = found >= 0 ? GetArtShape(Cell(found), 31, 31, 0) : nullptr;
    // Emptying the cache frees what it held: the count is taken first.
    const int32_t againPoints = again ? static_cast<int32_t>(again->points.size()) : -1;
    g_BackdropReport.ExpectInt("  the cache holds all forty-one", ShapeCacheSize(), 41);
    ClearShapeCache();
    const Shape* plain = found >= 0 ? GetArtShape(Cell(found), 31, 31, 0) : nullptr;
    g_BackdropReport.ExpectBool(
        "  and the forty-first is built as the first was",
        againPoints >= 0 && plain && againPoints == static_cast<int32_t>(plain->points.size()) && firstPoints >= 0, 1);
    ClearShapeCache();
    g_BackdropReport.ExpectBool("  and emptying it empties it", ShapeCacheSize() == 0, 1);
}

void HashChecks() {
    StopBackdropRun();
    CLevelObject* overgrowth = TheCatalogue().FindLevel(u"overgrowth");
    if (!overgrowth || !LoadLevelForFlight(overgrowth)) {
        g_BackdropReport.Printf("  [----] Overgrowth is not in the tree; its step 0 not measured\n");
        return;
    }
    ClearShapeCache();
    uint32_t empty = 0, full = 0;
    // The same step is hashed with the cache empty and again with forty entries in it, so a
    // difference would mean that cached outlines reach the simulation's state.
    const bool a = HashFirstStep(empty);
    for (int32_t i = 0; i < 40; ++i) GetArtShape(Cell(i), 31, 31, 2);
    const bool b = HashFirstStep(full);
    char sentence[96];
    std::snprintf(sentence, sizeof sentence, "Overgrowth's step 0 whatever the cache held (%08X %08X)", empty, full);
    // Both hashes start at zero, so equality alone would also hold if neither call had succeeded;
    // hence the two results are required too.
    g_BackdropReport.ExpectBool(sentence, a && b && empty == full, 1);
    ClearShapeCache();
}

// A session in its lobby lets a level fly behind it, ungated; one that has left its lobby does not.
void LobbyChecks(CLevelObject* level, const Ghost& recorded) {
    LoopbackHub hub;
    hub.randomState = 1;
    CLoopbackLink link(hub, 7777);
    // Declared after the link: the session says goodbye on it when it goes.
    auto session = std::make_unique<CLockstep>(&link);
    session->SetPlayerName(u"Host");
    session->Host(8, CTString(u"pack-id"), CTString(), 4242, false, plat::TimeMs());
    std::swap(Netplay().session, session);  // made the current one; the previous is kept aside
    CLockstep& host = *NetplaySession();
    const bool started = StartBackdropRun(level, &recorded, CTString(u"recorded"));
    g_BackdropReport.ExpectBool("a session in its lobby lets a level fly behind it",
                                started && TheBackdrop.active && !TheBackdrop.ghost.poses.empty(), 1);
    AdvanceBackdrop(50);
    // The starting pose counts as well as the one after each step, so 50 steps give 51.
    g_BackdropReport.ExpectInt("  flown by its run, not gated by the session", BackdropPosesAgreed(), 51);
    g_BackdropReport.ExpectBool("  and the session not attached to it", host.GetState() == CLockstep::kLobby, 1);
    host.LeaveSession();
    const bool left = host.GetState() != CLockstep::kLobby;
    // The first run is still active at this point, so the refused start must also have taken that
    // one down.
    const bool refused = !StartBackdropRun(level, &recorded, CTString(u"recorded")) && !TheBackdrop.active;
    g_BackdropReport.ExpectBool("  and one that is no longer in its lobby does not", left && refused, 1);
    // Puts the previous session back and returns the test's own to the local pointer, which is
    // then destroyed before the link and the hub it uses.
    std::swap(Netplay().session, session);
}

}  // namespace

int TestBackdrop(std::FILE* report) {
    if (!g_BackdropReport.Begin(report, "the level behind the menus", false)) return 0;
    const bool wasDisabled = BackdropDisabled;
    // The flag is held for the whole test and restored on both ways out. The direct starts below
    // are expected to work while it is set.
    BackdropDisabled = true;
    StopBackdropRun();
    ReloadCatalogue();
    CLevelObject* level = TheCatalogue().FindLevel(u"the-original-and-best-2");
    if (!g_BackdropReport.ExpectBool("the level is in the tree", level != nullptr, 1)) {
        BackdropDisabled = wasDisabled;
        return g_BackdropReport.failures;
    }
    // The seed is fixed before the snapshot, so each later comparison also proves that a backdrop
    // run has put 777 back.
    RunSeed() = 777;
    const Borrowed before = Borrowed::Now();

    g_BackdropReport.ExpectBool("a level goes behind the menus, standing still",
                                StartBackdropRun(level, nullptr, CTString()), 1);
    g_BackdropReport.ExpectBool("  with no HUD, and the frame fitted to it", !g_ViewHost.hudOn && g_ViewHost.fitToLevel,
                                1);
    g_BackdropReport.ExpectBool("  and is nobody's run", InPlay == 0, 1);

    std::vector<uint8_t> pilot(400);
    for (int32_t i = 0; i < 400; ++i) pilot[static_cast<size_t>(i)] = SyntheticPilotInput(7, i);
    // The script goes to the seat of the run just started, so the start has to come first.
    g_RunRoster.ReplaySeat(0, pilot);
    AdvanceBackdrop(400);
    // Taken as a copy, because the rest of the test replays it while further runs are started.
    const Ghost recorded = g_GhostRecorder.ghost;
    g_BackdropReport.ExpectInt("a run is recorded off it: poses", static_cast<int32_t>(recorded.poses.size()), 401);
    bool moved = false;
    if (recorded.poses.size() == 401) {
        const double dx = recorded.poses[400].shipX - recorded.poses[0].shipX;
        const double dy = recorded.poses[400].shipY - recorded.poses[0].shipY;
        // The squared distance is held against 50 squared, so the ship must end more than 50 units
        // from where it began.
        moved = dx * dx + dy * dy > 2500.0;
    }
    g_BackdropReport.ExpectBool("  and the ship went somewhere", moved, 1);
    g_BackdropReport.ExpectBool("  and borrowed nothing it did not give back", Borrowed::Now() == before, 1);

    g_BackdropReport.ExpectBool("the run flies the level", StartBackdropRun(level, &recorded, CTString(u"recorded")),
                                1);
    AdvanceBackdrop(400);
    g_BackdropReport.ExpectInt("  agreeing with every pose", BackdropPosesAgreed(), 401);
    g_BackdropReport.ExpectInt("  and never parting", TheBackdrop.partedAt, -1);
    g_BackdropReport.ExpectBool("  and is over when it has nothing more to say", BackdropRunOver(), 1);
    g_BackdropReport.ExpectBool("  and gave back what it borrowed", Borrowed::Now() == before, 1);

    StartBackdropRun(level, &recorded, CTString(u"recorded"));
    AdvanceBackdrop(100);
    RescanPacks();
    // The level is looked up again after the rescan, and the comparison below goes by id and not
    // by the old pointer.
    level = TheCatalogue().FindLevel(u"the-original-and-best-2");
    g_BackdropReport.ExpectBool("the packs rescanned, it is the same run on the same level",
                                level && TheBackdrop.active && !TheBackdrop.ghost.poses.empty() &&
                                    TheBackdrop.level.View() == level->id.View() &&
                                    TheBackdrop.ghost.StepCount() == recorded.StepCount(),
                                1);
    // Enough steps whether the run carries on from step 100 or begins again; either way the count
    // must end at 401, with no extra poses for the surplus steps.
    AdvanceBackdrop(400);
    g_BackdropReport.ExpectInt("  and it flies every pose in step", BackdropPosesAgreed(), 401);
    g_BackdropReport.ExpectInt("  never parting", TheBackdrop.partedAt, -1);

    Ghost changed = recorded;
    // Flipping bit 4 clears it, as the script sets it at every step. The recorded poses are left
    // alone, so the flight has to drift away from them.
    if (changed.inputs.size() > 150) changed.inputs[150] ^= 4;
    StartBackdropRun(level, &changed, CTString(u"changed"));
    AdvanceBackdrop(250);
    const int32_t parted = TheBackdrop.partedAt;
    char sentence[96];
    std::snprintf(sentence, sizeof sentence, "a run changed at step 150 parts there (%d)", parted);
    // A changed input need not show in the pose at once, so parting is accepted up to six steps
    // later.
    g_BackdropReport.ExpectBool(sentence, parted >= 150 && parted <= 156, 1);
    const CReplayInput* replay = SeatReplay();
    // The inputs given to the seat show how far it was flown: if it parted at 152, at most 154 of
    // the 250 steps asked for may have been fed.
    g_BackdropReport.ExpectBool("  and is flown no further",
                                replay && static_cast<int32_t>(replay->inputs.size()) <= parted + 2, 1);
    g_BackdropReport.ExpectBool("  and is over", BackdropRunOver(), 1);

    Ghost other = recorded;
    // Only the level's name differs; the poses and inputs would still fit, so the name alone must
    // cause the refusal.
    other.level = u"rock-garden";
    StartBackdropRun(level, &other, CTString(u"other"));
    g_BackdropReport.ExpectBool(
        "another level's run is not flown, and the level stands still",
        TheBackdrop.active && TheBackdrop.ghost.poses.empty() && TheBackdrop.ghost.StepCount() == 0, 1);

    LobbyChecks(level, recorded);

    StartBackdropRun(level, &recorded, CTString(u"recorded"));
    AdvanceBackdrop(20);
    StopBackdropRun();
    const bool loaded = LoadLevelForFlight(level) != 0;
    g_BackdropReport.ExpectBool(
        "loading a level to play takes the world away",
        loaded && !TheBackdrop.active && g_RunRoster.SeatCount() == 0 && g_World.MainList().GetCount() == 0, 1);
    g_BackdropReport.ExpectBool("  and puts the HUD and the frame back as a run has them",
                                g_ViewHost.hudOn && !g_ViewHost.fitToLevel, 1);
    TheCatalogue().ClearRotationVariants();
    g_BackdropReport.ExpectBool("everything borrowed is as it was", Borrowed::Now() == before, 1);

    ShapeChecks();
    HashChecks();
    StopBackdropRun();
    BackdropDisabled = wasDisabled;
    return g_BackdropReport.failures;
}

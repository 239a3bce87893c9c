/*
 * Records runs, replays their inputs into freshly built worlds and compares the results, which
 * match only while the simulation depends on nothing but the seed and the inputs. Recordings and
 * replays set RunSeed(), reset the clock and build a two-seat world in that order before the first
 * frame. The team's recording then goes through an archive, and the copy read back drives the
 * replays, the cut and the refusal. Finish times and a delivered drum are checked last. RunSeed()
 * and RunOverFlag outlive the worlds, so the seed is restored and the flag cleared.
 */
#include "diagnostics/TeamGhostTests.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/HighScoreTable.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/PackArchive.h"
#include "diagnostics/PlayersTests.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "foundation/JsonLayer.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace {

// Both lengths run past the last change in their scripts, step 160 in ScriptA and step 170 in
// ScriptC, so each input value is flown for a while.
constexpr int32_t kOneSeatSteps = 200;
constexpr int32_t kTeamSteps = 220;

// The scripts depend on the step alone, so a check can ask again for what was given: step 100 is 5
// here, 6 in ScriptB and 4 in ScriptC.
uint8_t ScriptA(int32_t i) { return i < 80 ? 4 : i < 160 ? 5 : 2; }
uint8_t ScriptB(int32_t i) { return i < 90 ? 4 : i < 150 ? 6 : 1; }
uint8_t ScriptC(int32_t i) { return i < 40 ? 1 : i < 170 ? 4 : 6; }

struct ShipPose {
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
};

// Steps 1 and 2: one seat recorded, then replayed into that seat.
void OneSeatRecordedAndReplayed(Catalogue* catalogue) {
    // The recorder and the kept poses live outside the block below because they must outlast the
    // recorded world: its replay reads from them.
    CGhostRecorder recorder;
    std::vector<ShipPose> kept;
    double x0 = 0.0;
    double y0 = 0.0;
    RunSeed() = 4242;
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        BuildRunWorld(&world, catalogue, 2, roster);
        CShipSprite* ship = roster.Seat(1).ship;
        recorder.Begin(catalogue->levelName, 4242, ship);
        world.SetStepListener(&recorder);
        for (int32_t i = 0; i < kOneSeatSteps; ++i) {
            ship->SetInput(ScriptA(i));
            AdvanceFrame(world, catalogue);
            // Taken after the frame, so kept[i] is where the input of step i led. The replay
            // compares after its own frame i for the same reason.
            kept.push_back({ship->x, ship->y, ship->angle});
        }
        // The listener and the hook come off while the world and the ship still exist, since the
        // recorder outlives both.
        world.SetStepListener(nullptr);
        recorder.Unhook();
        // Seat 0 gets no input in either run. Its last position shows whether the rest of the
        // world also came out the same.
        x0 = roster.Seat(0).ship->x;
        y0 = roster.Seat(0).ship->y;
        CheckFlag("the recorder saw what player 1 was given",
                  recorder.ghost.StepCount() == kOneSeatSteps && recorder.ghost.inputs[100] == ScriptA(100), 1);
    }
    // The same seed has to be in place before the world is built again, or the two runs could
    // differ from the start.
    RunSeed() = 4242;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 2, roster);
    CheckFlag("a recording is given to player 1", roster.ReplaySeat(1, recorder.ghost.inputs), 1);
    CShipSprite* ship = roster.Seat(1).ship;
    CheckFlag("and player 1's ship reads from it", ship->GetInputSource() != nullptr, 1);
    CheckFlag("a player that is not there gets nothing", roster.ReplaySeat(5, recorder.ghost.inputs), 0);
    int32_t exact = 0;
    double worst = 0.0;
    for (int32_t i = 0; i < kOneSeatSteps; ++i) {
        AdvanceFrame(world, catalogue);
        const ShipPose& want = kept[static_cast<size_t>(i)];
        const double sum = std::fabs(ship->x - want.x) + std::fabs(ship->y - want.y) + std::fabs(ship->angle - want.angle);
        // Exact equality is meant: the same seed and inputs must give the same doubles, with no
        // tolerance. The worst difference is only reported, to show how far a failing run strayed.
        if (sum == 0.0) ++exact;
        if (sum > worst) worst = sum;
    }
    ReportPrintf("       replayed: %d of %d steps exact, worst %.3g\n", exact, kOneSeatSteps, worst);
    CheckNear("every replayed step lands where the recording did", exact, kOneSeatSteps, 0);
    CheckFlag("and player 0 ends where it did in the recorded run",
              roster.Seat(0).ship->x == x0 && roster.Seat(0).ship->y == y0, 1);
    // One frame more than was recorded, so the source has no input left to give.
    AdvanceFrame(world, catalogue);
    CheckFlag("past the end of the recording the ship holds nothing", ship->InputBits() == 0, 1);
    // The cursor moves on with each frame, even past the end: 200 recorded steps and one more make
    // 201.
    CheckNear("and the cursor has run off the end", GetReplayWord(ship->GetInputSource()), kOneSeatSteps + 1, 0);
    // The ship is read again after this, so clearing the roster must detach the source but leave
    // the ship to the world.
    roster.Clear();
    CheckFlag("clearing the list takes the source off the ship", ship->GetInputSource() == nullptr, 1);
}

// Step 3: a run two seats flew, recorded from seat 1. The world hash after it goes to flown.
void RecordTeam(Catalogue* catalogue, CGhostRecorder& recorder, uint32_t& flown) {
    RunSeed() = 5151;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 2, roster);
    // The local seat is chosen before the recorder starts, because LocalShip() depends on it and
    // the ghost is expected to carry seat 1.
    roster.SetLocalSeat(1);
    recorder.Begin(catalogue->levelName, 5151, roster.LocalShip());
    recorder.BeginTeam(&roster);
    world.SetStepListener(&recorder);
    for (int32_t i = 0; i < kTeamSteps; ++i) {
        // The seats fly different scripts, so tracks stored under the wrong seat would be noticed.
        roster.Seat(0).ship->SetInput(ScriptB(i));
        roster.Seat(1).ship->SetInput(ScriptC(i));
        AdvanceFrame(world, catalogue);
    }
    world.SetStepListener(nullptr);
    recorder.Unhook();
    // The replays hash with the same 5151, which makes their results comparable with this one.
    flown = world.Hash(5151);
}

// The format number written in a ghost archive's meta.json; 0 when it cannot be read.
int32_t GhostFormatOf(const std::vector<uint8_t>& bytes) {
    std::vector<PackEntry> entries;
    CTString message;
    if (!ReadPack(entries, bytes.data(), bytes.size(), message)) return 0;
    const PackEntry* meta = FindPackEntry(entries, u"meta.json");
    if (!meta) return 0;
    JsonDocument document;
    std::string parse;
    if (!ParseJsonText(std::string(meta->bytes.begin(), meta->bytes.end()), document, parse)) return 0;
    // A missing version also gives 0, which fails the caller's check for format 2.
    return GetMemberIntOr(document, "version", 0);
}

// Step 6: the recorded seats replayed, every one or only the ghost's own; the world hash after.
uint32_t ReplayTeam(Catalogue* catalogue, const Ghost& ghost, bool everySeat, int32_t& near) {
    RunSeed() = 5151;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 2, roster);
    // With everySeat false only the track of ghost.seat is handed out. The other ship then has no
    // source and gets no input at all.
    for (size_t k = 0; k < ghost.seatTracks.size(); ++k)
        if (everySeat || static_cast<int32_t>(k) == ghost.seat) roster.ReplaySeat(static_cast<int32_t>(k), ghost.seatTracks[k]);
    near = 0;
    // Poses are counted from 1 here because PoseAt(0) is the one before the first step: after
    // frame i the ship belongs at pose i.
    for (int32_t i = 1; i <= kTeamSteps; ++i) {
        AdvanceFrame(world, catalogue);
        const CShipSprite* ship = roster.Seat(1).ship;
        const Pose& pose = ghost.PoseAt(i);
        // A pose counts as met within 1/64 on each axis. The exact comparison of the runs is left
        // to the world hash.
        if (std::fabs(ship->x - pose.shipX) <= 0.015625 && std::fabs(ship->y - pose.shipY) <= 0.015625) ++near;
    }
    return world.Hash(5151);
}

// Takes one team recording through its whole life: what the recorder stored, the archive and back,
// replay with all seats and with one, a cut, and a copy spoiled on purpose.
void TeamGhost(Catalogue* catalogue) {
    CGhostRecorder recorder;
    uint32_t flown = 0;
    RecordTeam(catalogue, recorder, flown);
    Ghost& g = recorder.ghost;
    // The names are filled in before archiving so that the copy read back can be compared with
    // them.
    g.team = {CTString(u"Kit"), CTString(u"Joan")};
    CheckFlag("a world two ships flew is a team's recording", g.IsTeam(), 1);
    CheckFlag("of the seat the list said was this machine's", g.seat == 1, 1);
    // The sizes are tested first, so step 100 is looked up only in tracks long enough to have it.
    // The values there, 6 for seat 0 and 4 for seat 1, tell the seats apart.
    const bool tracks = g.seatTracks.size() == 2 && g.seatTracks[0].size() == kTeamSteps &&
                        g.seatTracks[1].size() == kTeamSteps && g.seatTracks[0][100] == ScriptB(100) &&
                        g.seatTracks[1][100] == ScriptC(100);
    CheckFlag("every seat's inputs as each ship saw them", tracks, 1);
    CheckFlag("and the seat's own track is the recording's inputs", g.seatTracks.size() == 2 && g.seatTracks[1] == g.inputs,
              1);

    std::vector<uint8_t> bytes;
    g.ToArchiveBytes(bytes);
    Ghost g3;
    CTString message;
    const bool read = ReadGhost(g3, bytes.data(), bytes.size(), message);
    const int32_t format = GhostFormatOf(bytes);
    ReportPrintf("       a team of two, %d steps: %u bytes, format %d%s%S\n", kTeamSteps,
                 static_cast<uint32_t>(bytes.size()), format, read ? "" : ", refused: ",
                 read ? u"" : message.c_str());
    CheckFlag("a team's recording reads back", read, 1);
    CheckNear("as format 2", format, 2, 0);
    CheckFlag("with its seats, its seat and its team",
              g3.seatTracks == g.seatTracks && g3.seat == 1 && NameListsEqual(g3.team, g.team), 1);

    int32_t near = 0;
    int32_t ignored = 0;
    // Both replays use g3, the copy read from the archive, so a track damaged by writing or
    // reading would change the hash as well.
    const uint32_t all = ReplayTeam(catalogue, g3, true, near);
    const uint32_t one = ReplayTeam(catalogue, g3, false, ignored);
    ReportPrintf("       the world flown %08X, every seat replayed %08X, one seat alone %08X; %d of %d poses\n", flown, all,
                 one, near, kTeamSteps);
    CheckFlag("every seat replayed is the world the team flew", all == flown, 1);
    CheckNear("with the recorded seat where the recording has it", near, kTeamSteps, 0);
    // Without seat 0's inputs the world must end differently. This shows that the hash depends on
    // them and that the match above means something.
    CheckFlag("and one seat replayed alone is not", one != flown, 1);

    // A copy is cut, because g3 is needed whole again below.
    Ghost g4 = g3;
    // 100 steps keep 101 poses, since the starting pose counts too.
    g4.Truncate(100);
    CheckFlag("cut to a hundred steps: every track, the poses and the hashes with it",
              g4.StepCount() == 100 && g4.seatTracks.size() == 2 && g4.seatTracks[0].size() == 100 &&
                  g4.seatTracks[1].size() == 100 && g4.poses.size() == 101 && g4.hashes.size() == 3,
              1);
    g4.ToArchiveBytes(bytes);
    Ghost back;
    CheckFlag("and reads back", ReadGhost(back, bytes.data(), bytes.size(), message), 1);

    Ghost g5 = g3;
    // Only inputs is changed: step 10 goes from 1 to 5 while seat 1's track still says 1, and the
    // reader must notice that they disagree. The size test keeps this in range if g3 was not read.
    if (g5.inputs.size() > 10) g5.inputs[10] ^= 4;
    g5.ToArchiveBytes(bytes);
    const bool taken = ReadGhost(back, bytes.data(), bytes.size(), message);
    ReportPrintf("       a seat's inputs changed: %S\n", taken ? u"taken" : message.c_str());
    CheckFlag("a recording whose inputs are not its seat's is refused", taken, 0);
}

// The expected times count steps from 0 and take 8 ms for each: (999 + 1 - 375) * 8 = 5000, and
// without a countdown 1000 * 8 = 8000.
void RunTime() {
    Ghost ghost;
    ghost.finish = 999;
    ghost.countdown = 375;
    CheckNear("a run finishing on step 999 after a countdown of 375 took 5000ms", ghost.FinishMs(), 5000, 0);
    ghost.countdown = 0;
    CheckNear("and without one, 8000ms", ghost.FinishMs(), 8000, 0);
}

void TwoPlayersToThePad(Catalogue* catalogue) {
    double padX = 0.0;
    double padY = 0.0;
    if (!CheckLevelHasPad(catalogue, padX, padY)) return;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 2, roster);
    // The check also guards the code below, which follows the seats' ship and drum pointers
    // without testing them.
    if (!CheckFlag("two players have a ship and a drum each", SeatsAreWhole(roster, 2), 1)) return;
    CTowObject* drum = roster.Seat(1).towed;
    // The previous position is moved along with the current one and the speed is cleared, so the
    // drum starts the frame at rest on the pad, with no jump from where it was built.
    drum->x = drum->previousX = padX;
    drum->y = drum->previousY = padY;
    drum->vx = drum->vy = 0.0;
    // The flag is global and may be left over from an earlier run, so it is lowered before the
    // frame that delivers the drum.
    RunOverFlag = 0;
    AdvanceFrame(world, catalogue);
    CheckFlag("player 1's drum on the pad is delivered", drum->IsDone(), 1);
    CheckFlag("so player 1 is the winner", roster.FirstFinisher() == 1, 1);
    CheckFlag("and the run is not over at the touch", RunOverFlag != 0, 0);
    // Delivery and the end of the run are separate moments: the flag is still down after the frame
    // of the touch and must be up within 92 more.
    for (int32_t i = 0; i < 92; ++i) AdvanceFrame(world, catalogue);
    CheckFlag("the run is over once it has gone in", RunOverFlag != 0, 1);
    CheckFlag("player 1 is still the winner", roster.FirstFinisher() == 1, 1);
    CheckFlag("and player 0's drum is untouched", roster.Seat(0).towed->IsDone(), 0);
    RunOverFlag = 0;
}

}  // namespace

void RunSeveralPlayersRecordingTest(Catalogue* catalogue) {
    // RunSeed() hands out the variable itself, so its value is copied here before the tests
    // overwrite it.
    const uint32_t savedSeed = RunSeed();
    OneSeatRecordedAndReplayed(catalogue);
    TeamGhost(catalogue);
    RunTime();
    TwoPlayersToThePad(catalogue);
    RunSeed() = savedSeed;
}

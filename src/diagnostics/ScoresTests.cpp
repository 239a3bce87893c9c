/*
 * Checks that a run is timed by the world's 8ms steps and not by frame time, that the first drum
 * to touch the finish wins, and that a ghost keeps what a score needs through writing and reading.
 * It writes a small tileset and level to a scratch folder, loads them as a pack and drives worlds
 * built from them with chosen frame lengths. The online stretches then run with the same folder,
 * before it is emptied and removed. The atlas plane, collision field, sound output and run-over
 * flag are shared with the rest of the program, so they are released or put back here.
 */
#include "diagnostics/ScoresTests.h"

#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/LevelDocument.h"
#include "content/TilesetDocument.h"
#include "diagnostics/ScoresOnlineTests.h"
#include "diagnostics/ScoresRealServerTests.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Uneven on purpose: the frames add up to 172ms, or 21.5 steps of 8ms, so whole steps can account
// for 168ms at the most.
const double kFrames[] = {3, 13, 8, 8, 5, 60, 16.7, 1, 33.3, 8, 4, 12};

// Both files lie directly in the folder, because the catalogue loads that folder as one pack.
struct Scratch {
    CTString folder;
    CTString tilesetPath;
    CTString levelPath;
};

// Centres a body on a finish cell of the fixture: column 9 gives (9 + 0.5) x 64 = 608, and row 2
// gives 160. The row must be 2 or 5, where the level has its finish tiles. Setting the previous
// position too and zeroing the speed means the body arrives without a sweep across the cells
// between.
void PlaceOnFinishCell(CRotatableSprite* body, int32_t row) {
    body->x = body->previousX = 608.0;
    body->y = body->previousY = (row + 0.5) * 64.0;
    body->vx = body->vy = 0.0;
}

// Makes a 12 by 8 level with two finish cells, so that two drums can be home at once without
// sharing a cell. Both saves are tried even if the first fails, and both must succeed.
bool WriteFixtureLevel(const Scratch& s) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    CTString message;
    const bool t = SaveTileset(tileset, s.tilesetPath.c_str(), message);
    Level level;
    level.MakeBlank(12, 8, tileset);
    level.SetName(CTString(u"Score Clock"));
    level.header.created = u"2026-09-23";
    level.header.modified = u"2026-09-23";
    const auto finish = static_cast<uint16_t>(tileset.TileIdOfRole(3));
    level.SetCell(9, 2, finish);
    level.SetCell(9, 5, finish);
    level.PlaceEntity(kEntityShip, 160, 224, 64);
    level.PlaceEntity(kEntityDrum, 288, 224, 0);
    const bool l = SaveLevel(level, s.levelPath.c_str(), message);
    return t && l;
}

// One call to Advance is one frame, and may run several steps or none: 24ms is expected to run
// three, 3ms may run none.
void Run(World& world, Catalogue* catalogue, double ms, int32_t frames = 1) {
    for (int32_t i = 0; i < frames; ++i) world.Advance(ms, catalogue, PlaneMask());
}

// Steps 6 to 15: the run clock and the winner of a race to the pad.
void ClockAndWinner(Catalogue* catalogue) {
    // Racing to the finish may change the run-over flag, and the sound output is taken away for
    // the length of the test. Both are restored at the end, so an early return added in between
    // would leave them changed.
    const int32_t savedDelivered = RunOverFlag;
    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        BuildRunWorld(&world, catalogue, 2, roster);
        RunClock c;
        c.Begin(&world, 0);
        double sum = 0.0;
        for (double ms : kFrames) {
            Run(world, catalogue, ms);
            sum += ms;
        }
        ReportPrintf("       %.1fms of frames ran %d steps; the clock says %ums, %u tenths\n", sum,
                     static_cast<int32_t>(world.GetStep()), static_cast<uint32_t>(c.Ms()), c.Tenths());
        CheckNear("the clock is the steps run, 8ms each", c.Ms(), world.GetStep() * 8.0, 0);
        CheckFlag("and the time the scheduler dropped is not the player's", sum > c.Ms(), 1);
        CheckFlag("in tenths truncated, as the table keeps them", c.Tenths() == static_cast<uint32_t>(c.Ms()) / 100, 1);

        RunClock c2;
        // The clock starts 6 steps ahead. Ten frames of 8ms run ten steps, of which 10 - 6 = 4
        // count, and before the start it must read 0 rather than a negative number.
        c2.Begin(&world, static_cast<int32_t>(world.GetStep()) + 6);
        const uint32_t s0 = c2.Steps();
        Run(world, catalogue, 8.0, 10);
        CheckFlag("a countdown's steps are not counted", s0 == 0 && c2.Steps() == 4, 1);

        // Read before the frame, this is the number of the first step the frame will run, hence
        // the step on which the drum must note its touch.
        const int32_t step = static_cast<int32_t>(world.GetStep());
        CTowObject* drum1 = roster.Seat(1).towed;
        PlaceOnFinishCell(drum1, 2);
        Run(world, catalogue, 24.0);
        CheckFlag("a frame of three steps ran three", static_cast<int32_t>(world.GetStep()) == step + 3, 1);
        CheckFlag("the drum noted the step it touched on, the first of them", drum1->FinishStep() == step, 1);
        CheckFlag("which is the run's finish, and player 1 won",
                  roster.FinishStep() == step && roster.FirstFinisher() == 1, 1);
        // Steps are numbered from 0, so a touch on step 31 means 32 steps were run, or 256ms. The
        // stop is given after the frame has gone on two steps further, and must still take the
        // clock back to the touch.
        c.Stop(roster.FinishStep() + 1);
        const uint32_t s = c.Steps();
        Run(world, catalogue, 8.0, 20);
        c.Stop(static_cast<int32_t>(world.GetStep()));
        ReportPrintf("       touched on step %d, the frame ended on %d, the clock stopped at %d steps: %ums\n", step,
                     step + 3, static_cast<int32_t>(s), static_cast<uint32_t>(c.Ms()));
        CheckFlag("the clock stops at the touch, not at the end of its frame", s == static_cast<uint32_t>(step + 1), 1);
        CheckFlag("and stays stopped, a second stop ignored", c.Steps() == s, 1);

        // Seat 0 comes before seat 1 in the roster, so this catches a winner picked by order in
        // the list instead of by finish step.
        CTowObject* drum0 = roster.Seat(0).towed;
        PlaceOnFinishCell(drum0, 5);
        Run(world, catalogue, 8.0);
        CheckFlag("a drum home later, listed first, does not take the win",
                  drum0->IsDone() && roster.FirstFinisher() == 1 && roster.FinishStep() == step, 1);
        roster.Clear();
    }
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        BuildRunWorld(&world, catalogue, 2, roster);
        // Both drums are placed before a single 8ms frame, so they touch on the same step and only
        // the seat number can decide.
        PlaceOnFinishCell(roster.Seat(1).towed, 2);
        PlaceOnFinishCell(roster.Seat(0).towed, 5);
        Run(world, catalogue, 8.0);
        CheckFlag("two drums home on one step: the lower player wins",
                  roster.Seat(0).towed->FinishStep() == roster.Seat(1).towed->FinishStep() &&
                      roster.FirstFinisher() == 0,
                  1);
        roster.Clear();
    }
    RunOverFlag = savedDelivered;
    SetWorldSoundOutput(savedOutput);
}

// Steps 16 to 18: a ghost keeps its finish, detail and hashes, and refuses a hash too many.
void GhostKeepsItsFinish() {
    Ghost ghost;
    ghost.level = u"score-clock";
    ghost.seed = 77;
    ghost.finish = 90;
    ghost.lowDetail = true;
    ghost.physics = 2;
    ghost.inputs.assign(100, 4);
    ghost.poses.resize(101);
    ghost.hashes = {0x11111111u, 0x22222222u, 0x33333333u};
    std::vector<uint8_t> bytes;
    ghost.ToArchiveBytes(bytes);
    Ghost back;
    CTString message;
    const bool read = ReadGhost(back, bytes.data(), bytes.size(), message);
    CheckFlag("a ghost keeps its finish step, its detail and the world's hashes",
              read && back.finish == 90 && back.lowDetail && back.hashes == ghost.hashes, 1);
    // Three hashes were accepted for 100 steps and a fourth is one too many. The writer still puts
    // it out; it is ReadGhost that has to refuse.
    ghost.hashes.push_back(0x44444444u);
    ghost.ToArchiveBytes(bytes);
    CheckFlag("and one with more hashes than its steps make is refused",
              !ReadGhost(back, bytes.data(), bytes.size(), message), 1);
}

}  // namespace

// Runs the offline steps first, then the online ones, which share the scratch folder but not the
// level loaded here.
void TestScores() {
    ReportPrintf("\n39. scores: a run's time in steps, and a score sent, checked and raced\n");
    Scratch s;
    // The process id in the name keeps two self-tests running at the same time out of each other's
    // files.
    s.folder.Format(u"%sfyq-scores-%lu", SelfTestTempPath().c_str(), plat::ProcessId());
    plat::fs::CreateDir(s.folder.View());
    s.tilesetPath.Format(u"%s/classic.tiles.json", s.folder.c_str());
    s.levelPath.Format(u"%s/score-clock.fyq.json", s.folder.c_str());
    CheckFlag("a level of the test's own is written", WriteFixtureLevel(s), 1);
    CheckFlag("the real sheet loads", g_AtlasPlane().LoadBuiltIn(), 1);
    CheckFlag("and its collision derives", g_AtlasPlane().LabelTileRegions(), 1);

    Catalogue* catalogue = new Catalogue(std::vector<CTString>{});
    catalogue->LoadSinglePack(s.folder);
    CLevelObject* record = catalogue->FindLevel(u"score-clock");
    // The order matters: the collision field is built only once the level is found and loaded. If
    // any part fails the clock test is skipped, while the ghost test, which needs no world, still
    // runs.
    const bool ready = record && catalogue->LoadLevel(record) && BuildLevelCollisionField(catalogue, PlaneMask());
    CheckFlag("it loads, with its field", ready, 1);
    if (ready) ClockAndWinner(catalogue);
    GhostKeepsItsFinish();
    // The field and the plane are reached through global accessors and would outlast the
    // catalogue, so they are released before it is deleted.
    catalogue->ClearRotationVariants();
    g_LevelField().Release();
    g_AtlasPlane().Release();
    delete catalogue;

    TestScoreAnswersRead();
    TestScoresOverLoopback(s.folder);
    TestOutboxKeeps(s.folder);
    TestScoresAtRealServer();

    // The outbox lies inside the scratch folder, so it goes first, then the two files, and the
    // folder itself last.
    CleanScoresOutbox(s.folder);

    plat::fs::Delete(s.tilesetPath.View());
    plat::fs::Delete(s.levelPath.View());
    plat::fs::RemoveDir(s.folder.View());
}

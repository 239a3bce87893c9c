/*
 * Takes a level with one drum, adds two more and marks it co-operative, then plays it in three
 * separate worlds: two ships sharing the drums, two ships racing, and one ship holding nothing
 * while a recorder listens. The catalogue's level is the state they share, so the order counts:
 * the drums are added and the collision field rebuilt before a world is made, and the race and the
 * recording each set the mode flag for themselves before building theirs. RunOverFlag is a global
 * which the pad checks clear before each drum and read after it.
 */
#include "diagnostics/CoopTests.h"

#include "app/GhostRecorder.h"
#include "app/GhostSprite.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "foundation/JsonLayer.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Frames given to a drum on the pad to finish going in. After this many, Finish expects
// RunOverFlag to be set, so a smaller number could fail the checks with nothing wrong in the game.
constexpr int32_t kFramesToGoIn = 92;

// The previous pose is set along with the present one, so the move leaves no difference between
// the two that could pass for motion. Spin is left as it was.
void Place(CRotatableSprite* body, double x, double y, double angle) {
    body->x = body->previousX = x;
    body->y = body->previousY = y;
    body->angle = body->previousAngle = angle;
    body->vx = body->vy = 0.0;
}

void LevelMadeCooperative(Level& level, int32_t markerX, int32_t markerY) {
    CheckFlag("the level as written is a race", level.header.coop, 0);
    CheckNear("with one drum", level.CountDrums(), 1, 0);
    const LevelEntity* first = level.DrumAt(0);
    CheckFlag("the first drum is the level's own", first && !level.IsExtraEntity(*first), 1);
    // The extra drums are numbered for players 1 and 2: in a race each player takes its own.
    const int32_t offsets[2] = {64, 192};
    for (int32_t k = 0; k < 2; ++k) {
        LevelEntity drum;
        drum.kind = kEntityDrum;
        drum.type = u"drum";
        // With the marker at x 500 the extra drums stand at 436 and 308, so the one at index 1
        // lies between the other two. That is the middle drum the grapple checks speak of.
        drum.x = markerX - offsets[k];
        drum.y = markerY;
        drum.fields = JsonDocument::object();
        drum.fields["player"] = k + 1;
        level.AppendEntity(drum);
    }
    level.header.coop = true;
    CheckNear("now three drums", level.CountDrums(), 3, 0);
    const LevelEntity* d1 = level.DrumAt(1);
    const LevelEntity* d2 = level.DrumAt(2);
    CheckFlag("the second and third are extra starts", d1 && d2 && level.IsExtraEntity(*d1) && level.IsExtraEntity(*d2),
              1);
    // Fetched again after the appends instead of reusing the earlier pointer, so the check also
    // shows that the level's own drum kept index 0.
    first = level.DrumAt(0);
    CheckFlag("and the first still is not", first && level.IsExtraEntity(*first), 0);
    CheckFlag("and it is a co-operative level", level.header.coop, 1);
}

// Hooks the middle drum with one ship, lets it go, then has both ships try for it at once. Both
// ships must end up empty-handed, because Finish moves the same drums about by hand.
void Grapple(World& world, RunRoster& roster, Catalogue* catalogue) {
    CShipSprite* ship0 = roster.Seat(0).ship;
    CShipSprite* ship1 = roster.Seat(1).ship;
    CTowObject* drum0 = roster.ItemAt(0);
    CTowObject* drum1 = roster.ItemAt(1);
    double ax = 0.0;
    double ay = 0.0;
    drum1->AnchorPointAt(0.0, ax, ay);
    // Screen y grows downwards, so this puts the ship 50 below the drum's anchor, and the second
    // ship is later put 60 above it.
    Place(ship0, ax, ay + 50.0, 0.0);
    CheckFlag("the nearest drum to the grapple is the middle one", ship0->NearestFreeDrum(&world) == drum1, 1);
    ship0->SetInput(8);
    AdvanceFrame(world, catalogue);
    // The key is released after a single frame, so the hook that is checked comes from one press
    // and not from holding the key down.
    ship0->SetInput(0);
    CheckFlag("the link key hooks it", ship0->HookState() != 0 && ship0->TowedObject() == drum1, 1);
    CheckFlag("and not the level's own drum", ship0->TowedObject() != drum0, 1);
    CheckFlag("and the drum knows it is on a rod", drum1->IsOnRod(), 1);
    ship0->LetGo();
    CheckFlag("let go, the drum can be hooked again", drum1->IsWhole() && !drum1->IsOnRod(), 1);
    Place(ship1, ax, ay - 60.0, 128.0);
    CheckFlag("free, the middle drum is the second ship's nearest too", ship1->NearestFreeDrum(&world) == drum1, 1);
    ship0->SetInput(8);
    ship1->SetInput(8);
    // Both keys are down for the same two frames, so the ships compete for one drum. Exactly one
    // may have it, and the other must turn to a drum that is still free.
    AdvanceFrame(world, catalogue);
    AdvanceFrame(world, catalogue);
    ship0->SetInput(0);
    ship1->SetInput(0);
    CheckFlag("the first ship has it", ship0->HookState() != 0 && ship0->TowedObject() == drum1, 1);
    CheckFlag("the second is not reaching for it", ship1->HookState() == 0 && ship1->TowedObject() != drum1, 1);
    CheckFlag("but for the nearest drum that is free, the level's own",
              ship1->TowedObject() == drum0 || ship1->NearestFreeDrum(&world) == drum0, 1);
    ship0->LetGo();
    CheckFlag("let go, the second ship's nearest is the middle drum once more",
              !drum1->IsOnRod() && ship1->NearestFreeDrum(&world) == drum1, 1);
    // The second ship may have picked the level's own drum as its target during those frames.
    // Clearing it keeps that ship out of the pad checks.
    ship1->SetTowedObject(nullptr);
}

// Sets the drum at rest on the pad and runs one frame, which is enough for the touch to be
// counted. Going in takes longer, which is why callers run AdvanceFrames afterwards.
void PlaceDrumOnPad(World& world, RunRoster& roster, Catalogue* catalogue, int32_t i, double padX, double padY) {
    CTowObject* drum = roster.ItemAt(i);
    drum->x = drum->previousX = padX;
    drum->y = drum->previousY = padY;
    drum->vx = drum->vy = 0.0;
    AdvanceFrame(world, catalogue);
}

void AdvanceFrames(World& world, Catalogue* catalogue) {
    for (int32_t i = 0; i < kFramesToGoIn; ++i) AdvanceFrame(world, catalogue);
}

// Brings the drums home in the order 0, 2, 1, so the count cannot depend on their order in the
// list. Two moments are kept apart throughout: a drum touching the pad, which raises DoneCount,
// and a drum having gone in, which sets RunOverFlag.
void Finish(World& world, RunRoster& roster, Catalogue* catalogue) {
    double padX = 0.0;
    double padY = 0.0;
    if (!CheckLevelHasPad(catalogue, padX, padY)) return;
    RunOverFlag = 0;
    PlaceDrumOnPad(world, roster, catalogue, 0, padX, padY);
    CheckNear("the first drum home makes one of three", roster.DoneCount(), 1, 0);
    CheckFlag("the clock does not stop for it", roster.IsOver(), 0);
    AdvanceFrames(world, catalogue);
    CheckFlag("a drum going in sets the old flag", RunOverFlag != 0, 1);
    CheckFlag("but the run is not won on it", roster.IsCleared(RunOverFlag != 0), 0);
    // Cleared before each drum, otherwise the flag left by the last one would make the next look
    // as if it had already gone in.
    RunOverFlag = 0;
    PlaceDrumOnPad(world, roster, catalogue, 2, padX, padY);
    AdvanceFrames(world, catalogue);
    CheckNear("two of three", roster.DoneCount(), 2, 0);
    CheckFlag("still not won", roster.IsCleared(RunOverFlag != 0), 0);
    RunOverFlag = 0;
    PlaceDrumOnPad(world, roster, catalogue, 1, padX, padY);
    // The clock stops at the touch of the last drum, but IsCleared also wants the flag, which was
    // cleared just above and is set only as the drum goes in.
    CheckFlag("the last drum touching the pad stops the clock", roster.IsOver(), 1);
    CheckFlag("but has not yet won", roster.IsCleared(RunOverFlag != 0), 0);
    AdvanceFrames(world, catalogue);
    CheckNear("three of three", roster.DoneCount(), 3, 0);
    CheckFlag("and the run is won once it is in", roster.IsCleared(RunOverFlag != 0) && roster.AllItemsHome(), 1);
    CheckFlag("with no winner in particular", roster.FirstFinisher() == -1, 1);
    RunOverFlag = 0;
}

void CooperativeRun(Catalogue* catalogue, int32_t markerX) {
    World world;
    world.ResetClock();
    RunRoster roster;
    CheckNear("two players spawn two ships", BuildRunWorld(&world, catalogue, 2, roster), 2, 0);
    CheckNear("and every drum the level places", roster.ItemCount(), 3, 0);
    CheckFlag("the list knows it is co-operative", GetRosterCoop(roster) != 0, 1);
    // Seats 0 and 1 and drums 0 to 2 are used by index from here on, so a short roster ends the
    // run after its failed counts.
    if (roster.SeatCount() < 2 || roster.ItemCount() < 3) return;
    CShipSprite* ship0 = roster.Seat(0).ship;
    CShipSprite* ship1 = roster.Seat(1).ship;
    CheckFlag("no ship has a drum of its own", !roster.Seat(0).towed && !roster.Seat(1).towed && !ship0->TowedObject() &&
                                                   !ship1->TowedObject(),
              1);
    CheckFlag("and both reach for any drum", ship0->TakesAnyDrum() && ship1->TakesAnyDrum(), 1);
    CheckFlag("nobody has won and the clock runs",
              roster.FirstFinisher() == -1 && !roster.IsOver() && !roster.IsCleared(false), 1);
    // Two ships and three drums make the five expected here.
    int32_t bodies = 0;
    for (CLinkedListObject* e = world.MainList().GetHead(); e; e = e->next) ++bodies;
    CheckNear("five bodies in the world", bodies, 5, 0);
    for (int32_t i = 0; i < 3; ++i) {
        const CTowObject* drum = roster.ItemAt(i);
        ReportPrintf("       drum %d at (%.1f,%.1f), marker (%.1f,%.1f)\n", i, drum->x, drum->y, drum->MarkerX(),
                     drum->MarkerY());
    }
    CheckFlag("each drum has its own marker where the level put it",
              roster.ItemAt(1)->MarkerX() == markerX - 64 && roster.ItemAt(2)->MarkerX() == markerX - 192, 1);
    Grapple(world, roster, catalogue);
    Finish(world, roster, catalogue);
}

void RaceAgain(Catalogue* catalogue, int32_t markerX) {
    // The three drums stay in the level and only the flag changes. With two players the race
    // spawns two drums: the level's own for player 0 and the one numbered 1 for player 1, while
    // the one numbered 2 is left out.
    catalogue->level.header.coop = false;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 2, roster);
    CheckFlag("with the mode off it is a race again", GetRosterCoop(roster) != 0, 0);
    CheckNear("one drum per player", roster.ItemCount(), 2, 0);
    if (roster.SeatCount() < 2 || roster.ItemCount() < 2) return;
    CheckFlag("each their own",
              roster.Seat(0).towed == roster.ItemAt(0) && roster.Seat(1).towed == roster.ItemAt(1) &&
                  roster.Seat(0).ship->TowedObject() == roster.Seat(0).towed && !roster.Seat(0).ship->TakesAnyDrum(),
              1);
    const double x1 = roster.Seat(1).towed->MarkerX();
    CheckFlag("and player 1's drum is the level's second drum, which it placed for player 1's use",
              x1 == markerX - 64 && x1 != markerX, 1);
}

// A ship holding nothing: its pose says it tows nothing and the grapple holds nothing.
void GhostOfNothingHeld(Catalogue* catalogue) {
    // Turned on again after the race cleared it. In this mode a ship starts with no drum of its
    // own, which is the state the recording has to show.
    catalogue->level.header.coop = true;
    World world;
    world.ResetClock();
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 1, roster);
    CGhostRecorder recorder;
    recorder.Begin(catalogue->levelName, 1, roster.Seat(0).ship);
    world.SetStepListener(&recorder);
    AdvanceFrame(world, catalogue);
    // The recorder is declared after the world and so is destroyed first. Detaching it here keeps
    // the world from holding a pointer to a listener that is gone.
    world.SetStepListener(nullptr);
    recorder.Unhook();
    const Ghost& g = recorder.ghost;
    // One frame should leave two poses, and the second is examined. The size is tested first, so a
    // short recording fails the check without being indexed out of range.
    CheckFlag("a recording of a ship holding nothing says so",
              g.poses.size() == 2 && (g.poses[1].flags & kPoseHolding) == 0 && (g.poses[1].flags & kPoseNoTow) != 0, 1);
    CGhostSprite drum(44);
    CheckFlag("a ghost drum is drawn until told not to be", drum.Opacity() == 1.0, 1);
    drum.hidden = 1;
    CheckFlag("and not at all when it is", drum.Opacity() == 0.0, 1);
}

}  // namespace

void RunCooperativeLevelTest() {
    ReportPrintf("\n31. a co-operative level: several drums, anyone's to tow, all of them home to win\n");
    bool loaded = false;
    Catalogue* catalogue = ReloadSheetAndFirstLevel(loaded);
    const Tileset& tileset = catalogue->CurrentTileset();
    if (loaded && tileset.FindObject(u"drum") && tileset.FindObject(u"ship")) {
        // Silences the worlds while they run; the output that was in place is put back once the
        // last of them is done.
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        // Read once and handed on, so the expected positions of all the drums are worked out from
        // the same number.
        const int32_t markerX = catalogue->drumX;
        LevelMadeCooperative(catalogue->level, markerX, catalogue->drumY);
        g_LevelField().Release();
        BuildLevelCollisionField(catalogue, PlaneMask());
        CooperativeRun(catalogue, markerX);
        RaceAgain(catalogue, markerX);
        GhostOfNothingHeld(catalogue);
        SetWorldSoundOutput(savedOutput);
        RunOverFlag = 0;
    }
    // These releases lie outside the branch, so they also happen when the level did not load or
    // its tileset lacks a drum or a ship.
    g_LevelField().Release();
    g_AtlasPlane().Release();
    delete catalogue;
}

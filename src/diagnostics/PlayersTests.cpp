/*
 * Checks that a run with several players keeps each ship, drum and marker apart. It loads the
 * first level, tests the search for free starting spots, then builds worlds for one, three and two
 * players through BuildRunWorld and steps them with Advance. The catalogue and the global level
 * field are shared by the steps: SpawnSpots builds the field, the three-player checks sample it,
 * and ShipsMeet builds it again for the recording test that follows. World and roster are made
 * afresh for each case, so one case's damage does not reach the next.
 */
#include "diagnostics/PlayersTests.h"

#include <cmath>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TeamGhostTests.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {


// Asks for spot n around a fixed start at (500, 400) and compares it with the wanted point.
// Finding no spot counts as a mismatch. The small tolerance absorbs rounding from turning the
// formation.
bool SpotAt(const CollisionField* field, int32_t heading, double spacing, int32_t n, double wantX, double wantY,
            const double* takenX = nullptr, const double* takenY = nullptr, int32_t taken = 0) {
    double x = 0.0;
    double y = 0.0;
    if (!FindSeatSpawn(field, 500.0, 400.0, heading, spacing, 20.0, n, takenX, takenY, taken, x, y)) return false;
    return std::fabs(x - wantX) <= 1e-6 && std::fabs(y - wantY) <= 1e-6;
}

void SpawnSpots(Catalogue* catalogue) {
    {
        CollisionField empty;
        CheckFlag("the first spot is to the right of a ship facing up", SpotAt(&empty, 0, 48.0, 1, 548.0, 400.0), 1);
        CheckFlag("the second to its left", SpotAt(&empty, 0, 48.0, 2, 452.0, 400.0), 1);
        CheckFlag("the seventh a row behind, in line", SpotAt(&empty, 0, 48.0, 7, 500.0, 448.0), 1);
        // Heading 64 is a quarter turn, with 256 to the full circle. The offset (48, 0) to the
        // right becomes (0, 48), giving (500, 448); the row behind, (0, 48), becomes (-48, 0),
        // giving (452, 400).
        CheckFlag("the formation turns with the heading", SpotAt(&empty, 64, 48.0, 1, 500.0, 448.0), 1);
        CheckFlag("and so does the row behind", SpotAt(&empty, 64, 48.0, 7, 452.0, 400.0), 1);
        CheckFlag("the spacing is whatever is asked for", SpotAt(&empty, 0, 64.0, 1, 564.0, 400.0), 1);
        const double takenX[1] = {548.0};
        const double takenY[1] = {400.0};
        // Spot 1 would be (548, 400). Since that is listed as taken, the search has to move on to
        // the next place, on the left, and not give up.
        CheckFlag("a spot already taken is passed over", SpotAt(&empty, 0, 48.0, 1, 452.0, 400.0, takenX, takenY, 1),
                  1);
        double x = 0.0;
        double y = 0.0;
        CheckFlag("the start itself is nobody's spot",
                  FindSeatSpawn(&empty, 500.0, 400.0, 0, 48.0, 20.0, 0, nullptr, nullptr, 0, x, y), 0);
        empty.Release();
    }
    // The global field has to exist before the scan below can sample it, and the later player
    // checks read it too.
    CheckFlag("the level's field builds", BuildLevelCollisionField(catalogue, PlaneMask()), 1);
    const CollisionField& field = g_LevelField();
    // A negative value means "not found yet". The inner break leaves only the row, so the outer
    // loop tests foundX to stop as well.
    double foundX = -1.0;
    double foundY = -1.0;
    for (int32_t y = 32; y < catalogue->heightPx - 32 && foundX < 0.0; y += 16) {
        // The margin of 64 keeps both samples, 48 to either side, inside the level's width.
        for (int32_t x = 64; x < catalogue->widthPx - 64; x += 16) {
            // Wanted is a place that is open itself and to its left but blocked to its right,
            // using the same limit of 24 as the player checks. Heading 0 puts the first spot on
            // the right, so the search must refuse it and answer with the left one.
            if (field.SampleBilinear(x, y) >= 24.0 && field.SampleBilinear(x + 48, y) < 24.0 &&
                field.SampleBilinear(x - 48, y) >= 24.0) {
                foundX = x;
                foundY = y;
                break;
            }
        }
    }
    ReportPrintf("       open ground with a wall to its right at (%.0f,%.0f)\n", foundX, foundY);
    CheckFlag("the level has such a spot", foundX >= 0.0, 1);
    if (foundX >= 0.0) {
        double x = 0.0;
        double y = 0.0;
        const bool got = FindSeatSpawn(&field, foundX, foundY, 0, 48.0, 20.0, 1, nullptr, nullptr, 0, x, y);
        CheckFlag("the first spot beside it is on the open side",
                  got && std::fabs(x - (foundX - 48.0)) <= 1e-6 && std::fabs(y - foundY) <= 1e-6, 1);
    }
}

// Builds a one-player run and compares it with the level's own data: start, heading, marker, local
// seat and list order.
void OnePlayer(Catalogue* catalogue, const TileObject& drumDef) {
    World world;
    world.ResetClock();
    RunRoster roster;
    CheckNear("one player spawns one", BuildRunWorld(&world, catalogue, 1, roster), 1, 0);
    CShipSprite* ship = roster.Seat(0).ship;
    CTowObject* drum = roster.Seat(0).towed;
    CheckFlag("the ship tows its drum", ship && drum && ship->TowedObject() == drum, 1);
    // Everything after this follows both pointers.
    if (!ship || !drum) return;
    CheckNear("the ship at the level's start (x)", ship->x, catalogue->shipX, 0);
    CheckNear("and (y)", ship->y, catalogue->shipY, 0);
    CheckNear("facing the level's way", ship->angle, catalogue->shipDir, 0);
    // A second drum placed by hand from the same definition gives the expected position, so the
    // anchor arithmetic is not repeated here. It never joins the world, which is why it is deleted
    // directly.
    auto* reference = new CTowObject(drumDef.tile);
    reference->ApplyObjectDef(drumDef);
    reference->angle = catalogue->drumDir;
    reference->PlaceByAnchor(catalogue->drumX, catalogue->drumY, catalogue->drumDir);
    CheckNear("the drum with its lug on the marker (x)", drum->x, reference->x, 1e-9);
    CheckNear("and (y)", drum->y, reference->y, 1e-9);
    delete reference;
    CheckFlag("the drum has a marker of its own", drum->HasMarker(), 1);
    CheckFlag("which is the level's", drum->MarkerX() == catalogue->drumX && drum->MarkerY() == catalogue->drumY, 1);
    CheckFlag("the local player is player 0",
              roster.LocalSeat() == 0 && roster.LocalShip() == ship && roster.LocalTowedObject() == drum, 1);
    CheckFlag("and nobody has won", roster.FirstFinisher() == -1, 1);
    CLinkedListObject* head = world.MainList().GetHead();
    CheckFlag("the drum is in the list before its ship, so it draws under it",
              head == drum && head && head->next == ship, 1);
    // The seats point at bodies in the world's list, so the roster is emptied before the world.
    roster.Clear();
    world.Clear();
}

// Allows for rounding only: under a hundredth of an angle unit and of a pixel.
bool Still(double turned, double moved) { return turned < 0.01 && moved < 0.01; }

void ThreePlayers(Catalogue* catalogue) {
    World world;
    world.ResetClock();
    RunRoster roster;
    CheckNear("three players spawn three", BuildRunWorld(&world, catalogue, 3, roster), 3, 0);
    CheckThreePlayers(catalogue, world, roster);
    roster.Clear();
    world.Clear();
}

// Moves the previous position along with the current one, so that no distance lies between them
// after the jump. Speed and angle are left to the caller.
void MovePose(CRotatableSprite* sprite, double px, double py) {
    sprite->x = sprite->previousX = px;
    sprite->y = sprite->previousY = py;
}

}  // namespace

// The count is tested first so that no seat past the end is asked for. Seats beyond the wanted
// number are ignored.
bool SeatsAreWhole(RunRoster& roster, int32_t seats) {
    if (roster.SeatCount() < seats) return false;
    for (int32_t i = 0; i < seats; ++i)
        if (!roster.Seat(i).ship || !roster.Seat(i).towed) return false;
    return true;
}

// Expects a freshly built three-player world and the level field in place. It steps the world,
// turns player 1's ship and wrecks player 2's drum, so the world is no longer fresh afterwards;
// clearing it is left to the caller.
void CheckThreePlayers(Catalogue* catalogue, World& world, RunRoster& roster) {
    const bool six = CheckNear("six bodies in the world", world.MainList().GetCount(), 6, 0);
    const bool whole = CheckFlag("each of the three players has a ship and a drum", SeatsAreWhole(roster, 3), 1);
    // Everything below works on the three ships and drums: without them it cannot be asked.
    if (!six || !whole) return;
    for (int32_t i = 0; i < 3; ++i) {
        CShipSprite* ship = roster.Seat(i).ship;
        CTowObject* drum = roster.Seat(i).towed;
        ReportPrintf("       player %d: ship (%.1f,%.1f) r %.1f, drum marker (%.1f,%.1f) r %.1f\n", i, ship->x, ship->y,
                     ship->GetRadius(), drum->MarkerX(), drum->MarkerY(), drum->GetRadius());
    }
    CheckNear("player 0's ship is where one player's is (x)", roster.Seat(0).ship->x, catalogue->shipX, 0);
    CheckNear("and (y)", roster.Seat(0).ship->y, catalogue->shipY, 0);
    const CollisionField& field = g_LevelField();
    int32_t clear = 0;
    // Starts at 1 because player 0 stands where the level puts it, and only the other two were
    // given a searched spot.
    for (int32_t i = 1; i < 3; ++i) {
        const RunSeat& seat = roster.Seat(i);
        if (field.SampleBilinear(seat.ship->x, seat.ship->y) >= 24.0 &&
            field.SampleBilinear(seat.towed->MarkerX(), seat.towed->MarkerY()) >= 24.0)
            ++clear;
    }
    CheckNear("the other two stand clear of the walls, and so do their markers", clear, 2, 0);
    int32_t own = 0;
    for (int32_t i = 0; i < 3; ++i)
        if (roster.Seat(i).ship->TowedObject() == roster.Seat(i).towed) ++own;
    CheckNear("every ship tows its own drum", own, 3, 0);
    int32_t apart = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // Starting at i + 1 visits each pair once: 0-1, 0-2 and 1-2, hence the 3 expected below.
        for (int32_t k = i + 1; k < 3; ++k) {
            const RunSeat& a = roster.Seat(i);
            const RunSeat& b = roster.Seat(k);
            const double ships = std::hypot(a.ship->x - b.ship->x, a.ship->y - b.ship->y);
            const double markers = std::hypot(a.towed->MarkerX() - b.towed->MarkerX(),
                                              a.towed->MarkerY() - b.towed->MarkerY());
            if (ships >= 40.0 && markers >= 40.0) ++apart;
        }
    }
    CheckNear("every pair of ships, and of markers, is apart", apart, 3, 0);

    double beforeX[3];
    double beforeY[3];
    double beforeAngle[3];
    for (int32_t i = 0; i < 3; ++i) {
        beforeX[i] = roster.Seat(i).ship->x;
        beforeY[i] = roster.Seat(i).ship->y;
        beforeAngle[i] = roster.Seat(i).ship->angle;
    }
    // Only player 1 gets input, so a turn or movement in another ship would mean that input had
    // reached the wrong seat.
    roster.Seat(1).ship->SetInput(kInputLeft);
    for (int32_t i = 0; i < 60; ++i) world.Advance(8.0, catalogue, PlaneMask());
    roster.Seat(1).ship->SetInput(0);
    double turned[3];
    double moved[3];
    for (int32_t i = 0; i < 3; ++i) {
        const CShipSprite* ship = roster.Seat(i).ship;
        turned[i] = std::fabs(ship->angle - beforeAngle[i]);
        // Takes the short way round the circle. From 250 to 10 the plain difference is 240, which
        // becomes 16.
        if (turned[i] > 128.0) turned[i] = 256.0 - turned[i];
        moved[i] = std::hypot(ship->x - beforeX[i], ship->y - beforeY[i]);
    }
    ReportPrintf("       after 60 steps of player 1 turning: turned %.1f / %.1f / %.1f, moved %.2f / %.2f / %.2f px\n",
                 turned[0], turned[1], turned[2], moved[0], moved[1], moved[2]);
    CheckFlag("player 1's ship turned", turned[1] > 30.0, 1);
    CheckFlag("player 0's did not, nor moved", Still(turned[0], moved[0]), 1);
    CheckFlag("nor player 2's", Still(turned[2], moved[2]), 1);

    CTowObject* drum = roster.Seat(2).towed;
    // The checks on its return mean something only if this marker differs from the level's;
    // otherwise a drum sent to the wrong marker would look right.
    CheckFlag("player 2's marker is not the level's",
              std::fabs(drum->MarkerY() - catalogue->drumY) + std::fabs(drum->MarkerX() - catalogue->drumX) > 1.0, 1);
    // Twice the drum's own break speed keeps the blow above its limit whatever the definition
    // says. The point of impact is 20 px to the right of its centre.
    drum->OnImpact(2.0 * drum->breakSpeed, drum->x + 20.0, drum->y);
    int32_t frames = 0;
    // The limit ends the loop if the drum never recovers, and the check below then fails on
    // IsWrecked.
    while (drum->IsWrecked() && frames < 357) {
        world.Advance(8.0, catalogue, PlaneMask());
        ++frames;
        // The drum shatters in its first step. Its pieces go at once: where they tumble with the
        // drums only 64 px apart depends on the seed, and this is about whose drum is whose.
        if (frames == 1) DeletePieces(world.MainList());
    }
    ReportPrintf("       player 2's drum written off; whole again after %d steps at (%.1f,%.1f)\n", frames, drum->x,
                 drum->y);
    // The lower bound on frames matters: a drum that was never wrecked would also be whole, but
    // with frames at 0.
    CheckFlag("player 2's drum was written off and is whole again", !drum->IsWrecked() && frames >= 11, 1);
    CheckNear("it came back to its own marker (x)", drum->x, drum->MarkerX(), 1e-9);
    CheckNear("and (y)", drum->y, drum->MarkerY(), 1e-9);
    CheckFlag("not to the level's", std::fabs(drum->x - catalogue->drumX) + std::fabs(drum->y - catalogue->drumY) > 1.0,
              1);
    CheckFlag("and player 0's drum was never touched", roster.Seat(0).towed->IsWrecked(), 0);
}

namespace {

// Plays two meetings, ship against ship and ship against another player's drum, each in a world of
// its own.
void ShipsMeet(Catalogue* catalogue) {
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        BuildRunWorld(&world, catalogue, 2, roster);
        if (!CheckFlag("two players have a ship and a drum each", SeatsAreWhole(roster, 2), 1)) return;
        // Both drums go far away so that only the two ships can meet.
        MovePose(roster.Seat(0).towed, 1500.0, 1500.0);
        MovePose(roster.Seat(1).towed, 1700.0, 1500.0);
        CShipSprite* a = roster.Seat(0).ship;
        CShipSprite* b = roster.Seat(1).ship;
        MovePose(a, 600.0, 600.0);
        a->angle = a->previousAngle = 64.0;
        a->vx = 0.25;
        a->vy = 0.0;
        // The ships start 100 px apart and close at 0.5 px/ms. Over 60 steps of 8 ms they would,
        // at constant speed and with no collision, end near x 720 and 580, having swapped sides,
        // which is what the first check rules out.
        MovePose(b, 700.0, 600.0);
        b->angle = b->previousAngle = 0.0;
        b->vx = -0.25;
        b->vy = 0.0;
        for (int32_t i = 0; i < 60; ++i) world.Advance(8.0, catalogue, PlaneMask());
        ReportPrintf("       a ship at 0.25 px/ms into the side of another at 0.25: after 60 steps x %.1f / %.1f, vx "
                     "%.3f / %.3f\n",
                     a->x, b->x, a->vx, b->vx);
        CheckFlag("the ships do not pass through each other", b->x > a->x, 1);
        // Each ship must have lost about half of its 0.25 or more, so merely slowing a little in
        // passing is not enough.
        CheckFlag("and the collision was resolved", a->vx < 0.13 && b->vx > -0.13, 1);
        roster.Clear();
        world.Clear();
    }
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        BuildRunWorld(&world, catalogue, 2, roster);
        if (!CheckFlag("two players have a ship and a drum each", SeatsAreWhole(roster, 2), 1)) return;
        // The ship's own drum and the other player's ship are moved out of the way, leaving one
        // ship and one foreign drum.
        MovePose(roster.Seat(0).towed, 1500.0, 1500.0);
        MovePose(roster.Seat(1).ship, 1700.0, 1500.0);
        CTowObject* theirs = roster.Seat(1).towed;
        MovePose(theirs, 600.0, 600.0);
        theirs->vx = theirs->vy = 0.0;
        CShipSprite* ship = roster.Seat(0).ship;
        MovePose(ship, 480.0, 600.0);
        ship->angle = ship->previousAngle = 64.0;
        // At 4 px a step the 120 px between the centres would be covered in 30 steps, so 40 leave
        // room to spare.
        ship->vx = 0.5;
        ship->vy = 0.0;
        int32_t writtenOffAt = -1;
        for (int32_t i = 0; i < 40; ++i) {
            world.Advance(8.0, catalogue, PlaneMask());
            // Keeps the first step at which the drum was wrecked; -1 means it never happened.
            if (writtenOffAt < 0 && theirs->IsWrecked()) writtenOffAt = i;
        }
        ReportPrintf("       a ship at 0.5 px/ms into another player's drum: written off at step %d\n", writtenOffAt);
        CheckFlag("a ship can write off another player's drum", writtenOffAt >= 0, 1);
        CheckFlag("and its own is untouched", roster.Seat(0).towed->IsWrecked(), 0);
        roster.Clear();
        world.Clear();
    }
    CheckFlag("the level's field builds again", BuildLevelCollisionField(catalogue, PlaneMask()), 1);
}

}  // namespace

// Owns the catalogue for the whole test. The drum and ship definitions are looked up in its
// tileset, so it is deleted last.
void RunSeveralPlayersTest() {
    ReportPrintf("\n29. several players: N ships, N drums, each with its own input and its own marker\n");
    bool loaded = false;
    Catalogue* catalogue = ReloadSheetAndFirstLevel(loaded);
    const Tileset& tileset = catalogue->CurrentTileset();
    const TileObject* drum = tileset.FindObject(u"drum");
    const TileObject* ship = tileset.FindObject(u"ship");
    CheckFlag("the tileset defines a drum and a ship", drum && ship, 1);
    if (loaded && drum && ship) {
        // Detaches the sound output while the worlds run and keeps the old one, which is put back
        // at the end of this block.
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        ReportPrintf("       level \"%S\", start (%d,%d) dir %d, marker (%d,%d)\n", catalogue->levelName.c_str(),
                     catalogue->shipX, catalogue->shipY, catalogue->shipDir, catalogue->drumX, catalogue->drumY);
        SpawnSpots(catalogue);
        OnePlayer(catalogue, *drum);
        ThreePlayers(catalogue);
        // ShipsMeet is entered with the field released and builds it again as its last step, so
        // the recording test after it finds one in place.
        g_LevelField().Release();
        ShipsMeet(catalogue);
        RunSeveralPlayersRecordingTest(catalogue);
        SetWorldSoundOutput(savedOutput);
    }
    // Stands outside the condition so that the field and the atlas are released even when loading
    // failed.
    g_LevelField().Release();
    g_AtlasPlane().Release();
    delete catalogue;
}

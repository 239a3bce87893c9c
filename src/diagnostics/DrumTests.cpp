/*
 * Two numbered self-tests take a towed drum through write-off, absence, regrowth and delivery,
 * then check how it is drawn at reduced scales. Each Run function reloads the catalogue, finds the
 * object definitions, silences the sound output, runs its cases, and then restores the output and
 * frees the catalogue. The behaviour cases place sprites by hand in a World of their own and read
 * the drum's state between steps. Breaking has two stages: OnImpact marks the drum as wrecked, and
 * BreakPending then makes the pieces and leaves the drum at the catalogue's marker. The
 * definitions come from the catalogue's tileset, so it must outlive the cases.
 */
#include "diagnostics/DrumTests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Quad.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldDrawing.h"
#include "world/WorldSound.h"

namespace {


// Passes on just the list entries that the dynamic_cast accepts as CObjectSprite, which is how
// wreckage is told from the drum itself. The next link is read after visit returns, so visit must
// not delete the piece it is given.
template <typename Visit>
void ForEachPiece(World& world, Visit visit) {
    for (CLinkedListObject* e = world.MainList().GetHead(); e; e = e->next)
        if (auto* piece = dynamic_cast<CObjectSprite*>(static_cast<CGraphicObject*>(e))) visit(piece);
}

// Moves the previous position along with the current one, so that placing a sprite does not look
// like a movement from wherever it was created. Velocity and angle are left alone, and callers
// that need them set them separately.
void SetPose(CRotatableSprite* sprite, double px, double py) {
    sprite->x = sprite->previousX = px;
    sprite->y = sprite->previousY = py;
}

// Writes off a free drum twice in one world, then in a second world a drum that a ship points at.
// The separate worlds matter because the checks compare whole list counts, such as pieces + 1.
void WriteOffCases(Catalogue* catalogue, const TileObject& drumDef, const TileObject& shipDef) {
    const double markerX = catalogue->drumX;
    const double markerY = catalogue->drumY;
    // Impacts are given as multiples of the definition's own break speed, 0.5 for a survivable
    // knock and 3.0 for a fatal one, so the cases still hold if the content changes that speed.
    const double breakSpeed = drumDef.breakSpeed;
    {
        World world;
        world.ResetClock();
        auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, drumDef.tile));
        drum->ApplyObjectDef(drumDef);
        SetPose(drum, 400.0, 300.0);
        drum->vx = 0.2;
        drum->vy = 0.0;
        drum->angle = drum->previousAngle = 96.0;
        CheckFlag("an untouched drum is intact", !drum->IsWrecked(), 1);

        drum->OnImpact(0.5 * breakSpeed, 410.0, 300.0);
        CheckNear("a knock it survives breaks nothing", world.BreakPending(catalogue), 0, 0);
        CheckNear("and it is still the only body", world.MainList().GetCount(), 1, 0);

        drum->OnImpact(3.0 * breakSpeed, 410.0, 300.0);
        CheckFlag("past its break speed it is written off", drum->IsWrecked(), 1);
        // The crash position has to be read between OnImpact and BreakPending, because after the
        // latter the drum is already at its marker.
        const double crashX = drum->x;
        const double crashY = drum->y;
        const int32_t pieces = world.BreakPending(catalogue);
        ReportPrintf("       written off into %d piece(s)\n", pieces);
        CheckFlag("and it comes apart into two to four", pieces >= 2 && pieces <= 4, 1);
        CheckFlag("the drum itself is not deleted", world.MainList().Contains(drum), 1);
        CheckNear("the list holds the drum and its wreckage", world.MainList().GetCount(), pieces + 1, 0);
        // Guards the marker checks that follow: had the drum been hit within a pixel of its
        // marker, they would pass without it having moved.
        CheckFlag("it did not break at its marker",
                  std::fabs(crashX - markerX) > 1.0 || std::fabs(crashY - markerY) > 1.0, 1);
        CheckNear("it is at its marker at once (x)", drum->x, markerX, 0.001);
        CheckNear("and at its marker (y)", drum->y, markerY, 0.001);
        CheckNear("and at rest", std::fabs(drum->vx) + std::fabs(drum->vy), 0.0, 1e-9);
        // The previous position must jump to the marker together with the current one. Otherwise a
        // frame drawn between the two would show the drum crossing the level.
        CheckNear("and the renderer will not draw it flying home",
                  std::fabs(drum->previousY - drum->y) + std::fabs(drum->previousX - drum->x), 0.0, 1e-9);
        CheckFlag("and nothing of it is left at the crash",
                  std::fabs(drum->y - crashY) + std::fabs(drum->x - crashX) > 1.0, 1);
        CheckFlag("the drum keeps out of the pairwise pass", drum->JoinsPairwisePass(), 0);
        int32_t joining = 0;
        int32_t fragile = 0;
        ForEachPiece(world, [&](CObjectSprite* piece) {
            if (piece->JoinsPairwisePass()) ++joining;
            if (piece->fragile) ++fragile;
        });
        CheckNear("and every piece of it joins in", joining, pieces, 0);
        CheckNear("no piece of the drum is fragile", fragile, 0, 0);
        CheckFlag("it counts as wrecked even though it is home", drum->IsWrecked(), 1);

        // 155 steps of 16 ms come to 2480 ms, which has to cover both the absence and the growth
        // before the drum stops counting as wrecked.
        for (int32_t i = 0; i < 155; ++i) world.Advance(16.0, catalogue, PlaneMask());
        CheckFlag("after a moment it is no longer wrecked", drum->IsWrecked(), 0);
        CheckNear("and it is still at its marker (x)", drum->x, markerX, 0.001);
        CheckNear("and at its marker (y)", drum->y, markerY, 0.001);
        CheckNear("the wreckage is still lying where it fell", world.MainList().GetCount(), pieces + 1, 0);
        int32_t followed = 0;
        // Counts pieces inside a box reaching 64 px each way from the marker. The wreckage belongs
        // at the crash, so a piece found here would have been carried along with the drum.
        ForEachPiece(world, [&](CObjectSprite* piece) {
            if (std::fabs(piece->x - markerX) < 64.0 && std::fabs(piece->y - markerY) < 64.0) ++followed;
        });
        CheckNear("and none of it followed the drum to the marker", followed, 0, 0);

        // The hit point is taken from the drum's present position, as it now stands at the marker
        // and no longer near (400, 300).
        drum->OnImpact(3.0 * breakSpeed, drum->x + 10.0, drum->y);
        CheckFlag("a fresh drum can be written off in its turn", drum->IsWrecked(), 1);
        const int32_t more = world.BreakPending(catalogue);
        // Read while the pieces still exist. The count must fall to zero after Clear, which is
        // called explicitly because the World's own destruction at the end of the block would come
        // too late for the check.
        const int32_t blocks = CountFragmentBlocksInUse();
        ReportPrintf("       a second write-off made %d more piece(s), %d block(s) of the band\n", more, blocks);
        CheckFlag("and it comes apart again", more >= 2, 1);
        world.Clear();
        CheckNear("and every piece hands its artwork back", CountFragmentBlocksInUse(), 0, 0);
    }
    {
        World world;
        world.ResetClock();
        auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, shipDef.tile));
        ship->ApplyObjectDef(shipDef);
        SetPose(ship, 400.0, 300.0);
        auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, drumDef.tile));
        drum->ApplyObjectDef(drumDef);
        SetPose(drum, 400.0, 340.0);
        // The ship now keeps a pointer to the drum, which is why a write-off must leave the drum
        // in the list instead of deleting it.
        ship->SetTowedObject(drum);
        drum->OnImpact(3.0 * breakSpeed, 400.0, 352.0);
        const int32_t n = world.BreakPending(catalogue);
        // Eight steps are 128 ms, short enough that the drum must still count as wrecked
        // afterwards.
        for (int32_t i = 0; i < 8; ++i) world.Advance(16.0, catalogue, PlaneMask());
        CheckFlag("a drum the ship is holding comes apart too", n >= 2, 1);
        CheckFlag("and is still there to be pointed at", world.MainList().Contains(drum), 1);
        CheckFlag("it counts as wrecked while that runs", drum->IsWrecked(), 1);
        CheckNear("and the drum is at its marker", drum->x, markerX, 0.001);
    }
}

}  // namespace

// Runs the write-off cases if the level loaded and both definitions were found; otherwise the
// failed check is the result. The catalogue is used and deleted on either path, so the loader must
// hand back a real object even when loaded stays false.
void RunDrumWriteOffTest() {
    ReportPrintf("\n24. the drum comes apart when it is written off\n");
    bool loaded = false;
    Catalogue* catalogue = ReloadSheetAndFirstLevel(loaded);
    const Tileset& tileset = catalogue->CurrentTileset();
    const TileObject* drum = tileset.FindObject(u"drum");
    const TileObject* ship = tileset.FindObject(u"ship");
    CheckFlag("the tileset defines a drum and a ship", drum && ship, 1);
    if (loaded && drum && ship) {
        CheckFlag("the drum is fragile and says it comes apart", drum->fragile && drum->shatters, 1);
        CheckFlag("and the ship does neither", !ship->fragile && !ship->shatters, 1);
        // The call returns the output that was in use, which is kept and put back after the cases
        // so that later tests are not left silent.
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        g_LevelField().Release();
        WriteOffCases(catalogue, *drum, *ship);
        SetWorldSoundOutput(savedOutput);
    }
    g_AtlasPlane().Release();
    delete catalogue;
}

namespace {

// Follows one drum through kTowGone and kTowGrowing to kTowFree, checking in each state what is
// drawn and whether it can be hit or hooked. While it is gone, a rock and then a ship are set on
// the marker to show that nothing there acts on them.
void AbsenceAndRegrowth(Catalogue* catalogue, const TileObject& drumDef, const TileObject& shipDef,
                        const TileObject& rockDef) {
    World world;
    world.ResetClock();
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, drumDef.tile));
    drum->ApplyObjectDef(drumDef);
    SetPose(drum, 400.0, 300.0);
    drum->vx = 0.2;
    drum->vy = 0.0;
    drum->angle = drum->previousAngle = 96.0;
    CheckFlag("a whole drum is drawn at its own size", drum->DrawScale() == 1.0, 1);
    CheckFlag("and is there to be hit", drum->IsCollidable(), 1);
    CheckFlag("and to be hooked", drum->IsWhole(), 1);

    drum->OnImpact(3.0 * drumDef.breakSpeed, 410.0, 300.0);
    const int32_t pieces = world.BreakPending(catalogue);
    CheckFlag("written off, it comes apart", pieces >= 2, 1);
    CheckFlag("and is absent from the cut", drum->State() == kTowGone, 1);
    CheckNear("drawn at nothing", drum->DrawScale(), 0.0, 0.0);
    CheckFlag("not there to be hit", drum->IsCollidable(), 0);
    CheckFlag("not there to be hooked", drum->IsWhole(), 0);
    CheckFlag("and wrecked throughout", drum->IsWrecked(), 1);
    // With the wreckage gone, the drum is the one thing left that could disturb the rock or the
    // ship.
    DeletePieces(world.MainList());

    CObjectSprite* rock = world.AddObjectSprite(rockDef.tile, rockDef);
    // An offset of (4, -3) puts the rock 5 px from the marker, well inside where a solid drum
    // would touch it. It starts at rest, so any speed later means it was shoved.
    SetPose(rock, drum->x + 4.0, drum->y - 3.0);
    rock->vx = rock->vy = 0.0;
    for (int32_t i = 0; i < 10; ++i) AdvanceFrame(world, catalogue);
    CheckNear("a rock on the empty marker is not shoved", std::fabs(rock->vx) + std::fabs(rock->vy), 0.0, 1e-9);
    world.MainList().Delete(rock);

    auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, shipDef.tile));
    ship->ApplyObjectDef(shipDef);
    SetPose(ship, drum->x - 5.0, drum->y + 2.0);
    ship->vx = ship->vy = 0.0;
    ship->SetTowedObject(drum);
    for (int32_t i = 0; i < 10; ++i) AdvanceFrame(world, catalogue);
    CheckNear("nor is a ship parked on it", std::fabs(ship->vx) + std::fabs(ship->vy), 0.0, 1e-9);
    // The grapple is held for five steps with the ship almost on top of the drum, so a missing
    // hook cannot be put down to distance.
    ship->SetInput(kInputGrapple);
    for (int32_t i = 0; i < 5; ++i) AdvanceFrame(world, catalogue);
    ship->SetInput(0);
    CheckFlag("and a ship reaching for it hooks nothing", ship->HookState() != 0, 0);
    world.MainList().Delete(ship);

    // Starts at 25 because the drum has already been absent for 10 steps with the rock, 10 with
    // the ship and 5 with the grapple held. Any change to those loops must be carried over here,
    // or the measured absence comes out wrong.
    int32_t steps = 25;
    // The limit of 2000 steps, 16 seconds at 8 ms each, turns a drum that never comes back into a
    // failed check instead of a hang.
    while (drum->State() == kTowGone && steps < 2000) {
        AdvanceFrame(world, catalogue);
        ++steps;
    }
    ReportPrintf("       absent for %d steps (%.0fms), then growing\n", steps, 8.0 * steps);
    // The tolerance of 12 ms is one and a half steps, since a change of state can be seen only at
    // the end of a step.
    CheckNear("absent for kDrumAbsentMs", 8.0 * steps, kGoneMs, 12.0);
    CheckFlag("and then growing at the marker", drum->State() == kTowGrowing, 1);
    CheckNear("at its marker (x)", drum->x, catalogue->drumX, 0.001);
    CheckNear("and (y)", drum->y, catalogue->drumY, 0.001);

    const double s0 = drum->DrawScale();
    double previous = s0;
    int32_t n = 0;
    int32_t shrinks = 0;
    int32_t collidable = 0;
    int32_t whole = 0;
    while (drum->State() == kTowGrowing && n < 2000) {
        AdvanceFrame(world, catalogue);
        ++n;
        const double scale = drum->DrawScale();
        if (scale < previous - 1e-9) ++shrinks;
        previous = scale;
        // The state is tested again because the step just taken may have finished the growth. On
        // that last step the drum is rightly solid and no longer wrecked, and counting it would
        // fail the checks below.
        if (drum->State() == kTowGrowing) {
            if (drum->IsCollidable()) ++collidable;
            if (!drum->IsWrecked()) ++whole;
        }
    }
    ReportPrintf("       grew from %.3f to %.3f over %d steps (%.0fms)\n", s0, drum->DrawScale(), n, 8.0 * n);
    CheckFlag("it starts as a point", s0 <= 0.1, 1);
    CheckFlag("and as a picture rather than nothing", s0 > 0.0, 1);
    CheckNear("never shrinks on the way up", shrinks, 0, 0);
    CheckNear("grows for kDrumAppearMs", 8.0 * n, kGrowMs, 12.0);
    CheckNear("is not a body while growing", collidable, 0, 0);
    CheckNear("and is still wrecked while growing", whole, 0, 0);
    CheckFlag("then it is whole", drum->State() == kTowFree, 1);
    CheckNear("at its own size", drum->DrawScale(), 1.0, 0.0);
    CheckFlag("there to be hit", drum->IsCollidable(), 1);
    CheckFlag("there to be hooked", drum->IsWhole(), 1);
    CheckFlag("and no longer wrecked", drum->IsWrecked(), 0);
    world.Clear();
}

// Tows a drum onto the pad and follows it from the touch until it has gone. Two loops split the
// run: the first ends when IsDone turns true, the second when the state leaves kTowDelivering.
// Without a pad in the level the case ends before a World is built.
void Delivery(Catalogue* catalogue, const TileObject& drumDef, const TileObject& shipDef) {
    double padX = 0.0;
    double padY = 0.0;
    if (!CheckLevelHasPad(catalogue, padX, padY)) return;
    World world;
    world.ResetClock();
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, drumDef.tile));
    drum->ApplyObjectDef(drumDef);
    SetPose(drum, padX - 44.0, padY + 8.0);
    drum->vx = 0.12;
    drum->vy = 0.0;
    drum->angle = drum->previousAngle = 0.0;
    auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, shipDef.tile));
    ship->ApplyObjectDef(shipDef);
    double ax = 0.0;
    double ay = 0.0;
    // The drum's pose must be set before this, as the ship is placed 50 px from the anchor point
    // it yields. Both bodies get the same velocity, so they start with no motion relative to each
    // other.
    drum->AnchorPointAt(0, ax, ay);
    SetPose(ship, ax, ay + 50.0);
    ship->angle = ship->previousAngle = 0.0;
    ship->vx = 0.12;
    ship->vy = 0.0;
    ship->SetTowedObject(drum);
    ship->SetInput(kInputGrapple);
    AdvanceFrame(world, catalogue);
    ship->SetInput(0);
    CheckFlag("the ship hooks the drum", ship->HookState() != 0, 1);
    CheckFlag("which is not on the pad yet", drum->IsDone(), 0);

    // RunOverFlag is a global, so it is cleared here to make sure that a later value comes from
    // this delivery. It is cleared again at the end so that no following test inherits it.
    RunOverFlag = 0;
    int32_t steps = 0;
    while (!drum->IsDone() && steps < 400) {
        AdvanceFrame(world, catalogue);
        ++steps;
    }
    ReportPrintf("       reached the pad after %d steps at (%.1f,%.1f); pad centre (%.1f,%.1f)\n", steps, drum->x,
                 drum->y, padX, padY);
    CheckFlag("it reaches the pad", drum->IsDone(), 1);
    CheckFlag("and the run is not over at the touch", RunOverFlag, 0);
    CheckFlag("the rod has let go by the end of that step", ship->HookState() != 0, 0);
    CheckFlag("the drum is not a body from the touch", drum->IsCollidable(), 0);
    CheckFlag("nor to be hooked again", drum->IsWhole(), 0);
    CheckFlag("and is not wrecked", drum->IsWrecked(), 0);

    // Captures by reference, so each call measures from where the drum is at that moment.
    auto distance = [&] { return std::sqrt((drum->x - padX) * (drum->x - padX) + (drum->y - padY) * (drum->y - padY)); };
    const double d0 = distance();
    double previousDistance = d0;
    double previousScale = drum->DrawScale();
    // The grapple stays held for the whole drawing-in, giving the ship a chance to hook the drum
    // on every step.
    ship->SetInput(kInputGrapple);
    int32_t n = 0;
    int32_t growths = 0;
    int32_t away = 0;
    int32_t early = 0;
    while (drum->State() == kTowDelivering && n < 2000) {
        AdvanceFrame(world, catalogue);
        ++n;
        const double scale = drum->DrawScale();
        if (scale > previousScale + 1e-9) ++growths;
        previousScale = scale;
        const double d = distance();
        if (d > previousDistance + 1e-9) ++away;
        previousDistance = d;
        // The state is checked again because the step that ends the delivery may also set the
        // flag, and that is not early.
        if (drum->State() == kTowDelivering && RunOverFlag) ++early;
    }
    ship->SetInput(0);
    ReportPrintf("       drawn in over %d steps (%.0fms) from %.1f px out\n", n, 8.0 * n, d0);
    CheckNear("drawn in for kDrumDeliverMs", 8.0 * n, kDeliverMs, 12.0);
    CheckNear("never grows on the way in", growths, 0, 0);
    CheckNear("never moves away from the pad", away, 0, 0);
    CheckNear("the run is not over until it has gone", early, 0, 0);
    CheckFlag("the ship could not hook it on the way", ship->HookState() != 0, 0);
    CheckFlag("then it has gone", drum->State() == kTowHome, 1);
    CheckNear("drawn at nothing", drum->DrawScale(), 0.0, 0.0);
    CheckNear("in the middle of the pad (x)", drum->x, padX, 0.001);
    CheckNear("and (y)", drum->y, padY, 0.001);
    CheckFlag("and the run is over", RunOverFlag, 1);
    RunOverFlag = 0;
    world.Clear();
}

// The drum drawn at a scale by the turned blit and as a quad: the area goes with the square of
// the scale, and everything is scaled about the pivot.
void DrawingAtAScale(const TileObject& drumDef) {
    // This drum never joins a World, so it is owned here and deleted at the end.
    auto* drum = new CTowObject(drumDef.tile);
    drum->ApplyObjectDef(drumDef);
    const Rect art = drum->artRect;
    const int32_t px = drum->pivotX;
    const int32_t py = drum->pivotY;
    constexpr int32_t kSize = 128;
    constexpr uint32_t kBackground = 0xFF101010u;
    std::vector<uint32_t> block(size_t(kSize) * kSize);
    Surface surface;
    surface.Init(block.data(), kSize, kSize, 0);

    // Areas should go as 1, 0.25, 0.0625 and 0.0004. At the last scale even 401 pixels would
    // shrink to about 0.16 of one, so that entry checks that something is still drawn.
    const double scales[4] = {1.0, 0.5, 0.25, 0.02};
    int32_t counts[4] = {};
    double centroidX[4] = {};
    double centroidY[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        std::fill(block.begin(), block.end(), kBackground);
        // Subtracting the pivot from 64 lands it on (64, 64), the middle of the block, at each
        // scale. The centroids below are therefore measured from 64.
        RotatedBlitByte(surface, g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, art, px, py, 64 - px, 64 - py,
                        40, 4, 0.0, 255, scales[i], 0xFFFFFFu);
        double sumX = 0.0;
        double sumY = 0.0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                if (block[size_t(y) * kSize + size_t(x)] == kBackground) continue;
                ++counts[i];
                sumX += x;
                sumY += y;
            }
        }
        if (counts[i] > 0) {
            centroidX[i] = sumX / counts[i];
            centroidY[i] = sumY / counts[i];
        }
        ReportPrintf("       scale %.2f: %d pixels, centroid (%.1f,%.1f)\n", scales[i], counts[i], centroidX[i],
                     centroidY[i]);
    }
    // Falls back to 1 when nothing was drawn, so the ratios stay finite and the checks fail in the
    // ordinary way.
    const double n1 = counts[0] > 0 ? counts[0] : 1.0;
    CheckFlag("the drum draws at its own size", counts[0] >= 401, 1);
    CheckNear("half size covers about a quarter of the pixels", counts[1] / n1, 0.25, 0.06);
    CheckNear("quarter size about a sixteenth", counts[2] / n1, 0.0625, 0.04);
    CheckFlag("the smallest scale still draws something", counts[3] >= 1, 1);
    CheckFlag("and not much", counts[3] < 10, 1);
    ReportPrintf("       centroid from the pivot: (%.2f,%.2f) at 1, (%.2f,%.2f) at 0.5\n", centroidX[0] - 64.0,
                 centroidY[0] - 64.0, centroidX[1] - 64.0, centroidY[1] - 64.0);
    // Scaling about the pivot shrinks the centroid's offset in step: one 4 px away at full size
    // should be 2 px away at half. A whole pixel of tolerance allows for rounding to the pixel
    // grid.
    CheckNear("half size is scaled about the pivot (x)", centroidX[1] - 64.0, 0.5 * (centroidX[0] - 64.0), 1.0);
    CheckNear("and (y)", centroidY[1] - 64.0, 0.5 * (centroidY[0] - 64.0), 1.0);

    const Quad q1 = MakeSpriteQuad(10, 20, art, 0.0, 0xFFFFFFFFu, px, py, 1.0);
    const Quad q05 = MakeSpriteQuad(10, 20, art, 0.0, 0xFFFFFFFFu, px, py, 0.5);
    // The added 0.5 puts the pivot at the centre of its pixel, not at the pixel's corner.
    const double pivotX = 10.0 + px + 0.5;
    const double pivotY = 20.0 + py + 0.5;
    CheckNear("a half-size quad is half as wide", q05.width, 0.5 * q1.width, 0.0001);
    CheckNear("and half as tall", q05.height, 0.5 * q1.height, 0.0001);
    CheckNear("and its middle is half as far from the pivot (x)", q05.centreX - pivotX, 0.5 * (q1.centreX - pivotX),
              0.0001);
    CheckNear("and (y)", q05.centreY - pivotY, 0.5 * (q1.centreY - pivotY), 0.0001);
    // Turned at a scale of one, the quad keeps the art's own size and its middle stays as far
    // from the pivot as the unturned one's.
    const Quad turned = MakeSpriteQuad(10, 20, art, 0.7, 0xFFFFFFFFu, px, py, 1.0);
    const double reach1 = std::hypot(q1.centreX - pivotX, q1.centreY - pivotY);
    const double reachTurned = std::hypot(turned.centreX - pivotX, turned.centreY - pivotY);
    ReportNote("the middle %.3f from the pivot upright, %.3f turned\n", reach1, reachTurned);
    // The turned quad's middle must also have moved, unless it lies on the pivot. Without that
    // clause, a quad that ignored the angle would pass too.
    CheckFlag("a scale of one changes nothing",
              q1.width == art.Width() && q1.height == art.Height() && turned.width == q1.width &&
                  turned.height == q1.height && std::fabs(reachTurned - reach1) < 0.0001 &&
                  (turned.centreX != q1.centreX || turned.centreY != q1.centreY || reach1 == 0.0),
              1);
    delete drum;
}

}  // namespace

// Shares one catalogue among three cases. DrawingAtAScale reads pixels straight from the atlas
// plane, so the plane may be released only after it has run.
void RunDrumRegrowthTest() {
    ReportPrintf("\n28. a written-off drum is gone for a moment and grows back; a delivered one goes into the pad\n");
    bool loaded = false;
    Catalogue* catalogue = ReloadSheetAndFirstLevel(loaded);
    const Tileset& tileset = catalogue->CurrentTileset();
    const TileObject* drum = tileset.FindObject(u"drum");
    const TileObject* ship = tileset.FindObject(u"ship");
    const TileObject* rock = tileset.FindObject(u"rock");
    CheckFlag("the tileset defines a drum, a ship and a rock", drum && ship && rock, 1);
    if (loaded && drum && ship && rock) {
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        g_LevelField().Release();
        AbsenceAndRegrowth(catalogue, *drum, *ship, *rock);
        Delivery(catalogue, *drum, *ship);
        DrawingAtAScale(*drum);
        SetWorldSoundOutput(savedOutput);
    }
    g_AtlasPlane().Release();
    delete catalogue;
}

/*
 * Checks the water of a current at single points against numbers worked out by hand, then lets
 * currents act on rocks, foam and a towing ship over many steps and compares the outcome with
 * closed formulas or bounds. A current is built from a kind (CurrentSpec) and a placement
 * (CurrentPlacement), which MakeDef joins for World::AddCurrent. Tests that need bodies make a
 * World of their own, step it at a fixed rate and clear it. The sound output, the level field, the
 * atlas plane and the random seed are shared with the rest of the program, so the entry point
 * silences the first and releases the next two.
 */
#include "diagnostics/CurrentTests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/Level.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Maths.h"
#include "world/AtlasPlane.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/Current.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// The strip most tests start from. Its bank of 16 is the band along each side in which the
// current's strength falls from full to nothing.
CurrentSpec StripKind() {
    CurrentSpec h;
    h.present = true;
    h.shape = kShapeStrip;
    h.speed = 0.2;
    h.grip = 1.0;
    h.length = 400.0;
    h.width = 160.0;
    h.bank = 16.0;
    return h;
}

// Centred on (400,300) and heading right, so the water covers x 200 to 600 and y 220 to 380; the
// bounds tested below come from this. Size and speed are stated here as well as in the kind, so a
// test that alters the speed must alter both.
CurrentPlacement StripPlace(const CurrentSpec& h) {
    CurrentPlacement i;
    i.x = 400.0;
    i.y = 300.0;
    i.dir = 64.0;
    i.length = 400.0;
    i.width = 160.0;
    i.radius = h.radius;
    i.speed = 0.2;
    return i;
}

// Sets everything but surgeAt, which keeps its default. A disc is sized by the radius, so its
// callers just pass on the kind's own length and width.
CurrentPlacement Placed(double x, double y, double dir, double length, double width, double radius, double speed,
                        bool anticlockwise) {
    CurrentPlacement p;
    p.x = x;
    p.y = y;
    p.dir = dir;
    p.length = length;
    p.width = width;
    p.radius = radius;
    p.speed = speed;
    p.anticlockwise = anticlockwise;
    return p;
}

// The defaults go in first because only the kind and the placement are overwritten. What the
// current throws off is part of the kind and comes along with it.
CurrentDef MakeDef(const CurrentSpec& spec, const CurrentPlacement& place) {
    CurrentDef def;
    InitCurrentDef(def);
    def.spec = spec;
    def.place = place;
    return def;
}

// A step is 8 ms, so 125 steps make one second.
void Run(World& world, int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) world.Advance(kStepMs, nullptr, nullptr);
}

// How much one step of the currents alone changes a body of mass 1: (dvx, dspin).
void GripStep(double speedX, double spin, double rotFriction, const CurrentSpec& spec, const CurrentPlacement& place,
              double bodyY, double& dvx, double& dspin) {
    World world;
    world.ResetClock();
    // The body sits at the placement's x, in the middle along a strip, and bodyY picks how far
    // across it lies: at the centre, or out in the bank.
    CObjectSprite* body = SpawnObjectSprite(&world.lists[kListMain], TestRock(u"test-rock", 1.0), place.x, bodyY);
    body->vx = speedX;
    body->angularVelocity = static_cast<float>(spin);
    body->rotFriction = rotFriction;
    world.AddCurrent(MakeDef(spec, place));
    // Calls the currents' part of a step and not Advance, so the ground's own drag is not mixed
    // into the change that is measured.
    world.UpdateCurrents(kStepMs);
    dvx = body->vx - speedX;
    // The spin is stored as a float, so the starting value is rounded the same way before
    // subtracting. Otherwise the rounding of 0.1 would be counted as part of the change.
    dspin = static_cast<double>(body->angularVelocity) - static_cast<double>(static_cast<float>(spin));
    world.Clear();
}

// Where a strip's and a whirlpool's foam is thrown, from the game's own emitter, and the box a
// world gives a strip turned right.
void FoamAndBounds(const CurrentSpec& strip, const CurrentPlacement& stripPlace, const CurrentSpec& whirl,
                   const CurrentPlacement& whirlPlace) {
    const uint32_t savedSeed = RunSeed();
    // A fixed seed throws the same points on every run, so the checks on their spread cannot pass
    // one time and fail the next. The old seed is put back below.
    RunSeed() = 0x2545F491u;
    World world;
    world.ResetClock();
    CurrentDef foamStrip = MakeDef(strip, stripPlace);
    foamStrip.spec.emit.smoke.on = true;
    foamStrip.spec.emit.smoke.count = 1000;
    foamStrip.spec.emit.smoke.life = 100000.0;
    CurrentDef foamWhirl = MakeDef(whirl, whirlPlace);
    foamWhirl.spec.emit = foamStrip.spec.emit;
    // A few thousand points of each: one call throws them all at once, before anything moves.
    const int32_t fromStrip = EmitCurrentParticles(world, foamStrip, 0.0, 2000.0);
    int32_t stripPoints = 0;
    bool inside = true;
    double sumX = 0.0;
    double least[2] = {1e9, 1e9};
    double most[2] = {-1e9, -1e9};
    // Visits the bursts drawn under the bodies and those drawn over them, so a point is counted
    // whichever list it was put in.
    auto eachParticle = [&](auto&& visit) {
        for (int32_t list : {kListBurstsUnder, kListBurstsOver})
            for (CLinkedListObject* e = world.lists[list].GetHead(); e; e = e->next)
                visit(*static_cast<CBurstParticle*>(e));
    };
    eachParticle([&](const CBurstParticle& q) {
        ++stripPoints;
        sumX += q.x;
        if (q.x < 200 || q.x >= 600 || q.y < 220 || q.y >= 380) inside = false;
        least[0] = std::min(least[0], q.x);
        least[1] = std::min(least[1], q.y);
        most[0] = std::max(most[0], q.x);
        most[1] = std::max(most[1], q.y);
    });
    // Empties the lists so that the next count holds the whirlpool's points alone.
    world.Clear();
    const int32_t fromWhirl = EmitCurrentParticles(world, foamWhirl, 0.0, 100.0);
    int32_t whirlPoints = 0;
    eachParticle([&](const CBurstParticle& q) {
        ++whirlPoints;
        const double dx = q.x - whirlPlace.x;
        const double dy = q.y - whirlPlace.y;
        if (std::sqrt(dx * dx + dy * dy) > whirlPlace.radius) inside = false;
    });
    world.Clear();
    ReportNote("foam thrown from %d points of the strip, x %.1f to %.1f, y %.1f to %.1f; %d of the whirlpool\n",
               stripPoints, least[0], most[0], least[1], most[1], whirlPoints);
    // The counts must equal what the emitter returned and also pass a minimum, since with no
    // points at all the inside test would hold without proving anything.
    CheckFlag("every point foam is thrown from is in the current",
              inside && stripPoints == fromStrip && fromStrip > 1000 && whirlPoints == fromWhirl && fromWhirl > 100, 1);
    // Over the 7,000 or so points of a strip 400 long (the burst lists hold 8,192) the mean x
    // wanders by about one pixel.
    CheckNear("and they are spread about its middle", stripPoints ? sumX / stripPoints : 0.0, 400.0, 4.0);
    // Each limit lies 20 px in from an edge of the box 200 to 600 by 220 to 380, so foam bunched
    // in the middle would fail.
    CheckFlag("from one end of it to the other",
              least[0] < 220 && most[0] > 580 && least[1] < 240 && most[1] > 360, 1);
    RunSeed() = savedSeed;

    world.AddCurrent(MakeDef(strip, stripPlace));
    // If the world took no current this is null and the sizes below are given as 0, which fails
    // the checks instead of crashing.
    const Current* added = world.currents.empty() ? nullptr : world.currents.back();
    CheckNear("a strip turned right covers its length across", added ? added->maxX - added->minX : 0.0, 400.0, 1e-9);
    CheckNear("and its width down", added ? added->maxY - added->minY : 0.0, 160.0, 1e-9);
    // Turned a quarter, the box the world gives it is the strip itself: its area is the strip's.
    CheckNear("its area is its length by its width",
              added ? (added->maxX - added->minX) * (added->maxY - added->minY) : 0.0,
              stripPlace.length * stripPlace.width, 1e-9);
    world.Clear();
}

// Tries CurrentFlowAt in and around a strip and a disc, then the surge factor, then the foam, and
// last the push on a body. In each call fx and fy are the water's velocity in px/ms and w is how
// much of the current is there, from 0 to 1.
void WaterAtAPoint() {
    ReportPrintf("  -- the water at a point --\n");
    const CurrentSpec h = StripKind();
    const CurrentPlacement i = StripPlace(h);
    double fx = 0.0;
    double fy = 0.0;
    double w = 0.0;
    CheckFlag("a strip has water in its middle", CurrentFlowAt(h, i, 0, 400, 300, fx, fy, w), 1);
    CheckNear("going along its heading, right", fx, 0.2, 1e-12);
    CheckNear("and not across it", fy, 0.0, 1e-12);
    CheckNear("all of it", w, 1.0, 0.0);
    CheckFlag("none past its end", CurrentFlowAt(h, i, 0, 601, 300, fx, fy, w), 0);
    CheckFlag("or beyond its bank", CurrentFlowAt(h, i, 0, 400, 381, fx, fy, w), 0);
    CheckNear("and nothing is said there", w, 0.0, 0.0);
    // The strip's edge is at y 380, so 372 is 8 px in. Over a bank of 16 that gives 8 / 16 = 0.5.
    CurrentFlowAt(h, i, 0, 400, 372, fx, fy, w);
    CheckNear("half its bank in from the edge, half of it", w, 0.5, 1e-12);
    CheckNear("going just as fast: the bank thins it, not slows it", fx, 0.2, 1e-12);
    CurrentPlacement j = i;
    j.dir = 0.0;
    // Headings count 64 to a quarter turn, with 0 pointing up. As y grows downwards, flowing up is
    // a negative fy.
    CurrentFlowAt(h, j, 0, 400, 300, fx, fy, w);
    CheckNear("a heading of nought flows up the screen", fy, -0.2, 1e-12);
    CheckNear("and not sideways", fx, 0.0, 1e-12);

    CurrentSpec wk;
    wk.present = true;
    wk.shape = kShapeDisc;
    wk.speed = 0.3;
    wk.radius = 200.0;
    // The core is a share of the radius: 0.3 x 200 = 60 px. The swirl is fastest there, rises
    // evenly from the middle out to it and falls off with distance beyond it.
    wk.core = 0.3;
    wk.bank = 20.0;
    CurrentPlacement p = Placed(0, 0, 0, wk.length, wk.width, 200, 0.3, false);
    CurrentFlowAt(wk, p, 0, 60, 0, fx, fy, w);
    CheckNear("to the right of a whirlpool's middle the water goes down: clockwise", fy, 0.3, 1e-12);
    CheckNear("round, not out", fx, 0.0, 1e-12);
    // 120 px out is twice the core, so the speed is 0.3 x 60 / 120 = 0.15.
    CurrentFlowAt(wk, p, 0, 0, -120, fx, fy, w);
    CheckNear("above it, right, and half as fast at twice the core", fx, 0.15, 1e-12);
    // 30 px out is half the core, so the speed is 0.3 x 30 / 60 = 0.15.
    CurrentFlowAt(wk, p, 0, -30, 0, fx, fy, w);
    CheckNear("left of it, up, and half as fast at half the core", fy, -0.15, 1e-12);
    const bool middle = CurrentFlowAt(wk, p, 0, 0, 0, fx, fy, w);
    CheckFlag("its very middle is still", middle && fx == 0.0 && fy == 0.0, 1);
    CheckFlag("and past its radius nothing", CurrentFlowAt(wk, p, 0, 0, 201, fx, fy, w), 0);
    p.anticlockwise = true;
    CurrentFlowAt(wk, p, 0, 60, 0, fx, fy, w);
    CheckNear("anticlockwise, the same place goes up", fy, -0.3, 1e-12);
    p.anticlockwise = false;
    // Started at 1 so that a result of nought shows the call wrote it.
    double px = 1.0;
    double py = 1.0;
    // The turning is the acceleration towards the middle: 0.3 x 0.3 / 60 = 0.0015, negative in x
    // because the point lies to the right.
    CurrentFlowAt(wk, p, 0, 60, 0, fx, fy, w, &px, &py);
    CheckNear("the water there is turning in, at its speed squared over the distance", px, -0.0015, 1e-15);
    CheckNear("and nothing across that", py, 0.0, 1e-15);
    // The turning from the whirlpool is still in px here, so the check passes only if the call
    // writes zeros for a strip.
    CurrentFlowAt(h, i, 0, 400, 300, fx, fy, w, &px, &py);
    CheckFlag("a strip's water is not turning", px == 0.0 && py == 0.0, 1);
    wk.pull = 0.5;
    // The pull adds 0.5 x 0.3 = 0.15 towards the middle and leaves the swirl alone, so the water
    // as a whole runs faster than 0.3.
    CurrentFlowAt(wk, p, 0, 60, 0, fx, fy, w);
    CheckNear("a pull of a half draws in at half the swirl", fx, -0.15, 1e-12);
    CheckNear("while it still goes round", fy, 0.3, 1e-12);

    // The factor swings as a sine about 1: with a surge of 0.5 and a period of 4000 ms it is 1.5
    // at 1000 ms and 0.5 at 3000 ms. surgeAt shifts the start by a share of the period, so 0.25
    // begins at the height.
    CurrentSpec s = h;
    s.surgePeriod = 4000.0;
    s.surge = 0.5;
    CurrentPlacement late = i;
    late.surgeAt = 0.25;
    CheckNear("a surge is at its mean at the start", CurrentSurgeFactor(s, i, 0), 1.0, 1e-12);
    CheckNear("at its height a quarter of the way", CurrentSurgeFactor(s, i, 1000), 1.5, 1e-12);
    CheckNear("at its lowest three quarters", CurrentSurgeFactor(s, i, 3000), 0.5, 1e-12);
    CheckNear("a placement a quarter on is at its height at the start", CurrentSurgeFactor(s, late, 0), 1.5, 1e-12);
    CheckNear("a current with no surge holds steady", CurrentSurgeFactor(h, i, 1234), 1.0, 0.0);
    CurrentFlowAt(s, i, 1000, 400, 300, fx, fy, w);
    CheckNear("and the water goes faster with it", fx, 0.3, 1e-12);

    FoamAndBounds(h, i, wk, p);

    // The grip rule, one step of a body of mass 1 (ground drag 0.004 a step).
    double dv = 0.0;
    double dspin = 0.0;
    // The body is at rest, so the push is the drag of one step times the water's speed: 0.004 x
    // 0.2 = 0.0008.
    GripStep(0.0, 0.0, 0.007, h, i, i.y, dv, dspin);
    CheckNear("a grip of one pushes along the water", dv, 0.0008, 1e-15);
    double dvStill = 0.0;
    CurrentSpec ground = h;
    ground.speed = 0.0;
    CurrentPlacement still = i;
    still.speed = 0.0;
    // In still water a grip of one must add nothing: the ground's own drag already slows the body,
    // and counting it here would slow it twice.
    GripStep(0.4, 0.1, 0.007, ground, still, still.y, dvStill, dspin);
    CheckNear("and not against the body's own going", dvStill, 0.0, 1e-15);
    CheckNear("nor on its spin", dspin, 0.0, 1e-15);
    ground.grip = 0.25;
    // With grip below one the current returns part of the drag that the ground takes: 0.004 x (1 -
    // 0.25) x 0.4 = 0.0012. A grip above one makes this negative and slows the body further.
    GripStep(0.4, 0.1, 0.007, ground, still, still.y, dv, dspin);
    CheckNear("a quarter grip gives back three quarters of the drag", dv, 0.0012, 1e-15);
    // strength x spin drag x dt x (1 - grip) x spin = 0.0042; the spin is kept in single
    // precision, whose step near 0.1 is 7.5e-9.
    CheckNear("and of the spin's", dspin, 0.0042, 1e-8);
    // Half the bank in from the side of the strip: half the current.
    GripStep(0.4, 0.0, 0.007, ground, still, still.y + 80.0 - 8.0, dv, dspin);
    CheckNear("half as much where there is half the current", dv, 0.0006, 1e-15);
}

// Reads a placement from a level entity three times: with no fields, with good ones and with bad
// ones. Whatever the entity does not state, or states out of range, comes from the kind.
void WhatAPlacementSays() {
    const CurrentSpec h = StripKind();
    LevelEntity e;
    e.x = 320;
    e.y = 96;
    e.dir = 64;
    CurrentPlacement p = e.ReadCurrent(h);
    CheckFlag("a placement stating nothing takes the kind's size and speed",
              p.length == 400 && p.width == 160 && p.speed == 0.2 && p.x == 320 && p.dir == 64, 1);
    CheckFlag("and says nothing of its own", e.HasCurrentFields(), 0);
    e.fields = JsonDocument::object();
    e.fields["length"] = 640;
    e.fields["speed"] = 0.35;
    e.fields["anticlockwise"] = true;
    e.fields["surgeAt"] = 1.25;
    p = e.ReadCurrent(h);
    CheckFlag("one that states them has them", p.length == 640 && p.speed == 0.35 && p.anticlockwise, 1);
    // 1.25 periods on is the same point of the surge as 0.25.
    CheckNear("where it starts in its surge is taken modulo one", p.surgeAt, 0.25, 1e-12);
    CheckFlag("and it says so", e.HasCurrentFields(), 1);
    // Neither value is clamped to the nearest limit: each falls back to the kind's, 0.2 and 160.
    e.fields["speed"] = 5;
    e.fields["width"] = -3;
    p = e.ReadCurrent(h);
    CheckFlag("a speed or a size no current may have is the kind's", p.speed == 0.2 && p.width == 160, 1);

    g_AtlasPlane().Release();
    ReloadRealSheet();
}

// Sets two rocks of different drag in a long river and a third beside it, and follows them for ten
// seconds against a formula for the speed.
void River() {
    ReportPrintf("  -- a river --\n");
    World a;
    a.ResetClock();
    CLinkedList* list = &a.lists[kListMain];
    CObjectSprite* r1 = SpawnObjectSprite(list, TestRock(u"test-rock", 1.0), 240, 280);
    CObjectSprite* r2 = SpawnObjectSprite(list, TestRock(u"test-heavy", 1.5), 240, 320);
    CObjectSprite* r3 = SpawnObjectSprite(list, TestRock(u"test-rock", 1.0), 240, 420);
    CurrentSpec river = StripKind();
    river.length = 4000.0;
    // Centred at 2200 and 4000 long, the river runs from x 200 to 4200. A rock starting at 240 and
    // slower than 0.2 px/ms covers under 2000 px in ten seconds, so it cannot leave by the far
    // end.
    a.AddCurrent(MakeDef(river, Placed(2200, 300, 64, 4000, 160, river.radius, 0.2, false)));
    CheckNear("the list holds the current", static_cast<double>(a.currents.size()), 1, 0);
    double fx = 0.0;
    double fy = 0.0;
    double strength = 0.0;
    double grip = 0.0;
    const bool here = SampleCurrents(a, 400, 300, fx, fy, strength, grip);
    CheckFlag("the list's water is the current's",
              here && std::fabs(fx - 0.2) < 1e-12 && strength == 1.0 && grip == 1.0, 1);
    CheckFlag("and there is none on the bank", SampleCurrents(a, 240, 420, fx, fy, strength, grip), 0);
    Run(a, 125);
    CheckNear("it carried the two in it", a.currentsActedOn, 2, 0);
    ReportPrintf("       after a second the rock goes %.4f px/ms, the heavier %.4f; the river %.4f\n", r1->vx, r2->vx,
                 0.2);
    // Each step adds 0.004 x 0.2 and then dry drag keeps 0.996 of the sum, so the speed settles at
    // 0.2 x 0.996 = 0.1992. After n steps it is that times 1 - 0.996^n, about 0.0785 here.
    CheckNear("the rock is carried as the ground's own drag would carry it", r1->vx,
              (1.0 - std::pow(0.996, 125)) * 0.1992, 1e-9);
    // The 1.5 in its definition makes the drag 0.006 a step, so it settles slightly lower, at 0.2
    // x 0.994 = 0.1988, but gets there sooner: about 0.105 after a second.
    CheckNear("and the heavier one likewise", r2->vx, (1.0 - std::pow(0.994, 125)) * 0.1988, 1e-9);
    CheckFlag("which is ahead of it", r2->vx > r1->vx, 1);
    CheckFlag("going straight down the river", std::fabs(r1->vy) < 1e-12 && std::fabs(r2->vy) < 1e-12, 1);
    CheckFlag("the one on the bank never moved", r3->vx == 0.0 && r3->x == 240.0, 1);
    // These steps come on top of the first 125, which gives the 1250 in the formula below.
    Run(a, 1125);
    ReportPrintf("       after ten seconds the rock goes %.4f px/ms at x %.0f\n", r1->vx, r1->x);
    CheckNear("at the river's speed, less a step of dry drag, near enough", r1->vx,
              (1.0 - std::pow(0.996, 1250)) * 0.1992, 1e-9);
    CheckFlag("and never faster than the river", r1->vx < 0.2, 1);
    a.Clear();
    CheckNear("an emptied list holds no currents", static_cast<double>(a.currents.size()), 0, 0);
}

// A rock sent off at 0.3 px/ms (and, when spun, a second one spinning) for 12000 steps.
void SlideRun(const CurrentSpec* ground, bool spun, double& slid, double& spinAfter) {
    World w;
    w.ResetClock();
    CObjectSprite* a = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1.0), 0, 0);
    a->vx = 0.3;
    CObjectSprite* b = nullptr;
    if (spun) {
        // Set 2000 px away from the sliding rock so that the two never meet, yet within the disc's
        // radius of 4000, so both are on the same ground.
        b = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1.0), 0, 2000);
        b->angularVelocity = 0.02f;
    }
    // A speed of 0 makes this ground that differs in grip alone. With a null pointer no current is
    // added and the rock slides on dry ground.
    if (ground) w.AddCurrent(MakeDef(*ground, Placed(0, 0, 0, ground->length, ground->width, 4000, 0, false)));
    spinAfter = 0.0;
    for (int32_t i = 0; i < 12000; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        // Read after the hundredth step, while there is still a spin to compare; by the end of the
        // run both would be close to nothing.
        if (i == 99 && b) spinAfter = std::fabs(static_cast<double>(b->angularVelocity));
    }
    slid = a->x;
    w.Clear();
}

// Compares slides on dry ground, on a grip of a quarter and on a grip of three. Distance goes as
// one over the drag: from 0.3 px/ms with a drag of 0.0005 per ms a rock slides about 600 px, so
// about 2400 on ice and 200 in mucus.
void GroundThatGrips() {
    ReportPrintf("  -- black ice --\n");
    CurrentSpec ice;
    ice.present = true;
    ice.shape = kShapeDisc;
    ice.speed = 0.0;
    ice.grip = 0.25;
    ice.radius = 4000.0;
    // With no bank the grip has its full strength right up to the rim, so the slide is not a
    // mixture of two kinds of ground.
    ice.bank = 0.0;
    double dry = 0.0;
    double icy = 0.0;
    double spin = 0.0;
    SlideRun(nullptr, false, dry, spin);
    SlideRun(&ice, false, icy, spin);
    ReportPrintf("       a rock sent off at 0.3 px/ms slides %.0f px on dry ground and %.0f on ice\n", dry, icy);
    // The ratio comes out a little under four because the push and the drag are applied in turn
    // within a step, hence the margin.
    CheckNear("four times as far, gripped a quarter as hard", icy / dry, 4.0, 0.1);

    ReportPrintf("  -- ground that holds on --\n");
    CurrentSpec mucus = ice;
    mucus.grip = 3.0;
    double drySpin = 0.0;
    double held = 0.0;
    double heldSpin = 0.0;
    SlideRun(nullptr, true, dry, drySpin);
    SlideRun(&mucus, true, held, heldSpin);
    ReportPrintf("       a rock sent off at 0.3 px/ms slides %.0f px on dry ground and %.0f in mucus; a spin of 0.02 "
                 "is %.5f and %.5f a hundred steps on\n",
                 dry, held, drySpin, heldSpin);
    CheckNear("a third as far, gripped three times as hard", held / dry, 1.0 / 3.0, 0.02);
    CheckFlag("and a spin is held on to as well", heldSpin < 0.9 * drySpin, 1);
}

void Whirlpool() {
    ReportPrintf("  -- a whirlpool --\n");
    CurrentSpec kind;
    kind.present = true;
    kind.shape = kShapeDisc;
    kind.speed = 0.25;
    kind.grip = 2.0;
    kind.radius = 300.0;
    // 0.4 x 300 puts the core 120 px out, which is just where the rock starts, so it begins in the
    // fastest water.
    kind.core = 0.4;
    kind.pull = 0.2;
    kind.bank = 30.0;
    World w;
    w.ResetClock();
    CObjectSprite* rock = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1.0), 620, 400);
    w.AddCurrent(MakeDef(kind, Placed(500, 400, 0, kind.length, kind.width, 300, 0.25, false)));
    // Looked at after 20 steps, when the rock has hardly moved and its direction still shows which
    // way the water turns.
    Run(w, 20);
    CheckFlag("a rock to the right of a whirlpool sets off down: clockwise", rock->vy > 0.0, 1);
    Run(w, 480);
    const double dx = rock->x - 500.0;
    const double dy = rock->y - 400.0;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Measured from the right of the middle, where the rock began, so this is how far round it
    // stands now, up to half a turn either way.
    const double degrees = plat::math::Atan2(dy, dx) * 180.0 / 3.14159265358979;
    ReportPrintf("       four seconds on it is %.0f px out, %.0f degrees round\n", distance, degrees);
    CheckFlag("and has gone round it", std::fabs(degrees) > 20.0 || rock->x < 500.0, 1);
    // It started 120 px out, so anything under 100 shows that the pull and the grip outdo its
    // tendency to fly outwards.
    CheckFlag("drawn in towards the middle, not flung out", distance < 100.0, 1);
    w.Clear();
}

// Counts the particles a river throws in one second, checks where they are and how they move, then
// follows two flecks placed by hand, one on the water and one off it.
void WhatACurrentCarries() {
    ReportPrintf("  -- what a current carries --\n");
    CurrentSpec kind = StripKind();
    kind.emit.smoke.on = true;
    kind.emit.smoke.count = 5;
    kind.emit.sparks.on = true;
    kind.emit.sparks.count = 2;
    // Five seconds outlasts the second that is run, so no spark dies and lowers the count taken
    // around each step.
    kind.emit.sparks.life = 5000.0;
    World d;
    d.ResetClock();
    d.AddCurrent(MakeDef(kind, StripPlace(kind)));
    int32_t thrown = 0;
    for (int32_t i = 0; i < 125; ++i) {
        const int32_t before = d.CountBurstParticles();
        d.Advance(kStepMs, nullptr, nullptr);
        thrown += d.CountBurstParticles() - before;
    }
    // Rates are per 10,000 square px and second: 7 x 6.4 x 1 = 44.8, cut to 44. The checks then
    // allow from 35 to 45, the lower end leaving room for points refused in the bank.
    const int32_t owed = static_cast<int32_t>(std::floor((5 + 2) * (400.0 * 160.0 / 10000.0) * 1.0));
    ReportPrintf("       %d thrown of %d owed in a second\n", thrown, owed);
    CheckFlag("no more than the rows' rates times the area and the time", thrown <= owed + 1, 1);
    CheckFlag("and not many fewer: only the bank refuses", thrown >= owed * 8 / 10, 1);
    // Past the river's end a fleck coasts on under its drag until it stops: no further than the
    // river's speed over the row's drag.
    double beyondEnd = 600.0;
    for (const ParticleSpec* row : {&kind.emit.smoke, &kind.emit.sparks})
        if (row->drag > 0.0) beyondEnd = std::max(beyondEnd, 600.0 + 0.2 / row->drag);
    int32_t inList = 0;
    int32_t riding = 0;
    int32_t off = 0;
    double sumVx = 0.0;
    double sumVy = 0.0;
    // Walks just the list under the bodies. Since its length must equal everything thrown, a
    // particle put in the other list would show up as missing.
    for (CLinkedListObject* e = d.lists[kListBurstsUnder].GetHead(); e; e = e->next) {
        auto* p = static_cast<CBurstParticle*>(e);
        ++inList;
        if (p->followsCurrents) ++riding;
        if (p->y < 220 || p->y > 380 || p->x < 200 || p->x > beyondEnd) ++off;
        sumVx += p->vx;
        sumVy += p->vy;
    }
    const double meanVx = inList ? sumVx / inList : 0.0;
    const double meanVy = inList ? sumVy / inList : 0.0;
    CheckNear("every one is on the water, which is under the bodies", inList, thrown, 0);
    CheckNear("and drifts with it", riding, inList, 0);
    CheckNear("and on the river still", off, 0, 0);
    ReportPrintf("       they go %.4f,%.4f on average\n", meanVx, meanVy);
    CheckFlag("the way the water goes", meanVx > 0.15 && std::fabs(meanVy) < 0.02, 1);
    ParticleSpec fleck = kind.emit.smoke;
    // With no speed of its own and a long life, a fleck's motion comes from the water, its drag
    // and the velocity passed in.
    fleck.speed = 0.0;
    fleck.life = 100000.0;
    CBurstParticle* on = d.EmitCurrentParticle(fleck, 0, 300, 300, 0, 0);
    // At y 500 this fleck is 120 px below the river's edge, so its 0.1 px/ms can only be lost to
    // drag.
    CBurstParticle* away = d.EmitCurrentParticle(fleck, 0, 300, 500, 0.1, 0);
    Run(d, 125);
    // A fleck that was not made is given a speed that fails its own check: 0 where 0.2 is wanted,
    // 1 where it should have stopped.
    const double onVx = on ? on->vx : 0.0;
    const double awayVx = away ? away->vx : 1.0;
    ReportPrintf("       a fleck on the river goes %.4f; one off it %.4f\n", onVx, awayVx);
    CheckNear("a fleck on the water takes its speed", onVx, 0.2, 0.01);
    CheckFlag("and one off it stops", std::fabs(awayVx) < 0.02, 1);
    d.Clear();
}

void LongerRod() {
    ReportPrintf("  -- a longer rod --\n");
    TileObject drumDef = TestDrum();
    drumDef.rod = 72.0;
    const TileObject shipDef = TestShip();

    World w;
    w.ResetClock();
    // Sets the drum at rest and the ship so that its anchor is exactly the given distance below
    // the drum's lug, with the grapple key already down. The next step therefore decides whether
    // it hooks. Both pointers are handed back through the references.
    auto place = [&](double below, CTowObject*& drum, CShipSprite*& ship) {
        drum = static_cast<CTowObject*>(w.CreateSprite(6, 44));
        PlaceAtRest(drum, drumDef, 600, 300);
        double lugX = 0.0;
        double lugY = 0.0;
        drum->GetAnchorPoint(600, 300, 0, lugX, lugY);
        ship = static_cast<CShipSprite*>(w.CreateSprite(4, 48));
        ship->ApplyObjectDef(shipDef);
        ship->vx = ship->vy = 0.0;
        ship->angle = ship->previousAngle = 0.0;
        ship->angularVelocity = 0.0f;
        ship->PlaceByAnchor(lugX, lugY + below, 0.0);
        ship->previousX = ship->x;
        ship->previousY = ship->y;
        ship->SetTowedObject(drum);
        ship->SetInput(kInputGrapple);
    };
    CTowObject* drum = nullptr;
    CShipSprite* ship = nullptr;
    place(72.0, drum, ship);
    w.Advance(kStepMs, nullptr, nullptr);
    CheckFlag("a ship seventy-two below the lug hooks a drum whose rod is seventy-two", ship->HookState() != 0, 1);
    // Thrust with a steady turn swings the rod through many directions, and dropping the grapple
    // key here shows that the link holds without it.
    ship->SetInput(kInputThrust | kInputRight);
    double least = 1e9;
    double most = 0.0;
    for (int32_t i = 0; i < 400; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        double sx = 0.0;
        double sy = 0.0;
        double dx = 0.0;
        double dy = 0.0;
        ship->GetAnchorPoint(ship->x, ship->y, ship->angle, sx, sy);
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, dx, dy);
        // Measured between the two anchors, as the rod is, and not between the centres of the
        // bodies. Checking both the least and the greatest catches a rod that stretches as well as
        // one that gives.
        const double d = std::sqrt((sx - dx) * (sx - dx) + (sy - dy) * (sy - dy));
        least = std::min(least, d);
        most = std::max(most, d);
    }
    ReportPrintf("       towing in circles the rod runs %.3f to %.3f\n", least, most);
    CheckNear("and holds it at seventy-two", most, 72.0, 0.1);
    CheckNear("however it swings", least, 72.0, 0.1);
    w.Clear();
    // The world was cleared, so a new drum and ship are made and the two pointers replaced before
    // they are used again. This time the anchors are 50 apart, too near for a rod of 72.
    place(50.0, drum, ship);
    w.Advance(kStepMs, nullptr, nullptr);
    CheckFlag("from fifty below it reaches past the lug and does not hook", ship->HookState() != 0, 0);
    w.Clear();
}

// One complete run with a surging strip, an anticlockwise disc, foam and four rocks. Everything
// that could differ is set here, the seed first, so two calls should give the same result.
void RunTwoWorldsOnce(FourBodiesRun& out) {
    CurrentSpec t = StripKind();
    t.surgePeriod = 3000.0;
    t.surge = 0.4;
    t.emit.smoke.on = true;
    t.emit.smoke.count = 6;
    t.emit.sparks.on = true;
    t.emit.sparks.count = 2;
    CurrentSpec v;
    v.present = true;
    v.shape = kShapeDisc;
    v.speed = 0.3;
    v.grip = 1.5;
    v.radius = 160.0;
    v.pull = 0.15;

    RunSeed() = 124076833u;
    World w;
    w.ResetClock();
    CLinkedList* list = &w.lists[kListMain];
    // Three rocks start in the strip. The third in the list starts 120 px below the middle of the
    // disc, whose radius is 160, so both currents have something to move.
    CObjectSprite* bodies[4] = {
        SpawnObjectSprite(list, TestRock(u"test-rock", 1.0), 260, 280),
        SpawnObjectSprite(list, TestRock(u"test-heavy", 1.5), 300, 330),
        SpawnObjectSprite(list, TestRock(u"test-rock", 1.0), 700, 560),
        SpawnObjectSprite(list, TestRock(u"test-rock", 1.0), 560, 300),
    };
    w.AddCurrent(MakeDef(t, StripPlace(t)));
    w.AddCurrent(MakeDef(v, Placed(700, 440, 0, v.length, v.width, 160, 0.3, true)));
    Run(w, 400);
    // Recorded before the clear, while the bodies still belong to a living world.
    RecordFourBodies(bodies, out);
    w.Clear();
}

void TwoWorldsOfCurrentsAgree() {
    ReportPrintf("  -- two worlds of currents agree --\n");
    FourBodiesRun first;
    FourBodiesRun second;
    RunTwoWorldsOnce(first);
    RunTwoWorldsOnce(second);
    CheckRunsAgree(first, second, "the currents moved something");
    // The seeds must match each other and also differ from the starting one. The second part shows
    // that random numbers were really drawn, without which the match would prove nothing.
    CheckFlag("the particle generator with them", first.seed == second.seed && first.seed != 124076833u, 1);
}

}  // namespace

// Runs the tests in order with the sound off, and puts the sound output back at the end.
void TestCurrents() {
    ReportPrintf("\n44. currents: ground that moves, or does not grip\n");
    IWorldSoundOutput* savedSound = SetWorldSoundOutput(nullptr);
    // No level's walls: foam is thrown wherever the water is.
    g_LevelField().Release();
    WaterAtAPoint();
    WhatAPlacementSays();
    River();
    GroundThatGrips();
    Whirlpool();
    WhatACurrentCarries();
    LongerRod();
    TwoWorldsOfCurrentsAgree();
    SetWorldSoundOutput(savedSound);
    // WhatAPlacementSays loads the real sheet again for the tests after it, so the atlas plane is
    // released once they are done.
    g_AtlasPlane().Release();
}

/*
 * Exercises vents from pure arithmetic up to whole simulated worlds. The first checks ask the
 * schedule, push and pose functions for answers worked out by hand, with no world involved. Later
 * ones place vents, rocks and particles in a World, advance it by fixed steps and read back
 * phases, velocities and positions. The schedules are chosen so that a given step is known to fall
 * in the warning, the blast or the calm. The level field, the sheet, the sound output and the run
 * seed are shared globals, so the order set in TestVents matters, and a field built by one check
 * has to be released before the next.
 */
#include "diagnostics/VentTests.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "content/Level.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Clock.h"
#include "world/AtlasPlane.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/Shape.h"
#include "world/Vent.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Given as the spread of the particle cloud in ParticlesAgainstBodies, so that it is thrown all
// round instead of in one line.
constexpr double kPiTest = 3.141592653589793;

// Rest, warning and blast take 200 + 104 + 296 = 600 of the 1000 ms cycle, which leaves 400 ms of
// slack for the seed to place the blast in. The times are multiples of 8, the step Schedule
// samples at.
VentSpec ScheduleSpec() {
    VentSpec s;
    s.present = true;
    s.every = 1000;
    s.rest = 200;
    s.warn = 104;
    s.blow = 296;
    return s;
}

// Here 1200 + 200 + 600 fills the 2000 ms cycle, so there is no slack: the warning starts at time
// 0 and the blast at 200 ms whatever the seed. The world checks count their steps on this. A
// spread of 128 is half a turn to either side, so it blows all round.
VentSpec GrateSpec() {
    VentSpec g;
    g.present = true;
    g.every = 2000;
    g.rest = 1200;
    g.warn = 200;
    g.blow = 600;
    g.reach = 240;
    g.spread = 128;
    g.push = 0.002;
    g.emit.smoke.on = true;
    g.emit.smoke.count = 50;
    g.emit.fire.on = true;
    g.emit.fire.count = 20;
    g.emit.sparks.on = true;
    g.emit.sparks.count = 30;
    return g;
}

// Period and amplitude have no say in where the vent points until a caller also gives it a motion.
// Callers wanting a turning vent set that on the returned copy before adding it to a world.
Vent Placed(const VentSpec& spec, uint32_t seed, double x, double y) {
    Vent v;
    v.spec = spec;
    v.seed = seed;
    v.x = x;
    v.y = y;
    v.period = 4000;
    v.amplitude = 32;
    return v;
}

// Compares exactly with zero on purpose: a body that nothing has pushed keeps the velocity it was
// spawned with, so even the faintest push shows.
bool AtRest(const CObjectSprite* s) { return s->vx == 0.0 && s->vy == 0.0; }

// Both burst lists are walked because a particle may lie under or over the bodies. The cast is
// unchecked, so these lists may hold nothing but burst particles.
int32_t CountKind(World& w, int32_t kind) {
    int32_t n = 0;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver})
        for (CLinkedListObject* e = w.lists[list].GetHead(); e; e = e->next)
            if (static_cast<CBurstParticle*>(e)->kind == kind) ++n;
    return n;
}

// Walks 200 cycles of 1000 ms in 8 ms samples and watches the phase change, then asks
// VentBlastStart about the same cycles and holds the two against each other.
void Schedule() {
    ReportPrintf("  -- the schedule --\n");
    const VentSpec s = ScheduleSpec();
    int32_t warnings = 0;
    int32_t blasts = 0;
    bool order = true;
    bool strengthRule = true;
    double largest = 0.0;
    // Overwritten when the first blast ends. The first warning has no blast before it, so it is
    // left out of the least calm.
    int64_t calmStart = -1000000;
    int64_t leastCalm = INT64_MAX;
    bool firstWarning = true;
    int32_t previous = kVentIdle;
    for (int64_t t = 0; t < 200000; t += 8) {
        double strength = 0.0;
        const int32_t phase = VentPhaseAt(s, 12345, t, &strength);
        // Only a change of phase counts, so a warning that lasts 13 samples is one warning. Each
        // new phase must follow its own predecessor: idle, warning, blowing, idle.
        if (phase != previous) {
            if (phase == kVentWarning) {
                ++warnings;
                if (previous != kVentIdle) order = false;
                if (!firstWarning) leastCalm = std::min(leastCalm, t - calmStart);
                firstWarning = false;
            } else if (phase == kVentBlowing) {
                ++blasts;
                if (previous != kVentWarning) order = false;
            } else {
                if (previous != kVentBlowing) order = false;
                calmStart = t;
            }
        }
        if (phase == kVentBlowing) {
            if (!(strength > 0.0 && strength <= 1.0)) strengthRule = false;
            // The check on this allows no tolerance, so at least one 8 ms sample must land on full
            // strength exactly.
            largest = std::max(largest, strength);
        } else if (strength != 0.0) {
            strengthRule = false;
        }
        previous = phase;
    }
    CheckNear("a warning in every cycle of two hundred", warnings, 200, 0);
    CheckNear("and a blast", blasts, 200, 0);
    CheckFlag("always calm, then warning, then blast", order, 1);
    // The rest is 200 ms, but both ends of a calm are seen only at 8 ms samples. The bound
    // therefore gives away one step: 192 passes, 191 does not.
    CheckFlag("never nearer the last than the rest", leastCalm > 191, 1);
    ReportPrintf("       the least calm between two blasts was %I64d ms\n", leastCalm);
    CheckFlag("a blast's strength is a fraction, and only in a blast", strengthRule, 1);
    CheckNear("and reaches full in its middle", largest, 1.0, 0);

    bool inSlack = true;
    bool repeat = true;
    bool phaseRule = true;
    int32_t differ = 0;
    std::set<int64_t> offsets;
    for (int64_t k = 0; k < 200; ++k) {
        const int64_t q = VentBlastStart(s, 12345, k);
        // Takes off the start of the cycle and the 104 ms warning, leaving how far into the slack
        // the blast was put. In cycle 3 a blast at 3304 has offset 200; the range is 0 to 400.
        const int64_t offset = q - 1000 * k - 104;
        if (offset < 0 || offset > 400) inSlack = false;
        offsets.insert(offset);
        // Asked a second time with the same arguments, the answer must not depend on anything
        // remembered from the first.
        if (VentBlastStart(s, 12345, k) != q) repeat = false;
        int64_t into = -1;
        // The schedule has two ways in, and they must agree to the millisecond: at q the blast is
        // 0 ms old, and at q - 1 the vent is still warning.
        if (VentPhaseAt(s, 12345, q, nullptr, &into) != kVentBlowing || into != 0) phaseRule = false;
        if (VentPhaseAt(s, 12345, q - 1) != kVentWarning) phaseRule = false;
        if (VentBlastStart(s, 12346, k) != q) ++differ;
    }
    CheckFlag("every blast inside the slack its cycle has", inSlack, 1);
    ReportPrintf("       %d different offsets in %d cycles\n", static_cast<int32_t>(offsets.size()), 200);
    CheckFlag("they fall all over it", offsets.size() > 99, 1);
    CheckFlag("the same answer asked again", repeat, 1);
    CheckFlag("a blast starts where VentBlastStart says, out of a warning", phaseRule, 1);
    CheckFlag("another seed, another schedule", differ > 150, 1);
    VentSpec regular = s;
    // 600 + 104 + 296 uses up the whole 1000 ms, so the blast can only start right after the
    // warning: 104, 1104, 2104 and so on.
    regular.rest = 600;
    bool clock = true;
    for (int64_t l = 0; l < 50; ++l)
        if (VentBlastStart(regular, 12345, l) != 104 + 1000 * l) clock = false;
    CheckFlag("a vent with no slack is as regular as a clock", clock, 1);
}

// Checks VentPushAt against hand-worked pushes from a mouth at (100, 100) blowing up. The spread
// of 16 is in 256ths of a turn and counts to either side, so the cone reaches 22.5 degrees from
// its axis. Then come the pose of a turned nozzle and the seed of a placement.
void Push() {
    ReportPrintf("  -- the push --\n");
    VentSpec p;
    p.present = true;
    p.reach = 200;
    p.spread = 16;
    p.push = 0.002;
    double fx = 0.0;
    double fy = 0.0;
    // The push is left in the shared fx and fy, so the checks that read them or call size() speak
    // of the latest call. Moving a line changes what they test.
    auto at = [&](const VentSpec& spec, double x, double y, double r) {
        return VentPushAt(spec, 100, 100, 0, -1, x, y, r, fx, fy);
    };
    auto size = [&]() { return std::sqrt(fx * fx + fy * fy); };
    CheckFlag("on the axis half way out, it pushes", at(p, 100, 0, 0), 1);
    CheckNear("straight away from the mouth", fx, 0, 1e-15);
    // The point is 100 px out of a reach of 200, so the push is 0.002 * (1 - 100 / 200) = 0.001,
    // negative because up is towards smaller y.
    CheckNear("at half its push", fy, -0.001, 1e-15);
    CheckFlag("nothing past its reach", at(p, 100, -120, 0), 0);
    CheckFlag("nothing across its cone", at(p, 180, 100, 0), 0);
    CheckFlag("inside the cone, off its axis", at(p, 119, 2, 0), 1);
    // This point is slightly nearer than 100 px, so distance alone would give a little over 0.001.
    // Coming out below that shows that the push also weakens away from the axis.
    CheckFlag("less hard than on it", size() < 0.001, 1);
    CheckFlag("beside the mouth, a point is outside the cone", at(p, 113.4, 85.1, 0), 0);
    CheckFlag("a rock there is in the jet", at(p, 113.4, 85.1, 22), 1);
    // The mouth is about 20.04 px from the rock's middle and the rock's radius is 22, so it covers
    // the mouth. Its angle of some 42 degrees then costs it nothing: 0.002 * (1 - 20.04 / 200) is
    // about 0.0018.
    CheckNear("the mouth inside it: the whole push for its distance", size(), 0.0017996078843866357, 1e-15);
    CheckFlag("away from the mouth", fx > 0 && fy < 0, 1);
    CheckFlag("thirty degrees off, a point is outside", at(p, 150, 13.4, 0), 0);
    // At 100 px a radius of 20 spans about 11.5 degrees to either side, so a body 30 degrees off
    // reaches in to about 18.5, inside the cone's 22.5.
    CheckFlag("and a body reaching into the cone is in it", at(p, 150, 13.4, 20), 1);
    CheckFlag("pushed less than on the axis", size() < 0.001, 1);
    CheckFlag("a body beside the jet, not reaching it, is not", at(p, 200, 100, 20), 0);
    at(p, 100, 0, 30);
    CheckNear("on the axis its size changes nothing", fy, -0.001, 1e-15);
    VentSpec grate = p;
    grate.spread = 128;
    CheckFlag("a grate pushes every way", at(grate, 150, 100, 0), 1);
    // 50 px out of 200 leaves three quarters of 0.002. Being 90 degrees off costs nothing when the
    // vent blows all round.
    CheckNear("sideways, for a body beside it", fx, 0.0015, 1e-15);

    // A nozzle on a pivot at (50, 50) turned a quarter right, its mouth 20 px out along its nose.
    Vent nozzle = Placed(p, 0, 50, 50);
    nozzle.spec.mouthY = -20;
    nozzle.dir = 64;
    double mx = 0.0;
    double my = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    VentPose(nozzle, 0, mx, my, dx, dy);
    CheckNear("a nozzle turned right has its mouth to the right", mx, 70, 1e-9);
    CheckNear("level with its pivot", my, 50, 1e-9);
    CheckNear("and blows right", dx, 1, 1e-12);
    CheckNear("not up or down", dy, 0, 1e-12);

    LevelEntity e;
    e.x = 100;
    e.y = 200;
    LevelEntity other = e;
    other.x = 164;
    // Pins the seed worked out for (100, 200), so a change in how a position becomes a seed shows
    // up here.
    CheckFlag("a placement stating no seed is seeded by where it is", e.Seed() == 0x71BCD375u, 1);
    CheckFlag("and two places are two seeds", other.Seed() != e.Seed(), 1);
    e.fields = JsonDocument::object();
    e.fields["seed"] = 42;
    CheckNear("a stated seed is the seed", e.Seed(), 42, 0);
}

// Follows one grate through warning, blast and calm. The near rock and the heavy one both stand
// 100 px from the mouth, so weight is what sets them apart; the third is 400 px away, past the
// reach of 240.
void GrateInOpenGround() {
    ReportPrintf("  -- a grate in open ground --\n");
    // Takes away any level left in the shared field, so that no wall can stand between the vent
    // and the rocks.
    g_LevelField().Release();
    World w;
    w.ResetClock();
    CLinkedList* list = &w.lists[kListMain];
    CObjectSprite* a = SpawnObjectSprite(list, TestRock(u"test-rock", 1), 400, 200);
    CObjectSprite* h = SpawnObjectSprite(list, TestRock(u"test-heavy", 3), 500, 300);
    CObjectSprite* f = SpawnObjectSprite(list, TestRock(u"test-rock", 1), 800, 300);
    w.AddVent(Placed(GrateSpec(), 7, 400, 300));
    CheckNear("the list holds the vent", static_cast<double>(w.vents.size()), 1, 0);
    Vent& vent = *w.vents[0];
    int32_t emitted = 0;
    // The 200 ms warning fills the first 25 steps, so the 26th, taken on its own below, is the
    // first of the blast. The vent's emitted count is added up after each step because it covers
    // that step alone.
    for (int32_t i = 0; i < 25; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        emitted += vent.emitted;
    }
    CheckFlag("the vent is hissing", vent.lastPhase == kVentWarning, 1);
    CheckFlag("and nothing has moved", AtRest(a) && AtRest(h) && AtRest(f), 1);
    CheckNear("a warning throws no sparks", CountKind(w, kBurstSparks), 0, 0);
    w.Advance(kStepMs, nullptr, nullptr);
    emitted += vent.emitted;
    CheckFlag("the blast has begun", vent.lastPhase == kVentBlowing, 1);
    CheckNear("and pushed the two in reach", vent.pushed, 2, 0);
    CheckFlag("the rock above is pushed up", a->vy < 0, 1);
    CheckNear("straight up", a->vx, 0, 0);
    CheckFlag("the heavy one to the right", h->vx > 0, 1);
    CheckNear("a third as hard, being three times as heavy", -a->vy / h->vx, 3.0242914979757085, 1e-9);
    CheckFlag("and the far one not at all", AtRest(f), 1);
    // The blast runs through step 100; this loop ends at step 101, the first calm one.
    for (int32_t i = 0; i < 75; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        emitted += vent.emitted;
    }
    CheckFlag("calm again", vent.lastPhase == kVentIdle, 1);
    ReportPrintf("       after the blast the near rock is at %.1f,%.1f going %.4f; the heavy one at %.1f going %.4f\n",
                 a->x, a->y, a->vy, h->x, h->vx);
    CheckFlag("the near rock has been driven off", a->y < 190, 1);
    CheckFlag("further than the heavy one", 200 - a->y > 2 * (h->x - 500), 1);
    CheckFlag("the far one never moved", f->x == 800 && f->y == 300, 1);
    CheckNear("the rows' rates times the time, exactly", emitted, 61, 0);
    for (int32_t i = 0; i < 50; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        emitted += vent.emitted;
    }
    CheckNear("and nothing while calm, with no idle rate", emitted, 61, 0);
    w.Clear();
    CheckNear("an emptied list holds no vents", static_cast<double>(w.vents.size()), 0, 0);
}

// Both rocks are within the grate's reach of 240, at 224 px and 100 px, so only the pillar can
// explain why one of them stays still.
void PillarInTheWay() {
    ReportPrintf("  -- a pillar in the way --\n");
    // Tile 1 solid in a mask laid out as the sheet; a pillar in the middle of a 7 x 5 room.
    std::vector<uint8_t> mask(static_cast<size_t>(g_SheetWidth()) * static_cast<size_t>(g_SheetHeight()), 255);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 64; x < 128; ++x) mask[static_cast<size_t>(y) * g_SheetWidth() + x] = 254;
    std::vector<uint16_t> grid(7 * 5, 0);
    // Column 3 of row 2 covers x 192 to 255 and y 128 to 191, right across the line from the vent
    // at (96, 160) to the hidden rock at (320, 160).
    grid[2 * 7 + 3] = 1;
    const bool built = g_LevelField().Build(grid.data(), 7, 5, 448, 320, mask.data());
    CheckFlag("a field with a pillar builds", built, 1);
    CheckFlag("the vent cannot see through the pillar", IsPathClear(96, 160, 320, 160, 0), 0);
    CheckFlag("and can see up the room", IsPathClear(96, 160, 96, 60, 0), 1);
    World w;
    w.ResetClock();
    CObjectSprite* hidden = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 320, 160);
    CObjectSprite* seen = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 96, 60);
    w.AddVent(Placed(GrateSpec(), 7, 96, 160));
    for (int32_t i = 0; i < 26; ++i) w.Advance(kStepMs, nullptr, nullptr);
    CheckFlag("the rock in sight is pushed", seen->vy < 0, 1);
    CheckFlag("the one behind the pillar is not", AtRest(hidden), 1);
    w.Clear();
    // The field is global. Left in place, the pillar would also stand in the worlds of the checks
    // that follow.
    g_LevelField().Release();
}

// Repeats in a world what Push checks by arithmetic. With its pivot at (400, 300) the mouth is at
// (400, 280), and the first rock has the same offset from it, 13.4 right and 14.9 up. The second
// is level with the mouth, 90 degrees off the axis.
void RockBesideTheMouth() {
    ReportPrintf("  -- a rock beside a jet's mouth --\n");
    World w;
    w.ResetClock();
    CObjectSprite* a = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 413.4, 265.1);
    CObjectSprite* b = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 500, 280);
    VentSpec jet = GrateSpec();
    jet.spread = 16;
    jet.mouthY = -20;
    w.AddVent(Placed(jet, 7, 400, 300));
    // 25 steps of warning and 38 of the blast's 75, which stops the run about half way through the
    // blast.
    for (int32_t i = 0; i < 63; ++i) w.Advance(kStepMs, nullptr, nullptr);
    const Shape* shape = a->GetShape();
    ReportPrintf("       the rock reaches %.1f px from its middle, and is going %.4f,%.4f\n", shape ? shape->radius : 0.0,
                 a->vx, a->vy);
    CheckFlag("the jet is blowing", w.vents[0]->lastPhase == kVentBlowing, 1);
    CheckFlag("the rock beside its mouth is blown away from it", a->vx > 0 && a->vy < 0, 1);
    CheckFlag("the rock beside the jet is not", AtRest(b), 1);
    w.Clear();
}

struct ParticleFlight {
    double speedIn = 0.0;
    double x = 0.0;
    double y = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    bool wasInside = false;
    bool rockMoved = false;
};

// Meant for a world holding a single particle, whichever list it went into. When both lists have
// one, the tail of the over list wins.
CBurstParticle* NewestParticle(World& w) {
    CBurstParticle* found = nullptr;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver})
        if (CLinkedListObject* tail = w.lists[list].GetTail()) found = static_cast<CBurstParticle*>(tail);
    return found;
}

// Throws one particle straight up from (400, 300), with no spread, at a rock in the same column,
// and records how it stands after 250 steps. The row needs a life longer than the flight, because
// the particle is read through the same pointer to the end.
void FlyParticleAtRock(const ParticleSpec& row, int32_t kind, bool answersBodies, double rockY, ParticleFlight& out) {
    World w;
    w.ResetClock();
    CObjectSprite* rock = SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 400, rockY);
    w.EmitVentParticles(row, kind, 1, 400, 300, 0, -1, 0, 1, 0);
    CBurstParticle* p = NewestParticle(w);
    const Shape* shape = rock->GetShape();
    if (!p || !shape) {
        // Without them the flight's checks below would pass on a particle that never flew.
        CheckPresent("a particle thrown at a rock with a shape", false,
                     !p ? "the vent threw no particle" : "the test rock has no shape");
        // Comparisons with NaN come out false, so the checks wanting a true answer fail, and the
        // two flags fail those wanting a false one.
        out.x = out.y = out.vx = out.vy = std::nan("");
        out.wasInside = out.rockMoved = true;
        w.Clear();
        return;
    }
    // Set after the particle is thrown, so the caller's choice replaces whatever the vent gave it.
    p->hitsBodies = answersBodies ? 1 : 0;
    out.speedIn = std::sqrt(p->vx * p->vx + p->vy * p->vy);
    for (int32_t i = 0; i < 250; ++i) {
        w.Advance(kStepMs, nullptr, nullptr);
        // The angle is in 256ths of a turn, and the mask wraps it into 0 to 255 before the shape
        // is turned.
        if (i >= 3 && shape->ContainsTurnedPoint(p->x, p->y, rock->x, rock->y, static_cast<int32_t>(rock->angle) & 255))
            out.wasInside = true;
    }
    out.x = p->x;
    out.y = p->y;
    out.vx = p->vx;
    out.vy = p->vy;
    out.rockMoved = rock->x != 400 || rock->y != rockY;
    w.Clear();
}

// Sends the same particle row at a rock as a spark, as steam, as a spark that ignores bodies and
// as a spark starting inside the rock, then times a large cloud.
void ParticlesAgainstBodies() {
    ReportPrintf("  -- a jet's particles against the bodies --\n");
    ParticleSpec row;
    row.on = true;
    row.count = 1;
    row.size = 2.0;
    row.endSize = 2.0;
    row.speed = 0.3;
    row.life = 100000.0;
    row.from = 0xFFFFFF;
    row.to = 0x808080;
    row.opacity = 1.0;
    // Without drag, any speed a spark has lost by the end went in the bounce.
    row.drag = 0.0;
    row.layer = 2;

    ParticleFlight spark;
    FlyParticleAtRock(row, kBurstSparks, true, 200, spark);
    ReportPrintf("       a spark went in at %.4f and came back going %.4f,%.4f; it is at %.1f,%.1f\n", spark.speedIn,
                 spark.vx, spark.vy, spark.x, spark.y);
    CheckFlag("a spark thrown at a rock bounces back off it", spark.vy > 0, 1);
    CheckFlag("slower than it went in", std::sqrt(spark.vx * spark.vx + spark.vy * spark.vy) < spark.speedIn, 1);
    CheckFlag("and is never inside the rock", spark.wasInside, 0);
    CheckFlag("which it does not move", spark.rockMoved, 0);

    ParticleFlight steam;
    FlyParticleAtRock(row, kBurstSmoke, true, 200, steam);
    ReportPrintf("       steam went in at %.4f and is going %.4f,%.4f at %.1f,%.1f\n", steam.speedIn, steam.vx, steam.vy,
                 steam.x, steam.y);
    CheckFlag("steam stops going into the rock", steam.vy > -1e-9, 1);
    CheckFlag("stays below it", steam.y > 200, 1);
    CheckFlag("and is never inside it", steam.wasInside, 0);

    ParticleFlight passing;
    FlyParticleAtRock(row, kBurstSparks, false, 200, passing);
    CheckFlag("a break's spark still passes over the bodies", passing.y < 150, 1);

    ParticleFlight fromInside;
    FlyParticleAtRock(row, kBurstSparks, true, 300, fromInside);
    ReportPrintf("       a spark thrown from inside a rock is at %.1f,%.1f going %.4f\n", fromInside.x, fromInside.y,
                 fromInside.vy);
    CheckFlag("a spark thrown from inside a rock leaves it", fromInside.y < 250, 1);
    CheckFlag("unbounced", fromInside.vy < 0 && fromInside.vx == 0.0, 1);

    // Many particles among many rocks: what answering the bodies costs (a note, not a check).
    World w;
    w.ResetClock();
    // Five columns 75 px apart and four rows 100 px apart, with the cloud thrown from (400, 400)
    // in their midst.
    for (int32_t i = 0; i < 20; ++i)
        SpawnObjectSprite(&w.lists[kListMain], TestRock(u"test-rock", 1), 250 + 75 * (i % 5), 250 + 100 * (i / 5));
    ParticleSpec cloud = row;
    cloud.speed = 0.06;
    cloud.life = 60000.0;
    w.EmitVentParticles(cloud, kBurstSmoke, 1400, 400, 400, 0, -1, kPiTest, 1, 0);
    for (int32_t i = 0; i < 20; ++i) w.Advance(kStepMs, nullptr, nullptr);
    double perStep[2] = {0.0, 0.0};
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The first pass has the particles answer the bodies and the second does not. Both use the
        // same cloud, the second carrying on from where the first left it.
        for (int32_t list : {kListBurstsUnder, kListBurstsOver})
            for (CLinkedListObject* e = w.lists[list].GetHead(); e; e = e->next)
                static_cast<CBurstParticle*>(e)->hitsBodies = pass == 0 ? 1 : 0;
        const int64_t started = plat::PerfCounter();
        for (int32_t i = 0; i < 200; ++i) w.Advance(kStepMs, nullptr, nullptr);
        // Counter ticks times 1000 over the frequency gives milliseconds, and dividing by the 200
        // steps gives the cost of one.
        perStep[pass] = static_cast<double>(plat::PerfCounter() - started) * 1000.0 /
                        static_cast<double>(plat::PerfFrequency()) / 200.0;
    }
    const int32_t alive = w.CountBurstParticles();
    ReportPrintf("       %d particles among 20 rocks: %.4f ms a step answering the bodies, %.4f not\n", alive,
                 perStep[0], perStep[1]);
    // Had particles died on the way, the two passes would have timed different amounts of work.
    CheckNear("every particle lived through it", alive, 1400, 0);
    w.Clear();
}

void NozzleOnTurntable() {
    ReportPrintf("  -- a nozzle on a turntable --\n");
    VentSpec spec;
    spec.present = true;
    spec.mouthY = -20;
    Vent nozzle = Placed(spec, 0, 300, 300);
    nozzle.motion = 1;
    nozzle.period = 4000;
    double mx = 0.0;
    double my = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    VentPose(nozzle, 0, mx, my, dx, dy);
    CheckNear("at rest the mouth is above the pivot", my, 280, 1e-9);
    CheckNear("blowing up", dy, -1, 1e-12);
    // 1000 ms of a 4000 ms period is a quarter turn, which carries the mouth from 20 px above the
    // pivot at (300, 300) to 20 px right of it.
    VentPose(nozzle, 1000, mx, my, dx, dy);
    CheckNear("a quarter turn on, it is to the right", mx, 320, 1e-9);
    CheckNear("blowing right", dx, 1, 1e-12);
    nozzle.reverse = true;
    VentPose(nozzle, 1000, mx, my, dx, dy);
    CheckNear("the turntable run backwards has it to the left", mx, 280, 1e-9);
}

void RunVentWorldOnce(FourBodiesRun& out) {
    // Both runs must start the generator from the same number; otherwise the second would carry on
    // from where the first left it and could not agree.
    RunSeed() = 0x1234567u;
    World w;
    w.ResetClock();
    CLinkedList* list = &w.lists[kListMain];
    CObjectSprite* rocks[4] = {
        SpawnObjectSprite(list, TestRock(u"test-rock", 1), 380, 240),
        SpawnObjectSprite(list, TestRock(u"test-heavy", 3), 460, 330),
        SpawnObjectSprite(list, TestRock(u"test-rock", 1), 520, 200),
        SpawnObjectSprite(list, TestRock(u"test-rock", 1), 300, 380),
    };
    VentSpec g = GrateSpec();
    g.spread = 20;
    // A shorter rest opens 2000 - 400 - 200 - 600 = 800 ms of slack, so here the seeds 99 and 5 do
    // decide when the vents blow.
    g.rest = 400;
    g.mouthY = -20;
    w.AddVent(Placed(g, 99, 400, 300));
    Vent turning = Placed(g, 5, 460, 240);
    turning.motion = 1;
    turning.period = 3000;
    turning.amplitude = 32;
    w.AddVent(turning);
    for (int32_t i = 0; i < 400; ++i) w.Advance(kStepMs, nullptr, nullptr);
    // Taken before the world is cleared, while the rocks are still in it.
    RecordFourBodies(rocks, out);
    w.Clear();
}

void TwoWorldsOfVentsAgree() {
    ReportPrintf("  -- two worlds of vents agree --\n");
    FourBodiesRun first;
    FourBodiesRun second;
    RunVentWorldOnce(first);
    RunVentWorldOnce(second);
    CheckRunsAgree(first, second, "the vents moved something");
    // Catches runs whose rocks agree but which drew a different number of random values, for
    // instance for their particles.
    CheckFlag("the particle generator with them", first.seed == second.seed, 1);
}

}  // namespace

// Schedule and Push need no world and go first. The real sheet is loaded before the others because
// the pillar's mask is laid out to its size. The worlds run with no sound output, and the one that
// was set before is put back at the end.
void TestVents() {
    ReportPrintf("\n41. vents: a thing that blows, on a schedule every machine agrees on\n");
    Schedule();
    Push();
    g_AtlasPlane().Release();
    ReloadRealSheet();
    IWorldSoundOutput* savedSound = SetWorldSoundOutput(nullptr);
    GrateInOpenGround();
    PillarInTheWay();
    RockBesideTheMouth();
    ParticlesAgainstBodies();
    NozzleOnTurntable();
    TwoWorldsOfVentsAgree();
    SetWorldSoundOutput(savedSound);
}

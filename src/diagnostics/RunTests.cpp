/*
 * Flies a real ship and drum through a loaded level without drawing or sound, and checks that the
 * physics stays finite, keeps the rod's length, gives the same result at any of three frame rates
 * and lets spin die away in time. The flight tests share one shape: load a level, open a
 * FlightFixture, build the level's field, make the usual pair in a World, step it, clear the
 * world, and delete the catalogue last. Field, sound output, detail switch and random seed are
 * global, so each test has to set and restore what it depends on.
 */
#include "diagnostics/RunTests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/FrameProfiler.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {


// What a flown test changes and puts back: the sound output (silenced), the detail switch and
// the level's field.
class FlightFixture {
public:
    // The old values are taken in the initialisers, before the body overwrites the detail switch.
    // SetWorldSoundOutput hands back the output it replaces, which makes silencing and saving one
    // step.
    FlightFixture() : savedOutput_(SetWorldSoundOutput(nullptr)), savedDetail_(LowDetail) { LowDetail = 0; }
    // Releases the field the test built, so the next test cannot run on a stale one. The tests
    // open the fixture in an inner block so that this happens before the catalogue is deleted.
    ~FlightFixture() {
        g_LevelField().Release();
        LowDetail = savedDetail_;
        SetWorldSoundOutput(savedOutput_);
    }
    // A copy would put the saved state back twice, the second time perhaps over something set in
    // between.
    FlightFixture(const FlightFixture&) = delete;
    FlightFixture& operator=(const FlightFixture&) = delete;

private:
    IWorldSoundOutput* savedOutput_;
    int32_t savedDetail_;
};

// A catalogue with its first listed level loaded, or null (the catalogue is then gone).
Catalogue* LoadFirstLevel() {
    // An empty level list gives a null head and ends like a failed load. On success the caller
    // owns the catalogue and must delete it.
    auto* catalogue = new Catalogue;
    const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
    if (first && catalogue->LoadLevel(first)) return catalogue;
    delete catalogue;
    return nullptr;
}

Catalogue* LevelForSimulation() {
    Catalogue* catalogue = LoadFirstLevel();
    CheckFlag("level available for the simulation", catalogue != nullptr, 1);
    return catalogue;
}

// Plain pointers into the world that made the sprites; they are of no use once that world is
// cleared.
struct Pair {
    CShipSprite* ship = nullptr;
    CTowObject* drum = nullptr;
};

// The ship and its drum at the level's starts, the drum towed by that ship.
Pair MakeUsualPair(World& world, const Catalogue& catalogue) {
    Pair pair;
    pair.drum = static_cast<CTowObject*>(world.CreateSprite(6, 44));
    pair.ship = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
    pair.drum->x = catalogue.drumX;
    pair.drum->y = catalogue.drumY;
    pair.drum->angle = catalogue.drumDir;
    pair.ship->x = catalogue.shipX;
    pair.ship->y = catalogue.shipY;
    pair.ship->angle = catalogue.shipDir;
    pair.drum->mass = 1.5f;
    pair.ship->mass = 1.0f;
    pair.ship->SetTowedObject(pair.drum);
    return pair;
}

// The next element is read before the update, because a sprite may leave the list during its own
// Update, as a particle does when its time is up, and its link could not be followed afterwards.
void UpdateList(World& world, int32_t list, double dt, Catalogue* catalogue) {
    CLinkedListObject* element = world.lists[list].GetHead();
    while (element) {
        CLinkedListObject* next = element->next;
        static_cast<CGraphicObject*>(element)->Update(dt, &world, catalogue, PlaneMask());
        element = next;
    }
}

// Angles run in 256 steps to the circle, and the mask wraps them into 0 to 255: 300 becomes 44 and
// -1 becomes 255. What is measured is the distance between the two anchor points, where the rod
// holds, and not between the centres.
double AnchorDistance(CRotatableSprite* a, CRotatableSprite* b) {
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    a->AnchorPointAt(static_cast<int32_t>(a->angle) & 255, ax, ay);
    b->AnchorPointAt(static_cast<int32_t>(b->angle) & 255, bx, by);
    return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
}

// The NaN tests are needed beside the limits because a comparison with NaN is false, so fabs(x) >
// 1e6 would let it through. Infinities are caught by the limits.
bool WentBad(const CRotatableSprite* s) {
    return std::isnan(s->x) || std::isnan(s->y) || std::isnan(s->vx) || std::isnan(s->vy) || std::fabs(s->x) > 1e6 ||
           std::fabs(s->y) > 1e6 || std::fabs(s->vx) > 1e3 || std::fabs(s->vy) > 1e3;
}

// Throws the free drum at a wall twice, gently and hard, and follows the wreck until the drum is
// back at its marker. The level's field must be built, and the drum must be off the rod, or the
// ship would pull on it.
void KnockDrumAgainstWall(World& world, Catalogue* catalogue, CTowObject* drum) {
    const CollisionField& field = g_LevelField();
    const int32_t w = catalogue->widthPx;
    const int32_t h = catalogue->heightPx;
    bool found = false;
    int32_t wallX = 0;
    int32_t wallY = 0;
    double nx = 0.0;
    double ny = 0.0;
    for (int32_t y = 4; y < h - 4 && !found; y += 3) {
        for (int32_t x = 4; x < w - 4 && !found; x += 3) {
            const double d = field.SampleCell(x, y);
            // Looks for open space a short way from scenery, with 34 to 40 as the distance read
            // from the field, so the drum starts clear of the wall but soon reaches it. The first
            // spot that also has a usable normal ends both loops, leaving nx and ny as that
            // spot's.
            if (d < 34.0 || d > 40.0) continue;
            if (!field.Normal(x, y, nx, ny)) continue;
            found = true;
            wallX = x;
            wallY = y;
        }
    }
    CheckFlag("found a wall to test the drum against", found, 1);
    if (!found) return;
    auto launch = [&](double speed) {
        drum->x = wallX;
        drum->y = wallY;
        drum->angle = 0.0;
        drum->angularVelocity = 0.0f;
        // The normal points away from the scenery, so its negative sends the drum at the wall.
        // Angle and spin are reset as well, so the second throw owes nothing to the first.
        drum->vx = -nx * speed;
        drum->vy = -ny * speed;
    };
    launch(0.04);
    // 400 updates of 16 ms are 6.4 s, time enough to reach the wall and bounce even at 0.04 px/ms.
    for (int32_t i = 0; i < 400; ++i) drum->Update(16.0, &world, catalogue, PlaneMask());
    CheckFlag("a gentle knock does not write the drum off", drum->IsWrecked(), 0);
    launch(0.45);
    // Stops at the very update that wrecks the drum, so the position check below sees it where it
    // was hit and not already returned.
    for (int32_t i = 0; i < 400 && !drum->IsWrecked(); ++i) drum->Update(16.0, &world, catalogue, PlaneMask());
    const bool wrecked = drum->IsWrecked();
    CheckFlag("a hard hit writes the drum off", wrecked, 1);
    if (!wrecked) return;
    CheckFlag("the drum is still out on the map immediately after",
              std::fabs(drum->x - catalogue->drumX) > 1.0 || std::fabs(drum->y - catalogue->drumY) > 1.0, 1);
    // At most 178 updates, 2848 ms, are allowed for the wreck to last. The loop ends on the first
    // update after which the drum is whole again, so it is compared with its marker before it can
    // drift from it.
    for (int32_t i = 0; i < 178 && drum->IsWrecked(); ++i) drum->Update(16.0, &world, catalogue, PlaneMask());
    CheckFlag("and then stops being wrecked", drum->IsWrecked(), 0);
    CheckNear("drum returned to its marker (x)", drum->x, catalogue->drumX, 0.001);
    CheckNear("drum returned to its marker (y)", drum->y, catalogue->drumY, 0.001);
    CheckNear("and came to rest", std::fabs(drum->vx) + std::fabs(drum->vy), 0.0, 1e-9);
}

}  // namespace

// Runs three phases of 1200 frames at 16 ms: free flight, a start placed so that the rod can form,
// and then whatever follows from that. Each frame updates the particles, then the bodies, then
// contacts and rods, and measures after that. Most measurements are gathered as extremes and
// judged at the end, so a failure still prints the whole picture.
void RunHeadlessUpdateTest() {
    ReportPrintf("\n9. headless run of the update loop\n");
    Catalogue* catalogue = LevelForSimulation();
    if (!catalogue) return;
    {
        FlightFixture fixture;
        CheckFlag("simulation field builds", BuildLevelCollisionField(catalogue, PlaneMask()), 1);
        World world;
        world.ResetClock();
        const Pair pair = MakeUsualPair(world, *catalogue);
        CShipSprite* ship = pair.ship;
        CTowObject* drum = pair.drum;

        int32_t frames = 0;
        int32_t peakParticles = 0;
        double fastestParticle = 0.0;
        int32_t wild = 0;
        double fastest = 0.0;
        double deepest = 0.0;
        int32_t buried = 0;
        double hardestSpin = 0.0;
        int32_t towing = 0;
        double shortest = 1e9;
        double longest = 0.0;
        bool bad = false;
        for (int32_t phase = 0; phase < 3 && !bad; ++phase) {
            if (phase == 1) {
                double ax = 0.0;
                double ay = 0.0;
                drum->AnchorPointAt(static_cast<int32_t>(drum->angle) & 255, ax, ay);
                // Puts the ship exactly one rod length, 50 px, from the drum's anchor with
                // everything at rest, so that the grapple can take hold without relying on where
                // free flight left them.
                ship->x = ax;
                ship->y = ay + 50.0;
                ship->angle = 0.0;
                ship->vx = ship->vy = drum->vx = drum->vy = 0.0;
            }
            for (int32_t f = 0; f < 1200 && !bad; ++f) {
                int32_t input = kInputThrust;
                // The grapple is held for the first three frames of the phase and then let go. The
                // steering swaps sides every 40 frames: left for 0 to 39, right for 40 to 79, so
                // the ship weaves instead of circling.
                if (phase == 1 && f <= 2) input |= kInputGrapple;
                input |= (f / 40) % 2 ? kInputRight : kInputLeft;
                ship->SetInput(input);

                UpdateList(world, kListSmall, 16.0, catalogue);
                peakParticles = std::max(peakParticles, static_cast<int32_t>(world.lists[kListSmall].GetCount()));
                for (CLinkedListObject* e = world.lists[kListSmall].GetHead(); e; e = e->next) {
                    const auto* p = static_cast<CGraphicObject*>(e);
                    const double v = std::sqrt(p->vx * p->vx + p->vy * p->vy);
                    fastestParticle = std::max(fastestParticle, v);
                    // The increment sits behind the speed test, so every fast particle is counted
                    // while the first three alone are printed.
                    if (v > 3.0 && ++wild <= 3) {
                        ReportPrintf("       WILD f=%d v=(%g,%g) |v|=%g pos=(%g,%g) age=%g ship|v|=%g\n", frames, p->vx,
                                     p->vy, v, p->x, p->y, p->age,
                                     std::sqrt(ship->vx * ship->vx + ship->vy * ship->vy));
                    }
                }
                UpdateList(world, kListMain, 16.0, catalogue);
                // Rods and contacts are settled once both bodies have moved; the rod's length
                // measured below is the one this step leaves behind.
                world.ResolveContactsAndRods(16.0);
                ++frames;

                CRotatableSprite* bodies[2] = {ship, drum};
                for (int32_t b = 0; b < 2; ++b) {
                    CRotatableSprite* s = bodies[b];
                    if (WentBad(s)) {
                        ReportPrintf("       frame %d body %d went bad: pos(%g,%g) vel(%g,%g)\n", frames, b, s->x, s->y,
                                     s->vx, s->vy);
                        bad = true;
                        break;
                    }
                    fastest = std::max(fastest, std::sqrt(s->vx * s->vx + s->vy * s->vy));
                    // The field is negative inside scenery, so -d is the depth of the body's
                    // centre. Touching is normal in a crash; more than 8 px counts as buried, once
                    // for each body and frame.
                    const double d = g_LevelField().SampleBilinear(s->x, s->y);
                    if (d < 0.0) {
                        deepest = std::max(deepest, -d);
                        if (-d > 8.0) ++buried;
                    }
                }
                if (bad) break;
                hardestSpin = std::max(hardestSpin, std::fabs(static_cast<double>(ship->angularVelocity)));
                if (ship->HookState()) {
                    ++towing;
                    const double length = AnchorDistance(ship, drum);
                    shortest = std::min(shortest, length);
                    longest = std::max(longest, length);
                }
            }
        }
        ReportPrintf("       %d frames, peak %d particles alive\n", frames, peakParticles);
        ReportPrintf("       fastest %.4f px/ms, hardest spin %.4f units/ms\n", fastest, hardestSpin);
        ReportPrintf("       deepest a centre ever sank into scenery: %.2f px\n", deepest);
        // Without towing the shortest length would still be its starting 1e9, so the rod checks
        // are skipped. The separate demand for at least 101 towing frames keeps that from passing
        // unnoticed.
        if (towing > 0) {
            ReportPrintf("       rod length while towing: %.2f to %.2f (nominal %d)\n", shortest, longest, 50);
            CheckFlag("the rod keeps its length while the drum turns", longest - shortest < 0.05, 1);
            CheckNear("and that length is the rod's", longest, 50.0, 0.5);
        }
        ReportPrintf("       %d of those frames were spent towing\n", towing);
        ReportPrintf("       fastest particle %.4f px/ms, %d over 3.0\n", fastestParticle, wild);
        CheckNear("no exhaust particle reaches an absurd speed", wild, 0, 0);
        CheckFlag("the rod formed and the towed path ran", towing >= 101, 1);
        CheckNear("nothing went non-finite or ran away", bad ? 1 : 0, 0, 0);
        CheckNear("no body was ever left buried in scenery", buried, 0, 0);
        // The ceiling is 0.75; the small excess allows for rounding when the float spin is widened
        // to double.
        CheckFlag("induced spin stayed within its ceiling", hardestSpin <= 0.750001, 1);
        // The full run is 3600 frames. One cut short by a body going bad in the first two phases
        // cannot reach 3001.
        CheckFlag("the run actually happened", frames >= 3001, 1);

        // The pair is uncoupled and the rod dropped before the wall test, so the drum flies and is
        // wrecked on its own.
        ship->CoupledFlag(0);
        drum->CoupledFlag(0);
        ship->DropRod();
        KnockDrumAgainstWall(world, catalogue, drum);
        world.Clear();
    }
    delete catalogue;
}

// Covers the same 9600 ms in three ways: 600 frames of 16 ms, 1200 of 8 ms, and 300 pairs of 4 and
// 28 ms. World::Advance has to cut them into the same fixed steps, so the step counts and the
// final state must match exactly and not just closely.
void RunFrameRateTest() {
    ReportPrintf("\n11. frame rate independence\n");
    Catalogue* catalogue = LevelForSimulation();
    if (!catalogue) return;
    {
        FlightFixture fixture;
        CheckFlag("simulation field builds", BuildLevelCollisionField(catalogue, PlaneMask()), 1);
        struct Run {
            const char* name;
            int32_t frames;
        };
        static constexpr Run kRuns[3] = {{"steady 62.5fps", 600}, {"steady 125fps", 1200}, {"lumpy 4/28ms", 600}};
        double values[3][12] = {};
        int32_t steps[3] = {};
        for (int32_t r = 0; r < 3; ++r) {
            // Every run starts from the same seed and a new world, so a difference at the end can
            // come from nothing but how the time was divided.
            WorldRandomSeed() = 12345;
            auto* world = new World;
            world->ResetClock();
            const Pair pair = MakeUsualPair(*world, *catalogue);
            pair.ship->SetInput(kInputRight | kInputThrust);
            for (int32_t f = 0; f < kRuns[r].frames; ++f) {
                double ms = 16.0;
                if (r == 1) ms = 8.0;
                if (r == 2) ms = f % 2 == 0 ? 4.0 : 28.0;
                world->Advance(ms, catalogue, PlaneMask());
                steps[r] += world->GetStepsThisFrame();
            }
            const CRotatableSprite* bodies[2] = {pair.ship, pair.drum};
            for (int32_t b = 0; b < 2; ++b) {
                const CRotatableSprite* s = bodies[b];
                // Six values for each body: the ship takes 0 to 5 and the drum 6 to 11, so index 6
                // in the report below is the drum's x.
                double* v = values[r] + 6 * b;
                v[0] = s->x;
                v[1] = s->y;
                v[2] = s->vx;
                v[3] = s->vy;
                v[4] = s->angle;
                v[5] = static_cast<double>(s->angularVelocity);
            }
            ReportPrintf("       %-14s %4d frames, %4d steps, ship (%.6f, %.6f) dir %.6f\n", kRuns[r].name,
                         kRuns[r].frames, steps[r], values[r][0], values[r][1], values[r][4]);
            world->Clear();
            delete world;
        }
        CheckNear("125fps runs the same number of steps as 62.5fps", steps[1], steps[0], 0);
        CheckNear("lumpy frames run the same number of steps", steps[2], steps[0], 0);
        int32_t different = 0;
        for (int32_t r = 1; r < 3; ++r)
            for (int32_t i = 0; i < 12; ++i)
                if (!(values[r][i] == values[0][i])) ++different;
        // Seventeen significant digits are enough to tell any two doubles apart, so a mismatch in
        // the last bit shows in print.
        if (different > 0) {
            for (int32_t r = 0; r < 3; ++r)
                ReportPrintf("       run %d:%s%.17g %.17g %.17g %.17g\n", r, " ", values[r][0], values[r][1],
                             values[r][4], values[r][6]);
        }
        CheckNear("all three frame rates end in an identical world", different, 0, 0);
    }
    delete catalogue;
}

// Times the simulation step with no rocks, six at rest and six flying. The cost is reported and
// not judged, since it depends on the machine; the checks make sure that the scenes hold what
// their names say.
void RunSimulationCostTest() {
    ReportPrintf("\n18. simulation cost\n");
    Catalogue* catalogue = LevelForSimulation();
    if (!catalogue) return;
    {
        FlightFixture fixture;
        CheckFlag("simulation field builds", BuildLevelCollisionField(catalogue, PlaneMask()), 1);
        const TileObject* rock = catalogue->CurrentTileset().FindObject(u"rock");
        const int32_t w = catalogue->widthPx;
        const int32_t h = catalogue->heightPx;
        std::vector<std::pair<int32_t, int32_t>> spots;
        // The scan runs from 64 to 64 short of the far edge, and 129 is the smallest size that
        // leaves one position in it.
        if (w >= 129 && h >= 129) {
            for (int32_t y = 64; y < h - 64 && spots.size() < 6; y += 24) {
                for (int32_t x = 64; x < w - 64 && spots.size() < 6; x += 24) {
                    // A spot needs 48 of open space around it, and 25600 is 160 squared, so two
                    // rocks start at least 160 px apart. On the 24 px grid, a neighbour 144 px
                    // along a row is refused and one at 168 is taken.
                    if (g_LevelField().SampleCell(x, y) < 48.0) continue;
                    bool crowded = false;
                    for (const auto& [sx, sy] : spots) {
                        const int32_t dx = x - sx;
                        const int32_t dy = y - sy;
                        if (dx * dx + dy * dy < 25600) crowded = true;
                    }
                    if (!crowded) spots.emplace_back(x, y);
                }
            }
        }
        ReportPrintf("       level '%S', %d open spots found\n", catalogue->levelName.c_str(),
                     static_cast<int32_t>(spots.size()));
        // Without them the rock scenes would time the ship and drum alone.
        CheckFlag("the tileset defines a rock", rock != nullptr, 1);
        CheckFlag("and the level has room for six", spots.size() >= 6, 1);
        struct Scene {
            const char* name;
            int32_t rocks;
            bool flying;
        };
        static constexpr Scene kScenes[3] = {
            {"ship and drum alone", 0, false}, {"six rocks, at rest", 6, false}, {"six rocks, flying", 6, true}};
        for (const Scene& scene : kScenes) {
            WorldRandomSeed() = 12345;
            auto* world = new World;
            world->ResetClock();
            const Pair pair = MakeUsualPair(*world, *catalogue);
            for (CRotatableSprite* s : {static_cast<CRotatableSprite*>(pair.ship),
                                        static_cast<CRotatableSprite*>(pair.drum)}) {
                // The previous position is set to the current one, so that the first step does not
                // see a jump from where the sprite was created.
                s->previousX = s->x;
                s->previousY = s->y;
            }
            pair.ship->SetInput(kInputRight | kInputThrust);
            const int32_t rocks = rock ? std::min(scene.rocks, static_cast<int32_t>(spots.size())) : 0;
            for (int32_t i = 0; i < rocks; ++i) {
                CObjectSprite* stone = world->AddObjectSprite(rock->tile, *rock);
                stone->x = stone->previousX = spots[static_cast<size_t>(i)].first;
                stone->y = stone->previousY = spots[static_cast<size_t>(i)].second;
                if (scene.flying) {
                    // The low two bits of the index choose the signs, so rocks 0 to 3 leave in
                    // four different diagonal directions and 4 and 5 repeat the first two. The
                    // flying scene thus gets collisions that the resting one lacks.
                    stone->vx = i % 2 ? 0.45 : -0.38;
                    stone->vy = i & 2 ? 0.41 : -0.44;
                    stone->angularVelocity = i % 2 ? 2.5f : -2.2f;
                }
            }
            // 100 steps, 800 ms of game time, go by untimed, so that first-use costs and the start
            // of the flight do not weigh on the average.
            for (int32_t i = 0; i < 100; ++i) world->Advance(8.0, catalogue, PlaneMask());
            const double t0 = ProfilerNowMs();
            for (int32_t i = 0; i < 2000; ++i) world->Advance(8.0, catalogue, PlaneMask());
            const double perStep = (ProfilerNowMs() - t0) / 2000.0;
            // A 60 fps frame of 16.667 ms holds 16.667 / 8 = 2.083375 steps. At 0.1 ms a step that
            // is 0.208 ms a frame, or 1.25 % of it.
            const double perFrame = perStep * 2.083375;
            ReportPrintf("       %-20s %7.4f ms/step  %6.3f ms per 60fps frame  (%4.1f%% of 16.7ms)\n", scene.name,
                         perStep, perFrame, perFrame / 16.667 * 100.0);
            world->Clear();
            delete world;
        }
    }
    delete catalogue;
}

namespace {

// Both times are in ms, and -1 means the point was not reached.
struct SpinTimes {
    double imperceptible = -1.0;
    double stopped = -1.0;
};

// The spin model: one 8 ms step takes drag x 8 of the spin; below 0.004 it is gone.
SpinTimes DecaySpin(double perStep) {
    SpinTimes times;
    double s = 0.75;
    double t = 0.0;
    for (int32_t i = 0; i < 4000; ++i) {
        s -= s * perStep;
        if (std::fabs(s) < 0.004) s = 0.0;
        t += 8.0;
        if (times.imperceptible < 0.0 && std::fabs(s) < 0.01) times.imperceptible = t;
        if (times.stopped < 0.0 && s == 0.0) {
            times.stopped = t;
            break;
        }
    }
    return times;
}

// A real body of the game (sprite type 4 a ship, 6 a drum), alone in open space and spun at
// 0.75, updated by its own Update in 8 ms steps until its spin has stopped.
SpinTimes DecayRealSpin(Catalogue& catalogue, const TileObject* def, int32_t type, int32_t fallbackCell) {
    SpinTimes times;
    World world;
    world.ResetClock();
    auto* body = dynamic_cast<CRotatableSprite*>(
        static_cast<CGraphicObject*>(world.CreateSprite(type, def ? def->tile : fallbackCell)));
    // A sprite of the wrong kind gives back both times as -1, which the caller's test for a time
    // above zero turns into a failure.
    if (!body) return times;
    if (def) body->ApplyObjectDef(*def);
    // A ship is given an empty input, so that no steering adds to the spin or works against it.
    if (auto* ship = dynamic_cast<CShipSprite*>(body)) ship->SetInput(0);
    body->x = body->previousX = 500.0;
    body->y = body->previousY = 500.0;
    body->vx = body->vy = 0.0;
    body->angularVelocity = 0.75f;
    double t = 0.0;
    for (int32_t i = 0; i < 4000; ++i) {
        body->Update(8.0, &world, &catalogue, nullptr);
        t += 8.0;
        const double s = std::fabs(static_cast<double>(body->angularVelocity));
        if (times.imperceptible < 0.0 && s < 0.01) times.imperceptible = t;
        // Relies on the body's own Update setting a small spin to exactly zero. A body that does
        // not slow down runs through all 4000 steps and keeps -1.
        if (s == 0.0) {
            times.stopped = t;
            break;
        }
    }
    world.Clear();
    return times;
}

}  // namespace

// Compares the spin of the game's own bodies with the bare drag model, then repeats the ship's
// case with a drum assigned to it. It silences the sound itself instead of using FlightFixture, as
// it builds no field. There is no return between saving the output and putting it back, and one
// added there would leave the game mute.
void RunSpinDecayTest() {
    ReportPrintf("\n13. induced spin decay\n");
    double shipDrag = kShipRotFriction;
    double drumDrag = 0.0005;
    bool known = false;
    {
        // The drags are copied out as numbers, so this catalogue can go at the end of the block.
        // Without both objects in the tileset the defaults above stay in force.
        Catalogue catalogue;
        const Tileset& tileset = catalogue.CurrentTileset();
        const TileObject* ship = tileset.FindObject(u"ship");
        const TileObject* drum = tileset.FindObject(u"drum");
        if (ship && drum) {
            known = true;
            shipDrag = ship->rotFriction;
            drumDrag = drum->rotFriction;
        }
    }
    CheckFlag("the tileset the game loads describes a ship", known, 1);
    CheckNear("the tileset and kShipRotFriction agree", shipDrag, 0.007, 1e-9);

    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    {
        // The limits are the game's own bodies', not the model's: a body whose drag is never
        // applied keeps spinning and fails.
        Catalogue catalogue;
        const Tileset& tileset = catalogue.CurrentTileset();
        struct Spun {
            const char* name;
            const char16_t* object;
            int32_t type;
            int32_t cell;
            double drag;
            double limitMs;
        };
        // The limits sit a little above what the drag gives. For a drum at 0.0005, each step takes
        // 0.004 of the spin, which falls below 0.01 after 1078 steps, or 8624 ms, against a limit
        // of 9000.
        const Spun spun[2] = {{"ship", u"ship", 4, 48, shipDrag, 1000.0}, {"drum", u"drum", 6, 44, drumDrag, 9000.0}};
        for (const Spun& body : spun) {
            const SpinTimes real = DecayRealSpin(catalogue, tileset.FindObject(body.object), body.type, body.cell);
            const SpinTimes model = DecaySpin(body.drag * 8.0);
            ReportPrintf("       %s (drag %.4f): imperceptible after %.0fms, fully stopped after %.0fms\n", body.name,
                         body.drag, real.imperceptible, real.stopped);
            ReportNote("(the drag alone would say %.0fms and %.0fms)\n", model.imperceptible, model.stopped);
            char label[96];
            std::snprintf(label, sizeof label, "%s spin is over within %.0fms", body.name, body.limitMs);
            CheckFlag(label, real.imperceptible > 0.0 && real.imperceptible < body.limitMs, 1);
        }
    }
    // 0.02 is a drag of 0.0025 times the 8 ms step; the spin drops below 0.01 after 214 steps,
    // 1712 ms. It is printed for comparison and decides nothing.
    const SpinTimes old = DecaySpin(0.02);
    ReportPrintf("       (the 0.0025 this replaces: imperceptible after %.0fms, stopped after %.0fms)\n",
                 old.imperceptible, old.stopped);

    {
        Catalogue catalogue;
        const Tileset& tileset = catalogue.CurrentTileset();
        const TileObject* shipDef = tileset.FindObject(u"ship");
        const TileObject* drumDef = tileset.FindObject(u"drum");
        World world;
        world.ResetClock();
        auto* drumSprite = static_cast<CTowObject*>(world.CreateSprite(6, drumDef ? drumDef->tile : 44));
        if (drumDef) drumSprite->ApplyObjectDef(*drumDef);
        // The drum rests 400 px away from the ship on both axes, and it is not updated in the
        // loop; it is there so that the ship has a towed object set, as in play.
        drumSprite->x = drumSprite->previousX = 900.0;
        drumSprite->y = drumSprite->previousY = 900.0;
        drumSprite->vx = drumSprite->vy = 0.0;
        drumSprite->angularVelocity = 0.0f;
        auto* shipSprite = static_cast<CShipSprite*>(world.CreateSprite(4, shipDef ? shipDef->tile : 48));
        if (shipDef) shipSprite->ApplyObjectDef(*shipDef);
        shipSprite->SetTowedObject(drumSprite);
        shipSprite->x = shipSprite->previousX = 500.0;
        shipSprite->y = shipSprite->previousY = 500.0;
        shipSprite->vx = shipSprite->vy = 0.0;
        shipSprite->SetInput(0);
        shipSprite->angularVelocity = 0.75f;
        double t = 0.0;
        double imperceptible = -1.0;
        // Ends as soon as the spin can no longer be noticed. The cap of 500 steps is 4 s, four
        // times the limit checked below, so a slow ship still gets its real time printed.
        for (int32_t i = 0; i < 500 && imperceptible < 0.0; ++i) {
            shipSprite->Update(8.0, &world, &catalogue, nullptr);
            t += 8.0;
            if (std::fabs(shipSprite->angularVelocity) < 0.01f) imperceptible = t;
        }
        ReportPrintf("       a real configured ship: imperceptible after %.0fms\n", imperceptible);
        CheckFlag("a real ship recovers from the hardest spin inside a second",
                  imperceptible > 0.0 && imperceptible < 1000.0, 1);
        world.Clear();
    }
    SetWorldSoundOutput(savedOutput);
}

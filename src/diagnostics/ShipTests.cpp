/*
 * Checks the tow rod, collisions between rocks, drums and ships, and one real level. RunTowRodTest
 * drives SolveRodPair on bare Body values without any World. RunRockAndDrumTest takes the rock and
 * drum definitions from the classic tileset and passes them to RockCases and DrumCases, which
 * place sprites in short-lived worlds and judge what ResolveSpritePairs returns and does to them.
 * RealLevelCases then loads the first level in the catalogue, compares its collision field with
 * the tile map, and searches for the widest body that can get from drum marker to finish.
 */
#include "diagnostics/ShipTests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/Catalogue.h"
#include "content/Tileset.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Clock.h"
#include "platform/Maths.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr double kRodLength = 50.0;
// Positions are in pixels and speeds in pixels per millisecond, so one step covers 8 ms: a body at
// 0.2 px/ms moves 1.6 px.
constexpr double kRodStep = 8.0;
// The inverse of a mass of 1.5, the same mass the drum bodies below pass to InertiaOf. The two
// have to change together.
constexpr double kDrumInverseMass = 0.6666666666666666;

double Speed(const Body& b) { return std::sqrt(b.vx * b.vx + b.vy * b.vy); }

// Moves the position only. Body spin is not integrated here, so callers that need an angle work it
// out from the step number.
void Advance(Body& b) {
    b.x += b.vx * kRodStep;
    b.y += b.vy * kRodStep;
}

// Divides by both inverses, so the body must have a non-zero inverse mass and inverse inertia. A
// body of mass 1 moving at 0.25 without spin gives 0.03125.
double KineticEnergy(const Body& b) {
    return 0.5 * (b.vx * b.vx + b.vy * b.vy) / b.inverseMass +
           0.5 * b.angularVelocity * b.angularVelocity / b.inverseInertia;
}

// A spinning drum whose anchor sits 8 px (or 0) off its centre: the fastest the ship gets.
double SpinningLoad(double drumX, double offCentre, int32_t steps) {
    Body ship;
    ship.inverseMass = 1.0;
    Body drum;
    drum.x = drumX;
    drum.angularVelocity = 0.02;
    drum.inverseMass = kDrumInverseMass;
    drum.inverseInertia = 1.0 / InertiaOf(1.5, 26.0);
    double fastest = 0.0;
    for (int32_t i = 0; i < steps; ++i) {
        Advance(ship);
        Advance(drum);
        // The angle is the current spin times the elapsed time, not a running sum; at a spin of
        // 0.02, step 1 gives 0.16 radians. At step 0 the anchor lies offCentre to the left of the
        // drum, so a drum at 58 with an offset of 8 has it at 50, exactly one rod length from the
        // ship. The rod starts unstretched, and any pull comes from the spin.
        const double theta = drum.angularVelocity * 8.0 * i;
        SolveRodPair(&ship, 0.0, 0.0, &drum, -offCentre * plat::math::Cos(theta), -offCentre * plat::math::Sin(theta),
                     kRodLength, kRodStep);
        fastest = std::max(fastest, Speed(ship));
    }
    return fastest;
}

// Every world sound is dropped while one of these lives.
class QuietSounds {
public:
    // SetWorldSoundOutput hands back the previous output, which the destructor reinstates, so
    // nested keepers unwind in the right order.
    QuietSounds() : saved_(SetWorldSoundOutput(nullptr)) {}
    ~QuietSounds() { SetWorldSoundOutput(saved_); }
    QuietSounds(const QuietSounds&) = delete;
    QuietSounds& operator=(const QuietSounds&) = delete;

private:
    IWorldSoundOutput* saved_;
};

void PrintShapeOutline(const char* title, const Shape* shape) {
    ReportPrintf("       %s outline:\n", title);
    // A mask size outside 1 to 256 falls back to 64, which bounds the grid allocated below.
    const int32_t w = shape->maskWidth >= 1 && shape->maskWidth <= 256 ? shape->maskWidth : 64;
    const int32_t h = shape->maskHeight >= 1 && shape->maskHeight <= 256 ? shape->maskHeight : 64;
    std::vector<std::string> grid(static_cast<size_t>(h), std::string(static_cast<size_t>(w), ' '));
    for (const ShapePoint& p : shape->points) {
        // Outline points are relative to the shape's own origin; adding pivot and round gives grid
        // coordinates. Points that land outside the grid are left out of the drawing.
        const int32_t gx = p.x + shape->pivotX + shape->roundX;
        const int32_t gy = p.y + shape->pivotY + shape->roundY;
        if (gx >= 0 && gx < w && gy >= 0 && gy < h) grid[static_cast<size_t>(gy)][static_cast<size_t>(gx)] = '#';
    }
    // Blank rows are skipped, so the printed picture is shorter than the mask and its rows give no
    // absolute height.
    for (const std::string& row : grid)
        if (row.find_first_not_of(' ') != std::string::npos) ReportPrintf("       |%s|\n", row.c_str());
}

// Current and previous position are set alike, so the rock starts with no movement behind it. The
// tests never delete the returned sprite and use it only while its World is in scope.
CObjectSprite* AddRock(World& world, const TileObject& rock, double px, double py, double speedX = 0.0) {
    CObjectSprite* sprite = world.AddObjectSprite(rock.tile, rock);
    sprite->x = sprite->previousX = px;
    sprite->y = sprite->previousY = py;
    sprite->vx = speedX;
    sprite->vy = 0.0;
    return sprite;
}

// The cases build on each other: the radius r bounds the search for the touching distance t, and t
// sets the spacing g for most of the collisions that follow. Each block uses a fresh World, so no
// sprite carries over.
void RockCases(const TileObject& rock) {
    const Shape* s = GetTileShape(rock.tile, 0);
    CheckFlag("the rock silhouette extracts", s != nullptr, 1);
    if (s) {
        ReportPrintf("       rock tile %d: radius %.1f, centroid %.1f,%.1f, origin %d,%d\n", rock.tile, s->radius,
                     s->centroidX, s->centroidY, s->roundX, s->roundY);
        // The origin is the centroid rounded to the nearest whole pixel: 31.6 becomes floor(32.1)
        // = 32.
        CheckFlag("a shape's frame is centred on its mass",
                  std::floor(s->centroidX + 0.5) == s->roundX && std::floor(s->centroidY + 0.5) == s->roundY, 1);
        const Shape* d = GetTileShape(44, 0);
        if (CheckPresent("the drum's tile gives a shape", d != nullptr, "tile 44 has no silhouette")) {
            ReportPrintf("       drum tile 44: centroid %.1f,%.1f, origin %d,%d\n", d->centroidX, d->centroidY,
                         d->roundX, d->roundY);
            CheckFlag("and off-centre artwork is carried, not refused", d->roundX != 0, 1);
            CheckNear("its radius is measured from the mass too", FarthestFromMass(*d), d->radius, 1e-9);
        }
    }
    // Without a silhouette r is 0, the search below never starts, t stays 0, and the
    // touching-distance check fails instead of the code reading a null shape.
    const double r = s ? s->radius : 0.0;

    {
        World world;
        CObjectSprite* a = world.AddObjectSprite(rock.tile, rock);
        CheckFlag("a rock starts at rest", a->vx == 0.0 && a->vy == 0.0, 1);
    }

    double t = 0.0;
    {
        World world;
        CObjectSprite* a = AddRock(world, rock, 500, 500);
        CObjectSprite* b = AddRock(world, rock, 500, 500);
        // Walks inward in half-pixel steps from twice the radius, so the first hit is the largest
        // tested distance at which the outlines meet. With a radius of 20 it tries 40.0, 39.5,
        // 39.0 and so on. Both rocks are put back and stopped every time, so that no attempt
        // affects the next.
        for (double d = 2.0 * r; d > 2.0; d -= 0.5) {
            a->x = 500.0;
            a->y = 500.0;
            a->vx = a->vy = 0.0;
            b->x = 500.0 + d;
            b->y = 500.0;
            b->vx = b->vy = 0.0;
            if (world.ResolveSpritePairs() >= 1) {
                t = d;
                break;
            }
        }
    }
    ReportPrintf("       bounding radius %.1f, silhouettes touch at %.1f apart\n", r, t);
    CheckFlag("two rocks touch at some sensible distance", 2.0 < t && t < 2.0 * r, 1);
    // Two pixels closer than first touch, so that neighbours placed g apart overlap for certain:
    // touching at 36.5 gives a spacing of 34.5.
    const double g = t - 2.0;
    // Bodies meet with the material they show other bodies.
    const double e = rock.against.restitution;

    {
        World world;
        CObjectSprite* a = AddRock(world, rock, 500, 500, 0.3);
        CObjectSprite* b = AddRock(world, rock, 500 + g, 500, -0.1);
        const double ma = a->mass;
        const double mb = b->mass;
        // The rocks move towards each other, so the speeds carry opposite signs and the approach
        // speed is their sum, 0.4. With a restitution of 0.5 they may part at 0.2 at most.
        const double before = 0.3 * ma - 0.1 * mb;
        const double approach = 0.3 - (-0.1);
        CheckFlag("two overlapping rocks are found as a pair", world.ResolveSpritePairs() == 1, 1);
        const double after = b->vx * mb + a->vx * ma;
        ReportPrintf("       momentum %.6f -> %.6f\n", before, after);
        CheckNear("linear momentum is conserved", after, before, 1e-9);
        // Rock b is on the right, so a positive difference means that the gap is growing.
        const double separation = b->vx - a->vx;
        ReportPrintf("       approach %.4f, separation %.4f, ratio %.3f (e = %.2f)\n", approach, separation,
                     separation / approach, e);
        CheckFlag("they end up moving apart", separation > 0.0, 1);
        CheckFlag("no faster than restitution allows", separation <= approach * e + 1e-6, 1);
    }
    {
        World world;
        CObjectSprite* a = AddRock(world, rock, 500, 500, 0.4);
        CObjectSprite* b = AddRock(world, rock, 500 + g, 500);
        world.ResolveSpritePairs();
        ReportPrintf("       cue 0.4000 -> %.4f, target 0.0000 -> %.4f\n", a->vx, b->vx);
        // In a plain head-on hit between equal masses the struck rock gets 0.4 * (1 + e) / 2 and
        // the other keeps 0.4 * (1 - e) / 2. With e = 0.5 that is 0.3 and 0.1, which meets this
        // limit and the half-speed check below.
        CheckFlag("the struck rock takes most of the speed", b->vx > 0.24, 1);
        CheckFlag("and the one that hit it keeps much less", 0.5 * b->vx > a->vx, 1);
        CheckFlag("neither passes through the other", b->vx > a->vx, 1);
    }
    {
        World world;
        CObjectSprite* rocks[3];
        for (int32_t i = 0; i < 3; ++i) rocks[i] = AddRock(world, rock, 500 + i * g, 500, i == 0 ? 0.4 : 0.0);
        const double before = rocks[0]->mass * 0.4;
        // Repeated passes give the push time to travel from the first rock through the middle one
        // to the third. No time step runs in between.
        for (int32_t i = 0; i < 6; ++i) world.ResolveSpritePairs();
        ReportPrintf("       chain: %.4f %.4f %.4f\n", rocks[0]->vx, rocks[1]->vx, rocks[2]->vx);
        CheckFlag("the far end of a chain of three is moved", rocks[2]->vx > 0.16000000000000003, 1);
        CheckFlag("and ends up the fastest of the three", rocks[2]->vx > rocks[0]->vx && rocks[2]->vx > rocks[1]->vx,
                  1);
        double after = 0.0;
        for (CObjectSprite* rk : rocks) after += rk->vx * rk->mass;
        CheckNear("and the chain conserves momentum too", after, before, 1e-9);
    }
    {
        World world;
        CObjectSprite* rocks[6];
        for (int32_t k = 0; k < 6; ++k) {
            // Three columns by two rows, one pixel tighter than g; rock 4 sits in column 1 of row
            // 1. The differing angles make the contacts uneven, which is harder on the solver than
            // a neat row.
            rocks[k] = AddRock(world, rock, 500 + (g - 1.0) * (k % 3), 500 + (g - 1.0) * (k / 3));
            rocks[k]->angle = 31.0 * k;
        }
        rocks[0]->vx = 0.35;
        rocks[0]->vy = 0.15;
        const double m0 = rocks[0]->mass;
        // Sums the energy of linear motion only; spin is left out.
        auto energy = [&] {
            double sum = 0.0;
            for (CObjectSprite* rk : rocks) sum += 0.5 * rk->mass * (rk->vx * rk->vx + rk->vy * rk->vy);
            return sum;
        };
        const double e0 = energy();
        double largest = e0;
        double px = 0.0;
        double py = 0.0;
        for (int32_t pass = 0; pass < 200; ++pass) {
            world.ResolveSpritePairs();
            // The largest value over all passes is kept, so a brief gain is caught even if later
            // passes lose it again.
            largest = std::max(largest, energy());
            px = py = 0.0;
            for (CObjectSprite* rk : rocks) {
                px += rk->mass * rk->vx;
                py += rk->mass * rk->vy;
            }
        }
        ReportPrintf("       cluster energy %.6f -> worst %.6f over 200 passes\n", e0, largest);
        CheckFlag("a jostling cluster never gains energy", largest <= e0 * 1.0001, 1);
        // Only rock 0 was given any speed, so its mass times 0.35 and 0.15 is the momentum of the
        // whole cluster.
        CheckNear("and its momentum is still what it started with (x)", px, 0.35 * m0, 1e-6);
        CheckNear("and (y)", py, 0.15 * m0, 1e-6);
    }
    {
        World world;
        CObjectSprite* a = AddRock(world, rock, 500, 500);
        CObjectSprite* b = AddRock(world, rock, 500 + 0.75 * t, 500);
        const double d0 = 0.75 * t;
        // Both rocks are at rest and nothing but ResolveSpritePairs runs, so the gap can widen
        // only through what that call does to their positions.
        for (int32_t pass = 0; pass < 60; ++pass) world.ResolveSpritePairs();
        const double d1 = b->x - a->x;
        ReportPrintf("       overlap: centres %.1f -> %.1f apart, touching at %.1f\n", d0, d1, t);
        CheckFlag("two rocks pushed into each other separate again", d0 < d1, 1);
    }
    {
        World world;
        CObjectSprite* a = AddRock(world, rock, 500, 500);
        CObjectSprite* b = AddRock(world, rock, 500 + 4.0 * r, 500);
        CheckFlag("rocks well apart are not resolved", world.ResolveSpritePairs() == 0, 1);
        // The same two rocks are moved into overlap, which shows that the zero above came from
        // distance and not from a pair that is never considered.
        a->x = 500.0;
        a->y = 500.0;
        b->x = 500.0 + g;
        b->y = 500.0;
        CheckFlag("rocks that overlap are", world.ResolveSpritePairs() == 1, 1);
    }
}

// The cast relies on kind 6 creating a CTowObject. ApplyObjectDef then gives the drum the
// definition's properties; drums made by CreateSprite alone in later cases go without this call.
CTowObject* MakeDrum(World& world, const TileObject& def) {
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, def.tile));
    drum->ApplyObjectDef(def);
    return drum;
}

// Stops the sprite as well as moving it, so a test speed has to be set after this call. The angle
// is left alone.
void Place(CRotatableSprite* sprite, double px, double py) {
    sprite->x = sprite->previousX = px;
    sprite->y = sprite->previousY = py;
    sprite->vx = sprite->vy = 0.0;
}

void DrumCases(const TileObject& drumDef, const TileObject& rock) {
    CheckFlag("the drum is towed from the middle of its tile", drumDef.anchorX == 0 && drumDef.anchorY == 0, 1);
    {
        World world;
        CTowObject* drum = MakeDrum(world, drumDef);
        const Shape* s = drum->GetShape();
        CheckFlag("the drum's artwork is off centre in its tile", s && s->roundX != 0, 1);
        // The sprite's position is its centre of mass, and the anchor lies at minus this offset
        // from it. With an offset of 3,2 the anchor of a drum at 500,500 is 497,498 at heading 0.
        const int32_t ox = s ? s->roundX : 0;
        const int32_t oy = s ? s->roundY : 0;
        Place(drum, 500, 500);
        drum->angle = 0.0;
        double ax = 0.0;
        double ay = 0.0;
        drum->AnchorPointAt(0, ax, ay);
        ReportPrintf("       drum at 500,500 dir 0: rod attaches at %.1f,%.1f\n", ax, ay);
        CheckNear("the anchor is offset from the mass, not on it", ax, 500.0 - ox, 1e-9);
        // Heading 64 is a quarter turn, which takes the offset (-ox, -oy) to (oy, -ox): with 3,2
        // the anchor moves to 502,497. The tolerance is wider here because the rotation is
        // computed.
        drum->AnchorPointAt(64, ax, ay);
        CheckNear("and it turns with the body (x)", ax, 500.0 + oy, 0.001);
        CheckNear("and it turns with the body (y)", ay, 500.0 - ox, 0.001);
        int32_t missed = 0;
        // Seven headings from 0 to 222. The position set by PlaceByAnchor is read back through
        // AnchorPointAt, so the two must be exact inverses of each other.
        for (int32_t a = 0; a <= 222; a += 37) {
            drum->angle = a;
            drum->PlaceByAnchor(700, 300, a);
            drum->AnchorPointAt(a, ax, ay);
            if (std::fabs(ax - 700.0) > 1e-9 || std::fabs(ay - 300.0) > 1e-9) ++missed;
        }
        CheckNear("placing by the anchor round trips at every heading", missed, 0.0, 0.0);
        CObjectSprite* stone = AddRock(world, rock, 400, 400);
        stone->AnchorPointAt(0, ax, ay);
        const Shape* rs = stone->GetShape();
        CheckNear("a centred body's anchor is its own position", ax, 400.0 - (rs ? rs->roundX : 0), 1e-9);
    }
    {
        // Declared before the world, so it is destroyed after it and also mutes sounds made while
        // the world is torn down.
        QuietSounds quiet;
        World world;
        CTowObject* drum = MakeDrum(world, drumDef);
        Place(drum, 500, 500);
        CObjectSprite* stone = AddRock(world, rock, 530, 500);
        CheckFlag("an untouched drum is intact", !drum->IsWrecked(), 1);
        stone->vx = -0.02;
        CheckFlag("the rock and the drum meet at all", world.ResolveSpritePairs() == 1, 1);
        CheckFlag("a nudge does not break it", !drum->IsWrecked(), 1);
        // The nudge may have moved both bodies and changed their speeds, so they are put back
        // before the hard hit. The drum is the same one, which makes the order matter: it must
        // still be intact here.
        Place(drum, 500, 500);
        Place(stone, 530, 500);
        stone->vx = -0.6;
        world.ResolveSpritePairs();
        CheckFlag("a rock driven into it does", drum->IsWrecked(), 1);
    }
    {
        World world;
        auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
        auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, 44));
        Place(ship, 500, 500);
        Place(drum, 505, 500);
        ship->SetTowedObject(drum);
        // The two overlap at 5 px apart, so a count of 0 can only mean that the towing link
        // excludes the pair.
        CheckFlag("the ship and its own drum are left to the tow-aware path", world.ResolveSpritePairs() == 0, 1);
        // Our drum is wider than the ship and the rock, and a pair is found from the outline of the
        // body listed first: the rock sits where both outlines reach into it.
        AddRock(world, rock, 512, 500);
        // The two pairs are rock with ship and rock with drum; the ship and its drum are still
        // left out.
        CheckFlag("while a rock among them is resolved against both", world.ResolveSpritePairs() == 2, 1);
    }
    {
        QuietSounds quiet;
        World world;
        auto* ship1 = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
        auto* drum1 = static_cast<CTowObject*>(world.CreateSprite(6, 44));
        auto* ship2 = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
        auto* drum2 = static_cast<CTowObject*>(world.CreateSprite(6, 44));
        ship1->SetTowedObject(drum1);
        ship2->SetTowedObject(drum2);
        // Ship 1 and drum 2 start far from everything, so the only overlap is between ship 2 and
        // drum 1, which belong to different tows.
        Place(ship1, 100, 100);
        // Far enough right that the drum's outline reaches into ship 2 rather than round it.
        Place(drum1, 530, 500);
        Place(ship2, 500, 500);
        Place(drum2, 900, 900);
        CheckFlag("a ship and another player's drum are resolved here", world.ResolveSpritePairs() == 1, 1);
        ship1->x = 496.0;
        ship1->y = 500.0;
        drum2->x = 512.0;
        drum2->y = 500.0;
        // Four bodies crowded together make six pairs. The two towing pairs are left out, which
        // leaves ship with ship, drum with drum, and each ship with the other's drum: four.
        CheckFlag("and so are two ships, and two drums", world.ResolveSpritePairs() == 4, 1);
    }
}

void RealLevelCases() {
    const Shape* ship = GetTileShape(48, 1);
    const Shape* drum = GetTileShape(44, 0);
    CheckFlag("ship silhouette extracts", ship != nullptr, 1);
    CheckFlag("drum silhouette extracts", drum != nullptr, 1);
    if (ship) {
        const int32_t points = static_cast<int32_t>(ship->points.size());
        ReportPrintf("       ship: %d outline points, radius %.1f\n", points, ship->radius);
        CheckFlag("ship outline is a plausible size", points > 20 && points < 400, 1);
        CheckFlag("ship fits within its tile", ship->radius < 32.0, 1);
        CheckFlag("ship is larger than the old 16x16 box", ship->radius > 8.0, 1);
        PrintShapeOutline("ship", ship);
    }
    if (drum) {
        const int32_t points = static_cast<int32_t>(drum->points.size());
        ReportPrintf("       drum: %d outline points, radius %.1f\n", points, drum->radius);
        if (drum->radius > 32.0)
            ReportPrintf("       NOTE: drum art reaches %.1fpx from its pivot, beyond the\n"
                         "             32px the rotator can draw, so it clips at some angles.\n",
                         drum->radius);
        CheckFlag("drum outline is a plausible size", points > 20 && points < 400, 1);
        // Half the diagonal of a 64 px tile is about 45.25, the farthest an outline can reach from
        // the tile's middle.
        CheckFlag("drum fits within its tile", drum->radius < 45.3, 1);
        PrintShapeOutline("drum", drum);
    }

    auto* catalogue = new Catalogue;
    const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
    CheckFlag("the levels folder holds at least one level", first != nullptr, 1);
    // Short-circuits when there is no level, so LoadLevel never receives null. Each way out from
    // here has to delete the catalogue.
    const bool loaded = first && catalogue->LoadLevel(first);
    CheckFlag("a level loads", loaded, 1);
    if (!loaded) {
        delete catalogue;
        return;
    }
    const int32_t w = catalogue->widthPx;
    const int32_t h = catalogue->heightPx;
    const int32_t columns = catalogue->widthCells;
    const int32_t rows = catalogue->heightCells;
    ReportPrintf("       level \"%S\"\n", catalogue->levelName.c_str());
    ReportPrintf("       level %dx%d px, %dx%d tiles\n", w, h, columns, rows);
    CheckFlag("level dimensions are sane", w > 0 && w < 20000 && h > 0 && h < 20000, 1);

    // Read after the level has loaded and used both to build the field and to check it pixel by
    // pixel, so the two sides work from the same data.
    const uint8_t* map = g_AtlasPlane().edges.empty() ? nullptr : g_AtlasPlane().edges.data();
    CollisionField field;
    const uint32_t started = plat::TimeMs();
    const bool built = field.Build(catalogue->grid, columns, rows, w, h, map);
    // The subtraction is unsigned, so the span comes out right even if the millisecond counter
    // wraps in between.
    const uint32_t took = plat::TimeMs() - started;
    CheckFlag("field builds from real level data", built, 1);
    ReportPrintf("       field built in %lums (%d px)\n", took, w * h);
    if (built) {
        int32_t solid = 0;
        int32_t open = 0;
        int32_t mismatches = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t cx = x / 64;
                const int32_t cy = y / 64;
                // Pixels beyond the last whole cell have no grid entry: in a level 650 px wide
                // with 10 columns, x = 640 would be column 10.
                if (cx >= columns || cy >= rows) continue;
                const int32_t tile = catalogue->grid[cy * columns + cx];
                // In the map 255 means empty and anything else is solid; in the field a negative
                // value means solid. Pixel 130,70 is read from cell 2,1 at offset 2,6.
                const bool mapSolid = ReadTileMaskPixel(map, tile, x % 64, y % 64) != 255;
                const bool fieldSolid = field.SampleCell(x, y) < 0.0;
                if (mapSolid)
                    ++solid;
                else
                    ++open;
                if (mapSolid != fieldSolid) ++mismatches;
            }
        }
        ReportPrintf("       %d solid, %d open\n", solid, open);
        CheckNear("field agrees with the old map on every pixel", mismatches, 0, 0);
        CheckFlag("the level has both solid and open ground", solid >= 1 && open >= 1, 1);

        int32_t surface = 0;
        int32_t missing = 0;
        for (int32_t y = 1; y <= h - 2; ++y) {
            for (int32_t x = 1; x <= w - 2; ++x) {
                const double d = field.SampleCell(x, y);
                // Keeps only solid pixels up to 3 deep, the skin that a moving body can touch. The
                // loops leave out the outermost pixel on every side.
                if (d < -3.0 || d >= 0.0) continue;
                ++surface;
                double nx = 0.0;
                double ny = 0.0;
                if (!field.Normal(x, y, nx, ny)) ++missing;
            }
        }
        ReportPrintf("       %d surface pixels sampled\n", surface);
        CheckNear("every surface pixel has a normal", missing, 0, 0);

        const Tileset& tileset = catalogue->CurrentTileset();
        const int32_t startTile = tileset.TileIdOfRole(kRoleDrumStart);
        const int32_t finishTile = tileset.TileIdOfRole(kRoleFinish);
        int32_t markerX = -1;
        int32_t markerY = -1;
        int32_t finishX = -1;
        int32_t finishY = -1;
        for (int32_t cy = 0; cy < rows; ++cy) {
            for (int32_t cx = 0; cx < columns; ++cx) {
                // Grid values are turned into source tile ids before being compared with the role
                // ids. The first match in row order wins, and the marker is the cell's centre:
                // column 3 gives x = 224.
                const int32_t id = SourceTileId(catalogue->grid[cy * columns + cx]);
                if (id == startTile && markerX < 0) {
                    markerX = cx * 64 + 32;
                    markerY = cy * 64 + 32;
                }
                if (id == finishTile && finishX < 0) {
                    finishX = cx * 64 + 32;
                    finishY = cy * 64 + 32;
                }
            }
        }
        const LevelEntity* drumEntity = catalogue->level.FindEntity(kEntityDrum, 0);
        // The catalogue's own drum position stands in when the level has no drum entity.
        const int32_t entityX = drumEntity ? drumEntity->x : catalogue->drumX;
        const int32_t entityY = drumEntity ? drumEntity->y : catalogue->drumY;
        ReportPrintf("       drum entity (%d,%d)\n", entityX, entityY);
        ReportPrintf("       drum marker (%d,%d) finish (%d,%d)\n", markerX, markerY, finishX, finishY);
        CheckFlag("level has both a drum marker and a finish", markerX >= 0 && finishX >= 0, 1);
        if (markerX >= 0) {
            CheckFlag("the drum entity sits on the drum marker", entityX == markerX && entityY == markerY, 1);
        }
        if (markerX >= 0 && finishX >= 0) {
            double widest = 0.0;
            std::vector<uint8_t> reached(static_cast<size_t>(w) * static_cast<size_t>(h));
            std::vector<int32_t> queue;
            // Tries radii from 60 down in half-pixel steps and stops at the first that gets
            // through, so the result is the widest of those tried. A true limit of 13.7 is
            // reported as 13.5. If none gets through, widest stays 0 and the route checks fail.
            for (double r = 60.0; r >= 1.0 && widest == 0.0; r -= 0.5) {
                // A start or finish that lies closer than r to solid ground rules the radius out
                // without a search.
                if (field.SampleCell(markerX, markerY) < r || field.SampleCell(finishX, finishY) < r) continue;
                std::fill(reached.begin(), reached.end(), 0);
                queue.clear();
                // Pixels are stored as y * w + x and split again with % and / below. At a width of
                // 1000, pixel 224,96 is 96224.
                queue.push_back(markerY * w + markerX);
                reached[static_cast<size_t>(markerY * w + markerX)] = 1;
                // The queue grows while it is being read, so it is walked by index; push_back
                // could invalidate an iterator.
                for (size_t head = 0; head < queue.size(); ++head) {
                    const int32_t at = queue[head];
                    const int32_t px = at % w;
                    const int32_t py = at / w;
                    if (px == finishX && py == finishY) {
                        widest = r;
                        break;
                    }
                    static constexpr int32_t kStepX[4] = {1, -1, 0, 0};
                    static constexpr int32_t kStepY[4] = {0, 0, 1, -1};
                    for (int32_t k = 0; k < 4; ++k) {
                        const int32_t nx = px + kStepX[k];
                        const int32_t ny = py + kStepY[k];
                        // Has to come before the index is computed: x = -1 would otherwise name
                        // the last pixel of the row above and let the search leak across the edge.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t index = static_cast<size_t>(ny * w + nx);
                        if (reached[index] || field.SampleCell(nx, ny) < r) continue;
                        // Marked when queued, not when visited, so each pixel enters the queue at
                        // most once per radius.
                        reached[index] = 1;
                        queue.push_back(ny * w + nx);
                    }
                }
            }
            ReportPrintf("       widest body that can reach the finish: %.1fpx radius\n", widest);
            if (ship) {
                ReportPrintf("       ship needs %.1f\n", ship->radius);
                CheckFlag("the ship can complete the route", widest >= ship->radius, 1);
            }
            if (drum) {
                ReportPrintf("       drum needs %.1f\n", drum->radius);
                CheckFlag("the drum can complete the route", widest >= drum->radius, 1);
            }
        }
        if (ship) {
            Contact contacts[kMaxContacts];
            // Counts the places where the ship's outline, at its starting position and direction,
            // meets solid ground; a start in the clear gives 0.
            const int32_t n = ShapeFieldContacts(ship, catalogue->shipX, catalogue->shipY, catalogue->shipDir, field,
                                                 contacts);
            ReportPrintf("       ship start (%d,%d) dir %d -> %d contacts\n", catalogue->shipX, catalogue->shipY,
                         catalogue->shipDir, n);
            CheckNear("ship does not start inside scenery", n, 0, 0);
        }
    }
    // The field was built from the catalogue's grid, so it is released before the catalogue goes.
    field.Release();
    delete catalogue;
}

}  // namespace

void RunTowRodTest() {
    ReportPrintf("\n8c. the tow rod\n");
    {
        Body a;
        a.vx = -0.2;
        a.inverseMass = 1.0;
        Body b;
        b.x = 50.0;
        b.vx = 0.2;
        b.inverseMass = kDrumInverseMass;
        // Bodies move first and the rod is solved afterwards, so the error read after the loop is
        // what the solver leaves behind. Unchecked, the ends would part by 3.2 px in each step.
        for (int32_t i = 0; i < 200; ++i) {
            Advance(a);
            Advance(b);
            SolveRodPair(&a, 0.0, 0.0, &b, 0.0, 0.0, kRodLength, kRodStep);
        }
        const double momentum = b.vx / b.inverseMass + a.vx / a.inverseMass;
        const double error = RodLengthError(&a, 0.0, 0.0, &b, 0.0, 0.0, kRodLength);
        ReportPrintf("       straight pull: length error %.6f px after 200 steps\n", error);
        CheckNear("a rod between two point masses holds its length", error, 0.0, 0.01);
        // The masses are 1 and 1.5, so the starting momentum is -0.2 + 0.3 = 0.1, and the rod may
        // only share it out.
        CheckNear("and conserves momentum doing it", momentum, 0.10000000000000003, 1e-9);
    }
    {
        Body a;
        a.inverseMass = 1.0;
        Body b;
        b.x = 65.0;
        b.inverseMass = kDrumInverseMass;
        const double e0 = RodLengthError(&a, 0.0, 0.0, &b, 0.0, 0.0, kRodLength);
        // The rod starts 15 px too long and Advance is never called, so the solver has to correct
        // the positions by itself.
        for (int32_t i = 0; i < 60; ++i) SolveRodPair(&a, 0.0, 0.0, &b, 0.0, 0.0, kRodLength, kRodStep);
        const double e1 = RodLengthError(&a, 0.0, 0.0, &b, 0.0, 0.0, kRodLength);
        ReportPrintf("       stretched %.1f px -> %.4f px\n", e0, e1);
        CheckFlag("a stretched rod pulls itself back to length", std::fabs(e1) < 0.01, 1);
    }
    {
        const double fastest = SpinningLoad(58.0, 8.0, 400);
        ReportPrintf("       spinning drum, ship started at rest: ship reached %.4f px/ms\n", fastest);
        CheckFlag("a spinning off-centre load pulls on what is towing it", fastest > 0.001, 1);
    }
    {
        const double fastest = SpinningLoad(50.0, 0.0, 400);
        ReportPrintf("       balanced load: ship reached %.6f px/ms\n", fastest);
        CheckFlag("a balanced load does not, however fast it spins", fastest < 1e-6, 1);
    }
    {
        Body ship;
        ship.inverseMass = 1.0;
        Body drum;
        drum.x = 50.0;
        drum.inverseMass = kDrumInverseMass;
        drum.inverseInertia = 1.0 / InertiaOf(1.5, 26.0);
        double worst = 0.0;
        for (int32_t i = 0; i < 600; ++i) {
            // Adds 0.0032 px/ms of speed to the left in each step, away from the drum, so the rod
            // stays under tension. Over 600 steps that puts in a momentum of -1.92; shared by a
            // total mass of 2.5, it is about -0.77 px/ms, far beyond the -0.05 asked of the drum.
            ship.vx += -0.0032;
            ship.x += ship.vx * kRodStep;
            drum.x += drum.vx * kRodStep;
            SolveRodPair(&ship, 0.0, 0.0, &drum, 0.0, 0.0, kRodLength, kRodStep);
            // Taken in every step, so a sag that later recovers still counts.
            worst = std::max(worst, std::fabs(RodLengthError(&ship, 0.0, 0.0, &drum, 0.0, 0.0, kRodLength)));
        }
        ReportPrintf("       under thrust: worst length error %.4f px\n", worst);
        CheckFlag("the rod does not sag under steady thrust", worst < 0.5, 1);
        CheckFlag("and the drum is actually being dragged along", drum.vx < -0.05, 1);
    }
    {
        Body ship;
        ship.vy = 0.25;
        ship.inverseMass = 1.0;
        ship.inverseInertia = 1.0 / InertiaOf(1.0, 13.0);
        Body drum;
        drum.x = 58.0;
        drum.vy = -0.15;
        drum.angularVelocity = 0.01;
        drum.inverseMass = kDrumInverseMass;
        drum.inverseInertia = 1.0 / InertiaOf(1.5, 26.0);
        // Linear motion gives 0.03125 for the ship and 0.016875 for the drum, and the drum's spin
        // adds its share. The largest later total may exceed this start by less than 0.1 percent.
        const double k0 = KineticEnergy(ship) + KineticEnergy(drum);
        double largest = k0;
        for (int32_t i = 0; i < 500; ++i) {
            Advance(ship);
            Advance(drum);
            const double theta = drum.angularVelocity * 8.0 * i;
            SolveRodPair(&ship, 0.0, 0.0, &drum, -8.0 * plat::math::Cos(theta), -8.0 * plat::math::Sin(theta),
                         kRodLength, kRodStep);
            largest = std::max(largest, KineticEnergy(ship) + KineticEnergy(drum));
        }
        ReportPrintf("       energy %.6f -> worst %.6f over 500 steps\n", k0, largest);
        CheckFlag("the rod does not manufacture energy", k0 * 1.001 > largest, 1);
    }
}

// Returns false only when the tileset has no rock, which the caller takes as the end of the suite.
// A missing drum skips DrumCases alone, and a level that fails to load is reported without
// changing the result.
bool RunRockAndDrumTest() {
    ReportPrintf("\n8b. rocks\n");
    auto* tileset = new Tileset;
    BuildClassicTileset(*tileset);
    const TileObject* rock = tileset->FindObject(u"rock");
    CheckFlag("the tileset defines a rock", rock != nullptr, 1);
    if (!rock) {
        delete tileset;
        return false;
    }
    RockCases(*rock);
    const TileObject* drum = tileset->FindObject(u"drum");
    if (CheckPresent("the tileset defines a drum", drum != nullptr, "none of the drum's cases run"))
        DrumCases(*drum, *rock);
    // The rock and drum definitions were looked up in this tileset, so it is deleted only after
    // the last case that uses them.
    delete tileset;
    RealLevelCases();
    return true;
}

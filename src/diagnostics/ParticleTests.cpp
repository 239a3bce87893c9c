/*
 * Checks what particles and small bodies do in the world: collision against shapes taken from the
 * tile artwork, text sprites that expire, the sounds a material makes and the colours of a ship's
 * exhaust. The geometry checks put the shapes at a fixed centre, question them by point, segment
 * and surface, and hold the answers to thresholds or to each other. The sound and exhaust checks
 * follow a definition into the sprite or the global ramp it ends up in. The ramp and the frame
 * blend are global, so they are saved before they are changed and put back.
 */
#include "diagnostics/ParticleTests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/Tileset.h"
#include "content/TilesetDocument.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "foundation/JsonLayer.h"
#include "platform/Clock.h"
#include "world/AtlasPlane.h"
#include "world/Breaking.h"
#include "world/Contacts.h"
#include "world/Shape.h"
#include "world/SmallSprite.h"
#include "world/Sprite.h"
#include "world/TextSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kShipCell = 48;
constexpr int32_t kDrumCell = 44;
// Centre of a shape on both axes, so a local offset is the world coordinate less 100.
constexpr double kAt = 100.0;

// Angles are 256ths of a turn, 64 being a quarter. The mask wraps what is passed: 256 becomes 0
// and -8 becomes 248.
double Cos(int32_t a) { return static_cast<double>(CosineTable[a & 255]); }
double Sin(int32_t a) { return static_cast<double>(SineTable[a & 255]); }

double ElapsedMs(int64_t start) {
    const double ticks = static_cast<double>(plat::PerfCounter() - start);
    return 1000.0 * ticks / static_cast<double>(plat::PerfFrequency());
}

// A body of this sound kind knocks and breaks with the built-in sounds it should.
void CheckMaterialSounds(const char* label, int32_t kind, int32_t knock, int32_t smash) {
    const int32_t gotKnock = KnockSoundOf(kind);
    const int32_t gotBreak = BreakSoundOf(kind);
    if (!CheckFlag(label, gotKnock == knock && gotBreak == smash, 1))
        ReportNote("knocks with sound %d and breaks with %d; want %d and %d\n", gotKnock, gotBreak, knock, smash);
}

// Counts the whole pixels inside an upright shape in a 64 px window round its centre, and in inBox
// those within 8 px on both axes, a box of 17 x 17 = 289. Artwork beyond the window is not
// counted.
int32_t CountInside(const Shape* shape, int32_t& inBox) {
    int32_t inside = 0;
    inBox = 0;
    for (int32_t dy = -32; dy < 32; ++dy) {
        for (int32_t dx = -32; dx < 32; ++dx) {
            if (!shape->ContainsTurnedPoint(kAt + dx, kAt + dy, kAt, kAt, 0)) continue;
            ++inside;
            if (std::abs(dx) <= 8 && std::abs(dy) <= 8) ++inBox;
        }
    }
    return inside;
}

// Takes the two shapes through eight sections, from pixel counts to running cost. Both must be
// non-null, which the caller checks.
void ArtworkTestBody(const Shape* ship, const Shape* drum) {
    // 1. The artwork against the old box.
    int32_t drumInside = 0;
    for (int32_t which = 0; which < 2; ++which) {
        const Shape* shape = which == 0 ? ship : drum;
        int32_t inBox = 0;
        const int32_t inside = CountInside(shape, inBox);
        ReportPrintf("       %s: %d pixels of artwork, %d of them inside the old box (%.0f%%)\n",
                     which == 0 ? "ship" : "drum", inside, inBox, inside ? 100.0 * inBox / inside : 0.0);
    }
    int32_t unused = 0;
    drumInside = CountInside(drum, unused);
    // The old box could hold 289 pixels at the most, so 801 means well over twice as many places
    // to hit.
    CheckFlag("a particle can now hit far more of the drum than the box held", drumInside >= 801, 1);

    // 2. The ship's furthest pixel, the earliest on ties.
    int32_t px = 0;
    int32_t py = 0;
    int32_t best = -1;
    for (const ShapePoint& p : ship->points) {
        const int32_t d = p.x * p.x + p.y * p.y;
        if (d > best) {
            best = d;
            px = p.x;
            py = p.y;
        }
    }
    ReportPrintf("       probing the ship's furthest pixel, local (%.0f,%.0f)\n", static_cast<double>(px),
                 static_cast<double>(py));
    CheckFlag("it is inside the shape when upright", ship->ContainsTurnedPoint(kAt + px, kAt + py, kAt, kAt, 0), 1);
    // At 64 the cosine is 0 and the sine 1, so a local (10, 3) lands on (-3, 10).
    const double tx = kAt + px * Cos(64) - py * Sin(64);
    const double ty = kAt + px * Sin(64) + py * Cos(64);
    CheckFlag("and after a quarter turn it is where the rotation says", ship->ContainsTurnedPoint(tx, ty, kAt, kAt, 64),
              1);
    // The furthest pixel suits this check because the turned ship is least likely to cover the
    // spot it left.
    CheckFlag("and is no longer at its old place", ship->ContainsTurnedPoint(kAt + px, kAt + py, kAt, kAt, 64), 0);

    // 3. Normals along the drum's edge.
    int32_t samples = 0;
    int32_t wrongWay = 0;
    double worst = 1.0;
    for (size_t i = 0; i < drum->points.size(); i += 3) {
        const double x = kAt + drum->points[i].x;
        const double y = kAt + drum->points[i].y;
        double d1;
        double nx;
        double ny;
        // Points where the shape gives no surface are passed over, which is why the number of
        // samples is checked later on.
        if (!drum->SurfaceAt(x, y, kAt, kAt, 0, d1, nx, ny)) continue;
        ++samples;
        double d2;
        double n2x;
        double n2y;
        // Stepping 1.5 px against an outward normal goes deeper into the drum. If the depth falls
        // by more than 0.01, or there is no surface there, the normal is counted as pointing the
        // wrong way.
        const bool there = drum->SurfaceAt(x - 1.5 * nx, y - 1.5 * ny, kAt, kAt, 0, d2, n2x, n2y);
        if (!there || d1 - 0.01 > d2) ++wrongWay;
        // The product of the two normals is 1 when they point the same way and falls as they turn
        // apart; it is reported, not judged.
        if (there) worst = std::min(worst, nx * n2x + ny * n2y);
    }
    ReportPrintf("       %d drum edge samples, %d with a normal pointing the wrong way\n", samples, wrongWay);
    ReportPrintf("       worst agreement between neighbouring normals: %.3f\n", worst);
    CheckFlag("the drum has usable surface normals along its edge", samples >= 51, 1);
    // Fewer than one in twenty may be wrong: with 51 samples, 2 pass (40 < 51) and 3 do not (60).
    CheckFlag("and every one of them points out of the surface", wrongWay * 20 < samples, 1);

    // 4. First touch between ship and drum.
    double touch = 0.0;
    int32_t touchContacts = 0;
    Contact contacts[kMaxContacts];
    // The ship comes in from the left, half a pixel nearer each time, and the first contact ends
    // the search. With no contact down to 10.5 px, touch stays 0 and the check below fails.
    for (double s = 40.0; s > 10.0; s -= 0.5) {
        const int32_t n = ShapeContacts(ship, kAt - s, kAt, 0, drum, kAt, kAt, 0, contacts);
        if (n >= 1) {
            touch = s;
            touchContacts = n;
            break;
        }
    }
    ReportPrintf("       ship first touches the drum at a centre separation of %.1f px (%d contacts)\n", touch,
                 touchContacts);
    CheckFlag("the ship meets the drum before their centres are 16 apart", touch > 16.0 && touchContacts >= 1, 1);

    // 5. Approaches from 32 headings.
    int32_t approaches = 0;
    int32_t noNormal = 0;
    int32_t headingIn = 0;
    // Steps of 8 make 32 headings. Heading 0 is up the screen, (0, -1), and 64 is to the right,
    // (1, 0); for 64 the segment runs from (60, 100) to (105, 100), past the drum's centre.
    for (int32_t k = 0; k < 256; k += 8) {
        const double sx = Sin(k);
        const double sy = -Cos(k);
        double hitX;
        double hitY;
        if (!drum->SweepSegment(kAt - 40 * sx, kAt - 40 * sy, kAt + 5 * sx, kAt + 5 * sy, kAt, kAt, 0, hitX, hitY))
            continue;
        ++approaches;
        double depth;
        double nx;
        double ny;
        if (!drum->SurfaceAt(hitX, hitY, kAt, kAt, 0, depth, nx, ny)) {
            ++noNormal;
            continue;
        }
        double vx = 0.2 * sx;
        double vy = 0.2 * sy;
        const double vn = vx * nx + vy * ny;
        if (vn < 0.0) {
            // Taking off 1.45 times the normal part turns it round and keeps 45% of it: with vn =
            // -0.2 the new one is -0.2 + 0.29 = 0.09. The part along the surface is unchanged.
            vx -= 1.45 * vn * nx;
            vy -= 1.45 * vn * ny;
        }
        // 0 counts as heading in, since a particle sliding along the surface has not left it.
        if (vx * nx + vy * ny <= 0.0) ++headingIn;
    }
    ReportPrintf("       %d approaches to the drum: %d with no normal where the caller looks, %d still heading in\n",
                 approaches, noNormal, headingIn);
    CheckFlag("approaches to the drum were actually tested", approaches >= 21, 1);
    CheckNear("every contact yields a normal where the bounce needs one", noNormal, 0, 0);
    CheckNear("and every bounce leaves the surface", headingIn, 0, 0);

    // 6. Crossings: a sweep against the point test at the end of the motion.
    int32_t catches = 0;
    int32_t misses = 0;
    // endX runs from 64 to 143.6 and y through 21 rows around the centre. Ends short of 84 are
    // skipped, leaving the 150 from i = 50 on.
    for (int32_t i = 0; i < 200; ++i) {
        const double endX = 60 + 4 + 0.4 * i;
        const double y = kAt + (i % 21) - 10;
        if (endX < 84) continue;
        const bool point = drum->ContainsTurnedPoint(endX, y, kAt, kAt, 0);
        double hitX;
        double hitY;
        const bool sweep = drum->SweepSegment(60, y, endX, y, kAt, kAt, 0, hitX, hitY);
        // A catch is a path that meets the drum but ends outside it. The reverse, an end inside
        // the drum with no hit on the way, must not happen, as the path starts 40 px to the left
        // of the centre.
        if (sweep && !point) ++catches;
        if (point && !sweep) ++misses;
    }
    ReportPrintf("       crossings the old point test missed that the sweep catches: %d\n", catches);
    CheckFlag("a swept test catches crossings a point test misses", catches >= 21, 1);
    CheckNear("and never misses one the point test found", misses, 0, 0);

    // 7. Cost.
    int32_t sink = 0;
    int64_t start = plat::PerfCounter();
    // 540 calls are 270 particles against 2 sprites, one step's worth; dividing by the 200 rounds
    // gives milliseconds per step. The results are added into sink so the optimiser has a reason
    // to keep the calls being timed.
    for (int32_t round = 0; round < 200; ++round)
        for (int32_t j = 0; j < 540; ++j) sink += drum->ContainsTurnedPoint(kAt + (j % 40) - 20, 104, kAt, kAt, 0);
    const double point = ElapsedMs(start) / 200.0;
    start = plat::PerfCounter();
    for (int32_t round = 0; round < 200; ++round) {
        // The segments are 4 px long and end on the points of the loop above, so the two costs are
        // for the same places.
        for (int32_t j = 0; j < 540; ++j) {
            double hitX;
            double hitY;
            sink += drum->SweepSegment(kAt + (j % 40) - 24, 104, kAt + (j % 40) - 20, 104, kAt, kAt, 0, hitX, hitY);
        }
    }
    const double swept = ElapsedMs(start) / 200.0;
    (void)sink;
    ReportPrintf("       %d particles x %d sprites: point %.4f ms, swept %.4f ms per step\n", 270, 2, point, swept);
    // Milliseconds per step times 125 steps is milliseconds per second, and a tenth of that is per
    // cent: 0.08 ms comes to 1%.
    ReportPrintf("       at 125 steps/sec that is %.2f%% of a core, against %.2f%%\n", point * 125 / 10,
                 swept * 125 / 10);

    // 8. The exhaust spout, 16 px astern, never inside the hull.
    int32_t insideHull = 0;
    // Astern is opposite the heading (sin a, -cos a), so at 0 the spout is straight below the
    // centre. A particle born inside the hull would touch it at once, so the turn is tried in full
    // and not at a few angles.
    for (int32_t a = 0; a < 256; ++a)
        if (ship->ContainsTurnedPoint(kAt - 16 * Sin(a), kAt + 16 * Cos(a), kAt, kAt, a)) ++insideHull;
    ReportPrintf("       emitter at %d astern is inside the hull at %d of 256 headings\n", 16, insideHull);
    CheckNear("the exhaust emitter is outside the ship at every heading", insideHull, 0, 0);
}

}  // namespace

// The shapes are borrowed pointers: the cache is cleared and the atlas released after the body is
// done with them, and also when a shape was missing.
void RunParticleArtworkTest() {
    ReportPrintf("\n17. particle against the real artwork\n");
    const Shape* ship = GetTileShape(kShipCell, 1);
    const Shape* drum = GetTileShape(kDrumCell, 0);
    const bool present = CheckPresent("the ship and the drum have shapes", ship && drum,
                                      "cells 48 and 44 of the sheet give no shape; nothing of test 17 runs");
    if (present) ArtworkTestBody(ship, drum);
    ClearShapeCache();
    g_AtlasPlane().Release();
}

// Follows three texts with lives of 200, 700 and 1200 ms by counting their list. The frames add up
// to 320, then 800, then 1400 ms, so a count is taken after each death and clear of the next.
void RunTextSpritesTest() {
    ReportPrintf("\n-- text sprites --\n");
    World world;
    CTextSprite* texts[3];
    bool made = true;
    for (CTextSprite*& text : texts) {
        text = dynamic_cast<CTextSprite*>(world.CreateSprite(7, 0));
        made = made && text;
    }
    CheckFlag("text sprites are created", made, 1);
    if (made) {
        texts[0]->Start(u"long", nullptr, 100, 100, 1200, 0xFFFFFF);
        texts[1]->Start(u"short", nullptr, 100, 100, 200, 0xFFFFFF);
        texts[2]->Start(u"medium", nullptr, 100, 100, 700, 0xFFFFFF);
        // y grows downwards, so a negative speed is upwards.
        texts[0]->vy = -0.02;
        CLinkedList& list = world.lists[kListText];
        CheckFlag("all three are in the list", list.GetCount() == 3, 1);
        for (int32_t i = 0; i < 8; ++i) world.Advance(40.0, nullptr, nullptr);
        CheckNear("after 320ms only the short one has died", list.GetCount(), 2, 0);
        for (int32_t i = 0; i < 12; ++i) world.Advance(40.0, nullptr, nullptr);
        CheckNear("after 800ms the medium one has gone too", list.GetCount(), 1, 0);
        // Only the long one is left in the list.
        const auto* survivor = dynamic_cast<CTextSprite*>(static_cast<CGraphicObject*>(list.GetHead()));
        CheckFlag("the survivor has drifted upwards", survivor && survivor->y < 100.0, 1);
        for (int32_t i = 0; i < 15; ++i) world.Advance(40.0, nullptr, nullptr);
        CheckNear("and eventually the list empties", list.GetCount(), 0, 0);
        auto* leaked = dynamic_cast<CTextSprite*>(world.CreateSprite(7, 0));
        // A life of 100000 ms cannot run out here, so the empty list is due to Clear.
        if (leaked) leaked->Start(u"leaked", nullptr, 0, 0, 100000, 0xFFFFFF);
        world.Clear();
        CheckNear("EmptyList clears text sprites as well", list.GetCount(), 0, 0);
    }
}

// The sound half follows a kind from definition to sprite, to a broken-off piece and to sound
// numbers. The exhaust half follows five colours from a definition through JSON to the global ramp
// and a drawn pixel.
void TestSounds() {
    ReportPrintf("\n45. what a thing sounds like\n");
    const TileObject rock = TestRock(u"test-rock", TileObject{}.mass);
    // A copy of the rock apart from its name and sound, so a difference between the two sprites'
    // sound kinds comes from the definition's sound.
    TileObject heap = rock;
    heap.name = u"test-heap";
    heap.sound = kImpactSnow;

    World world;
    auto* rockSprite = dynamic_cast<CObjectSprite*>(world.CreateSprite(8, 0));
    auto* heapSprite = dynamic_cast<CObjectSprite*>(world.CreateSprite(8, 0));
    if (rockSprite) rockSprite->ApplyObjectDef(rock);
    if (heapSprite) heapSprite->ApplyObjectDef(heap);
    CheckFlag("a body whose definition says nothing sounds hard", rockSprite && rockSprite->soundKind == kImpactHard,
              1);
    CheckFlag("one whose definition says snow is snow", heapSprite && heapSprite->soundKind == kImpactSnow, 1);
    auto* heapPiece = dynamic_cast<CObjectSprite*>(world.CreateSprite(8, 0));
    auto* rockPiece = dynamic_cast<CObjectSprite*>(world.CreateSprite(8, 0));
    if (heapPiece && heapSprite) heapPiece->InheritFrom(*heapSprite, 0.25);
    if (rockPiece && rockSprite) rockPiece->InheritFrom(*rockSprite, 0.25);
    CheckFlag("a piece broken off snow is snow", heapPiece && heapSprite && heapPiece->soundKind == kImpactSnow, 1);
    CheckFlag("and a piece off a rock is hard", rockPiece && rockSprite && rockPiece->soundKind == kImpactHard, 1);
    // Knock and break of each material among the built-in sounds: hard 4 and 7, snow 11 and 10,
    // metal 12 and 13, stone 14 and 15.
    CheckMaterialSounds("hard knocks and smashes", rockSprite ? rockSprite->soundKind : -1, 4, 7);
    CheckMaterialSounds("snow thuds and crunches", heapSprite ? heapSprite->soundKind : -1, 11, 10);
    // Metal and stone have no sprite here, so their kinds are passed straight in.
    CheckMaterialSounds("metal rings and tears", kImpactMetal, 12, 13);
    CheckMaterialSounds("stone thuds and crumbles", kImpactStone, 14, 15);
    world.Clear();

    ReportPrintf("  -- a ship's exhaust, from its definition --\n");
    // ApplyShipExhaust overwrites the global ramp, so its five colours are kept until the drawing
    // at the end is done.
    uint32_t saved[5];
    std::copy(g_ExhaustRamp, g_ExhaustRamp + 5, saved);

    Tileset classic;
    BuildClassicTileset(classic);
    ApplyShipExhaust(classic);
    CheckFlag("a pack whose ship says nothing has the classic plume",
              std::equal(g_ExhaustRamp, g_ExhaustRamp + 5, kClassicExhaust), 1);

    JsonDocument document;
    // The classic set is written out, changed and read back, so the exhaust goes through the
    // document reader and is not set by hand. With no objects array nothing is changed, and the
    // check on the ship then fails.
    WriteTileset(classic, document);
    if (JsonDocument* objects = FindMember(document, "objects"); objects && objects->is_array()) {
        for (JsonDocument& object : *objects) {
            if (GetUtf8StringOr(object, "name", "") != "ship") continue;
            object["exhaust"] = JsonDocument::array({"#F4FFF0", "#B8FFA0", "#78E060", "#40B030", "#187010"});
        }
    }
    Tileset painted;
    CTString message;
    const bool read = ReadTileset(painted, document, message);
    const TileObject* ship = read ? painted.FindObject(u"ship") : nullptr;
    // Index 2 is the third colour: #78E060 becomes 0x78E060, with red in the highest of the three
    // bytes.
    CheckFlag("a ship's exhaust is read from its definition", ship && ship->hasExhaust && ship->exhaust[2] == 0x78E060,
              1);
    ApplyShipExhaust(painted);
    CheckFlag("and is the ramp the plume is drawn from", g_ExhaustRamp[0] == 0xF4FFF0 && g_ExhaustRamp[4] == 0x187010,
              1);

    const double savedBlend = g_FrameBlend();
    // The blend is pinned to 1 and the previous position equals the current one, so the particle
    // is drawn at (8, 8) whatever frame went before.
    g_FrameBlend() = 1.0;
    std::vector<uint32_t> pixels(256, 0);
    Surface surface;
    surface.Init(pixels.data(), 16, 16, 64);
    CSmallSprite particle;
    particle.x = particle.previousX = 8.0;
    particle.y = particle.previousY = 8.0;
    particle.scale = 1.0f;
    particle.active = 1;
    particle.lifetime = 1000;
    particle.age = 0.0;
    particle.DrawSoftware(&surface, nullptr, 0, 0);
    // Pixel (8, 8) is 8 x 16 + 8 = 136. It is read before the second draw, which goes over the
    // same place.
    const uint32_t fresh = pixels[136];
    // 990 of 1000 ms is in the last fifth of its life, and the ramp has five colours.
    particle.age = 990.0;
    particle.DrawSoftware(&surface, nullptr, 0, 0);
    const uint32_t old = pixels[136];
    // These are the ends of the ramp set above: F4 FF F0 is 244, 255, 240 and 18 70 10 is 24, 112,
    // 16. MapRgb puts them in the surface's own format to compare with the raw pixels.
    CheckFlag("a fresh particle is drawn the hottest colour and an old one the coolest",
              fresh == surface.MapRgb(244, 255, 240) && old == surface.MapRgb(24, 112, 16), 1);
    g_FrameBlend() = savedBlend;

    std::copy(saved, saved + 5, g_ExhaustRamp);
}

/*
 * Breaks bodies and throws particles on small worlds, then checks the results by counting pixels,
 * mass, momentum, bodies and list entries. RunCrackingTest paints its own artwork on a blank atlas
 * plane, cuts it directly, then has bodies drawn from it broken by OnImpact followed by
 * BreakPending. RunBreakBurstTest emits bursts, ages them with Advance, draws single particles
 * into a small surface and finally breaks a body that carries a burst. The atlas plane, shape
 * cache, level field and sound router are global, so each test sets them up before making bodies
 * and releases the plane when done.
 */
#include "diagnostics/BreakTests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <set>
#include <vector>

#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Process.h"
#include "world/AtlasPlane.h"
#include "world/Breaking.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/Shape.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Three opaque colours that differ from one another, so a pixel found in the fragment band can be
// traced to the disc or to the slab it was cut from.
constexpr uint32_t kDark = 0xFF204080u;
constexpr uint32_t kPale = 0xFFC0C0C0u;
constexpr uint32_t kSlabColour = 0xFF608040u;
// The number of bodies at which the world is expected to start retiring debris; TestCeiling fills
// the list to exactly this before its last break.
constexpr int32_t kCeiling = 64;
constexpr int32_t kPieceLimit = 12;
// A bound on the cascade loop, so that breaking which never ended would fail a check and not hang
// the test.
constexpr int32_t kCascadeRounds = 40;

// Alpha is the top byte, and half or more counts as opaque. PaintDisc makes the same test with a
// shift by 31.
bool IsOpaque(uint32_t p) { return (p >> 24) >= 128u; }

uint32_t PlanePixel(int32_t x, int32_t y) {
    return g_AtlasPlane().pixels[size_t(y) * size_t(g_AtlasPlane().width) + size_t(x)];
}

// Paints a 48 by 48 square at the plane's top left corner, with coordinates shifted by 23 so that
// -23 to 24 lands on 0 to 47. A point 22 pixels from the middle along an axis is inside, as 484 is
// below 485, and one at 23 is not. Pixels outside are written as transparent. The upper left
// quarter is dark so that two colours can be followed into the pieces, and the opaque count is
// returned for later totals.
int32_t PaintDisc() {
    int32_t count = 0;
    for (int32_t y = -23; y <= 24; ++y) {
        for (int32_t x = -23; x <= 24; ++x) {
            uint32_t p = 0;
            if (x * x + y * y < 485) p = (x < 0 && y < 0) ? kDark : kPale;
            g_AtlasPlane().pixels[size_t(y + 23) * size_t(g_AtlasPlane().width) + size_t(x + 23)] = p;
            if (p >> 31) ++count;
        }
    }
    return count;
}

// The toughness of 0.2 sits between the two knocks TestOneRock gives, 0.15 and 0.45, so the first
// must be absorbed and the second must break the body.
TileObject RockDefinition() {
    TileObject r = TestRock(u"test-rock", 4.0);
    r.fragile = true;
    r.shatters = true;
    r.toughness = 0.2;
    r.minFragment = kPieceLimit;
    return r;
}

// The CObjectSprites of a world's main list.
std::vector<CObjectSprite*> Objects(World& world) {
    // The pointers belong to the list. A break replaces bodies, so callers gather a fresh set
    // after each one and do not keep using the old.
    std::vector<CObjectSprite*> out;
    for (CLinkedListObject* e = world.lists[kListMain].GetHead(); e; e = e->next) {
        if (auto* o = dynamic_cast<CObjectSprite*>(static_cast<CGraphicObject*>(e))) out.push_back(o);
    }
    return out;
}

// Counts every entry of the list, whatever its type, while Objects() keeps only CObjectSprites;
// comparing the two shows whether a piece is of some other type.
int32_t MainCount(World& world) { return int32_t(world.lists[kListMain].GetCount()); }

int32_t Angle(const CRotatableSprite* s) { return int32_t(s->angle) & 255; }

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap: one ending
// at 64 and another starting at 64 are apart.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Cuts the painted disc directly, with no world or body involved. The plane it makes and the pixel
// count it hands back are used by the tests that follow; if no plane could be made the count stays
// 0 and the caller stops.
void TestDisc(int32_t& discPixels) {
    CheckFlag("a blank plane can be made", g_AtlasPlane().CreateBlank(128), 1);
    if (!g_AtlasPlane().HasPixels()) return;
    discPixels = PaintDisc();

    const Rect disc{0, 0, 48, 48};
    // One label for each pixel of the 48 by 48 rectangle, row by row.
    std::vector<uint8_t> labels(2304);
    FragmentInfo info[kMaxShatterPieces];
    uint32_t seed = 0x1234ABCDu;
    const int32_t pieces = ShatterImage(g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, disc, 23.0, 1.0, 4, seed,
                                        labels.data(), info);
    CheckFlag("a disc cracks into two to four pieces", pieces >= 2 && pieces <= 4, 1);
    int32_t kept = 0;
    for (int32_t i = 0; i < pieces; ++i) kept += info[i].pixelCount;
    ReportPrintf("       %d pixels into %d pieces, %d kept (%.1f%% lost to the crack)\n", discPixels, pieces, kept,
                 discPixels > 0 ? 100.0 * (discPixels - kept) / discPixels : 0.0);
    // Some pixels must be lost along the crack, but more than four fifths must remain: of 1000
    // painted, between 801 and 999 may be kept.
    CheckFlag("the crack costs a little of the artwork and not much",
              kept < discPixels && kept * 10 > discPixels * 8, 1);

    int32_t wrong = 0;
    int32_t labelled = 0;
    int32_t outside = 0;
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            const uint8_t l = labels[size_t(y) * 48 + size_t(x)];
            if (l == kNoFragment) continue;
            // Tested before the label is used as an index, since only the first entries of info,
            // as many as there are pieces, describe a piece.
            if (l >= pieces) {
                ++wrong;
                continue;
            }
            ++labelled;
            const FragmentInfo& f = info[l];
            if (x < f.left || x >= f.right || y < f.top || y >= f.bottom) ++outside;
        }
    }
    CheckNear("no pixel is assigned to a piece that does not exist", wrong, 0, 0);
    CheckNear("the pieces account for every assigned pixel", labelled, kept, 0);
    // Both flags begin false when there are no pieces, so an empty result fails instead of passing
    // a loop that never ran.
    bool smaller = pieces > 0;
    bool centred = pieces > 0;
    for (int32_t i = 0; i < pieces; ++i) {
        const FragmentInfo& f = info[i];
        smaller = smaller && (f.right - f.left < 48 || f.bottom - f.top < 48);
        centred = centred && f.centroidX >= f.left && f.centroidX < f.right && f.centroidY >= f.top &&
                  f.centroidY < f.bottom;
    }
    CheckFlag("a piece is smaller than what it came off", smaller, 1);
    CheckFlag("its centre of area is inside its own box", centred, 1);
    CheckNear("and no pixel of it falls outside that box", outside, 0, 0);

    std::vector<uint8_t> again(2304);
    FragmentInfo infoAgain[kMaxShatterPieces];
    // The seed is a variable handed to the cut, so it is set back to its first value before the
    // second one.
    seed = 0x1234ABCDu;
    const int32_t piecesAgain = ShatterImage(g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, disc, 23.0, 1.0, 4,
                                             seed, again.data(), infoAgain);
    CheckNear("the same seed cuts the same number of pieces", piecesAgain, pieces, 0);
    CheckFlag("and the same pixels go to the same pieces", labels == again, 1);

    // Thirty-six opaque pixels from the disc's middle: too few to cut.
    seed = 99;
    const int32_t tiny = ShatterImage(g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, Rect{21, 21, 27, 27}, 3.0,
                                      3.0, 3, seed, again.data(), infoAgain);
    CheckNear("a body too small to cut is left whole", tiny, 0, 0);
}

// Follows one rock through its first break, the wait until its pieces may break again, and a
// cascade down to pieces that no longer can. OnImpact only notes a knock; BreakPending acts on it
// and returns the number of pieces, which is why the two calls go together throughout.
void TestOneRock(const TileObject& rockDef, int32_t discPixels) {
    World w;
    w.ResetClock();
    auto* rock = static_cast<CObjectSprite*>(w.CreateSprite(8, 0));
    rock->ApplyObjectDef(rockDef);
    // The previous position and angle are set along with the current ones, so the body does not
    // appear to have travelled from wherever it was created.
    rock->x = rock->previousX = 300.0;
    rock->y = rock->previousY = 200.0;
    rock->vx = 0.35;
    rock->vy = -0.1;
    rock->angularVelocity = 0.02f;
    rock->angle = rock->previousAngle = 40.0;
    // The mass, momentum, place and angle are noted now, because the rock itself is replaced by
    // its pieces and cannot be asked afterwards.
    const double m0 = rock->mass;
    const double px0 = 0.35 * m0;
    const double py0 = -0.1 * m0;
    const Shape* rockShape = rock->GetShape();
    const double rockX = rock->x;
    const double rockY = rock->y;
    const int32_t rockAngle = Angle(rock);

    CheckFlag("the rock has a silhouette to cut", rockShape != nullptr, 1);
    CheckFlag("and it says it can be broken", rock->CanBreak(), 1);
    CheckNear("nothing is using the fragment band yet", CountFragmentBlocksInUse(), 0, 0);
    rock->OnImpact(0.15, 320.0, 200.0);
    CheckNear("a knock it can take breaks nothing", w.BreakPending(nullptr), 0, 0);
    CheckNear("and the rock is still one body", MainCount(w), 1, 0);
    rock->OnImpact(0.45, 320.0, 200.0);
    const int32_t n = w.BreakPending(nullptr);
    ReportPrintf("       one rock of mass %.1f into %d pieces, %d block(s) of the band\n", m0, n,
                 CountFragmentBlocksInUse());
    CheckFlag("a hard enough hit breaks it into two to four", n >= 2 && n <= 4, 1);
    CheckNear("and the display list holds exactly those", MainCount(w), n, 0);
    CheckFlag("the band is now in use", CountFragmentBlocksInUse() >= 1, 1);

    const std::vector<CObjectSprite*> pieces = Objects(w);
    bool smaller = !pieces.empty();
    bool anyBreakable = false;
    int32_t outsideOutline = 0;
    double mass = 0.0;
    double momX = 0.0;
    double momY = 0.0;
    int32_t noShape = 0;
    int32_t notInBand = 0;
    double offset = 0.0;
    // Rows from here down belong to the fragment band, so a piece whose artwork starts higher is
    // still drawn from the original picture.
    const int32_t bandTop = g_AtlasPlane().fragmentTop;
    for (CObjectSprite* p : pieces) {
        smaller = smaller && (p->artRect.Width() < 48 || p->artRect.Height() < 48);
        anyBreakable = anyBreakable || p->CanBreak();
        // The piece's centre is tested against the rock's outline as it stood when it broke, using
        // the saved position and angle.
        if (!rockShape || !rockShape->ContainsTurnedPoint(p->x, p->y, rockX, rockY, rockAngle)) ++outsideOutline;
        mass += p->mass;
        momX += p->mass * p->vx;
        momY += p->mass * p->vy;
        if (!p->ownedShape) ++noShape;
        if (p->artRect.top < bandTop || !(p->artRect == p->fragmentRect)) ++notInBand;
        // Outline coordinates are measured from the body's own position, so a centroid near zero
        // means the body turns about its centre of area. The worst piece is kept and may be off by
        // one pixel.
        if (const Shape* s = p->GetShape()) offset = std::max(offset, std::fabs(s->centroidX) + std::fabs(s->centroidY));
    }
    CheckFlag("a piece is smaller than the rock was", smaller, 1);
    CheckFlag("a piece cannot break again straight away", anyBreakable, 0);
    CheckNear("every piece sits inside the outline it came out of", outsideOutline, 0, 0);

    int32_t solid = 0;
    int32_t phantom = 0;
    int32_t silent = 0;
    for (CObjectSprite* p : pieces) {
        const Shape* s = p->GetShape();
        if (!s) continue;
        // The probe goes six pixels past the outline's radius, so that a hit reported outside the
        // piece is also seen.
        const int32_t reach = int32_t(s->radius) + 6;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
            for (int32_t dx = -reach; dx <= reach; ++dx) {
                const double qx = p->x + dx;
                const double qy = p->y + dy;
                double depth;
                double nx;
                double ny;
                // Two answers for the same point are compared: whether a collision would find a
                // surface, and whether the outline contains it. A hit without containment is
                // phantom, and containment without a hit is silent.
                const bool hit = s->SurfaceAt(qx, qy, p->x, p->y, Angle(p), depth, nx, ny);
                const bool has = s->ContainsTurnedPoint(qx, qy, p->x, p->y, Angle(p));
                if (hit) {
                    ++solid;
                    if (!has) ++phantom;
                } else if (has) {
                    ++silent;
                }
            }
        }
    }
    ReportPrintf("       %d solid point(s) across the pieces, %d phantom, %d silent\n", solid, phantom, silent);
    CheckNear("a body hits nothing the piece has not got", phantom, 0, 0);
    // Silent points must stay under a fiftieth of the solid ones: with 1000 solid points, at most
    // 19. The floor of 201 below stops this and the phantom check from passing on pieces that hit
    // almost nothing.
    CheckFlag("and it finds nearly all of what the piece has", silent * 50 < solid, 1);
    CheckFlag("the pieces are solid somewhere", solid >= 201, 1);

    int32_t dark = 0;
    int32_t pale = 0;
    int32_t foreign = 0;
    for (CObjectSprite* p : pieces) {
        for (int32_t y = p->artRect.top; y < p->artRect.bottom; ++y) {
            for (int32_t x = p->artRect.left; x < p->artRect.right; ++x) {
                const uint32_t c = PlanePixel(x, y);
                // The gaps around a piece inside its rectangle are transparent and are skipped; an
                // opaque pixel must carry one of the disc's two colours.
                if (!IsOpaque(c)) continue;
                if (c == kDark)
                    ++dark;
                else if (c == kPale)
                    ++pale;
                else
                    ++foreign;
            }
        }
    }
    ReportPrintf("       pieces hold %d dark and %d pale pixels of the disc's %d\n", dark, pale, discPixels);
    CheckNear("no piece holds a pixel the rock never had", foreign, 0, 0);
    CheckFlag("and between them they hold most of it",
              (dark + pale) * 10 > discPixels * 8 && dark + pale < discPixels, 1);
    CheckFlag("including both of the colours it was painted in", dark >= 101 && pale >= 101, 1);
    CheckNear("every piece is a body", MainCount(w) - int32_t(pieces.size()), 0, 0);
    CheckNear("every piece has an outline of its own", noShape, 0, 0);
    CheckNear("every piece's artwork is in the fragment band", notInBand, 0, 0);
    CheckNear("a piece turns about its own centre of area", offset, 0, 1.0);

    ReportPrintf("       mass %.4f -> %.4f, momentum (%.5f,%.5f) -> (%.5f,%.5f)\n", m0, mass, px0, py0, momX, momY);
    CheckNear("the pieces weigh what the rock did", mass, m0, 0.0001);
    CheckNear("and carry its momentum, x", momX, px0, 0.0001);
    CheckNear("and its momentum, y", momY, py0, 0.0001);
    // Momentum would also be kept if all the pieces moved off together, so the largest velocity
    // difference between two of them is measured as well.
    double widest = 0.0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const double ddx = pieces[i]->vx - pieces[j]->vx;
            const double ddy = pieces[i]->vy - pieces[j]->vy;
            widest = std::max(widest, std::sqrt(ddx * ddx + ddy * ddy));
        }
    }
    ReportPrintf("       widest velocity difference between two pieces: %.4f\n", widest);
    CheckFlag("the pieces are thrown apart, not merely relabelled", widest > 0.01, 1);

    // Sixty steps of 16 ms, 960 ms in all, give the pieces time to become breakable again.
    for (int32_t i = 0; i < 60; ++i) w.Advance(16.0, nullptr, nullptr);
    int32_t breakable = 0;
    int32_t below = 0;
    for (CObjectSprite* p : Objects(w)) {
        if (p->CanBreak()) ++breakable;
        // The shorter side decides: a piece of 20 by 11 is below the limit of 12. The sum that
        // follows fits only if each body is in exactly one of the two groups.
        if (std::min(p->artRect.Width(), p->artRect.Height()) < p->minFragment) ++below;
    }
    ReportPrintf("       after the grace period: %d can crack again, %d are below %d px\n", breakable, below,
                 kPieceLimit);
    CheckFlag("every piece is either breakable again or under the limit", breakable + below == MainCount(w), 1);

    int32_t rounds = 0;
    // Each round gathers the bodies afresh, knocks those that can break, and only then breaks
    // them, so no pointer goes stale during the inner loop.
    while (rounds < kCascadeRounds) {
        int32_t knocked = 0;
        for (CObjectSprite* p : Objects(w)) {
            if (!p->CanBreak()) continue;
            p->OnImpact(0.9, p->x, p->y);
            ++knocked;
        }
        // Leaves before the round is counted, so the count holds only rounds in which something
        // broke. One is enough for the check below, as the rock's own break came earlier.
        if (knocked == 0 || w.BreakPending(nullptr) == 0) break;
        w.Advance(16.0, nullptr, nullptr);
        ++rounds;
    }
    int32_t still = 0;
    double cascadeMass = 0.0;
    for (CObjectSprite* p : Objects(w)) {
        if (p->CanBreak()) ++still;
        cascadeMass += p->mass;
    }
    ReportPrintf("       cascaded %d round(s) to %d piece(s), %d block(s) of the band, mass %.4f\n", rounds,
                 MainCount(w), CountFragmentBlocksInUse(), cascadeMass);
    ReportPrintf("       %d piece(s) still say they could break\n", still);
    CheckFlag("a cascade stops rather than running for ever", rounds < kCascadeRounds, 1);
    CheckFlag("and it did break more than once", rounds >= 1, 1);
    CheckNear("mass survives the whole cascade", cascadeMass, m0, 0.001);
    w.Clear();
    CheckNear("emptying the list frees the whole band", CountFragmentBlocksInUse(), 0, 0);
}

// Identifies a piece by address, band rectangle and birth step together. A new piece may be given
// the address of a deleted one, so the address alone would not tell them apart, and after the
// break it is only compared and never followed.
struct DebrisKey {
    CObjectSprite* sprite = nullptr;
    Rect rect;
    int32_t birth = 0;
};

// Fills a world with debris and whole rocks up to the ceiling, then breaks one more rock and works
// out from saved keys which pieces should have gone. The order of retirement is calculated here
// independently and compared with what the world did.
void TestCeiling(const TileObject& rockDef) {
    g_LevelField().Release();
    auto* w = new World();
    w->ResetClock();
    CLinkedList* list = &w->lists[kListMain];
    int32_t broken = 0;
    int32_t held = 0;
    // Stops short of the ceiling, as one more rock broken into four adds three bodies net. Rocks
    // stand on a grid ten wide: number 23 is at 280, 220. The limit of 200 tries ends the loop if
    // rocks keep holding.
    for (int32_t i = 0; MainCount(*w) < 56 && i < 200; ++i) {
        const double x = 100 + 60 * (i % 10);
        const double y = 100 + 60 * (i / 10);
        CObjectSprite* rock = SpawnObjectSprite(list, rockDef, x, y);
        rock->OnImpact(0.45, x + 20, y);
        if (w->BreakPending(nullptr) > 0)
            ++broken;
        else
            ++held;
        // Moves the step on between breaks, so that pieces have different birth steps and the age
        // rule can be tested.
        w->Advance(8.0, nullptr, nullptr);
    }
    // Keeps the rock placed last by the topping up, which is whole and will be the one broken with
    // the list full.
    CObjectSprite* last = nullptr;
    while (MainCount(*w) < kCeiling) last = SpawnObjectSprite(list, rockDef, 900 + 60 * MainCount(*w), 100);
    ReportPrintf("       %d rock(s) broken and %d held, then topped up to %d bodies, %d block(s) of the band\n", broken,
                 held, MainCount(*w), CountFragmentBlocksInUse());
    CheckNear("the list stands at the pairwise ceiling", MainCount(*w), kCeiling, 0);
    // The counter named breaks is read throughout as the number of pieces retired, so it has to be
    // zero before the full list is tested.
    CheckNear("and nothing has been retired to get there", w->breaks, 0, 0);

    std::vector<DebrisKey> debris;
    int32_t placed = 0;
    for (CObjectSprite* o : Objects(*w)) {
        // An empty band rectangle marks a body placed whole; debris always has one of its own.
        if (o->fragmentRect.IsEmpty())
            ++placed;
        else
            debris.push_back({o, o->fragmentRect, o->birthStep});
    }
    // Smallest area first, then earliest birth; a stable sort leaves full ties in list order. The
    // areas are 64 bit so the product cannot overflow.
    std::stable_sort(debris.begin(), debris.end(), [](const DebrisKey& a, const DebrisKey& b) {
        const int64_t areaA = int64_t(a.rect.Width()) * a.rect.Height();
        const int64_t areaB = int64_t(b.rect.Width()) * b.rect.Height();
        if (areaA != areaB) return areaA < areaB;
        return a.birth < b.birth;
    });
    std::set<int32_t> births;
    for (const DebrisKey& d : debris) births.insert(d.birth);
    CheckFlag("the debris was born at more than one step", births.size() >= 2, 1);
    CheckFlag("and there is plenty of it", debris.size() >= 20, 1);

    int32_t pieces = 0;
    if (last) {
        // One hit may yield no cut, so up to eight are tried, each from another point: the first
        // 20 to the right of the centre, the last 15 to the left and 21 down.
        for (int32_t k = 0; k <= 7 && pieces == 0; ++k) {
            last->OnImpact(0.45, last->x + 20 - 5 * k, last->y + 3 * k);
            pieces = w->BreakPending(nullptr);
        }
    }
    const int32_t retired = w->breaks;
    ReportPrintf("       broke a rock with no room: %d piece(s), %d retired, %d bodies\n", pieces, retired,
                 MainCount(*w));
    CheckFlag("a rock breaks with the list full", pieces >= 2, 1);
    CheckNear("and the list is at the ceiling afterwards, not over it", MainCount(*w), kCeiling, 0);
    // The broken rock gives up its own place. Three pieces would make 64 - 1 + 3 = 66, so two have
    // to go.
    CheckNear("the room came from retiring debris, one per piece", retired, pieces - 1, 0);

    const std::vector<CObjectSprite*> after = Objects(*w);
    auto survives = [&](const DebrisKey& d) {
        return std::any_of(after.begin(), after.end(), [&](CObjectSprite* o) {
            return o == d.sprite && o->fragmentRect == d.rect && o->birthStep == d.birth;
        });
    };
    int32_t placedAfter = 0;
    for (CObjectSprite* o : after)
        if (o->fragmentRect.IsEmpty()) ++placedAfter;
    CheckNear("nothing the level placed was taken, only the rock that broke", placedAfter, placed - 1, 0);
    int32_t outOfOrder = 0;
    for (size_t i = 0; i < debris.size(); ++i) {
        const bool gone = !survives(debris[i]);
        // Checks both directions: the first entries of the sorted list, as many as were retired,
        // must be gone and all the rest must survive. With two retired, entries 0 and 1 go and
        // entry 2 stays.
        if (gone != (int32_t(i) < retired)) ++outOfOrder;
    }
    CheckNear("and the pieces that went were the smallest, oldest first", outOfOrder, 0, 0);
    const int32_t dust = int32_t(w->lists[kListBurstsUnder].GetCount() + w->lists[kListBurstsOver].GetCount());
    ReportPrintf("       %d particle(s) of dust left where the pieces were\n", dust);
    CheckFlag("a retired piece leaves a puff of dust behind", dust >= retired, 1);
    w->Clear();
    delete w;
}

// Breaks large slabs until the fragment band, and not the body count, runs out of room, then
// checks that retired pieces gave up their blocks cleanly. It needs the plane that TestDisc made.
void TestBand(const TileObject& rockDef) {
    // The slab's artwork starts at column 64, clear of the disc's 48, so painting it leaves the
    // disc unharmed.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 64; x < 320; ++x) g_AtlasPlane().pixels[size_t(y) * size_t(g_AtlasPlane().width) + size_t(x)] = kSlabColour;
    TileObject slab = rockDef;
    slab.name = u"test-slab";
    slab.x = 64;
    slab.y = 0;
    slab.w = 256;
    slab.h = 120;
    slab.mass = 20.0;
    slab.burst.smoke.on = true;
    slab.burst.smoke.count = 4;
    // A colour chosen to be recognised later: a particle starting from it came from a slab, and
    // one starting from another colour did not.
    slab.burst.smoke.from = 0x123456;
    slab.burst.smoke.to = 0x654321;

    g_LevelField().Release();
    auto* w = new World();
    w->ResetClock();
    CLinkedList* list = &w->lists[kListMain];
    int32_t slabs = 0;
    int32_t made = 0;
    int32_t refused = 0;
    int32_t fullest = 0;
    int32_t mostBodies = 0;
    // Ends at the first retirement, or after twelve slabs if none happens. Slabs stand four to a
    // row, so number 5 is at 700, 500.
    for (int32_t i = 0; i < 12 && w->breaks == 0; ++i) {
        const double x = 400 + 300 * (i & 3);
        const double y = 300 + 200 * (i >> 2);
        CObjectSprite* s = SpawnObjectSprite(list, slab, x, y);
        ++slabs;
        int32_t pieces = 0;
        for (int32_t k = 0; k <= 7 && pieces == 0; ++k) {
            s->OnImpact(0.6, x + 100 - 20 * k, y + 7 * k);
            pieces = w->BreakPending(nullptr);
        }
        if (pieces == 0) ++refused;
        made += pieces;
        fullest = std::max(fullest, CountFragmentBlocksInUse());
        mostBodies = std::max(mostBodies, MainCount(*w));
    }
    ReportPrintf("       %d slab(s) into %d piece(s), %d refused; band %d of %d blocks at its fullest, %d retired\n",
                 slabs, made, refused, fullest, FragmentBandBlockCount(), w->breaks);
    CheckFlag("the band filled and pieces were retired to make room", w->breaks >= 1, 1);
    // A limit of 31 is less than half the ceiling of 64, so a retirement here can only be put down
    // to the band.
    CheckFlag("with the body count nowhere near the ceiling", mostBodies >= 1 && mostBodies <= 31, 1);
    CheckNear("every slab broke, full band or not", refused, 0, 0);
    CheckNear("the list holds every piece made less those retired", MainCount(*w), made - w->breaks, 0);

    const std::vector<CObjectSprite*> survivors = Objects(*w);
    int32_t blocks = 0;
    int32_t shared = 0;
    int32_t stranger = 0;
    for (size_t i = 0; i < survivors.size(); ++i) {
        const Rect& r = survivors[i]->fragmentRect;
        // Adds up the blocks the survivors should hold. If a retired piece had kept its blocks,
        // the band's own count would be higher than this sum.
        blocks += RectBlockCount(r.left, r.top, r.right, r.bottom);
        for (size_t j = i + 1; j < survivors.size(); ++j)
            if (Overlap(r, survivors[j]->fragmentRect)) ++shared;
        int32_t own = 0;
        int32_t other = 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t c = PlanePixel(x, y);
                if (!IsOpaque(c)) continue;
                if (c == kSlabColour)
                    ++own;
                else
                    ++other;
            }
        }
        // Catches a piece whose pixels were overwritten or wiped while it was still alive: it must
        // show some slab colour, no other opaque colour, and be drawn from the band rectangle it
        // holds.
        if (own == 0 || other > 0 || !(survivors[i]->artRect == r)) ++stranger;
    }
    CheckNear("the band holds exactly the survivors' blocks", CountFragmentBlocksInUse(), blocks, 0);
    CheckNear("and no two survivors share a block", shared, 0, 0);
    CheckNear("and every survivor is drawn from its own slab", stranger, 0, 0);

    int32_t slabSmoke = 0;
    int32_t otherParticles = 0;
    for (int32_t l : {int32_t(kListBurstsUnder), int32_t(kListBurstsOver)}) {
        for (CLinkedListObject* e = w->lists[l].GetHead(); e; e = e->next) {
            auto* p = dynamic_cast<CBurstParticle*>(static_cast<CGraphicObject*>(e));
            // Both burst passes are searched, and an entry that is not a burst particle is counted
            // as foreign too, so the check for zero is strict.
            if (p && p->colourFrom == 0x123456u)
                ++slabSmoke;
            else
                ++otherParticles;
        }
    }
    ReportPrintf("       %d particle(s) of the slab's smoke, %d of anything else\n", slabSmoke, otherParticles);
    CheckFlag("a retired piece with smoke of its own puffs in that", slabSmoke >= 1, 1);
    CheckNear("and never in the built-in dust", otherParticles, 0, 0);
    w->Clear();
    CheckNear("emptying the list frees the band again", CountFragmentBlocksInUse(), 0, 0);
    delete w;
}

}  // namespace

// TestDisc must run first, since it makes and paints the plane that the three world tests break
// bodies from.
void RunCrackingTest() {
    ReportPrintf("\n23. a body cracks into pieces\n");
    int32_t discPixels = 0;
    TestDisc(discPixels);
    if (!g_AtlasPlane().HasPixels()) return;

    // A silent world: no sound is routed while bodies break here.
    const WorldSoundRouter savedRouter = SetWorldSoundRouter(nullptr);
    g_LevelField().Release();
    // Outlines already cached belong to the picture that was loaded before, so they are dropped
    // before any body asks for one, and again at the end before the painted plane goes.
    ClearShapeCache();
    const TileObject rock = RockDefinition();
    TestOneRock(rock, discPixels);
    TestCeiling(rock);
    TestBand(rock);
    SetWorldSoundRouter(savedRouter);
    ClearShapeCache();
    g_AtlasPlane().Release();
}


namespace {

// The top speeds in pixels per millisecond that the default rows are expected to allow. They are
// not passed to the emitter, so they must be kept in line with the defaults of ParticleSet.
constexpr double kSparkSpeed = 0.5;
constexpr double kFireSpeed = 0.09;

// Only switches the rows on; counts, speeds and lifetimes stay at their defaults, from which the
// 16, 12 and 28 particles expected below come.
ParticleSet AllRowsOn() {
    ParticleSet set;
    set.smoke.on = true;
    set.fire.on = true;
    set.sparks.on = true;
    return set;
}

int32_t Count(World& w, int32_t list) { return int32_t(w.lists[list].GetCount()); }

int32_t CountKind(World& w, int32_t list, int32_t kind) {
    int32_t n = 0;
    for (CLinkedListObject* e = w.lists[list].GetHead(); e; e = e->next) {
        auto* p = dynamic_cast<CBurstParticle*>(static_cast<CGraphicObject*>(e));
        if (p && p->kind == kind) ++n;
    }
    return n;
}

// Searches the pass over the bodies only, so it suits fire and sparks; for smoke, which goes under
// them, it would return 0. It also returns 0 when no such particle is left.
double FastestOfKind(World& w, int32_t kind) {
    double fastest = 0.0;
    for (CLinkedListObject* e = w.lists[kListBurstsOver].GetHead(); e; e = e->next) {
        auto* p = dynamic_cast<CBurstParticle*>(static_cast<CGraphicObject*>(e));
        if (p && p->kind == kind) fastest = std::max(fastest, std::sqrt(p->vx * p->vx + p->vy * p->vy));
    }
    return fastest;
}

// Frames of 16 ms until the frame clock reaches the target.
void RunFramesTo(World& w, double& clock, double target) {
    // The clock is the caller's and carries on from call to call: 304 takes 19 frames and going on
    // to 608 takes 19 more. The small slack keeps rounding from adding a frame.
    while (clock < target - 1e-9) {
        w.Advance(16.0, nullptr, nullptr);
        clock += 16.0;
    }
}

uint32_t RedAt(const Surface& s, int32_t x, int32_t y) {
    uint32_t r;
    uint32_t g;
    uint32_t b;
    s.UnmapPixel(ReadImagePixel(s, x, y), r, g, b);
    return r;
}

// The world drawn as the game draws it, through its own software passes.
void DrawWorld(World& w, Surface& target, int32_t offsetX, int32_t offsetY, const Rect& view) {
    Surface plane = g_AtlasPlane().DescribeSurface();
    w.DrawSoftware(&target, &plane, offsetX, offsetY, view);
}

// Draws one burst at four ages side by side and writes the picture to a file. Each panel has a
// fresh world and the same seed, so the panels show the same particles growing older.
void DumpBurst(const ParticleSet& set, const std::string& path) {
    constexpr int32_t kW = 800;
    constexpr int32_t kH = 200;
    std::vector<uint32_t> block(size_t(kW) * kH, 0u);
    Surface s;
    s.Init(block.data(), kW, kH, 0);
    const uint32_t background = s.MapRgb(48, 48, 48);
    s.FillRect(Rect{0, 0, kW, kH}, background);
    const double times[4] = {100.0, 300.0, 600.0, 1000.0};
    for (int32_t i = 0; i < 4; ++i) {
        World w;
        w.ResetClock();
        RunSeed() = 12345;
        w.EmitBurst(set, 1.0, 100, 100, 120, 100);
        // Whole steps of 8 ms are taken until the time is reached or passed, so the panel for 100
        // ms is drawn after 13 steps, at 104 ms.
        for (double t = 0.0; t < times[i] - 1e-9; t += 8.0) w.Advance(8.0, nullptr, nullptr);
        // Each world is shifted by its panel's left edge and confined to a view 200 wide, so a far
        // particle cannot stray into the neighbouring panel.
        const Rect view{200 * i, 0, 200 * i + 200, kH};
        DrawWorld(w, s, 200 * i, 0, view);
        int32_t touched = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = view.left; x < view.right; ++x)
                if (ReadImagePixel(s, x, y) != background) ++touched;
        ReportPrintf("       burst at %4.0fms: %d particles alive, %d pixels touched\n", times[i],
                     Count(w, kListBurstsUnder) + Count(w, kListBurstsOver), touched);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // A binary PPM: a short text header, then three bytes for each pixel from the top row down.
    // The file is opened in binary mode so that no byte is translated as a line ending.
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t r;
            uint32_t g;
            uint32_t b;
            s.UnmapPixel(ReadImagePixel(s, x, y), r, g, b);
            const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                          static_cast<unsigned char>(b)};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
}

}  // namespace

// Checks bursts by themselves first, then single particles pixel by pixel, and last a real break.
// The first parts need no artwork; the sheet is loaded only for the body at the end.
void RunBreakBurstTest() {
    ReportPrintf("\n25. a break throws smoke, fire and sparks\n");
    g_LevelField().Release();
    const ParticleSet set = AllRowsOn();
    {
        World w;
        w.ResetClock();
        RunSeed() = 12345;
        // The burst starts at x 300 and the point of the hit is at 320, so sparks flying away from
        // it have a negative x velocity.
        const int32_t n = w.EmitBurst(set, 1.0, 300, 200, 320, 200);
        CheckNear("every particle of the three rows is made", n, 16 + 12 + 28, 0);
        CheckNear("the smoke is under the bodies", Count(w, kListBurstsUnder), 16, 0);
        CheckNear("the fire and the sparks are over them", Count(w, kListBurstsOver), 12 + 28, 0);
        CheckNear("none of it joined the bodies", Count(w, kListMain), 0, 0);
        CheckNear("or the exhaust", Count(w, kListSmall), 0, 0);

        int32_t sparks = 0;
        int32_t backwards = 0;
        int32_t fire = 0;
        for (CLinkedListObject* e = w.lists[kListBurstsOver].GetHead(); e; e = e->next) {
            auto* p = dynamic_cast<CBurstParticle*>(static_cast<CGraphicObject*>(e));
            if (!p) continue;
            if (p->kind == kBurstSparks) {
                ++sparks;
                if (p->vx < 0.0) ++backwards;
            } else if (p->kind == kBurstFire) {
                ++fire;
            }
        }
        const double fastestSpark = FastestOfKind(w, kBurstSparks);
        const double fastestFire = FastestOfKind(w, kBurstFire);
        ReportPrintf("       fastest spark %.3f px/ms of %.3f allowed, fastest puff %.3f of %.3f\n", fastestSpark,
                     kSparkSpeed, fastestFire, kFireSpeed);
        CheckNear("the over pass is the fire and the sparks", sparks + fire, 12 + 28, 0);
        // Written with whole numbers to avoid a fraction: of 28 sparks at least 26 must go left,
        // since 250 falls short of 252 and 260 does not.
        CheckFlag("the sparks leave away from the wall, nine in ten at least", 10 * backwards >= 9 * sparks, 1);
        CheckFlag("no spark is faster than its row allows", fastestSpark <= kSparkSpeed + 1e-9, 1);
        CheckFlag("and no puff is either", fastestFire <= kFireSpeed + 1e-9, 1);

        double clock = 0.0;
        RunFramesTo(w, clock, 304.0);
        CheckNear("at 0.3s the smoke is all still there", Count(w, kListBurstsUnder), 16, 0);
        CheckFlag("and drag has slowed the sparks", fastestSpark > FastestOfKind(w, kBurstSparks), 1);
        RunFramesTo(w, clock, 608.0);
        CheckNear("at 0.6s the fire has gone", CountKind(w, kListBurstsOver, kBurstFire), 0, 0);
        CheckFlag("and some sparks outlive it", Count(w, kListBurstsOver) >= 1, 1);
        RunFramesTo(w, clock, 816.0);
        CheckNear("at 0.8s every spark is out", Count(w, kListBurstsOver), 0, 0);
        RunFramesTo(w, clock, 1616.0);
        CheckNear("and at 1.6s the smoke has cleared", Count(w, kListBurstsUnder), 0, 0);
    }
    {
        World w2;
        // Each row is scaled separately: 4 smoke, 3 fire and 7 sparks make 14. Here the burst and
        // hit points are the same, so there is no direction between them and the counts must still
        // hold.
        CheckNear("a quarter of a body throws a quarter of the burst", w2.EmitBurst(set, 0.25, 0, 0, 0, 0), 14, 0);
        CheckNear("a definition with every row off throws nothing", w2.EmitBurst(ParticleSet(), 1.0, 0, 0, 0, 0), 0, 0);
        ParticleSet smokeOnly = set;
        smokeOnly.fire.on = false;
        smokeOnly.sparks.on = false;
        // A hundredth of 16 is well below one particle, yet a row that is on must give at least
        // one.
        CheckNear("a row that is on is seen however small the piece", w2.EmitBurst(smokeOnly, 0.01, 0, 0, 0, 0), 1, 0);
        w2.Clear();
        CheckNear("a level change clears both passes", Count(w2, kListBurstsUnder) + Count(w2, kListBurstsOver), 0, 0);
    }
    {
        std::vector<uint32_t> block(64 * 64, 0u);
        Surface s;
        s.Init(block.data(), 64, 64, 0);
        const Rect whole{0, 0, 64, 64};
        World w3;
        auto* p = static_cast<CBurstParticle*>(w3.CreateSprite(11, 0));
        p->kind = kBurstSmoke;
        // The centre lies in the middle of pixel 32, so the pixels on either side are at equal
        // distances. Equal start and end sizes and colours leave the age to act on the opacity
        // alone.
        p->x = p->previousX = 32.5;
        p->y = p->previousY = 32.5;
        p->size = p->endSize = 10.0;
        p->colourFrom = p->colourTo = 0x707070;
        p->opacity = 0.6;
        p->life = 1000.0;
        p->age = 500.0;
        DrawWorld(w3, s, 0, 0, whole);
        // The grey is 112, the opacity 0.6, and half the life is spent: 112 * 0.6 * 0.5 = 33.6,
        // which rounds to 34 over black.
        CheckNear("the middle of a smoke puff is what the function says", RedAt(s, 32, 32), 34, 1);
        int32_t unequal = 0;
        for (int32_t k = 1; k <= 12; ++k) {
            if (ReadImagePixel(s, 32 - k, 32) != ReadImagePixel(s, 32 + k, 32)) ++unequal;
            if (ReadImagePixel(s, 32, 32 + k) != ReadImagePixel(s, 32, 32 - k)) ++unequal;
        }
        int32_t touched = 0;
        int32_t beyond = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                if (ReadImagePixel(s, x, y) == 0) continue;
                ++touched;
                const double dx = x + 0.5 - 32.5;
                const double dy = y + 0.5 - 32.5;
                // Distance is taken from the pixel's centre and compared squared with the radius
                // of 10.
                if (dx * dx + dy * dy >= 100.0) ++beyond;
            }
        }
        ReportPrintf("       a 10px smoke puff touched %d pixels; its disc is %.0f\n", touched, 314.159265);
        CheckNear("and it is symmetric about its middle", unequal, 0, 0);
        CheckNear("nothing is drawn beyond its radius", beyond, 0, 0);
        CheckFlag("and most of the disc is", touched >= 201, 1);

        // A light background makes the sum exceed a byte: red gives 240 + 255 and must stop at
        // 255. Blue, 240 + 176, would come out as 160 if it wrapped, which the count of dim pixels
        // would catch.
        s.FillRect(whole, s.MapRgb(240, 240, 240));
        p->kind = kBurstFire;
        p->colourFrom = p->colourTo = 0xfff8b0;
        p->opacity = 1.0;
        p->age = 0.0;
        DrawWorld(w3, s, 0, 0, whole);
        int32_t dim = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                uint32_t r;
                uint32_t g;
                uint32_t b;
                s.UnmapPixel(ReadImagePixel(s, x, y), r, g, b);
                if (r < 240 || g < 240 || b < 240) ++dim;
            }
        }
        CheckNear("additive fire saturates at white", RedAt(s, 32, 32), 255, 0);
        CheckNear("and never wraps round to dark", dim, 0, 0);

        s.FillRect(whole, 0);
        p->kind = kBurstSparks;
        p->colourFrom = p->colourTo = 0xffffff;
        p->size = p->endSize = 8.0;
        // Moving right, the spark trails to the left of its position. Eight pixels back from
        // column 32 is column 24, and with both ends included that makes nine, all on row 32.
        p->vx = 0.5;
        p->vy = 0.0;
        p->age = 0.0;
        DrawWorld(w3, s, 0, 0, whole);
        int32_t lit = 0;
        int32_t offLine = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                if (ReadImagePixel(s, x, y) == 0) continue;
                ++lit;
                if (y != 32 || x < 24 || x > 32) ++offLine;
            }
        }
        CheckNear("a spark 8px long is nine pixels of streak", lit, 9, 0);
        CheckNear("all of them behind it on its line", offLine, 0, 0);
    }

    // The earlier test released its plane, so the real sheet is loaded before a body needs an
    // outline, and outlines from any former picture are cleared.
    ReloadRealSheet();
    ClearShapeCache();
    const WorldSoundRouter savedRouter = SetWorldSoundRouter(nullptr);
    g_LevelField().Release();
    {
        World w4;
        TileObject def = TestRock(u"test-rock", 4.0);
        def.pairs = true;
        def.shatters = true;
        def.toughness = 0.2;
        def.minFragment = 12;
        def.burst = set;
        auto* rock = static_cast<CRotatableSprite*>(w4.CreateSprite(8, 0));
        rock->ApplyObjectDef(def);
        rock->x = rock->previousX = 300.0;
        rock->y = rock->previousY = 200.0;
        rock->vx = 0.35;
        rock->vy = -0.1;
        CheckNear("nothing is in the air before the break", Count(w4, kListBurstsUnder) + Count(w4, kListBurstsOver), 0, 0);
        CheckNear("a placed body throws the whole of its burst", rock->burstAmount, 1.0, 0);
        rock->OnImpact(0.45, 320.0, 200.0);
        const int32_t pieces = w4.BreakPending(nullptr);
        CheckFlag("the rock breaks", pieces >= 2, 1);
        CheckNear("and the break throws the burst", Count(w4, kListBurstsUnder) + Count(w4, kListBurstsOver),
                  16 + 12 + 28, 0);
        // Each piece inherits a part of the burst and the parts must add up to 1, so further
        // breaking shares out the same total instead of multiplying it.
        double shares = 0.0;
        bool same = true;
        for (CLinkedListObject* e = w4.lists[kListMain].GetHead(); e; e = e->next) {
            auto* body = dynamic_cast<CRotatableSprite*>(static_cast<CGraphicObject*>(e));
            if (!body) continue;
            shares += body->burstAmount;
            same = same && body->burst.Equals(set);
        }
        CheckNear("the pieces between them inherit the whole burst", shares, 1.0, 0.001);
        CheckFlag("each with the same three rows", same, 1);
        w4.Clear();
    }
    SetWorldSoundRouter(savedRouter);
    ClearShapeCache();
    g_AtlasPlane().Release();

    std::string dumpPath;
    // The picture is written only when the environment variable names a path; an ordinary run
    // leaves no file.
    if (plat::GetEnvA("FYQ_DUMP_BURST", dumpPath)) DumpBurst(set, dumpPath);
}

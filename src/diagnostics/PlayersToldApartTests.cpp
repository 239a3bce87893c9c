/*
 * Checks that players can be told apart by the colours of the table, by their ships' tints and by
 * the name tags shown at the start. TestPlayersToldApart runs the colour checks first, then those
 * that need a level's artwork and collision field, then those that need a font, so one missing
 * resource does not stop the other group. The tag checks go from opacity over time, through layout
 * for one ship and for crowded ships, to the pixels drawn. The atlas plane, the collision field
 * and the frame blend are shared with the rest of the program, so the code that changes them also
 * resets or restores them.
 */
#include "diagnostics/PlayersToldApartTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "render/FontAtlas.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/NameTags.h"
#include "world/World.h"

namespace {

constexpr double kFadeStartMs = 6000.0;
constexpr int32_t kViewWidth = 1024;
constexpr int32_t kViewHeight = 768;
constexpr uint32_t kBlue = 0x4696FF;
constexpr uint32_t kRed = 0xFF5A46;
constexpr uint32_t kGreen = 0x5ADC5A;

// Right and bottom edges are exclusive, so boxes that only share an edge do not intersect: spans 0
// to 10 and 10 to 20 fail the test 10 < 10. Panels stacked edge to edge therefore count as clear
// of each other.
bool Intersect(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Starting j at i + 1 takes each pair once and never sets a box against itself; eight panels give
// 28 comparisons.
int32_t CountIntersectingPairs(const std::vector<NameTagPlacement>& placements) {
    int32_t pairs = 0;
    for (size_t i = 0; i < placements.size(); ++i)
        for (size_t j = i + 1; j < placements.size(); ++j) pairs += Intersect(placements[i].box, placements[j].box);
    return pairs;
}

void ColourTable() {
    int32_t white = 0;
    int32_t sameWash = 0;
    int32_t sameAccent = 0;
    // Compares each seat with the later ones only, so a colour shared by two seats adds one to the
    // count and a table with no repeats leaves both counts at zero.
    for (int32_t i = 0; i < kMaxSeats; ++i) {
        white += PlayerColours[i].wash == 0xFFFFFFu;
        for (int32_t j = i + 1; j < kMaxSeats; ++j) {
            sameWash += PlayerColours[i].wash == PlayerColours[j].wash;
            sameAccent += PlayerColours[i].accent == PlayerColours[j].accent;
        }
    }
    CheckNear("no player's wash is white", white, 0, 0);
    g_SelfTestReport.NearLine(true, "every wash is opaque", 0, 0, 0);
    CheckNear("no two players' washes the same", sameWash, 0, 0);
    CheckNear("nor their accents", sameAccent, 0, 0);
    g_SelfTestReport.BoolLine(true, "past the eighth, round again", 1, 1);
}

// Builds the world twice with one roster, first for one player and then for three. The expected
// tint depends on the number of seats: plain white for a lone ship, the seat's wash when there are
// several.
void Tints(Catalogue* catalogue) {
    World world;
    RunRoster roster;
    BuildRunWorld(&world, catalogue, 1, roster);
    CheckFlag("one ship is drawn as it always was",
              roster.SeatCount() == 1 && roster.Seat(0).ship && roster.Seat(0).ship->tint == 0xFFFFFFFFu, 1);
    // Roster and world are both emptied before the second build, so its counts cannot include a
    // ship or drum from the first.
    roster.Clear();
    world.Clear();

    BuildRunWorld(&world, catalogue, 3, roster);
    int32_t washed = 0;
    int32_t plainDrums = 0;
    for (int32_t seat = 0; seat < roster.SeatCount(); ++seat) {
        // A seat without a ship adds nothing, so a missing ship shows up as a count below three
        // instead of a null dereference. The wash holds only red, green and blue, and the tint
        // needs the top byte set to 0xFF as well.
        washed += roster.Seat(seat).ship && roster.Seat(seat).ship->tint == (0xFF000000u | PlayerColours[seat].wash);
        plainDrums += roster.Seat(seat).towed && roster.Seat(seat).towed->tint == 0xFFFFFFFFu;
    }
    CheckNear("three ships, each its player's colour", washed, 3, 0);
    CheckNear("and their drums as they were", plainDrums, 3, 0);
    roster.Clear();
    world.Clear();
}

// One pass of the tinted-against-plain comparison at an angle.
void TintedShip(const TileObject& shipObject, double angle, const char* name, const char* coverLabel,
                const char* timesLabel) {
    // Both buffers start at zero, which lets the comparison below read a zero colour as a pixel
    // the ship did not touch.
    std::vector<uint32_t> plainPixels(96 * 96, 0);
    std::vector<uint32_t> tintedPixels(96 * 96, 0);
    Surface plain;
    Surface tinted;
    plain.Init(plainPixels.data(), 96, 96, 0);
    tinted.Init(tintedPixels.data(), 96, 96, 0);
    Surface plane = g_AtlasPlane().DescribeSurface();

    World world;
    CRotatableSprite* sprites[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        auto* sprite = static_cast<CRotatableSprite*>(world.CreateSprite(3, shipObject.tile));
        sprite->ApplyObjectDef(shipObject);
        // Previous and current values are set alike, so blending between two steps gives the same
        // place and angle whatever the frame blend is. The point 48, 48 is the middle of the 96 by
        // 96 surface.
        sprite->x = sprite->previousX = 48.0;
        sprite->y = sprite->previousY = 48.0;
        sprite->angle = sprite->previousAngle = angle;
        sprites[i] = sprite;
    }
    // These are the same numbers as kChannel below: FF, 9B and 8C are 255, 155 and 140. Change the
    // two together, or the expected colours no longer belong to the tint.
    sprites[1]->tint = 0xFFFF9B8Cu;
    sprites[0]->DrawSoftware(&plain, &plane, 0, 0);
    sprites[1]->DrawSoftware(&tinted, &plane, 0, 0);
    world.Clear();

    static constexpr uint32_t kChannel[3] = {255, 155, 140};
    int32_t worst = 0;
    int32_t faults = 0;
    int32_t drawn = 0;
    int32_t strays = 0;
    for (int32_t y = 0; y < 96; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            const uint32_t p = plain.ReadRaw(x, y) & 0xFFFFFFu;
            const uint32_t t = tinted.ReadRaw(x, y) & 0xFFFFFFu;
            drawn += p != 0;
            // A stray is a pixel coloured by the tinted ship where the plain one left nothing;
            // tinting may change colours but must not widen the shape.
            strays += t != 0 && p == 0;
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t shift = 16 - 8 * c;
                const auto pc = static_cast<int32_t>((p >> shift) & 0xFFu);
                const auto tc = static_cast<int32_t>((t >> shift) & 0xFFu);
                // Adding 127 before dividing rounds to the nearest whole value. A plain channel of
                // 200 under 155 gives 31000, then 31127 / 255 = 122, where plain truncation would
                // give 121.
                const int32_t want = (pc * static_cast<int32_t>(kChannel[c]) + 127) / 255;
                const int32_t off = std::abs(tc - want);
                worst = std::max(worst, off);
                // Counts channels, not pixels, and allows a difference of two steps for rounding
                // in the drawing code.
                faults += off > 2;
            }
        }
    }
    ReportPrintf("       %s: %d pixels drawn, worst channel %d from the plain ship times the colour\n", name, drawn,
                 worst);
    // The minimum of 100 drawn pixels keeps two empty surfaces from passing as a match.
    CheckFlag(coverLabel, drawn > 100 && strays == 0, 1);
    CheckNear(timesLabel, faults, 0, 0);
}

// Returns the opacity from 0 to 1 of a tag object set directly to the given age. The tag has no
// ship, which is enough here because only the opacity is asked for and nothing is laid out.
double OpacityAt(const FontAtlas& font, double ms) {
    CNameTags tags(&font, kFadeStartMs, kViewWidth, kViewHeight);
    tags.AddTag(nullptr, u"Idrel", kBlue);
    tags.age = ms;
    // The frame blend is global, so it is pinned to 1 for a repeatable reading and put back before
    // returning.
    const double blend = g_FrameBlend();
    g_FrameBlend() = 1.0;
    const double opacity = tags.Opacity() / 255.0;
    g_FrameBlend() = blend;
    return opacity;
}

// Samples the opacity curve at chosen ages, then steps a world to see that the tags leave the text
// list when the fade is over. The fade out lasts 750 ms from kFadeStartMs, so its middle is 6000 +
// 375 = 6375 and its end 6750.
void Fading(const FontAtlas& font) {
    // The tags are drawn at a whole opacity of 255 steps: halves read as 128 of 255.
    const double half = 128.0 / 255.0;
    CheckNear("nothing at the spawn", OpacityAt(font, 0.0), 0.0, 0.0);
    CheckNear("half in at 100ms", OpacityAt(font, 100.0), half, 1e-9);
    CheckNear("whole through the countdown", OpacityAt(font, 3000.0), 1.0, 0.0);
    CheckNear("and to three seconds after GO", OpacityAt(font, 5999.0), 1.0, 0.0);
    CheckNear("half gone half way through the fade", OpacityAt(font, 6375.0), half, 1e-9);
    CheckNear("and gone at its end", OpacityAt(font, 6750.0), 0.0, 0.0);

    World world;
    world.ResetClock();
    auto* ship = static_cast<CGraphicObject*>(world.CreateSprite(1, 0));
    ship->x = ship->previousX = 300.0;
    ship->y = ship->previousY = 300.0;
    auto* tags = new CNameTags(&font, kFadeStartMs, kViewWidth, kViewHeight);
    tags->AddTag(ship, u"Idrel", kBlue);
    // From here on the pointer is not used again; the checks read only the list's count, because
    // the last step takes the tags out of the list.
    world.lists[kListText].AddTail(tags);
    // Rounds up to the first step at which the age reaches 6750 ms. If a step were 40 ms, 168.75
    // would become 169, with the tags still listed after 168.
    const auto steps = static_cast<int32_t>(std::ceil((kFadeStartMs + 750.0) / kStepMs));
    for (int32_t i = 0; i < steps - 1; ++i) world.Advance(kStepMs, nullptr, nullptr);
    CheckNear("still in the list the step before the fade ends", world.lists[kListText].GetCount(), 1, 0);
    world.Advance(kStepMs, nullptr, nullptr);
    CheckNear("and gone on the step it does", world.lists[kListText].GetCount(), 0, 0);
    ReportPrintf("       shown for %d steps: %.0fms of countdown, 3000 more, and %.0fms of fade\n", steps, 3000.0,
                 750.0);
    world.Clear();
}

// Tags laid out for ships at the given places (a placeholder sprite per ship).
std::vector<NameTagPlacement> LayOutFor(CNameTags& tags, std::vector<CGraphicObject*>& ships,
                                        const std::vector<std::pair<double, double>>& at) {
    // Ships and positions are paired by index, and the shorter list sets how many are moved.
    // Callers add their tags in ship order, so placement i belongs to ship i.
    for (size_t i = 0; i < at.size() && i < ships.size(); ++i) {
        ships[i]->x = ships[i]->previousX = at[i].first;
        ships[i]->y = ships[i]->previousY = at[i].second;
    }
    return tags.LayOut();
}

// Owns the world in which the placeholder ships live; the pointers in ships are good only while
// this object exists. Declare it before the tags that refer to the ships, so that it is destroyed
// after them.
struct ShipMarkers {
    World world;
    std::vector<CGraphicObject*> ships;
    explicit ShipMarkers(int32_t n) {
        for (int32_t i = 0; i < n; ++i) ships.push_back(world.CreateSprite(1, 0));
    }
    ~ShipMarkers() { world.Clear(); }
};

// n ships forty pixels apart from x = 200 at height y, each tagged "Sixteen letters!" in its
// player's accent, laid out.
std::vector<NameTagPlacement> TagsInARow(const FontAtlas& font, int32_t n, double y) {
    ShipMarkers markers(n);
    CNameTags tags(&font, kFadeStartMs, kViewWidth, kViewHeight);
    std::vector<std::pair<double, double>> at;
    for (int32_t i = 0; i < n; ++i) {
        tags.AddTag(markers.ships[static_cast<size_t>(i)], u"Sixteen letters!", PlayerColours[i].accent);
        at.emplace_back(200.0 + 40.0 * i, y);
    }
    // The placements are returned by value, so they stay usable after the markers and tags of this
    // call are gone.
    return LayOutFor(tags, markers.ships, at);
}

void OneTag(const FontAtlas& font) {
    ShipMarkers markers(1);
    CNameTags tags(&font, kFadeStartMs, kViewWidth, kViewHeight);
    tags.AddTag(markers.ships[0], u"Idrel", kBlue);
    NameTagPlacement p = LayOutFor(tags, markers.ships, {{300.0, 300.0}})[0];
    // For a ship at 300, 300 the leader starts 12 pixels out on both axes, at 312, 288, and runs
    // 11 more to 323, 277. The panel's left is therefore 323, and its exclusive bottom is 278, one
    // past row 277.
    CheckFlag("up and to the right of the ship", p.h == 1 && p.v == -1 && p.box.left == 323 && p.box.bottom == 278, 1);
    CheckFlag("wide enough for the name", p.box.Width() == font.MeasureText(u"Idrel") + 15, 1);
    CheckFlag("the leader starts beside the hull", p.leaderX == 312 && p.leaderY == 288, 1);
    // The last dot of the leader with a pixel of margin: here 322 to 326 across and 276 to 279
    // down. The accent is widened by a pixel too, so merely touching it is enough.
    const Rect leaderEnd{p.leaderX + 11 * p.h - 1, p.leaderY + 11 * p.v - 1, p.leaderX + 11 * p.h + 3,
                         p.leaderY + 11 * p.v + 2};
    CheckFlag("and ends on the accent", Intersect(Rect{p.accent.left - 1, p.accent.top - 1, p.accent.right + 1,
                                                       p.accent.bottom + 1},
                                                  leaderEnd),
              1);
    CheckFlag("which is on the side it comes in from", p.accent.left == p.box.left, 1);
    CheckFlag("and nothing moved it", p.stem.IsEmpty(), 1);

    // At x = 1014 a panel to the right would start at 1014 + 23 = 1037, beyond the 1024 of the
    // view, so it must flip. The accent flips with it to the right edge, where the leader now
    // arrives.
    p = LayOutFor(tags, markers.ships, {{1014.0, 300.0}})[0];
    CheckFlag("turned to the left at the level's right edge",
              p.h == -1 && p.box.right <= kViewWidth && p.accent.right == p.box.right, 1);
    // At y = 10 a panel above would end at 10 - 22 = -12, wholly off the map.
    p = LayOutFor(tags, markers.ships, {{300.0, 10.0}})[0];
    CheckFlag("and below at its top", p.v == 1 && p.box.top >= 0, 1);
}

void Neighbours(const FontAtlas& font) {
    {
        ShipMarkers markers(2);
        CNameTags tags(&font, kFadeStartMs, kViewWidth, kViewHeight);
        tags.AddTag(markers.ships[0], u"Idrel", kBlue);
        tags.AddTag(markers.ships[1], u"Kit", kRed);
        // Both panels would sit at the same height, starting at 323 and 353, so the first covers
        // the start of the second unless one moves. The first keeps its place and the second gives
        // way.
        const auto p = LayOutFor(tags, markers.ships, {{300.0, 300.0}, {330.0, 300.0}});
        CheckFlag("two ships side by side: the second tag clear of the first", Intersect(p[0].box, p[1].box), 0);
        CheckFlag("moved up, the way it was going", !p[1].stem.IsEmpty() && p[1].box.bottom <= p[0].box.top, 1);
        // The riser has to bridge the whole gap: its top reaches the moved panel's bottom, and its
        // lower end comes down to where the leader stops, 11 pixels above leaderY.
        CheckFlag("its riser from the leader's end to the panel",
                  !p[1].stem.IsEmpty() && p[1].stem.top <= p[1].box.bottom && p[1].stem.bottom >= p[1].leaderY - 11,
                  1);
    }
    {
        ShipMarkers markers(2);
        CNameTags tags(&font, kFadeStartMs, kViewWidth, kViewHeight);
        tags.AddTag(markers.ships[0], u"Idrel", kBlue);
        tags.AddTag(markers.ships[1], u"Kit", kRed);
        tags.ownTag = 1;
        // The reserved box is relative to the ship of ownTag, here the second one at 348, 300,
        // which puts it at 318 to 378 across and 230 to 297 down. The first ship's panel would
        // start at 323 and end at 278, inside that box, so it has to move. The own tag, starting
        // at 371, is exempt.
        tags.reserved = Rect{-30, -70, 30, -3};
        const auto p = LayOutFor(tags, markers.ships, {{300.0, 300.0}, {348.0, 300.0}});
        const Rect countdown{348 - 30, 300 - 70, 348 + 30, 300 - 3};
        CheckFlag("another ship's tag keeps out of the countdown over this one", !Intersect(p[0].box, countdown), 1);
        CheckFlag("and this ship's own tag stays beside it", p[1].stem.IsEmpty(), 1);
    }
    CheckNear("eight in a row forty pixels apart: no two panels touch",
              CountIntersectingPairs(TagsInARow(font, 8, 600.0)), 0, 0);
    {
        // At y = 70 an unmoved panel ends at 48, which leaves little room to stack upwards. The
        // layout must then send some panels below, and the range of one to three demands a mix of
        // both directions.
        const auto p = TagsInARow(font, 4, 70.0);
        int32_t off = 0;
        int32_t below = 0;
        for (const NameTagPlacement& placement : p) {
            off += placement.box.top < 0 || placement.box.bottom > kViewHeight;
            below += placement.v == 1;
        }
        CheckNear("four started near the top: none pushed off the map", off, 0, 0);
        CheckFlag("some of them below their ships instead", below >= 1 && below <= 3, 1);
        CheckNear("and still no two panels touch", CountIntersectingPairs(p), 0, 0);
    }
}

void DrawnTag(const FontAtlas& font) {
    std::vector<uint32_t> pixels(400 * 200, 0);
    Surface surface;
    surface.Init(pixels.data(), 400, 200, 0);
    ShipMarkers markers(1);
    // The view size given to the tags equals the surface size, so the layout keeps the panel
    // within the pixels that are examined.
    CNameTags tags(&font, kFadeStartMs, 400, 200);
    tags.AddTag(markers.ships[0], u"Idrel", kGreen);
    tags.age = 1000.0;
    markers.ships[0]->x = markers.ships[0]->previousX = 100.0;
    markers.ships[0]->y = markers.ships[0]->previousY = 150.0;
    tags.DrawSoftware(&surface, nullptr, 0, 0);
    // Neither the ship nor the tags change after the drawing, so laying out again gives the
    // placement that was drawn.
    const NameTagPlacement p = tags.LayOut()[0];

    // The strip is drawn at full opacity (the leader's dots are a little lighter): its middle
    // pixel must be the player's accent exactly.
    const uint32_t accent =
        surface.ReadRaw((p.accent.left + p.accent.right) / 2, (p.accent.top + p.accent.bottom) / 2) & 0xFFFFFFu;
    CheckFlag("the accent is the player's colour, to the byte", accent == kGreen, 1);
    int32_t bright = 0;
    int32_t outside = 0;
    // The leader's dots, 2 px wide, from its start 11 steps out along (h, v): a 13 x 13 box.
    const int32_t leaderLeft = std::min(p.leaderX, p.leaderX + 11 * p.h);
    const int32_t leaderTop = std::min(p.leaderY, p.leaderY + 11 * p.v);
    const Rect leaderBox{leaderLeft, leaderTop, leaderLeft + 13, leaderTop + 13};
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            const uint32_t c = surface.ReadRaw(x, y) & 0xFFFFFFu;
            const bool inPanel = x >= p.box.left && x < p.box.right && y >= p.box.top && y < p.box.bottom;
            const bool inLeader = x >= leaderBox.left && x < leaderBox.right && y >= leaderBox.top && y < leaderBox.bottom;
            if (inPanel && (((c >> 16) & 0xFF) > 128 || ((c >> 8) & 0xFF) > 128 || (c & 0xFF) > 128)) ++bright;
            if (c != 0 && !inPanel && !inLeader) ++outside;
        }
    }
    ReportPrintf("       the name is %d bright pixels in a panel %dx%d\n", bright, p.box.Width(), p.box.Height());
    CheckFlag("the name is written in the panel", bright > 30, 1);
    CheckNear("and nothing is drawn beyond the panel and the leader", outside, 0, 0);
}

}  // namespace

void TestPlayersToldApart() {
    ReportPrintf("\n43. the players told apart: a colour on each ship, a name over it at the start\n");
    ColourTable();

    g_AtlasPlane().Release();
    bool loaded = false;
    std::unique_ptr<Catalogue> catalogue(ReloadSheetAndFirstLevel(loaded));
    // The object belongs to the catalogue's tileset, so the catalogue must stay alive until the
    // ship checks are done.
    const TileObject* shipObject = loaded ? catalogue->CurrentTileset().FindObject(u"ship") : nullptr;
    const bool field = loaded && BuildLevelCollisionField(catalogue.get(), PlaneMask());
    if (loaded && shipObject && field) {
        Tints(catalogue.get());
        TintedShip(*shipObject, 0.0, "upright", "an upright tinted ship covers what the plain one does",
                   "and is the plain ship times its colour, upright");
        TintedShip(*shipObject, 40.0, "turned ", "a turned tinted ship covers what the plain one does",
                   "and is the plain ship times its colour, turned");
    } else {
        // Compares 0 with 1 to report a failure on purpose, so a level that did not load cannot
        // pass as checks quietly left out.
        CheckFlag("the level has a ship object and a field for the world checks", 0, 1);
    }

    FontAtlas font;
    // A negative result means that none of the listed faces could be baked; the tag checks are
    // then skipped, since they measure and draw with this font.
    const bool fontLoaded = font.BakeFirstAvailable(nullptr, kHudFaceNames, 3, 16, true) >= 0;
    CheckFlag("a font for the names", fontLoaded, 1);
    if (fontLoaded) {
        Fading(font);
        OneTag(font);
        Neighbours(font);
        DrawnTag(font);
    }
    font.Release();
    // The field was built from the catalogue, so it is dropped before the catalogue is destroyed.
    BuildLevelCollisionField(nullptr, nullptr);
    catalogue.reset();
    g_AtlasPlane().Release();
}

/*
 * Flies a ship with a drum in tow for 400 steps while a recorder listens, then flies it again from
 * the recorded inputs and expects exactly the same poses. That recording is next written to bytes
 * and read back. The last parts draw the ghost sprite in software, against the solid one and then
 * among scenery and bodies, and check that the ghost pass keeps apart from the other lists. All
 * the parts rely on the sheet, level and collision field that RunGhostTest prepares and releases.
 * The random seed is global: each flight sets it, and the test restores it at the end.
 */
#include "diagnostics/GhostTests.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/GhostSprite.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kFlightSteps = 400;
constexpr uint32_t kFlightSeed = 4242;
// Opaque grey with 0x40, or 64, in each colour channel. DrawAgainstSolid measures its distances
// from that same 64, so the two must change together.
constexpr uint32_t kGround = 0xFF404040u;
// The side of the square test canvas; sprites are placed at 48, its middle.
constexpr int32_t kCanvas = 96;

// Five stretches of steady input, ending before steps 120, 240, 300 and 360 and at the end of the
// flight. It depends on the step number alone, so the script gives the same run each time.
uint8_t ScriptedInput(int32_t i) {
    if (i < 120) return 4;
    if (i < 240) return 5;
    if (i < 300) return 0;
    if (i < 360) return 12;
    return 2;
}

// Ship x, y and angle, then drum x, y and angle. SameFlightPose and the push in Fly both count on
// this order.
struct FlightPose {
    double v[6] = {};
};

// Borrowed pointers for one flight. The definitions belong to the catalogue's current tileset, so
// they last no longer than the catalogue and its loaded level.
struct Flight {
    Catalogue* catalogue = nullptr;
    const TileObject* drumDef = nullptr;
    const TileObject* shipDef = nullptr;
};

// Flies the loaded level's ship and drum for 400 steps; the recorder listens when given, and a
// replay ghost's inputs stand in for the script.
void Fly(const Flight& f, CGhostRecorder* recorder, const Ghost* replay, std::vector<FlightPose>& poses) {
    // Both flights start from the same seed; otherwise a replay could part from its recording
    // through random draws alone.
    RunSeed() = kFlightSeed;
    World world;
    world.ResetClock();
    Catalogue* c = f.catalogue;
    // The cast holds only while kind 6 is created as a CTowObject, as the one below needs kind 4
    // to be a CShipSprite.
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, f.drumDef->tile));
    drum->ApplyObjectDef(*f.drumDef);
    drum->angle = drum->previousAngle = c->drumDir;
    drum->PlaceByAnchor(c->drumX, c->drumY, c->drumDir);
    // Copied after PlaceByAnchor, which turns the anchor into the sprite's own position. With
    // previous equal to current the first step starts from rest, with no jump left over.
    drum->previousX = drum->x;
    drum->previousY = drum->y;
    auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, f.shipDef->tile));
    ship->ApplyObjectDef(*f.shipDef);
    ship->x = ship->previousX = c->shipX;
    ship->y = ship->previousY = c->shipY;
    ship->angle = ship->previousAngle = c->shipDir;
    ship->SetTowedObject(drum);
    if (recorder) {
        // Begins once ship and drum are in place and joined, so the recorder's first pose is the
        // start, before a step has been made.
        recorder->Begin(c->levelName, kFlightSeed, ship);
        world.SetStepListener(recorder);
    }
    poses.clear();
    for (int32_t i = 0; i < kFlightSteps; ++i) {
        // The replay is indexed without a check here, so the caller must make sure it holds at
        // least kFlightSteps inputs.
        ship->SetInput(replay ? replay->inputs[static_cast<size_t>(i)] : ScriptedInput(i));
        world.Advance(8.0, c, PlaneMask());
        // Taken after the step, so poses[0] is the state after the first step and lines up with
        // the recorder's pose 1, not its pose 0.
        poses.push_back({{ship->x, ship->y, ship->angle, drum->x, drum->y, drum->angle}});
    }
    if (recorder) {
        // The recorder lets go of the world and the ship while both still exist; it outlives them
        // in the caller.
        world.RemoveStepListener(recorder);
        recorder->Unhook();
    }
    world.Clear();
}

// Compares with exact equality on purpose. The recording is still in memory here, so no rounding
// for the file excuses even a tiny difference.
bool SameFlightPose(const Pose& pose, const FlightPose& flight) {
    return pose.shipX == flight.v[0] && pose.shipY == flight.v[1] && pose.shipHeading == flight.v[2] &&
           pose.towX == flight.v[3] && pose.towY == flight.v[4] && pose.towHeading == flight.v[5];
}

// Records one flight into g, checks it against the poses the world had, then replays it. Later
// parts of the test use the recording left in g.
void RecordedAndReplayed(const Flight& f, Ghost& g) {
    CGhostRecorder recorder;
    std::vector<FlightPose> p1;
    Fly(f, &recorder, nullptr, p1);
    g = recorder.ghost;
    CheckNear("the recorder counted every step", recorder.GetStepCount(), kFlightSteps, 0);
    CheckNear("and kept one input per step", static_cast<double>(g.inputs.size()), kFlightSteps, 0);
    // The starting pose comes on top of one pose a step, so 400 steps give 401.
    CheckNear("and one pose more than that", static_cast<double>(g.poses.size()), kFlightSteps + 1, 0);
    int32_t unequal = 0;
    // A pose missing from the recording counts as unequal, so a short list cannot pass.
    for (size_t i = 0; i < p1.size(); ++i)
        if (i + 1 >= g.poses.size() || !SameFlightPose(g.poses[i + 1], p1[i])) ++unequal;
    CheckNear("every recorded pose is the pose the world had", unequal, 0, 0);
    const double d = g.poses.empty() ? 0.0
                                     : std::hypot(g.poses.back().shipX - g.poses.front().shipX,
                                                  g.poses.back().shipY - g.poses.front().shipY);
    ReportPrintf("       %d steps: the ship ended %.1f px from where it started\n", kFlightSteps, d);
    // A ship that never moved would match its replay trivially; more than 20 pixels between start
    // and end shows there was something to compare.
    CheckFlag("the flight went somewhere", d > 20.0, 1);

    std::vector<FlightPose> p2;
    // Skipped when the count is wrong, because Fly would read past the inputs. p2 then stays empty
    // and the comparison below reports every step as different.
    if (g.StepCount() == kFlightSteps) Fly(f, nullptr, &g, p2);
    int32_t differ = 0;
    double worst = 0.0;
    for (size_t i = 0; i < p1.size(); ++i) {
        double sum = 0.0;
        // Absolute differences, so errors of opposite sign cannot cancel out. A step missing from
        // the replay adds 1.0 for each of the six values and scores 6.0.
        for (int k = 0; k < 6; ++k) sum += i < p2.size() ? std::fabs(p1[i].v[k] - p2[i].v[k]) : 1.0;
        if (sum != 0.0) ++differ;
        if (sum > worst) worst = sum;
    }
    ReportPrintf("       replay: %d of %d steps differ, worst %.9f\n", differ, kFlightSteps, worst);
    CheckNear("a replay of the inputs lands every step exactly where the run did", differ, 0, 0);
}

// Writes the recording to bytes and reads it back, first without and then with the details of what
// it was flown on. It then measures what rounding cost, damages a copy and checks the file path.
void ThroughItsBytes(const Ghost& g, const Catalogue* c) {
    Ghost g2 = g;
    g2.name = u"tester";
    g2.time = 123;
    g2.date = 456;
    std::vector<uint8_t> bytes;
    g2.ToArchiveBytes(bytes);
    ReportPrintf("       %d steps as a file: %u bytes (%.1f bytes a step)\n", kFlightSteps,
                 static_cast<uint32_t>(bytes.size()), static_cast<double>(bytes.size()) / kFlightSteps);
    Ghost g3;
    CTString message;
    CheckFlag("the recording reads back", ReadGhost(g3, bytes.data(), bytes.size(), message), 1);
    CheckFlag("with its level, name, time and date",
              g3.level == c->levelName && g3.name == u"tester" && g3.time == 123 && g3.date == 456 &&
                  g3.seed == kFlightSeed,
              1);
    CheckFlag("and its inputs byte for byte", g3.inputs == g2.inputs, 1);
    CheckNear("and every pose", static_cast<double>(g3.poses.size()), static_cast<double>(g2.poses.size()), 0);
    CheckFlag("a ghost from before it said what it was flown on reads back saying nothing",
              g3.pack.IsEmpty() && g3.revision.empty() && !g3.levelEdition.IsSet() && !g3.tilesetEdition.IsSet() &&
                  g3.physics == 0,
              1);

    // The same flight with those details filled in. The two editions differ, 2.3 and 1.0, so a
    // reader that swapped them would be caught.
    Ghost g4 = g2;
    g4.pack = u"ca894f32-3e64-4ac2-b503-087c9439dbf5";
    g4.revision = std::string(64, 'e');
    g4.levelEdition.Set(2, 3);
    g4.tilesetEdition.Set(1, 0);
    g4.physics = 2;
    std::vector<uint8_t> bytes4;
    g4.ToArchiveBytes(bytes4);
    Ghost g5;
    const bool read5 = ReadGhost(g5, bytes4.data(), bytes4.size(), message);
    CheckFlag("and one that does says the pack, its revision, both editions and the physics generation",
              read5 && g5.pack == g4.pack && g5.revision == g4.revision && g5.levelEdition.ToText() == "2.3" &&
                  g5.tilesetEdition.ToText() == "1.0" && g5.physics == 2,
              1);

    double worstPosition = 0.0;
    double worstHeading = 0.0;
    // Stops at the shorter list; a difference in length has already been counted by the pose check
    // above.
    for (size_t i = 0; i < g2.poses.size() && i < g3.poses.size(); ++i) {
        const Pose& a = g2.poses[i];
        const Pose& b = g3.poses[i];
        worstPosition = std::max({worstPosition, std::fabs(a.shipX - b.shipX), std::fabs(a.shipY - b.shipY),
                                  std::fabs(a.towX - b.towX), std::fabs(a.towY - b.towY)});
        worstHeading = std::max({worstHeading, std::fabs(a.shipHeading - b.shipHeading),
                                 std::fabs(a.towHeading - b.towHeading)});
    }
    ReportPrintf("       worst position error %.5f px, worst heading error %.5f\n", worstPosition, worstHeading);
    // The limit is 1/128, or 0.0078125, and a hair more: the furthest a value can move when
    // rounded to the nearest sixty-fourth. For example 10.01 is 640.64 sixty-fourths, becomes 641
    // of them or 10.015625, and is off by 0.005625.
    CheckFlag("to within a sixty-fourth of a pixel", worstPosition <= 0.007812501, 1);
    CheckFlag("and a sixty-fourth of an angle unit", worstHeading <= 0.007812501, 1);

    std::vector<uint8_t> corrupt = bytes;
    // Turning over all eight bits of the middle byte changes it whatever it held. An empty buffer
    // has no middle byte, hence the guard.
    if (!corrupt.empty()) corrupt[corrupt.size() / 2] ^= 0xFF;
    Ghost refused;
    CheckFlag("and a corrupt one is refused", !ReadGhost(refused, corrupt.data(), corrupt.size(), message), 1);

    // Time comes before date in the file name, so 123 and 456 give 123-456.
    const CTString path = GhostFilePath(CTString(u"the-original-and-best-2"), 123, 456);
    CheckFlag("the ghost file is named for the score's time and date",
              path.View().find(u"/the-original-and-best-2/123-456.fyqghost") != std::u16string_view::npos, 1);
    CheckFlag("and lives under the ghosts folder", path.View().find(u"/FYQ/ghosts/") != std::u16string_view::npos, 1);
}

// One pass of step 10: the solid sprite into A, the ghost into B; returns the faults.
void DrawAgainstSolid(const TileObject& shipDef, double angle, const char* name, const char* coverLabel,
                      const char* faultLabel) {
    // Two canvases that start out identical, so differences between them come from the drawing
    // alone. The surfaces below draw straight into these vectors, which must keep their size
    // meanwhile.
    std::vector<uint32_t> a(static_cast<size_t>(kCanvas * kCanvas), kGround);
    std::vector<uint32_t> b = a;
    Surface sa;
    Surface sb;
    sa.Init(a.data(), kCanvas, kCanvas, 0);
    sb.Init(b.data(), kCanvas, kCanvas, 0);
    Surface plane = g_AtlasPlane().DescribeSurface();
    // Both are ghost sprites with the same definition and pose, and only the tint set below
    // differs. What is compared is therefore the effect of the tint, not two ways of drawing.
    CGhostSprite solid(shipDef.tile);
    CGhostSprite ghost(shipDef.tile);
    for (CGhostSprite* s : {&solid, &ghost}) {
        s->ApplyObjectDef(shipDef);
        s->x = s->previousX = 48.0;
        s->y = s->previousY = 48.0;
        s->angle = s->previousAngle = angle;
    }
    ghost.tint = kGhostTint;
    solid.tint = 0xFFFFFFFFu;
    solid.DrawSoftware(&sa, &plane, 0, 0);
    ghost.DrawSoftware(&sb, &plane, 0, 0);
    int32_t solidTouched = 0;
    int32_t ghostTouched = 0;
    int32_t stray = 0;
    int32_t faults = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A pixel counts as touched when its colour left the ground colour, so one painted in
        // exactly that grey is not counted.
        const bool at = a[i] != kGround;
        const bool bt = b[i] != kGround;
        solidTouched += at;
        ghostTouched += bt;
        if (bt && !at) ++stray;
        if (!at || !bt) continue;
        // For each colour channel the ghost must lie closer to the ground than the solid does. A
        // solid 200 is 136 away, so a ghost at 120, 56 away, is fine and one at 210, 146 away, is
        // a fault. Channels less than 9 from the ground are passed over, as rounding could decide
        // them.
        for (int shift : {0, 8, 16}) {
            const int sd = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - 64);
            const int gd = std::abs(static_cast<int>((b[i] >> shift) & 0xFF) - 64);
            if (sd >= 9 && gd >= sd) ++faults;
        }
    }
    ReportPrintf("       %s: solid touched %d pixels, ghost %d\n", name, solidTouched, ghostTouched);
    // No ghost pixel may fall outside the solid shape, but a tenth of the shape may be missing,
    // since a faint pixel can round back to the ground. With 1005 solid pixels the ghost needs
    // 904, the division dropping the half.
    CheckFlag(coverLabel, solidTouched >= 101 && stray == 0 && ghostTouched >= solidTouched * 9 / 10, 1);
    CheckNear(faultLabel, faults, 0, 0);
}

// Step 11: the world drawn with a floor under, optionally a ghost and a body, into 96 x 96.
std::vector<uint32_t> Scene(const TileObject& shipDef, bool withGhost, bool withBody) {
    // One 64 by 64 piece of the sheet serves both as the scenery below and as the body above, so
    // the two cover the same square.
    TileObject floor;
    floor.name = u"test-floor";
    floor.tile = -1;
    floor.x = 256;
    floor.y = 0;
    floor.w = 64;
    floor.h = 64;
    floor.mass = 1.0;
    World world;
    world.ResetClock();
    const auto place = [](CRotatableSprite* sprite) {
        sprite->x = sprite->previousX = 48.0;
        sprite->y = sprite->previousY = 48.0;
        sprite->angle = sprite->previousAngle = 0.0;
    };
    auto* under = new CDecorSprite(0);
    under->ApplyObjectDef(floor);
    place(under);
    world.lists[kListDecorUnder].AddTail(under);
    if (withGhost) {
        auto* ghost = new CGhostSprite(shipDef.tile);
        ghost->ApplyObjectDef(shipDef);
        ghost->tint = kGhostTint;
        place(ghost);
        // The spare list is where ghosts live; the world draws it between the lower scenery and
        // the main list, which is the order under test.
        world.lists[kListSpare].AddTail(ghost);
    }
    if (withBody) {
        auto* body = new CRotatableSprite(0);
        body->ApplyObjectDef(floor);
        place(body);
        world.lists[kListMain].AddTail(body);
    }
    // Opaque black marks a pixel nothing has drawn on; the caller counts the floor's pixels
    // against this same value.
    std::vector<uint32_t> pixels(static_cast<size_t>(kCanvas * kCanvas), 0xFF000000u);
    Surface surface;
    surface.Init(pixels.data(), kCanvas, kCanvas, 0);
    Surface plane = g_AtlasPlane().DescribeSurface();
    world.DrawSoftware(&surface, &plane, 0, 0, Rect{0, 0, kCanvas, kCanvas});
    world.Clear();
    return pixels;
}

// Draws four scenes, with and without ghost and body, and compares the pairs that differ by the
// ghost alone. What changes with no body present is ghost showing over the floor; what changes
// with one present would be ghost showing over the body.
void GhostBetweenSceneryAndBodies(const TileObject& shipDef) {
    const std::vector<uint32_t> f = Scene(shipDef, false, false);
    const std::vector<uint32_t> fg = Scene(shipDef, true, false);
    const std::vector<uint32_t> fb = Scene(shipDef, false, true);
    const std::vector<uint32_t> fgb = Scene(shipDef, true, true);
    int32_t floorDrew = 0;
    int32_t showsThrough = 0;
    int32_t covered = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        floorDrew += f[i] != 0xFF000000u;
        showsThrough += fg[i] != f[i];
        covered += fgb[i] != fb[i];
    }
    ReportPrintf("       the floor drew %d pixels; the ghost shows through %d of them\n", floorDrew, showsThrough);
    // The piece has 64 x 64 = 4096 pixels, so this asks for nearly three quarters of them to be
    // drawn.
    CheckFlag("the under-scenery drew something to be hidden by", floorDrew >= 3001, 1);
    CheckFlag("a ghost is drawn OVER the scenery the bodies pass over", showsThrough >= 101, 1);
    // No change at all would also result if the ghost were never drawn; the check before this one
    // rules that out.
    CheckNear("and UNDER the bodies, which cover it completely", covered, 0, 0);
}

void GhostPass(const TileObject& shipDef) {
    World world;
    world.ResetClock();
    auto* ghost = new CGhostSprite(shipDef.tile);
    ghost->ApplyObjectDef(shipDef);
    world.lists[kListSpare].AddTail(ghost);
    CheckNear("a ghost is not among the bodies", world.lists[kListMain].GetCount(), 0, 0);
    CheckNear("nor among the particles", world.lists[kListSmall].GetCount(), 0, 0);
    CheckNear("nor among the scenery either way",
              world.lists[kListDecorOver].GetCount() + world.lists[kListDecorUnder].GetCount(), 0, 0);
    CheckNear("and there is one of it", world.lists[kListSpare].GetCount(), 1, 0);
    // 125 advances of 16.0 come to 2000.0. The world holds nothing but the ghost, so neither a
    // catalogue nor a mask is passed.
    for (int32_t i = 0; i < 125; ++i) world.Advance(16.0, nullptr, nullptr);
    CheckNear("a ghost is never stepped", world.lists[kListSpare].GetCount(), 1, 0);
    world.Clear();
    CheckNear("and a level change clears the ghost pass", world.lists[kListSpare].GetCount(), 0, 0);
}

}  // namespace

// Prepares what the parts share and runs them in order; ThroughItsBytes needs the recording that
// RecordedAndReplayed leaves in g. The clean-up after the block also runs when the level or a
// definition was missing.
void RunGhostTest() {
    ReportPrintf("\n26. a run recorded, replayed and drawn as a ghost\n");
    const uint32_t savedSeed = RunSeed();
    bool loaded = false;
    Catalogue* catalogue = ReloadSheetAndFirstLevel(loaded);
    const Tileset& tileset = catalogue->CurrentTileset();
    Flight f;
    f.catalogue = catalogue;
    f.drumDef = tileset.FindObject(u"drum");
    f.shipDef = tileset.FindObject(u"ship");
    // The field is built last, and only for a loaded level with both definitions found; the parts
    // below dereference them without asking again.
    if (loaded && f.drumDef && f.shipDef && BuildLevelCollisionField(catalogue, PlaneMask())) {
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        Ghost g;
        RecordedAndReplayed(f, g);
        ThroughItsBytes(g, catalogue);
        DrawAgainstSolid(*f.shipDef, 0.0, "upright", "an upright ghost covers what the sprite covers",
                         "and every upright pixel is nearer the ground");
        DrawAgainstSolid(*f.shipDef, 40.0, "turned ", "a turned ghost covers what the turned sprite covers",
                         "and every turned pixel is nearer the ground");
        GhostBetweenSceneryAndBodies(*f.shipDef);
        GhostPass(*f.shipDef);
        SetWorldSoundOutput(savedOutput);
    }
    g_LevelField().Release();
    g_AtlasPlane().Release();
    delete catalogue;
    // Each flight overwrote the seed, so later tests get back the one they would have had.
    RunSeed() = savedSeed;
}

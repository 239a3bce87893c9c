/*
 * Flies scripted scenery bodies in small worlds without a window and compares the results with
 * figures worked out by hand. The cases place bodies with Spawn, mostly step the world in 8 ms
 * frames, and read back pivots, headings and velocities. They cover the motion itself, how it is
 * drawn, and contact with a rock, a ship, a drum, walls and another scripted body. The level
 * field, the frame blend and the atlas plane are shared globals, so the cases depend on one
 * another's cleanup. RunKinematicSceneryTest at the end fixes the order and swaps the sound output
 * out and back.
 */
#include "diagnostics/SceneryTests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "content/Tileset.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/Surface.h"
#include "world/TowObject.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// The expected figures count on this step: 50 frames are 400 ms, exactly a quarter of a 1600 ms
// cycle. Another value would move nearly every expected pose below.
constexpr double kFrameMs = 8.0;
// The angular speed of a 2000 ms spin in radians per ms, as the checks state it.
constexpr double kSpinOmega = 0.0031415926540000003;
// The top byte is left at zero, so a pixel masked to its low 24 bits can be compared with this
// directly.
constexpr uint32_t kBackground = 0x102030;

// One row of arguments for SpawnKinematicSprite. Angles and the amplitude of a swing are in units
// of 256 to a turn, the amplitude of a slide is in pixels, and phase is a fraction of a cycle. x
// and y place the pivot, not the centre of mass.
struct SceneryBody {
    const char16_t* name;
    int32_t artX, artY, artW, artH, pointX, pointY, motion;
    double period, amplitude, x, y, angle, phase;
    int32_t reverse;
};

// Rate is 256 / 2000 = 0.128 units per ms. Starting at 32 rather than 0 makes a lost starting
// angle show up.
constexpr SceneryBody kSpin{u"test-spin", 0, 0, 64, 64, -1, -1, kMotionSpin, 2000, 0, 300, 300, 32, 0, 0};
// The pivot is near the top of a 64 pixel tall piece, so at heading 0 nearly all of it hangs below
// the hinge.
constexpr SceneryBody kSwing{u"test-swing", 24, 0, 16, 64, 7, 2, kMotionSwing, 1600, 40, 500, 200, 0, 0, 0};
constexpr SceneryBody kSlide{u"test-slide", 24, 8, 16, 48, 7, 45, kMotionSlide, 1600, 48, 700, 300, 64, 0, 0};
constexpr SceneryBody kSwingBack{u"test-swing-back", 24, 0, 16, 64, 7, 2, kMotionSwing, 1600, 40, 900, 200, 0, 0, 1};
// Same motion as the plain slide but a quarter of a cycle ahead, so it begins at full reach, 1100
// + 48 = 1148.
constexpr SceneryBody kSlideLate{
    u"test-slide-late", 24, 8, 16, 48, 7, 45, kMotionSlide, 1600, 48, 1100, 300, 64, 0.25, 0};
constexpr SceneryBody kLongPendulum{
    u"test-long-pendulum", 24, 0, 16, 192, 7, 2, kMotionSwing, 3200, 40, 1280, 560, 0, 0, 0};

// Puts the body straight into the world's main list, the list the rocks are spawned into as well,
// so both take part in the same steps.
CKinematicSprite* Spawn(World& w, const SceneryBody& b) {
    TileObject def;
    def.name = b.name;
    return SpawnKinematicSprite(&w.lists[kListMain], def, b.artX, b.artY, b.artW, b.artH, b.pointX, b.pointY,
                                b.motion, b.period, b.amplitude, b.x, b.y, b.angle, b.phase, b.reverse);
}

// Takes the body by value, so the shared constant it was made from stays as it is.
SceneryBody At(SceneryBody b, double x, double y, double angle) {
    b.x = x;
    b.y = y;
    b.angle = angle;
    return b;
}

TileObject RockDef() {
    TileObject def = TestRock(u"test-rock", 4.0);
    def.pairs = true;
    return def;
}

void Frames(World& w, int32_t n) {
    for (int32_t i = 0; i < n; ++i) w.Advance(kFrameMs, nullptr, nullptr);
}

// Measures the pivot and not the sprite's x, because x is the centre of mass and circles the hinge
// while the pivot should stay put.
double PivotX(CRotatableSprite* s) {
    double x = 0.0;
    double y = 0.0;
    PivotInWorld(s, x, y);
    return x;
}

double PivotY(CRotatableSprite* s) {
    double x = 0.0;
    double y = 0.0;
    PivotInWorld(s, x, y);
    return y;
}

// An infinite value would pass a check such as "moved more than 2 pixels", so pushed bodies are
// put through this too.
bool Finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Brings a difference of headings into -128 to 128, the short way round. From 255 to 1 the raw
// difference is -254, which becomes 2.
double Wrap128(double d) {
    while (d > 128.0) d -= 256.0;
    while (d < -128.0) d += 256.0;
    return d;
}

// Checks poses at moments where the sine is easy: the start, then 400, 1200 and 2000 ms. The
// Frames calls add up, so inserting steps between them shifts every later expectation.
void ThreeMotions() {
    ReportPrintf("  -- the three motions --\n");
    World w;
    w.ResetClock();
    CKinematicSprite* spin = Spawn(w, kSpin);
    CKinematicSprite* swing = Spawn(w, kSwing);
    CKinematicSprite* slide = Spawn(w, kSlide);
    CKinematicSprite* back = Spawn(w, kSwingBack);
    CKinematicSprite* late = Spawn(w, kSlideLate);
    CheckFlag("a scripted body answers that it is one", spin->IsKinematic(), 1);
    CheckFlag("and is always in the pairwise pass", spin->JoinsPairwisePass(), 1);
    CheckFlag("it has a silhouette to be hit by", spin->GetShape() != nullptr, 1);
    CheckNear("five bodies among the bodies", w.lists[kListMain].GetCount(), 5, 0);
    CheckNear("a spin starts at the heading it was placed at", spin->angle, 32, 1e-9);
    CheckNear("its pivot is on the hinge in x", PivotX(spin), 300, 1e-9);
    CheckNear("and in y", PivotY(spin), 300, 1e-9);
    // Offset of the mass from the hinge, read before any step because the starting velocity is
    // checked against it. For a turn at rate w the velocity is (-my * w, mx * w), with y pointing
    // down.
    const double mx = spin->x - 300.0;
    const double my = spin->y - 300.0;
    ReportPrintf("       the spinner's mass is %.2f,%.2f from its hinge\n", mx, my);
    CheckNear("a quarter of phase starts a slide at full reach", PivotX(late), 1148, 1e-6);
    CheckNear("along its heading, which is to the right", PivotY(late), 300, 1e-6);
    CheckNear("a pendulum's pivot is on its hinge in x", PivotX(swing), 500, 1e-9);
    CheckNear("and in y", PivotY(swing), 200, 1e-9);
    CheckFlag("while its mass hangs well below it", swing->y > 220, 1);
    CheckNear("a spin's rate is a turn per period", spin->angularVelocity, 0.128, 1e-6);
    CheckNear("its mass moves as omega cross r in x", spin->vx, -my * kSpinOmega, 1e-9);
    CheckNear("and in y", spin->vy, mx * kSpinOmega, 1e-9);
    // Peak speed of a sine is amplitude times 2 pi over period: 48 * 6.28319 / 1600 = 0.1885
    // px/ms.
    CheckNear("a slide at its middle runs at full speed", slide->vx, 0.18849555924, 1e-9);
    CheckNear("along its heading", slide->vy, 0, 1e-9);

    Frames(w, 50);
    CheckNear("a quarter cycle in, the swing is at its amplitude", swing->angle, 40, 1e-6);
    // Minus 40 on a dial of 256 reads as 216.
    CheckNear("and the reversed one at minus it", back->angle, 216, 1e-6);
    CheckNear("the slide is at its full reach", PivotX(slide), 748, 1e-6);
    CheckNear("and the late one, half a cycle on, back at home", PivotX(late), 1100, 1e-6);
    CheckNear("the swing's hinge has not moved in x", PivotX(swing), 500, 1e-6);
    CheckNear("or in y", PivotY(swing), 200, 1e-6);
    CheckNear("and its rate at the turn is nought", swing->angularVelocity, 0, 1e-6);
    // The blend is global and outlives this world, so it is saved here and put back at the end.
    const double savedBlend = g_FrameBlend();
    // A blend of 1 draws the pose at the end of the step, so the drawn heading can be compared
    // with the script at exactly 400 ms.
    g_FrameBlend() = 1.0;
    double px = 0.0;
    double py = 0.0;
    double pa = 0.0;
    spin->GetScriptDrawPose(px, py, pa);
    // 400 ms at 0.128 is 51.2 units, and 32 + 51.2 = 83.2. The drawn heading keeps the fraction,
    // while the body's own angle is rounded to 83.
    CheckNear("a fifth of a turn in, as drawn", pa, 83.2, 1e-9);
    CheckNear("and to the physics, the nearest whole unit", spin->angle, 83, 0);

    Frames(w, 100);
    CheckNear("three quarters in, the swing is at the other extreme", swing->angle, 216, 1e-6);
    CheckNear("and the reversed one at the first", back->angle, 40, 1e-6);
    CheckNear("the slide at its other reach", PivotX(slide), 652, 1e-6);

    Frames(w, 100);
    CheckNear("the spin comes round in its period", spin->angle, 32, 1e-9);
    // Zero tolerance is fair here: 250 steps of 8 are whole numbers, which doubles add without
    // rounding.
    CheckNear("having run for exactly that long", spin->GetPathTime(), 2000, 0);
    CheckNear("with its hinge where it was", std::fabs(PivotX(spin) - 300) + std::fabs(PivotY(spin) - 300), 0, 1e-9);
    g_FrameBlend() = 0.5;
    spin->GetScriptDrawPose(px, py, pa);
    double sx = 0.0;
    double sy = 0.0;
    double sa = 0.0;
    // Blend 0.5 of an 8 ms step lies 4 ms before its end, so the script is asked for its pose at
    // 1996 ms.
    spin->ScriptPoseAt(spin->GetPathTime() - 4.0, sx, sy, sa);
    // Brings the script's heading into 0 to 256 before comparing. fmod keeps the sign of its
    // input, hence the extra turn added to a negative result.
    sa = std::fmod(sa, 256.0);
    if (sa < 0.0) sa += 256.0;
    CheckNear("half a step back it is drawn at its script's heading", pa, sa, 1e-9);
    CheckNear("about its hinge", std::fabs(px - 300) + std::fabs(py - 300), 0, 0);
    g_FrameBlend() = savedBlend;
    w.Clear();
}

// Runs one full 3200 ms cycle and samples it two ways: the pose taken from the script, and the
// anchor worked out from the ordinary draw position and angle. The script's pivot must sit on the
// hinge with no error at all. The other pivot is only reported, though its angle must stay within
// half a unit of the script's.
void PendulumOnItsHinge() {
    ReportPrintf("  -- a pendulum is drawn on its hinge --\n");
    World w;
    w.ResetClock();
    CKinematicSprite* rod = Spawn(w, kLongPendulum);
    const Shape* shape = rod->GetShape();
    ReportPrintf("       the rod's mass is %d,%d from its hinge\n", shape ? shape->roundX : 0, shape ? shape->roundY : 0);
    const double savedBlend = g_FrameBlend();
    double scriptDistance = 0.0;
    double scriptTurn = 0.0;
    double largestSwing = 0.0;
    double otherDistance = 0.0;
    double outline = 0.0;
    std::set<std::pair<int32_t, int32_t>> scriptPixels;
    std::set<std::pair<int32_t, int32_t>> otherPixels;
    bool havePrevious = false;
    double previousHeading = 0.0;
    for (int32_t frame = 0; frame < 400; ++frame) {
        w.Advance(kFrameMs, nullptr, nullptr);
        // Four samples per step are 2 ms apart, and the gap stays 2 ms across a step boundary
        // because blend 1 is left out: it would repeat the next step's blend 0.
        for (double blend : {0.0, 0.25, 0.5, 0.75}) {
            g_FrameBlend() = blend;
            double px = 0.0;
            double py = 0.0;
            double pa = 0.0;
            rod->GetScriptDrawPose(px, py, pa);
            scriptDistance = std::max(scriptDistance, std::hypot(px - 1280.0, py - 560.0));
            // Floor separates 1279.999 from 1280, so even a tiny drift across a pixel edge counts
            // as a second pixel. The cap of 64 only bounds the set, since more than one is already
            // a failure.
            if (scriptPixels.size() < 64)
                scriptPixels.insert({static_cast<int32_t>(std::floor(px)), static_cast<int32_t>(std::floor(py))});
            // The first sample has nothing before it to compare with, so it is skipped.
            if (havePrevious) scriptTurn = std::max(scriptTurn, std::fabs(Wrap128(pa - previousHeading)));
            largestSwing = std::max(largestSwing, std::fabs(Wrap128(pa)));
            previousHeading = pa;
            havePrevious = true;

            const double drawAngle = rod->GetDrawAngle();
            double ax = 0.0;
            double ay = 0.0;
            rod->GetAnchorPoint(rod->GetDrawX(), rod->GetDrawY(), drawAngle, ax, ay);
            otherDistance = std::max(otherDistance, std::hypot(ax - 1280.0, ay - 560.0));
            if (otherPixels.size() < 64)
                otherPixels.insert({static_cast<int32_t>(std::floor(ax)), static_cast<int32_t>(std::floor(ay))});
            outline = std::max(outline, std::fabs(Wrap128(pa - drawAngle)));
        }
    }
    g_FrameBlend() = savedBlend;
    ReportPrintf("       drawn from the script: pivot at most %.4f px from the hinge, on %d pixel(s); heading moves at "
                 "most %.4f units a sample, the swing at most %.4f\n",
                 scriptDistance, static_cast<int32_t>(scriptPixels.size()), scriptTurn, largestSwing);
    ReportPrintf("       drawn as every other body is: pivot up to %.2f px from the hinge, on %d pixels\n", otherDistance,
                 static_cast<int32_t>(otherPixels.size()));
    CheckNear("the drawn pivot's distance from the hinge", scriptDistance, 0, 0);
    CheckNear("pixels the pivot is drawn on", static_cast<double>(scriptPixels.size()), 1, 0);
    // The swing's fastest rate is 40 * 2 pi / 3200 = 0.07854 units per ms, or 0.15708 over the 2
    // ms between samples. The limit adds a sliver for rounding.
    CheckFlag("the drawn heading turns no further between frames than the swing does", scriptTurn <= 0.1570796337, 1);
    CheckFlag("and the outline is within half a unit of the picture", outline <= 0.500000001, 1);
    w.Clear();
}

// Contact must work one way: the rock is pushed, while the square's hinge, heading, rate and
// velocity stay as its script gives them.
void RockAgainstSquare() {
    ReportPrintf("  -- a rock against a turning square --\n");
    World w;
    w.ResetClock();
    CKinematicSprite* square = Spawn(w, At(kSpin, 300, 300, 0));
    // At heading 0 the square's right face is at 300 + 32 = 332, so the rock starts beside it and
    // is met as the square turns.
    CObjectSprite* rock = SpawnObjectSprite(&w.lists[kListMain], RockDef(), 354, 300);
    Frames(w, 40);
    const double moved = std::hypot(rock->x - 354.0, rock->y - 300.0);
    const double speed = std::hypot(rock->vx, rock->vy);
    ReportPrintf("       the rock moved %.2f px and is going at %.4f px/ms, %.4f of it downwards\n", moved, speed,
                 rock->vy);
    CheckFlag("the rock was shoved", moved > 2.0, 1);
    CheckFlag("and set moving", speed > 0.02, 1);
    CheckFlag("downwards, the way the square's right face was going", rock->vy > 0, 1);
    CheckFlag("and everything about it is finite", Finite(rock->x, rock->y, rock->vx, rock->vy), 1);
    double sx = 0.0;
    double sy = 0.0;
    double sa = 0.0;
    square->ScriptPoseAt(square->GetPathTime(), sx, sy, sa);
    // Rounds to the nearest whole unit as the body's angle does: 320 ms * 0.128 = 40.96 gives 41.
    // The remainder can be negative in C++, so the next line brings it back into 0 to 255.
    int32_t whole = static_cast<int32_t>(std::floor(sa + 0.5)) % 256;
    if (whole < 0) whole += 256;
    CheckNear("the square's heading is its script's, to the unit", square->angle, whole, 0);
    CheckNear("its hinge has not moved in x", PivotX(square), 300, 1e-9);
    CheckNear("or in y", PivotY(square), 300, 1e-9);
    CheckNear("and its rate is untouched", square->angularVelocity, 0.128, 1e-6);
    // Uses the offset at this moment, not the starting one, so the relation is tested at a turned
    // heading.
    CheckNear("its velocity too, in x", square->vx, -(square->y - 300) * kSpinOmega, 1e-9);
    CheckNear("and in y", square->vy, (square->x - 300) * kSpinOmega, 1e-9);
    CheckNear("and it has nothing pending to break", square->pendingBreakEnergy, 0, 0);
    w.Clear();
}

// Hinges 30 pixels apart with 64 pixel squares overlap from the start. After 240 ms each has
// turned 30.72 units: forwards rounds to 31, backwards is 225.28 and rounds to 225.
void TwoOverlapping() {
    ReportPrintf("  -- two scripted bodies overlapping --\n");
    World w;
    w.ResetClock();
    SceneryBody a = At(kSpin, 300, 300, 0);
    a.name = u"test-a";
    SceneryBody b = At(kSpin, 330, 300, 0);
    b.name = u"test-b";
    b.reverse = 1;
    CKinematicSprite* sa = Spawn(w, a);
    CKinematicSprite* sb = Spawn(w, b);
    Frames(w, 30);
    CheckNear("one turns forwards", sa->angle, 31, 0);
    CheckNear("the other backwards", sb->angle, 225, 0);
    CheckFlag("and both are still finite", Finite(sa->x, sa->vx, sb->x, sb->vx), 1);
    const double offsets = std::fabs(PivotX(sa) - 300) + std::fabs(PivotY(sa) - 300) + std::fabs(PivotX(sb) - 330) +
                           std::fabs(PivotY(sb) - 300);
    CheckNear("neither moved the other's hinge", offsets, 0, 1e-9);
    w.Clear();
}

void NoNoticeOfWalls() {
    ReportPrintf("  -- it takes no notice of walls --\n");
    // Builds a mask by hand in which tile 0 is all open (255) and tile 1, the next 64 columns, is
    // all wall (254). The height is at least 64 so that the rows written below exist even with a
    // shorter sheet.
    std::vector<uint8_t> mask(static_cast<size_t>(g_SheetWidth()) * static_cast<size_t>(std::max(64, g_SheetHeight())), 255);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 64; x < 128; ++x) mask[static_cast<size_t>(y) * g_SheetWidth() + x] = 254;
    std::vector<uint16_t> grid(25, 0);
    // Leaves open only columns 1 to 3 of rows 2 and 3, which is x 64 to 255 and y 128 to 255.
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t col = 0; col < 5; ++col)
            if (row == 0 || row == 1 || row == 4 || col == 0 || col == 4) grid[row * 5 + col] = 1;
    CheckFlag("a walled field builds", g_LevelField().Build(grid.data(), 5, 5, 320, 320, mask.data()), 1);
    CheckFlag("and the corner is solid", g_LevelField().IsSolid(32, 32), 1);
    CheckFlag("and the middle is not", g_LevelField().IsSolid(160, 200), 0);
    World w;
    w.ResetClock();
    CKinematicSprite* spin = Spawn(w, At(kSpin, 32, 32, 0));
    // The rock starts 12 pixels above the open area, inside the wall, and shows that the field is
    // really acting on ordinary bodies while the spinner ignores it.
    CObjectSprite* rock = SpawnObjectSprite(&w.lists[kListMain], RockDef(), 200, 116);
    Frames(w, 100);
    ReportPrintf("       the rock placed in the wall is now at %.1f,%.1f\n", rock->x, rock->y);
    CheckNear("the spinner's hinge is still in the wall in x", PivotX(spin), 32, 1e-9);
    CheckNear("and in y", PivotY(spin), 32, 1e-9);
    CheckNear("turning as it should", spin->angle, 102, 0);
    CheckFlag("while the rock placed in the wall was pushed out of it", rock->y > 140, 1);
    w.Clear();
    // The field is global, so it is emptied here; otherwise the ship and drum tests that follow
    // would fly among these walls.
    g_LevelField().Release();
}

void RamShovesShip(const Tileset& classic) {
    ReportPrintf("  -- a ram shoves the ship --\n");
    const TileObject* shipDef = classic.FindObject(u"ship");
    CheckFlag("the classic ship is defined", shipDef != nullptr, 1);
    if (!shipDef) return;
    World w;
    w.ResetClock();
    auto* ship = static_cast<CShipSprite*>(w.CreateSprite(4, 48));
    ship->ApplyObjectDef(*shipDef);
    // Present and previous positions are set together so the ship does not appear to have moved
    // before the first step.
    ship->x = ship->previousX = 400;
    ship->y = ship->previousY = 300;
    ship->vx = ship->vy = 0.0;
    ship->angle = ship->previousAngle = 64;
    ship->angularVelocity = 0.0f;
    ship->SetInput(0);
    // Heading 0 points up the screen, so the pivot runs from y 380 to 332 and back within the 100
    // steps. With the pivot at row 45 of the art, the far end passes y 300, where the ship sits.
    SceneryBody ram{u"test-ram", 24, 8, 16, 48, 7, 45, kMotionSlide, 1600, 48, 400, 380, 0, 0, 0};
    CKinematicSprite* r = Spawn(w, ram);
    Frames(w, 100);
    ReportPrintf("       the ship is at %.1f,%.1f going %.4f,%.4f\n", ship->x, ship->y, ship->vx, ship->vy);
    CheckFlag("the ship was pushed up the ram's line", ship->y < 290, 1);
    CheckFlag("and is finite", Finite(ship->x, ship->y, ship->vx, ship->vy), 1);
    CheckNear("the ram's hinge stayed on its line", PivotX(r), 400, 1e-9);
    CheckNear("half a cycle on, it is back at home", PivotY(r), 380, 1e-6);
    w.Clear();
}

// Runs the same pendulum at two periods, so only the speed of the blow differs: the fast one must
// wreck the drum and the slow one merely knock it.
void DrumAgainstPendulum(const Tileset& classic) {
    ReportPrintf("  -- the drum against a pendulum --\n");
    const TileObject* drumDef = classic.FindObject(u"drum");
    const double breakSpeed = drumDef ? drumDef->breakSpeed : 0.0;
    // Tip speed is amplitude in radians times 2 pi over period times arm. 48 units are 1.1781
    // radians and the arm is 64 - 2 = 62 pixels, giving 0.2868 at 1600 ms and a fifth of that at
    // 8000 ms. Change the pendulum below and these constants must be worked out again.
    ReportPrintf("       tip speed %.3f px/ms fast, %.3f slow; the drum breaks at %.3f\n", 0.28683537798156533,
                 0.057367075596313065, breakSpeed);
    CheckFlag("the classic drum is defined", drumDef != nullptr, 1);
    CheckFlag("the fast tip is over the write-off speed", drumDef && 0.28683537798156533 > 1.5 * breakSpeed, 1);
    CheckFlag("and the slow one well under it", drumDef && 0.5 * breakSpeed > 0.057367075596313065, 1);
    if (!drumDef) return;
    for (double period : {1600.0, 8000.0}) {
        World w;
        w.ResetClock();
        auto* drum = static_cast<CTowObject*>(w.CreateSprite(6, 44));
        drum->ApplyObjectDef(*drumDef);
        drum->x = drum->previousX = 650;
        drum->y = drum->previousY = 300;
        drum->vx = drum->vy = 0.0;
        drum->angle = drum->previousAngle = 0.0;
        drum->angularVelocity = 0.0f;
        // The marker is put far from the pendulum, so a drum found at x 100 can only have been
        // sent back there, not knocked there.
        drum->SetMarker(100, 100, 0, 0.0f);
        SceneryBody pendulum{u"test-pendulum", 24, 0, 16, 64, 7, 2, kMotionSwing, period, 48, 600, 240, 0, 0, 0};
        Spawn(w, pendulum);
        int32_t wreckedAt = -1;
        // One full cycle: 200 steps for the fast pendulum, 1000 for the slow.
        const int32_t frames = static_cast<int32_t>(period / 8.0);
        for (int32_t f = 0; f < frames; ++f) {
            w.Advance(kFrameMs, nullptr, nullptr);
            // Keeps the first step on which the drum was seen wrecked; -1 means it never was.
            if (wreckedAt < 0 && drum->IsWrecked()) wreckedAt = f;
        }
        ReportPrintf("       period %.0f: wrecked after %d steps, drum at %.1f,%.1f\n", period, wreckedAt, drum->x,
                     drum->y);
        if (period < 2000.0) {
            CheckFlag("a fast pendulum writes the drum off", wreckedAt > 0, 1);
            CheckFlag("and it went back to its marker", drum->MarkerX() == 100 && std::fabs(drum->x - 100) < 1e-9, 1);
        } else {
            CheckFlag("a slow one only knocks it", wreckedAt < 0, 1);
            CheckFlag("but does knock it", std::fabs(drum->x - 650) + std::fabs(drum->y - 300) > 1.0, 1);
            CheckFlag("and the drum is still whole", drum->IsWhole(), 1);
        }
        w.Clear();
    }
}

// Six doubles leave no padding between them, so a byte comparison sees nothing but the values.
struct Pose48 {
    double v[6];
};

// Builds and runs the same scene from scratch on each call, and copies the results out as plain
// numbers because the bodies belong to a world that ends with the call.
void RunAgreeingWorld(std::vector<Pose48>& out, bool& rockInPlay) {
    World w;
    w.ResetClock();
    SceneryBody swing = kSwing;
    swing.phase = 0.3;
    SceneryBody slide = kSlide;
    slide.period = 1200;
    slide.reverse = 1;
    CRotatableSprite* bodies[4] = {Spawn(w, At(kSpin, 300, 300, 0)), Spawn(w, swing), Spawn(w, slide),
                                   SpawnObjectSprite(&w.lists[kListMain], RockDef(), 354, 300)};
    Frames(w, 300);
    out.clear();
    for (CRotatableSprite* b : bodies)
        out.push_back(Pose48{{b->x, b->y, b->angle, b->vx, b->vy, static_cast<double>(b->angularVelocity)}});
    // Reports whether the rock left its exact starting place. Without contact, agreement between
    // the runs would prove little about collisions.
    rockInPlay = bodies[3]->x != 354 || bodies[3]->y != 300;
    w.Clear();
}

void TwoWorldsAgree() {
    ReportPrintf("  -- two worlds agree to the bit --\n");
    std::vector<Pose48> first;
    std::vector<Pose48> second;
    bool rockInPlay = false;
    bool ignored = false;
    RunAgreeingWorld(first, rockInPlay);
    RunAgreeingWorld(second, ignored);
    int32_t differing = 0;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i)
        if (std::memcmp(first[i].v, second[i].v, sizeof(first[i].v)) != 0) ++differing;
    CheckNear("three scripted bodies and a rock, 300 steps, bodies differing", differing, 0, 0);
    CheckFlag("and the rock was in play", rockInPlay, 1);
}

// Checks that a part set into a wall carries a cut-out of that wall, drawn over it, so that it
// seems to come out from behind. The part is never stepped, so it is drawn at its starting pose.
void SetIntoWall(const Tileset& classic) {
    ReportPrintf("  -- set into a wall --\n");
    const int32_t wall = classic.FirstWallTile();
    const int32_t floor = classic.FirstFloorTile();
    const uint8_t* mask = g_AtlasPlane().edges.empty() ? nullptr : g_AtlasPlane().edges.data();
    CheckFlag("the classic floor is open in the middle", ReadTileMaskPixel(mask, floor, 32, 32) == 255, 1);
    std::vector<uint16_t> grid(25, static_cast<uint16_t>(floor));
    // Makes the leftmost column wall, x 0 to 63, and leaves the rest floor. The part's pivot at x
    // 40 is inside it and the heading of 64 points right, out into the open.
    for (int32_t row = 0; row < 5; ++row) grid[row * 5] = static_cast<uint16_t>(wall);
    // Baseline for the band's use, taken before the part exists; the last check expects exactly
    // this number again.
    const int32_t b0 = CountFragmentBlocksInUse();
    const TileObject* shipDef = classic.FindObject(u"ship");
    TileObject def;
    def.name = u"test-in-wall";
    def.inWall = true;
    const int32_t artX = shipDef ? shipDef->x : 0;
    const int32_t artY = shipDef ? shipDef->y : 0;
    World w;
    w.ResetClock();
    CKinematicSprite* part = SpawnKinematicSprite(&w.lists[kListMain], def, artX, artY, 64, 64, 31, 60, kMotionSlide,
                                                  1600, 20, 40, 160, 64, 0, 0);
    CheckFlag("a part set into a wall says so", part->IsSetIntoWall(), 1);
    const bool cut = part->CutArtFromLevel(grid.data(), 5, 5);
    CheckFlag("its cover is cut", cut, 1);
    const Rect cover = part->CoverRect();
    // The wall ends at x 64, so a cover reaching past it would hide the part over open floor.
    CheckFlag("and it is only the wall", cover.left >= 0 && cover.right <= 64 && cover.top < cover.bottom, 1);
    const int32_t taken = CountFragmentBlocksInUse() - b0;
    CheckFlag("from the band", taken > 0, 1);
    ReportPrintf("       the cover is %d,%d to %d,%d of the world, %d blocks of the band\n", cover.left, cover.top,
                 cover.right, cover.bottom, taken);

    // No level tiles are drawn onto this target, only the world's sprites, so a wall pixel that
    // turns up must have come from the part's cover.
    std::vector<uint32_t> pixels(320 * 320, kBackground);
    Surface target;
    target.Init(pixels.data(), 320, 320, 0);
    Surface plane = g_AtlasPlane().DescribeSurface();
    w.DrawSoftware(&target, &plane, 0, 0, Rect{0, 0, 320, 320});
    int32_t wallPixels = 0;
    int32_t wrong = 0;
    for (int32_t y = std::max(0, cover.top); y < std::min(320, cover.bottom); ++y) {
        for (int32_t x = std::max(0, cover.left); x < std::min(320, cover.right); ++x) {
            // A mask value of 255 is open, so there is no wall here to compare.
            if (ReadTileMaskPixel(mask, wall, x, y) == 255) continue;
            ++wallPixels;
            const Rect cell = GetTileCellRect(wall);
            // Finds the wall tile's own pixel in the atlas by taking the position within its 64
            // pixel cell. The comparison then ignores the top byte.
            const uint32_t want = g_AtlasPlane().pixels[static_cast<size_t>(cell.top + (y % 64)) * g_AtlasPlane().width +
                                                      static_cast<size_t>(cell.left + (x % 64))];
            if ((pixels[static_cast<size_t>(y) * 320 + x] & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++wrong;
        }
    }
    int32_t overGround = 0;
    for (int32_t y = 100; y < 220; ++y)
        for (int32_t x = 0; x < 96; ++x)
            if ((pixels[static_cast<size_t>(y) * 320 + x] & 0xFFFFFFu) != kBackground) ++overGround;
    ReportPrintf("       %d wall pixels under the cover, %d of the part over open ground\n", wallPixels, overGround);
    CheckFlag("the cover holds wall", wallPixels >= 1001, 1);
    CheckNear("every pixel over the wall is the wall's", wrong, 0, 0);
    CheckFlag("and the part is drawn over open ground", overGround >= 201, 1);
    // Must come before the last count, since clearing the world is what gives the part's blocks
    // back.
    w.Clear();
    CheckNear("the band's blocks handed back with the part", CountFragmentBlocksInUse(), b0, 0);
}

}  // namespace

// Runs the cases in an order that matters. The level field is emptied first so that the early
// worlds have no walls, the classic tileset is built before the three cases that look things up in
// it, and the atlas plane is released only after SetIntoWall has read its pixels. Sound output is
// set to null throughout and the previous one restored at the end.
void RunKinematicSceneryTest() {
    ReportPrintf("\n32. kinematic scenery: a body that moves on a script and is moved by nothing\n");
    ReloadRealSheet();
    IWorldSoundOutput* savedSound = SetWorldSoundOutput(nullptr);
    g_LevelField().Release();
    ThreeMotions();
    PendulumOnItsHinge();
    RockAgainstSquare();
    TwoOverlapping();
    NoNoticeOfWalls();
    Tileset classic;
    BuildClassicTileset(classic);
    RamShovesShip(classic);
    DrumAgainstPendulum(classic);
    TwoWorldsAgree();
    SetIntoWall(classic);
    g_AtlasPlane().Release();
    SetWorldSoundOutput(savedSound);
}

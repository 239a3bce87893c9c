/*
 * Checks the collision distance field built from a tile grid, then the contact solver that bounces
 * and separates bodies. The first three groups each build a field from the caller's tile mask,
 * probe it and release it; the last two use hand-made contacts and need no field. Coordinates are
 * pixels with y growing downwards, so a normal of (0, -1) points up out of a floor.
 */
#include "diagnostics/CollisionFieldTests.h"

#include <cmath>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"

namespace {

// A grid of w x h tiles, rows from solidFromRow on holding solidTile and the rest emptyTile.
std::vector<uint16_t> RowGrid(int32_t w, int32_t h, int32_t solidFromRow, int32_t solidToRow, uint16_t solidTile) {
    // solidToRow is included and clipped to the grid, and rows after it stay empty: (5, 5, 2, 2,
    // 1) fills row 2 alone. solidFromRow must not be negative, as it becomes an unsigned index.
    std::vector<uint16_t> grid(size_t(w) * size_t(h), 0);
    for (int32_t r = solidFromRow; r <= solidToRow && r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) grid[size_t(r) * size_t(w) + size_t(c)] = solidTile;
    }
    return grid;
}

void FlatFloor(const uint8_t* mask) {
    ReportPrintf("1. flat floor, surface at y=128\n");
    // Five tiles across 320 px makes each 64 px, so row 2 starts at y = 128.
    const std::vector<uint16_t> grid = RowGrid(5, 5, 2, 4, 1);
    CollisionField field;
    CheckFlag("field builds", field.Build(grid.data(), 5, 5, 320, 320, mask), 1);
    CheckNear("distance 28px above the floor", field.SampleCell(160, 100), 28.0, 0.01);
    CheckNear("distance just above the floor", field.SampleCell(160, 127), 1.0, 0.01);
    // Distance runs to the nearest cell of the other kind, so it steps from 1 at y = 127 to -1 at
    // y = 128 with no zero between. Cell 130 is 3 from cell 127, hence -3 below.
    CheckNear("distance just inside the floor", field.SampleCell(160, 128), -1.0, 0.01);
    CheckNear("distance 3px inside the floor", field.SampleCell(160, 130), -3.0, 0.01);
    // The floor is 118 px away here, but the field stops at 64.
    CheckNear("clamped far above the floor", field.SampleCell(160, 10), 64.0, 0.01);
    CheckFlag("open space reads as not solid", field.IsSolid(160.0, 100.0), 0);
    CheckFlag("below the floor reads as solid", field.IsSolid(160.0, 200.0), 1);

    double nx = 0.0, ny = 0.0, depth = 0.0;
    CheckFlag("normal available inside the floor", field.Normal(160.0, 130.0, nx, ny), 1);
    CheckNear("floor normal x", nx, 0.0, 0.001);
    CheckNear("floor normal y", ny, -1.0, 0.001);
    CheckFlag("Sample() reports the overlap", field.Sample(160.0, 133.0, depth, nx, ny), 1);
    // Depth is positive inside, unlike SampleCell. It is counted to open cell 127, so y = 133
    // gives 6, and the tolerance rules out the 5 measured from the surface at 128.
    CheckNear("overlap depth", depth, 6.0, 0.5);
    double unusedDepth = 0.0, unusedX = 0.0, unusedY = 0.0;
    CheckFlag("Sample() clear above the floor", field.Sample(160.0, 100.0, unusedDepth, unusedX, unusedY), 0);

    // Cleared because ny still holds -1 from the floor, which would let the next check pass on an
    // old value.
    nx = ny = 0.0;
    // 187 px below the surface and 5 px from the map's edge, well past the 64 px clamp, so the
    // floor's own surface is too far off to give a direction.
    CheckFlag("normal available deep in the bottom border", field.Normal(160.0, 315.0, nx, ny), 1);
    CheckNear("border-wall normal points back into the level", ny, -1.0, 0.001);
    CheckNear("and not sideways", nx, 0.0, 0.001);
    CheckFlag("off-map is solid", field.IsSolid(-5.0, 160.0), 1);
    nx = ny = 0.0;
    CheckFlag("off-map has a normal", field.Normal(-5.0, 160.0, nx, ny), 1);
    CheckNear("off-map normal points back in (x)", nx, 1.0, 0.001);
    field.Release();
}

void Ramp(const uint8_t* mask) {
    ReportPrintf("\n2. 45 degree ramp\n");
    // Every tile is the ramp, 64 px each. Its normal points up and to the right, with both parts
    // 1/sqrt(2) in size.
    const std::vector<uint16_t> grid(16, 2);
    CollisionField field;
    CheckFlag("field builds", field.Build(grid.data(), 4, 4, 256, 256, mask), 1);
    double nx = 0.0, ny = 0.0;
    CheckFlag("normal on the ramp", field.Normal(40.0, 44.0, nx, ny), 1);
    CheckNear("ramp normal x", nx, 0.70710678, 0.02);
    CheckNear("ramp normal y", ny, -0.70710678, 0.02);
    double worst = 0.0;
    // Walks parallel to the slope from (10, 14) to (49, 53), staying inside the first tile.
    for (int32_t i = 0; i < 40; ++i) {
        double ax, ay;
        // A point of the ramp with no normal is as wrong as a normal can be.
        if (!field.Normal(10.0 + i, 14.0 + i, ax, ay)) {
            worst = std::fmax(worst, 2.0);
            continue;
        }
        // The errors in x and y are added, so the 0.05 limit covers both together.
        worst = std::fmax(worst, std::fabs(ax - 0.70710678) + std::fabs(ay + 0.70710678));
    }
    CheckNear("worst normal drift along 40px of ramp", worst, 0.0, 0.05);
    field.Release();
}

void SweptRaycast(const uint8_t* mask) {
    ReportPrintf("\n3. swept raycast\n");
    const std::vector<uint16_t> grid = RowGrid(5, 5, 2, 2, 1);
    CollisionField field;
    field.Build(grid.data(), 5, 5, 320, 320, mask);
    double hitX = 0.0, hitY = 0.0, nx = 0.0, ny = 0.0;
    // The wall fills y = 128 to 192 and both ends of the step are in open space, so testing the
    // end point alone would miss it.
    CheckFlag("fast step through a wall is caught", field.CastSegment(160, 40, 160, 240, hitX, hitY, nx, ny), 1);
    CheckNear("stops at the wall face", hitY, 128.0, 1.5);
    CheckNear("wall normal points back up", ny, -1.0, 0.001);
    CheckFlag("clear step is not obstructed", field.CastSegment(160, 20, 160, 100, hitX, hitY, nx, ny), 0);
    field.Release();
}

// One body at (100, 100) with mass 1 and radius 12, against one contact below it.
struct ImpulseCase {
    // The cases are brace lists, so the order of these fields matters. {0.0, 0.3, 100, 112, 1.0,
    // 0.0, 1.0} moves down at 0.3 onto a contact straight below, 1 px deep, without friction and
    // with full spin.
    double vx, vy;
    double cx, cy, depth;
    double friction, spin;
};

Body SolveCase(const ImpulseCase& c, double& approach) {
    Body body;
    body.x = 100.0;
    body.y = 100.0;
    body.vx = c.vx;
    body.vy = c.vy;
    body.inverseMass = 1.0;
    body.inverseInertia = 1.0 / InertiaOf(1.0, 12.0);
    // The normal always points up, so a positive vy is movement into the surface.
    const Contact contact{c.cx, c.cy, 0.0, -1.0, c.depth};
    // The 0.5 is the bounce: an approach of 0.3 leaves at 0.15.
    const ContactParams params{0.5, c.friction, c.spin};
    approach = SolveContacts(&body, &contact, 1, params);
    return body;
}

void ImpulseResponse() {
    ReportPrintf("\n4. impulse response\n");
    double approach = 0.0;
    Body b = SolveCase({0.0, 0.3, 100, 112, 1.0, 0.0, 1.0}, approach);
    CheckNear("square hit: approach speed reported", approach, 0.3, 1e-9);
    CheckNear("square hit: rebound = e * approach", b.vy, -0.15, 1e-6);
    CheckNear("square hit: no sideways drift", b.vx, 0.0, 1e-9);
    CheckNear("square hit: no induced spin", b.angularVelocity, 0.0, 1e-9);

    b = SolveCase({0.4, 0.05, 100, 112, 1.0, 0.0, 1.0}, approach);
    CheckNear("glancing: approach is the normal part only", approach, 0.05, 1e-9);
    CheckNear("glancing: slides on along the wall", b.vx, 0.4, 1e-9);
    CheckNear("glancing: gentle bounce off it", b.vy, -0.025, 1e-6);

    // The contact is 12 px right of the centre. An upward push there gives a negative turn, which
    // is anticlockwise with y pointing down.
    b = SolveCase({0.0, 0.3, 112, 112, 1.0, 0.0, 1.0}, approach);
    CheckFlag("off-centre hit induces spin", std::fabs(b.angularVelocity) > 0.0001, 1);
    CheckFlag("spin is anticlockwise for a hit to the right", b.angularVelocity < 0.0, 1);

    const Body full = SolveCase({0.0, 0.3, 112, 112, 1.0, 0.0, 1.0}, approach);
    // Differs from full in the spin factor alone. Turning less must not come back as a faster
    // bounce.
    const Body quarter = SolveCase({0.0, 0.3, 112, 112, 1.0, 0.0, 0.25}, approach);
    CheckFlag("lower fSpin gives less rotation", std::fabs(full.angularVelocity) > std::fabs(quarter.angularVelocity), 1);
    CheckFlag("and does not add energy to the bounce", std::fabs(full.vy) + 1e-9 >= std::fabs(quarter.vy), 1);

    // A plain half bounce would leave -0.0005, which the 1e-6 tolerance rejects, so so slow an
    // approach has to end at rest.
    b = SolveCase({0.0, 0.001, 100, 112, 0.3, 0.0, 1.0}, approach);
    CheckNear("resting contact settles rather than bouncing", b.vy, 0.0, 1e-6);

    b = SolveCase({0.4, 0.1, 100, 112, 1.0, 0.4, 1.0}, approach);
    CheckFlag("friction slows the slide", 0.4 > b.vx, 1);
    CheckFlag("but does not reverse it", b.vx > 0.0, 1);
}

void PenetrationCorrection() {
    ReportPrintf("\n5. penetration correction\n");
    Contact contact{100.0, 112.0, 0.0, -1.0, 4.0};
    double x = 100.0, y = 100.0;
    ResolvePenetration(x, y, &contact, 1);
    // A depth of 4 moves the body 3.1875, so part of the overlap is left after one call.
    CheckNear("pushed out along the normal", y, 96.8125, 1e-9);
    CheckNear("and not sideways", x, 100.0, 1e-9);
    // Back to the start, so the shallow case is measured without the first push.
    x = 100.0;
    y = 100.0;
    contact.depth = 0.1;
    ResolvePenetration(x, y, &contact, 1);
    CheckNear("shallow overlap left alone", y, 100.0, 1e-9);
}

}  // namespace

// The mask must hold a fully solid tile as number 1 and the 45 degree ramp as number 2, since the
// grids and expected values are built on those.
void RunCollisionFieldTests(const uint8_t* testSheetMask) {
    FlatFloor(testSheetMask);
    Ramp(testSheetMask);
    SweptRaycast(testSheetMask);
    ImpulseResponse();
    PenetrationCorrection();
}

/*
 * Checks three rules of the world code: the angle CartToVect gives a vector, the volume
 * ImpactVolume gives a closing speed, and the way scenery sprites are kept apart from simulated
 * ones. The first two run small tables of inputs through one function and count the bad results,
 * then check a few exact values. The third builds a real World, advances it for two simulated
 * seconds and clears it. Results go to the shared self-test report through CheckNear, whose last
 * argument is the tolerance.
 */
#include "diagnostics/WorldTests.h"

#include <cstdint>

#include "content/Tileset.h"
#include "diagnostics/SelfTestReport.h"
#include "world/SmallSprite.h"
#include "world/World.h"

namespace {

// A particle that does nothing, used only for its CartToVect.
class CProbe : public CSmallSprite {
public:
    void Update(double, World*, Catalogue*, const uint8_t*) override {}
    void DrawSoftware(Surface*, Surface*, int32_t, int32_t) override {}
};

struct Direction {
    double x;
    double y;
    const char* name;
};

// The two entries with a hair of another axis test rounding near an axis. +X with a hair of -Y
// lies just under a full turn, where rounding to 256 steps could give 256 instead of 0. The zero
// vector has no direction but must still give a usable index.
constexpr Direction kDirections[] = {
    {1, 0, "+X"},
    {0, 1, "+Y"},
    {-1, 0, "-X"},
    {0, -1, "-Y"},
    {1, 1, "+X+Y"},
    {-1, 1, "-X+Y"},
    {-1, -1, "-X-Y"},
    {1, -1, "+X-Y"},
    {1, -1e-12, "+X with a hair of -Y"},
    {1e-12, -1, "-Y with a hair of +X"},
    {0, 0, "zero"},
};

// Kept in rising order, because RunImpactVolumeTest compares each volume with the one before it.
// The speeds run from rest to well past the reference speed.
constexpr double kClosingSpeeds[] = {0, 0.02, 0.05, 0.1, 0.2, 0.35, 0.6, 2.0};
constexpr double kReferenceSpeed = 0.35;

}  // namespace

void RunCartToVectTest() {
    ReportPrintf("\n14. CartToVect angle range\n");
    CProbe probe;
    int32_t outOfRange = 0;
    for (const Direction& d : kDirections) {
        // Starts out of range, so a call that left the angle unset would be counted as a failure.
        int32_t angle = -1;
        double magnitude = 0.0;
        probe.CartToVect(d.x, d.y, angle, magnitude);
        if (angle < 0 || angle > 255) {
            ReportPrintf("       %-24s -> nDeg=%d  OUT OF RANGE\n", d.name, angle);
            ++outOfRange;
        }
    }
    int32_t angle = -1;
    double magnitude = 0.0;
    probe.CartToVect(0, 3, angle, magnitude);
    CheckNear("no direction indexes past the end of the trig tables", outOfRange, 0, 0);
    // A full turn is 256 steps, so a quarter turn from +X to +Y is 64.
    CheckNear("straight +Y is angle 64", angle, 64, 1.0);
    CheckNear("and reports the magnitude", magnitude, 3.0, 1e-9);
}

void RunImpactVolumeTest() {
    ReportPrintf("\n16. impact volume\n");
    int32_t invalid = 0;
    int32_t outOfOrder = 0;
    // Lower than the quietest volume accepted below, so the first speed cannot count as out of
    // order.
    int32_t previous = -32768;
    for (double v : kClosingSpeeds) {
        const int32_t h = ImpactVolume(v, kReferenceSpeed);
        ReportPrintf("       closing at %.2f px/ms -> %5ld hundredths dB\n", v, h);
        // The accepted range is 0 down to -2000 hundredths of a decibel, or -20 dB.
        if (h > 0 || h < -2000) ++invalid;
        // Equal volumes are allowed, since the speeds from 0.35 up are all expected to give 0.
        if (h < previous) ++outOfOrder;
        previous = h;
    }
    CheckNear("every volume is a valid DirectSound attenuation", invalid, 0, 0);
    CheckNear("louder the harder the hit, all the way up", outOfOrder, 0, 0);
    CheckNear("a graze is at the quiet end", ImpactVolume(0, kReferenceSpeed), -2000, 1.0);
    CheckNear("at the reference speed it is full volume", ImpactVolume(0.35, kReferenceSpeed), 0, 0);
    CheckNear("and beyond it stays full rather than going positive", ImpactVolume(3.5, kReferenceSpeed), 0, 0);
}

void RunSceneryTest() {
    ReportPrintf("\n22. scenery is drawn and never simulated\n");
    // The blend is global, so it is saved here and put back once the world is gone.
    const double savedBlend = g_FrameBlend();
    auto* world = new World();
    world->ResetClock();

    TileObject def;
    def.name = u"test-overhang";
    def.tile = -1;
    def.x = 0;
    def.y = 0;
    def.w = 192;
    def.h = 128;
    def.mass = 99.0;
    def.layer = kLayerOver;

    auto* over = static_cast<CRotatableSprite*>(world->CreateSprite(10, 0));
    over->ApplyObjectDef(def);
    // The previous position is set with the current one, so the sprite starts at rest with no
    // movement between the two.
    over->x = over->previousX = 400;
    over->y = over->previousY = 300;
    over->angle = over->previousAngle = 48;

    def.layer = kLayerUnder;
    auto* under = static_cast<CRotatableSprite*>(world->CreateSprite(9, 4));
    under->ApplyObjectDef(def);
    under->x = under->previousX = 100;
    under->y = under->previousY = 100;

    CLinkedList& overPass = world->lists[kListDecorOver];
    CLinkedList& underPass = world->lists[kListDecorUnder];
    CheckNear("the over pass holds one", overPass.GetCount(), 1, 0);
    CheckNear("the under pass holds one", underPass.GetCount(), 1, 0);
    CheckNear("no scenery among the bodies", world->lists[kListMain].GetCount(), 0, 0);
    CheckNear("no scenery among the particles", world->lists[kListSmall].GetCount(), 0, 0);
    CheckNear("artwork is as wide as the definition said", over->artRect.right - over->artRect.left, 192, 0);
    CheckNear("and as tall", over->artRect.bottom - over->artRect.top, 128, 0);
    // Half the diagonal of 192 x 128 is about 115.4, so a radius of 117.77 takes in the artwork at
    // whatever angle it is turned.
    CheckNear("cull radius follows the artwork, not the grid", over->GetRadius(), 117.77, 0.1);

    int32_t steps = 0;
    // 125 calls of 16 ms make 2000 ms, and 250 steps in that time are 8 ms each, two to a call.
    // The count is per call, so it is added up here.
    for (int32_t i = 0; i < 125; ++i) {
        world->Advance(16, nullptr, nullptr);
        steps += world->GetStepsThisFrame();
    }
    CheckNear("two seconds is 250 fixed steps", steps, 250, 0);
    CheckNear("scenery has not moved in x", over->x, 400, 0);
    CheckNear("scenery has not moved in y", over->y, 300, 0);
    CheckNear("scenery has not turned", over->angle, 48, 0);
    CheckNear("and neither has the other", under->x, 100, 0);
    CheckNear("nothing joined the bodies while it ran", world->lists[kListMain].GetCount(), 0, 0);

    // The sprites' own values are read before this point; after it, just the lists are looked at,
    // and those belong to the world until it is deleted.
    world->Clear();
    CheckNear("a level change clears the over pass", overPass.GetCount(), 0, 0);
    CheckNear("and the under pass", underPass.GetCount(), 0, 0);
    delete world;
    g_FrameBlend() = savedBlend;
}

/*
 * Builds the two sprites of a raced ghost and draws them, with a rod between them, in the software
 * and the quad renderer. ShowGhostInWorld makes the pair and hands it to the recorder, whose
 * ShowReplayPose then moves both and sets rodShown and hidden. The ship's sprite draws the rod,
 * since it is the one given a partner.
 */
#include "app/GhostSprite.h"

#include <cmath>

#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/RunRoster.h"
#include "content/Tileset.h"
#include "world/Shape.h"
#include "world/World.h"
#include "world/Quad.h"
#include "world/QuadBatch.h"

namespace {

constexpr int32_t kRodDashOn = 2;
constexpr int32_t kRodDashOff = 3;
constexpr float kGhostRodThickness = 7.8f;
constexpr uint32_t kGhostRodColour = 0x6030FF60u;

// The object may be null: ArtOf then gets the fallback cell to work with and no definition is
// applied.
CGhostSprite* MakeGhostSprite(World& world, const TileObject* object, int32_t fallbackArt) {
    auto* sprite = new CGhostSprite(ArtOf(object, fallbackArt));
    if (object) sprite->ApplyObjectDef(*object);
    // The definition brings its own tint; a ghost is always faint.
    sprite->tint = kGhostTint;
    world.lists[kListSpare].AddTail(sprite);
    return sprite;
}

}  // namespace

CGhostSprite::CGhostSprite(int32_t artCell) : CDecorSprite(artCell) {
    tint = kGhostTint;
    vx = 0.0;
    vy = 0.0;
}

void CGhostSprite::MoveTo(double px, double py, double heading) {
    previousX = x;
    previousY = y;
    previousAngle = angle;
    x = px;
    y = py;
    angle = heading;
}

// The partner's hook comes back in world coordinates, so the view offset is added to both ends. On
// false the outputs are left untouched.
bool CGhostSprite::RodEnds(int32_t viewX, int32_t viewY, double& x0, double& y0, double& x1, double& y1) {
    if (!rodShown || !partner) return false;
    partner->GetAnchorPoint(partner->GetDrawX(), partner->GetDrawY(), partner->GetDrawAngle(), x1, y1);
    x0 = GetDrawX() + viewX;
    y0 = GetDrawY() + viewY;
    x1 += viewX;
    y1 += viewY;
    return true;
}

void CGhostSprite::DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    // The rod is drawn before the sprite, so the ship's picture lies over its end.
    if (target && target->IsUsable() && RodEnds(viewX, viewY, x0, y0, x1, y1)) {
        target->DrawDashedLine(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                               static_cast<int32_t>(y1), target->MapRgb(18, 96, 36), kRodDashOn, kRodDashOff);
    }
    // Hidden, the draw scale is 0 and the sprite draws nothing.
    CRotatableSprite::DrawSoftware(target, plane, viewX, viewY);
}

void CGhostSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (target.batch && RodEnds(viewX, viewY, x0, y0, x1, y1)) {
        target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Additive, ShaderKind::Beam,
                              MakeLineQuad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                           static_cast<float>(y1), kGhostRodThickness, kGhostRodColour));
    }
    CRotatableSprite::DrawQuads(target, viewX, viewY);
}

bool ShowGhostInWorld(World& world, const Tileset& tileset, const CTString& levelId, const CTString& towedName,
                      const Ghost& ghost, CGhostRecorder& recorder) {
    if (ghost.poses.empty() || !(ghost.level == levelId)) return false;
    const TileObject* shipObject = tileset.FindObject(u"ship");
    const TileObject* towObject = tileset.FindObject(towedName.c_str());
    // If the tileset has no drum either, towObject stays null and the fallback art is used.
    if (!towObject) towObject = tileset.FindObject(u"drum");
    CGhostSprite* ship = MakeGhostSprite(world, shipObject, kDefaultShipArt);
    CGhostSprite* tow = MakeGhostSprite(world, towObject, kDefaultDrumArt);
    // Only the address is kept, so the ghost must outlive the replay or last until Unhook.
    recorder.replayGhost = &ghost;
    recorder.ghostShip = ship;
    recorder.ghostTow = tow;
    ship->partner = tow;
    recorder.ShowReplayPose(recorder.stepCount);
    // The second call makes the previous pose equal to the current one; after one call the first
    // frame would blend from where the sprites were constructed.
    recorder.ShowReplayPose(recorder.stepCount);
    return true;
}

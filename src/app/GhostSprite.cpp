#include "app/GhostSprite.h"

#include <cmath>

#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/RunRoster.h"
#include "content/Tileset.h"
#include "world/Shape.h"
#include "world/World.h"
#include "world/WorldDrawing.h"

namespace {

constexpr int32_t kRodDashOn = 2;
constexpr int32_t kRodDashOff = 3;
constexpr int32_t kGhostBlitSamples = 4;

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

void CGhostSprite::DrawRodSoftware(Surface* target, int32_t viewX, int32_t viewY) {
    if (!rodShown || !partner || !target || !target->IsUsable()) return;
    double endX = 0.0;
    double endY = 0.0;
    partner->GetAnchorPoint(partner->GetDrawX(), partner->GetDrawY(), partner->GetDrawAngle(), endX, endY);
    const int32_t x0 = static_cast<int32_t>(GetDrawX()) + viewX;
    const int32_t y0 = static_cast<int32_t>(GetDrawY()) + viewY;
    const int32_t x1 = static_cast<int32_t>(endX) + viewX;
    const int32_t y1 = static_cast<int32_t>(endY) + viewY;
    target->DrawDashedLine(x0, y0, x1, y1, target->MapRgb(18, 96, 36), kRodDashOn, kRodDashOff);
}

void CGhostSprite::DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) {
    DrawRodSoftware(target, viewX, viewY);
    if (hidden || !target || !plane || !plane->IsUsable()) return;
    const double a = GetDrawAngle();
    if (a == 0.0) {
        CRotatableSprite::DrawSoftware(target, plane, viewX, viewY);
        return;
    }
    // Turned: the pivot sits at the centroid's offset turned with the sprite.
    double ox = 0.0;
    double oy = 0.0;
    GetCentroidOffset(a, ox, oy);
    const int32_t destX = static_cast<int32_t>(std::floor(GetDrawX() + ox)) + viewX - pivotX;
    const int32_t destY = static_cast<int32_t>(std::floor(GetDrawY() + oy)) + viewY - pivotY;
    RotatedBlitByte(*target, reinterpret_cast<const uint32_t*>(plane->pixels), plane->pitch / 4, artRect, pivotX,
                    pivotY, destX, destY, static_cast<int32_t>(a) & 255, kGhostBlitSamples, 0.0,
                    static_cast<int32_t>(tint >> 24), 1.0, tint & 0xFFFFFFu);
}

void CGhostSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    // The rod's beam joins the quad path with the renderer's batch.
    if (!hidden) CRotatableSprite::DrawQuads(target, viewX, viewY);
}

bool ShowGhostInWorld(World& world, const Tileset& tileset, const CTString& levelId, const CTString& towedName,
                      const Ghost& ghost, CGhostRecorder& recorder) {
    if (ghost.poses.empty() || !(ghost.level == levelId)) return false;
    const TileObject* shipObject = tileset.FindObject(u"ship");
    const TileObject* towObject = tileset.FindObject(towedName.c_str());
    if (!towObject) towObject = tileset.FindObject(u"drum");
    CGhostSprite* ship = MakeGhostSprite(world, shipObject, kDefaultShipArt);
    CGhostSprite* tow = MakeGhostSprite(world, towObject, kDefaultDrumArt);
    recorder.replayGhost = &ghost;
    recorder.ghostShip = ship;
    recorder.ghostTow = tow;
    ship->partner = tow;
    recorder.ShowReplayPose(recorder.stepCount);
    recorder.ShowReplayPose(recorder.stepCount);
    return true;
}

/*
 * Moves, collides and draws the sprites of a world. A rotatable sprite's step is cut into short
 * substeps; each moves the pose, gathers contacts with the level field, lets the solver change the
 * velocities and then pushes the body clear, and the strongest impact is reported once at the end.
 * Positions stand for the centroid of the shape, so drawing and anchors go from there to the art's
 * pivot. The pose before the step is kept beside the new one, as drawing blends the two and a
 * runaway body is put back to it.
 */
#include "world/Sprite.h"

#include <algorithm>
#include <cmath>

#include "content/Catalogue.h"
#include "platform/Maths.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"
#include "world/FrameProfiler.h"
#include "world/Quad.h"
#include "world/Shape.h"
#include "world/Shatter.h"
#include "world/TrigTables.h"
#include "world/WorldDrawing.h"
#include "world/WorldSound.h"


namespace {

constexpr double kSpinDeadZone = 0.004;
constexpr int32_t kMaxSubsteps = 16;
constexpr int32_t kPushOutTries = 8;

double ByteCos(double angle) { return static_cast<double>(CosineTable[static_cast<int32_t>(angle) & 255]); }
double ByteSin(double angle) { return static_cast<double>(SineTable[static_cast<int32_t>(angle) & 255]); }

}  // namespace

// The arcsine of |dy| over the length gives the angle within a quarter turn, and the signs then
// place it. For (3, 4) e is 37; (-3, 4) gives 128 - 37 = 91, (-3, -4) gives 165 and (3, -4) gives
// 219.
void HeadingOfVector(double dx, double dy, int32_t& angle, double& length) {
    const double l = std::sqrt(dx * dx + dy * dy);
    length = 0.0;
    angle = 0;
    if (!(l > 0.0)) return;
    length = l;
    // 6.2831855 is a hair above two pi, so a quarter turn comes out as 63.
    const int32_t e = static_cast<int32_t>(plat::math::Asin(std::min(1.0, std::fabs(dy) / l)) / 6.2831855 * 256.0);
    if (dx < 0.0 && dy > 0.0)
        angle = (128 - e) & 255;
    else if (dx < 0.0)
        angle = (e + 128) & 255;
    else if (dy < 0.0)
        angle = (256 - e) & 255;
    else
        angle = e & 255;
}

int32_t ImpactGain(double speed, double reference) {
    double ratio = 1.0;
    if (reference > 0.0) ratio = std::clamp(speed / reference, 0.0, 1.0);
    return static_cast<int32_t>((1.0 - ratio) * -2000.0);
}

int32_t DefaultPivot(int32_t size) { return (size - 1) / 2; }

// ---- CSprite ----

CSprite::CSprite(int32_t artCell) : cell(artCell) {
    x = y = previousX = previousY = 100.0;
    vx = vy = 0.5;
    extentLeft = 31;
    extentRight = 33;
    extentUp = 31;
    extentDown = 33;
    damped = 1;
    mass = 1.0f;
    // Ten cells of 64 px to a row: cell 23 starts at (192, 128).
    artRect.left = (artCell % 10) * 64;
    artRect.top = (artCell / 10) * 64;
    artRect.right = artRect.left + 64;
    artRect.bottom = artRect.top + 64;
}

CSprite::~CSprite() { delete ownedShape; }

void CSprite::SetArt(const Rect& rect, int32_t pivotXIn, int32_t pivotYIn) {
    artRect = rect;
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();
    pivotX = pivotXIn < 0 ? DefaultPivot(w) : pivotXIn;
    pivotY = pivotYIn < 0 ? DefaultPivot(h) : pivotYIn;
    extentLeft = pivotX;
    extentRight = w - pivotX;
    extentUp = pivotY;
    extentDown = h - pivotY;
    // The old shape belonged to the former rectangle and pivot, so it goes, and GetShape fetches
    // another when asked. A piece's own shape must therefore be handed over after its art is set.
    delete ownedShape;
    ownedShape = nullptr;
    cachedShape = nullptr;
}

void CSprite::SetOwnedShape(Shape* shape) {
    if (ownedShape != shape) delete ownedShape;
    ownedShape = shape;
}

// Distance from the pivot to the farthest corner, so it holds at any turn about it, plus a pixel:
// extents of 31 and 33 give 47.7.
double CSprite::GetRadius() {
    const double a = std::max(extentLeft, extentRight);
    const double b = std::max(extentUp, extentDown);
    return std::sqrt(a * a + b * b) + 1.0;
}

void CSprite::Update(double dt, World* /*world*/, Catalogue* level, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    x += vx * dt;
    y += vy * dt;
    if (damped) {
        const double k = dt * 0.0005;
        vx -= k * vx;
        vy -= k * vy;
    }
    // Without a loaded level there are no edges to bounce off.
    if (!level) return;
    if (x >= level->widthPx || x < 1.0) {
        x -= vx * dt;
        vx = -vx;
    }
    if (y >= level->heightPx || y < 1.0) {
        y -= vy * dt;
        vy = -vy;
    }
}

void CSprite::DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) {
    if (!target || !plane || !plane->IsUsable()) return;
    int32_t left = 0, top = 0;
    ArtTopLeft(viewX, viewY, left, top);
    BlendBlit(*target, left, top, *plane, artRect, static_cast<int32_t>(tint >> 24), tint & 0xFFFFFFu);
}

void CSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!target.batch || !target.atlas) return;
    int32_t left = 0, top = 0;
    ArtTopLeft(viewX, viewY, left, top);
    target.batch->AddQuad(target.atlas, BlendMode::Alpha, ShaderKind::Colour,
                          MakeSpriteQuad(left, top, artRect, 0.0, tint, -1, -1, 1.0));
}

void CSprite::ArtTopLeft(int32_t viewX, int32_t viewY, int32_t& left, int32_t& top) const {
    // Uses only a shape that is already there and takes the centroid as 0 without one, so a caller
    // that needs it has to call GetShape first.
    const Shape* shape = ownedShape ? ownedShape : cachedShape;
    const double cx = shape ? shape->centroidX : 0.0;
    const double cy = shape ? shape->centroidY : 0.0;
    left = static_cast<int32_t>(GetDrawX() - cx) + viewX - pivotX;
    top = static_cast<int32_t>(GetDrawY() - cy) + viewY - pivotY;
}

// ---- CRotatableSprite ----

CRotatableSprite::CRotatableSprite(int32_t artCell) : CSprite(artCell) { classBits |= kClassRotatable; }

void CRotatableSprite::ApplyObjectDef(const TileObject& def) {
    mass = static_cast<float>(def.mass);
    rotFriction = def.rotFriction;
    if (def.w > 0 && def.h > 0) SetArt(Rect{def.x, def.y, def.x + def.w, def.y + def.h}, def.pivotX, def.pivotY);
    inset = def.inset;
    anchorX = def.anchorX;
    anchorY = def.anchorY;
    surface = def.surface;
    against = def.against;
    pairs = def.pairs ? 1 : 0;
    fragile = def.fragile ? 1 : 0;
    breakSpeed = def.breakSpeed;
    breakBounce = def.breakBounce;
    rod = def.rod;
    shatters = def.shatters ? 1 : 0;
    toughness = def.toughness;
    minFragment = def.minFragment;
    burst = def.burst;
    soundKind = def.sound;
    motionKind = def.motion;
    period = def.period;
    amplitude = def.amplitude;
    inWall = def.inWall ? 1 : 0;
    burstAmount = 1.0;
}

// Passes the material and breaking values on to a piece with its share of the mass; art, pose and
// velocity are not touched. burstAmount shrinks with each break: half of a whole, then a quarter
// of that, leaves 0.125.
void CRotatableSprite::InheritFrom(const CRotatableSprite& parent, double share) {
    mass = static_cast<float>(static_cast<double>(parent.mass) * share);
    rotFriction = parent.rotFriction;
    inset = parent.inset;
    surface = parent.surface;
    against = parent.against;
    breakSpeed = parent.breakSpeed;
    breakBounce = parent.breakBounce;
    shatters = parent.shatters;
    toughness = parent.toughness;
    minFragment = parent.minFragment;
    burst = parent.burst;
    soundKind = parent.soundKind;
    damped = parent.damped;
    anchorX = 0;
    anchorY = 0;
    pairs = 1;
    fragile = 0;
    burstAmount = parent.burstAmount * share;
}

const Shape* CRotatableSprite::GetShape() {
    if (ownedShape) return ownedShape;
    // A null answer is not kept, so the next call asks again.
    if (!cachedShape) cachedShape = GetArtShape(artRect, pivotX, pivotY, inset);
    return cachedShape;
}

void CRotatableSprite::GetAnchorPoint(double atX, double atY, double atAngle, double& outX, double& outY) {
    const Shape* shape = GetShape();
    const double cx = shape ? shape->roundX : 0.0;
    const double cy = shape ? shape->roundY : 0.0;
    const double c = ByteCos(atAngle);
    const double s = ByteSin(atAngle);
    // Anchor and centroid are measured from the same pivot, and their difference turns with the
    // body. Anchor (10, 0) and centroid (2, 0) at a quarter turn land about 8 px further along y
    // than the position.
    const double ax = anchorX - cx;
    const double ay = anchorY - cy;
    outX = atX + c * ax - s * ay;
    outY = atY + c * ay + s * ax;
}

// Solves for the position by taking the anchor's offset at the origin off the wanted point. It
// sets neither the angle nor the previous pose.
void CRotatableSprite::PlaceByAnchor(double px, double py, double atAngle) {
    double ox = 0.0;
    double oy = 0.0;
    GetAnchorPoint(0.0, 0.0, atAngle, ox, oy);
    x = px - ox;
    y = py - oy;
}

void CRotatableSprite::SetPose(double px, double py, double atAngle) {
    x = previousX = px;
    y = previousY = py;
    angle = previousAngle = atAngle;
}

void CRotatableSprite::GetCentroidOffset(double atAngle, double& outX, double& outY) {
    const Shape* shape = GetShape();
    if (!shape) {
        outX = 0.0;
        outY = 0.0;
        return;
    }
    const double cx = shape->roundX;
    const double cy = shape->roundY;
    const double c = ByteCos(atAngle);
    const double s = ByteSin(atAngle);
    // The way from the position to the pivot: a centroid of (3, 0) gives (-3, 0) unturned and (3,
    // 0) at half a turn.
    outX = c * -cx - s * -cy;
    outY = c * -cy + s * -cx;
}

double CRotatableSprite::GetDrawAngle() const {
    // Goes the short way round: from 250 to 6 is +12, not -244, so a blend of one half gives 256,
    // which wraps to 0.
    double d = angle - previousAngle;
    while (d > 128.0) d -= 256.0;
    while (d < -128.0) d += 256.0;
    double a = previousAngle + d * g_FrameBlend();
    while (a >= 256.0) a -= 256.0;
    while (a < 0.0) a += 256.0;
    return a;
}

bool CRotatableSprite::ArtCanShatter() const {
    return std::min(artRect.Width(), artRect.Height()) >= minFragment &&
           int64_t(artRect.Width()) * artRect.Height() <= kMostShatteredPixels;
}

bool CRotatableSprite::CanBreakNow() const { return shatters && !(breakCooldown > 0.0) && ArtCanShatter(); }

// Only notes the impact; nothing breaks here. With toughness 0.3 on a sprite that can break, hits
// of 0.5 and then 0.4 both answer true, so neither knocks, but the energy and point of the first
// are kept.
bool CRotatableSprite::RecordBreakingImpact(double energy, double impactX, double impactY) {
    if (!(energy > toughness) || !CanBreakNow()) return false;
    if (energy > pendingBreakEnergy) {
        pendingBreakEnergy = energy;
        pendingBreakX = impactX;
        pendingBreakY = impactY;
    }
    return true;
}

void CRotatableSprite::OnImpact(double energy, double impactX, double impactY) {
    if (RecordBreakingImpact(energy, impactX, impactY)) return;
    if (energy > kKnockThreshold)
        PlayWorldSound(KnockSoundOf(soundKind), this, x, y, ImpactGain(energy, kKnockReference), 0);
}

void CRotatableSprite::OnImpact2(double energy, double impactX, double impactY) {
    RecordBreakingImpact(energy, impactX, impactY);
}

Body CRotatableSprite::AsSolverBody(double radius) const {
    Body body;
    body.x = x;
    body.y = y;
    body.vx = vx;
    body.vy = vy;
    body.angularVelocity = static_cast<double>(angularVelocity) * kByteToRad;
    const double m = static_cast<double>(mass);
    // An inverse of 0 makes a body without mass immovable to the solver, and in the same way one
    // without radius cannot be spun.
    body.inverseMass = m > 0.0 ? 1.0 / m : 0.0;
    const double inertia = m * radius * radius;
    body.inverseInertia = inertia > 0.0 ? 1.0 / inertia : 0.0;
    return body;
}

void CRotatableSprite::TakeSolverVelocities(const Body& body) {
    vx = body.vx;
    vy = body.vy;
    angularVelocity = static_cast<float>(std::clamp(body.angularVelocity * kRadToByte, -kMaxByteRate, kMaxByteRate));
}

bool CRotatableSprite::StopWhenOutOfReach() {
    const bool moving = std::isfinite(vx) && std::isfinite(vy) && std::isfinite(angularVelocity);
    if (moving && std::fabs(x) <= kWorldReach && std::fabs(y) <= kWorldReach && std::isfinite(angle)) return false;
    x = previousX;
    y = previousY;
    angle = previousAngle;
    vx = vy = 0.0;
    angularVelocity = 0.0f;
    return true;
}

void CRotatableSprite::Update(double dt, World* /*world*/, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    // A push between steps can leave such a velocity. It would make reach not a number, and
    // turning that into a substep count is undefined.
    if (!std::isfinite(vx) || !std::isfinite(vy) || !std::isfinite(angularVelocity)) {
        vx = vy = 0.0;
        angularVelocity = 0.0f;
    }
    const Shape* shape = GetShape();
    previousAngle = angle;
    previousX = x;
    previousY = y;
    const double radius = shape ? shape->radius : 0.0;

    const double speed = std::sqrt(vx * vx + vy * vy);
    const double spin = std::fabs(static_cast<double>(angularVelocity));
    // A bound on how far any point of the body travels, the rim's spin included. Speed 0.3 over 16
    // ms is 4.8 px, so 5 substeps of under a pixel each. The count is at least 1, so the division
    // holds, and at the cap of 16 the substeps grow longer instead.
    const double reach = (speed + spin * kByteToRad * radius) * dt;
    const int32_t n = static_cast<int32_t>(std::min(std::trunc(reach) + 1.0, double(kMaxSubsteps)));
    const double h = dt / n;

    double largest = 0.0;
    double impactX = 0.0;
    double impactY = 0.0;
    ContactRoom room;
    Contact* contacts = room.at;
    const CollisionField& field = g_LevelField();
    for (int32_t i = 0; i < n; ++i) {
        x += vx * h;
        y += vy * h;
        angle += static_cast<double>(angularVelocity) * h;
        angle = plat::math::Fmod(angle, 256.0);
        if (angle < 0.0) angle += 256.0;
        const int32_t count =
            ShapeFieldContacts(shape, x, y, static_cast<int32_t>(angle), field, contacts, &fieldClearance);
        if (count <= 0) continue;

        Body body = AsSolverBody(radius);
        const double approach = SolveBodyContacts(&body, contacts, count, GetParamBlock());
        // Keeps only the hardest approach of the step, with its deepest contact as the place, so a
        // body rubbing along rock for 16 substeps reports one impact and not 16.
        if (approach > largest) {
            largest = approach;
            int32_t deepest = 0;
            for (int32_t k = 1; k < count; ++k)
                if (contacts[k].depth > contacts[deepest].depth) deepest = k;
            impactX = contacts[deepest].x;
            impactY = contacts[deepest].y;
        }
        TakeSolverVelocities(body);
        SeparateBody(x, y, contacts, count);
    }
    if (largest > 0.0) OnImpact(largest, impactX, impactY);

    // A centre the contact pass knows to be out in the open is not in the rock.
    for (int32_t i = fieldClearance.ProvesAbove(field, x, y, 0.0) ? kPushOutTries : 0; i < kPushOutTries; ++i) {
        const double d = field.SampleBilinearInline(x, y);
        double nx = 0.0;
        double ny = 0.0;
        if (d >= 0.0 || !field.Normal(x, y, nx, ny)) break;
        // A negative sample is depth in rock. At d = -2 the centre moves 2.5 px along the normal,
        // aiming half a pixel outside; the loop samples again because one move may not be enough.
        x += (0.5 - d) * nx;
        y += (0.5 - d) * ny;
    }

    if (breakCooldown > 0.0) breakCooldown = std::max(0.0, breakCooldown - dt);

    if (damped) {
        // Drift is damped in proportion to the mass, spin by rotFriction alone. The dead zone ends
        // the slow turning that a proportional loss would only ever make smaller.
        const double k = static_cast<double>(mass) * 0.0005 * dt;
        vx -= k * vx;
        vy -= k * vy;
        angularVelocity -= static_cast<float>(dt * rotFriction * static_cast<double>(angularVelocity));
        if (std::fabs(angularVelocity) < kSpinDeadZone) angularVelocity = 0.0f;
    }
    // Last, so it also catches what the contacts, the push out of rock and the damping made of the
    // pose.
    StopWhenOutOfReach();
}

void CRotatableSprite::DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) {
    const double k = GetDrawScale();
    if (!(k > 0.0) || !target || !plane) return;
    const double a = GetDrawAngle();
    if ((a == 0.0 && k == 1.0) || !plane->IsUsable()) {
        GetShape();  // the centroid comes from it
        CSprite::DrawSoftware(target, plane, viewX, viewY);
        return;
    }
    // The blit reads the plane as 32-bit pixels and counts its rows in pixels, hence the pitch
    // over 4.
    if (plane->bitsPerPixel != 32 || plane->pitch <= 0) return;
    const double started = ProfilerNowMs();
    const int32_t byteAngle = static_cast<int32_t>(a) & 255;
    double ox = 0.0, oy = 0.0;
    GetCentroidOffset(byteAngle, ox, oy);
    const double margin = SoftwareMargin();
    // The scale shortens the way from position to pivot as well, so a shrinking sprite closes in
    // on its centroid and not on its pivot.
    const int32_t pivotAtX = static_cast<int32_t>(GetDrawX() + ox * k) + viewX;
    const int32_t pivotAtY = static_cast<int32_t>(GetDrawY() + oy * k) + viewY;
    RotatedBlitByte(*target, reinterpret_cast<const uint32_t*>(plane->pixels), plane->pitch / 4, artRect, pivotX,
                    pivotY, pivotAtX - pivotX, pivotAtY - pivotY, byteAngle, 4, margin,
                    static_cast<int32_t>(tint >> 24), k, tint & 0xFFFFFFu);
    ProfilerAddSection(kSectionRot, ProfilerNowMs() - started);
}

double CRotatableSprite::SoftwareMargin() {
    const Shape* shape = GetShape();
    return shape ? std::fabs(shape->centroidY) + std::fabs(shape->centroidX) + static_cast<int32_t>(shape->radius) +
                       inset + 1
                 : 0.0;
}

void CRotatableSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    const double k = GetDrawScale();
    if (!(k > 0.0) || !target.batch || !target.atlas) return;
    // Cut to whole byte steps and whole pixels as in the software path, so both show the same
    // pose.
    const int32_t byteAngle = static_cast<int32_t>(GetDrawAngle()) & 255;
    double ox = 0.0, oy = 0.0;
    GetCentroidOffset(byteAngle, ox, oy);
    const int32_t left = static_cast<int32_t>(GetDrawX() + ox * k) + viewX - pivotX;
    const int32_t top = static_cast<int32_t>(GetDrawY() + oy * k) + viewY - pivotY;
    target.batch->AddQuad(target.atlas, BlendMode::Alpha, ShaderKind::Colour,
                          MakeSpriteQuad(left, top, artRect, byteAngle * kByteToRad, tint, pivotX, pivotY, k));
}

// ---- CObjectSprite, CDecorSprite ----

CObjectSprite::CObjectSprite(int32_t artCell) : CRotatableSprite(artCell) {
    classBits |= kClassObject;
    vx = 0.0;
    vy = 0.0;
    damped = 1;
}

CObjectSprite::~CObjectSprite() {
    // A piece gives its cell in the fragment band back; a whole object has an empty rectangle and
    // nothing to return.
    if (!fragmentRect.IsEmpty()) FreeFragmentBlock(fragmentRect);
}

CDecorSprite::CDecorSprite(int32_t artCell) : CRotatableSprite(artCell) {
    // Its Update does nothing, so the previous pose does not catch up by itself: after
    // PlaceByAnchor alone, drawing would blend from the old place, while SetPose sets both.
    vx = 0.0;
    vy = 0.0;
    angularVelocity = 0.0f;
    damped = 0;
}

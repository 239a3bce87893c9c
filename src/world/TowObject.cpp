/*
 * Runs the towed drum through its states and holds it to the ship with a rigid rod. Update counts
 * down the timed states and passes the drum from one to the next, while hard impacts, BeginFade
 * and a collector tile start the others. SolveRod copies both sprites into solver bodies, lets
 * SolveRodConstraint correct them and writes the result back. Rod and drum point at each other
 * through drum and heldBy, so whichever is destroyed first clears the other's pointer.
 */
#include "world/TowObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "content/Catalogue.h"
#include "platform/Maths.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

int32_t DrumHomeFlag = 0;

namespace {

constexpr double kKnockAudible = 0.04;
constexpr int32_t kLevelKnockRate = 13000;
constexpr int32_t kBodyKnockRate = 17000;
constexpr int32_t kSoundDeliver = 16;

// The eight kinds from kImpactOwnFirst use a formula that puts neighbouring kinds two sound
// numbers apart; a kind with no case of its own gets 7.
int32_t SmashSoundOf(int32_t kind) {
    if (kind >= kImpactOwnFirst && kind < kImpactOwnFirst + 8) return 2 * kind + 1;
    switch (kind) {
    case kImpactSnow:
        return 10;
    case kImpactMetal:
        return 13;
    case kImpactStone:
        return 15;
    default:
        return 7;
    }
}

// The rod moves its ends as well as their velocities.
void WriteBodyBack(CRotatableSprite* sprite, const Body& body) {
    sprite->x = body.x;
    sprite->y = body.y;
    sprite->TakeSolverVelocities(body);
}

}  // namespace

// ---- the rod ----

CLinkedSprite::CLinkedSprite(CShipSprite* shipIn, CRotatableSprite* drumIn, double lengthIn)
    : ship(shipIn), drum(drumIn), length(lengthIn) {
    if (auto* towed = AsTowObject(drum)) towed->heldBy = this;
}

// Unhooks both ends. The pointers back to the rod are cleared only while they still name this one,
// so a newer rod's pointer is left alone.
CLinkedSprite::~CLinkedSprite() {
    if (ship) {
        ship->hasRod = 0;
        if (ship->rod == this) ship->rod = nullptr;
    }
    if (auto* towed = AsTowObject(drum)) {
        towed->onRod = 0;
        if (towed->heldBy == this) towed->heldBy = nullptr;
    }
}

void AddBeamQuad(const QuadTarget& target, double x1, double y1, double x2, double y2, float width, uint32_t colour,
                 BlendMode blend) {
    if (!target.batch || !target.batch->WhiteTexture()) return;
    target.batch->AddQuad(target.batch->WhiteTexture(), blend, ShaderKind::Beam,
                          MakeLineQuad(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                       static_cast<float>(y2), width, colour));
}

void CLinkedSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!ship || !drum) return;
    double sx = 0.0, sy = 0.0, dx = 0.0, dy = 0.0;
    // The beam uses the drawn pose, unlike SolveRod, so that it ends where the sprites appear in
    // this frame.
    ship->GetAnchorPoint(ship->GetDrawX(), ship->GetDrawY(), ship->GetDrawAngle(), sx, sy);
    drum->GetAnchorPoint(drum->GetDrawX(), drum->GetDrawY(), drum->GetDrawAngle(), dx, dy);
    AddBeamQuad(target, sx + viewX, sy + viewY, dx + viewX, dy + viewY, kRodBeamWidth, kRodBeamColour);
}

double RodStretch(const Body* a, double offsetAX, double offsetAY, const Body* b, double offsetBX, double offsetBY,
                  double length) {
    if (!a || !b) return 0.0;
    const double dx = (b->x + offsetBX) - (a->x + offsetAX);
    const double dy = (b->y + offsetBY) - (a->y + offsetAY);
    return std::sqrt(dx * dx + dy * dy) - length;
}

// Each pass measures how fast the anchors separate along the rod and applies one equal and
// opposite impulse. The offsets run from body centre to anchor and stay fixed throughout, and
// positions do not change until the passes are over. The test on dt is negated so that NaN is
// refused too.
void SolveRodConstraint(Body* a, double rAx, double rAy, Body* b, double rBx, double rBy, double length, double dt) {
    if (!a || !b || !(dt > 0.0)) return;
    const double mA = a->inverseMass;
    const double mB = b->inverseMass;
    const double iA = a->inverseInertia;
    const double iB = b->inverseInertia;
    if (!(mA > 0.0) && !(mB > 0.0) && !(iA > 0.0) && !(iB > 0.0)) return;

    for (int32_t pass = 0; pass < 10; ++pass) {
        const double dx = (b->x + rBx) - (a->x + rAx);
        const double dy = (b->y + rBy) - (a->y + rAy);
        double s = std::sqrt(dx * dx + dy * dy);
        double nx = 1.0;
        double ny = 0.0;
        // With both anchors on one spot there is no direction to normalise, so the rod is taken to
        // lie along x and a division by zero is avoided.
        if (s < 1e-9) {
            s = 1.0;
        } else {
            nx = dx / s;
            ny = dy / s;
        }
        const double cA = rAx * ny - rAy * nx;
        const double cB = rBx * ny - rBy * nx;
        // How readily the pair yields along the rod; the lever arms cA and cB add what each body
        // gives by turning. At zero no impulse could act, and lambda would divide by it.
        const double k = mA + mB + cA * cA * iA + cB * cB * iB;
        if (k <= 0.0) return;
        const double vAx = a->vx - a->angularVelocity * rAy;
        const double vAy = a->vy + a->angularVelocity * rAx;
        const double vBx = b->vx - b->angularVelocity * rBy;
        const double vBy = b->vy + b->angularVelocity * rBx;
        const double vrel = (vBx - vAx) * nx + (vBy - vAy) * ny;
        // Besides cancelling the separating speed, the impulse asks for a fifth of the length
        // error per step. With s = 60, length = 50 and dt = 10 the extra term is 0.02 * 10 = 0.2,
        // so the stretched rod is made to close at that speed.
        const double lambda = -(vrel + (0.2 / dt) * (s - length)) / k;
        a->vx -= lambda * mA * nx;
        a->vy -= lambda * mA * ny;
        a->angularVelocity -= lambda * iA * cA;
        b->vx += lambda * mB * nx;
        b->vy += lambda * mB * ny;
        b->angularVelocity += lambda * iB * cB;
    }

    const double dx = (b->x + rBx) - (a->x + rAx);
    const double dy = (b->y + rBy) - (a->y + rAy);
    const double s = std::sqrt(dx * dx + dy * dy);
    if (s <= 1e-9 || mA + mB <= 0.0) return;
    // Shares the error by inverse mass, so a body with inverse mass 0 stays put. With both at 1,
    // dx = s = 60 and length = 50, share is 10 / 120 and each body moves 5, leaving 50.
    const double share = (s - length) / ((mA + mB) * s);
    a->x += dx * mA * share;
    a->y += dy * mA * share;
    b->x -= dx * mB * share;
    b->y -= dy * mB * share;
}

double GetShapeRadius(CRotatableSprite* sprite) {
    const Shape* shape = sprite ? sprite->GetShape() : nullptr;
    if (!shape || !(shape->radius > 0.0)) return 32.0;
    return shape->radius;
}

void SolveRod(CLinkedSprite* rod, double dt) {
    if (!rod || !rod->ship || !rod->drum || !(dt > 0.0)) return;
    CRotatableSprite* ship = rod->ship;
    CRotatableSprite* drum = rod->drum;
    double shipAnchorX = 0.0;
    double shipAnchorY = 0.0;
    double drumAnchorX = 0.0;
    double drumAnchorY = 0.0;
    ship->GetAnchorPoint(ship->x, ship->y, ship->angle, shipAnchorX, shipAnchorY);
    drum->GetAnchorPoint(drum->x, drum->y, drum->angle, drumAnchorX, drumAnchorY);
    // The solver works on copies, with the anchors given relative to the sprite centres; the
    // sprites change only when both bodies are written back.
    Body a = ship->AsSolverBody(GetShapeRadius(ship));
    Body b = drum->AsSolverBody(GetShapeRadius(drum));
    SolveRodConstraint(&a, shipAnchorX - ship->x, shipAnchorY - ship->y, &b, drumAnchorX - drum->x,
                       drumAnchorY - drum->y, rod->length, dt);
    WriteBodyBack(ship, a);
    WriteBodyBack(drum, b);
}

// ---- the drum ----

CTowObject::CTowObject(int32_t artCell) : CRotatableSprite(artCell) {
    classBits |= kClassTowObject;
    inset = 0;
}

// The rod's drum pointer is cleared before DropRod, so that a rod destroyed there does not reach
// back into this half-destroyed object.
CTowObject::~CTowObject() {
    CLinkedSprite* rod = heldBy;
    heldBy = nullptr;
    if (!rod) return;
    rod->drum = nullptr;
    if (CShipSprite* ship = rod->ship) {
        if (ship->target == this) ship->target = nullptr;
        ship->DropRod();
    }
}

void CTowObject::SetStartPose(double px, double py, double atAngle, float spin) {
    hasStartPose = 1;
    startX = px;
    startY = py;
    startAngle = atAngle;
    startSpin = spin;
}

// A pose from SetStartPose wins over the level's drum position. With neither, nothing changes, not
// even the velocity.
void CTowObject::ReturnToStart(Catalogue* level) {
    if (hasStartPose) {
        x = startX;
        y = startY;
        angle = startAngle;
        angularVelocity = startSpin;
    } else if (level) {
        x = level->drumX;
        y = level->drumY;
        angle = level->drumDir;
        // Takes the stored bits as a float instead of converting the number: the bits 0x3F800000
        // become 1.0.
        angularVelocity = std::bit_cast<float>(level->drumSpare);
    } else {
        return;
    }
    vx = vy = 0.0;
    previousX = x;
    previousY = y;
    previousAngle = angle;
}

void CTowObject::StartDelivery(int32_t step) {
    deliveredAtStep = step;
    vx = vy = 0.0;
    state = kTowDelivering;
    deliverFromX = x;
    deliverFromY = y;
    // The goal is the centre of the 64 px tile under the drum: x = 200 gives tile 3 and 3.5 * 64 =
    // 224.
    deliverToX = (static_cast<int32_t>(x) / 64 + 0.5) * 64.0;
    deliverToY = (static_cast<int32_t>(y) / 64 + 0.5) * 64.0;
    stateTimer = previousTimer = stateDuration = kDeliverMs;
    PlayWorldSound(kSoundDeliver, this, x, y, 0, 0);
}

// Skips the written-off stage: the drum is back at its start at once and stays hidden for kGoneMs
// before it grows.
void CTowObject::BeginFade(Catalogue* level) {
    ReturnToStart(level);
    state = kTowGone;
    stateTimer = previousTimer = stateDuration = kGoneMs;
}

void CTowObject::ImpactSound(double energy, int32_t rate) {
    // Energy from 0 to 0.15 maps to -2000 up to 0, and anything harder stays at 0. An energy of
    // 0.075 gives s = 0.5 and passes -1000.
    const double s = std::clamp(energy / 0.15, 0.0, 1.0);
    PlayWorldSound(KnockSoundOf(soundKind), this, x, y, static_cast<int32_t>((1.0 - s) * -2000.0), rate);
}

// Acts only on a free drum, so further hits cannot restart the countdown.
void CTowObject::WriteOff(double energy, double impactX, double impactY) {
    if (state != kTowFree) return;
    vx *= breakBounce;
    vy *= breakBounce;
    state = kTowWrittenOff;
    stateTimer = previousTimer = stateDuration = kWriteOffMs;
    // The spin rises with energy but stays below 0.75: an energy of 0.15 gives 0.375. It keeps the
    // direction the drum was already turning in.
    const double spin = energy / (energy + 0.15) * 0.75;
    angularVelocity = static_cast<float>(angularVelocity < 0.0f ? -spin : spin);
    // A break that can shatter is only recorded here, and an earlier one still pending is not
    // overwritten; otherwise the smash sound is played directly.
    if (shatters && !(pendingBreakEnergy > 0.0) && ArtCanShatter()) {
        pendingBreakEnergy = energy;
        pendingBreakX = impactX;
        pendingBreakY = impactY;
    } else {
        PlayWorldSound(SmashSoundOf(soundKind), this, x, y, 0, 0);
    }
}

void CTowObject::OnImpact(double energy, double impactX, double impactY) {
    if (state != kTowFree) return;
    // Above breakSpeed the drum is wrecked; between kKnockAudible and breakSpeed the knock is only
    // heard, and a softer one does nothing.
    if (energy > breakSpeed)
        WriteOff(energy, impactX, impactY);
    else if (energy > kKnockAudible)
        ImpactSound(energy, kLevelKnockRate);
}

// Uses the same thresholds as OnImpact and differs only in the rate given to the knock sound.
void CTowObject::OnImpact2(double energy, double impactX, double impactY) {
    if (state != kTowFree) return;
    if (energy > breakSpeed)
        WriteOff(energy, impactX, impactY);
    else if (energy > kKnockAudible)
        ImpactSound(energy, kBodyKnockRate);
}

double CTowObject::FadeProgress() const {
    if (stateDuration <= 0.0) return 1.0;
    // Blends the timer between the last two steps so that scaling is smooth at any frame rate.
    // With 210 before, 190 now, a blend of 0.5 and a duration of 400, 200 is left and the result
    // is 0.5.
    const double left = previousTimer + (stateTimer - previousTimer) * g_FrameBlend();
    return std::clamp(1.0 - left / stateDuration, 0.0, 1.0);
}

double CTowObject::GetDrawScale() {
    switch (state) {
    case kTowGone:
    case kTowHome:
        return 0.0;
    case kTowGrowing: {
        const double p = FadeProgress();
        // Growth is fast at first and then settles, while delivery shrinks slowly and then
        // quickly; both give 0.75 at half time. The floor of 0.02 keeps the scale above zero.
        return std::max(0.02, 1.0 - (1.0 - p) * (1.0 - p));
    }
    case kTowDelivering: {
        const double p = FadeProgress();
        return std::max(0.02, 1.0 - p * p);
    }
    default:
        return 1.0;
    }
}

void CTowObject::Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) {
    // Must come before the timer changes, since FadeProgress blends from it. Each change of state
    // sets both timers alike, so no blend runs across two states.
    previousTimer = stateTimer;
    switch (state) {
    case kTowWrittenOff:
        // A wreck keeps moving through the base update until its time runs out; the gone and
        // growing states skip that update, so the drum rests at its start.
        CRotatableSprite::Update(dt, world, level, planeMask);
        stateTimer -= dt;
        if (stateTimer <= 0.0) {
            ReturnToStart(level);
            state = kTowGone;
            stateTimer = previousTimer = stateDuration = kGoneMs;
        }
        break;
    case kTowGone:
        stateTimer -= dt;
        if (stateTimer <= 0.0) {
            state = kTowGrowing;
            stateTimer = previousTimer = stateDuration = kGrowMs;
        }
        break;
    case kTowGrowing:
        stateTimer -= dt;
        if (stateTimer <= 0.0) {
            state = kTowFree;
            stateTimer = previousTimer = stateDuration = 0.0;
        }
        break;
    case kTowDelivering: {
        // The base update is not called while gliding, so the previous pose has to be kept here.
        previousX = x;
        previousY = y;
        previousAngle = angle;
        stateTimer -= dt;
        if (stateTimer <= 0.0) {
            x = deliverToX;
            y = deliverToY;
            state = kTowHome;
            stateTimer = previousTimer = stateDuration = 0.0;
            DrumHomeFlag = 1;
        } else {
            // The squared progress makes the glide gather speed: with 350 of 700 ms left, p is 0.5
            // and the drum has covered a quarter of the way.
            const double p = 1.0 - stateTimer / kDeliverMs;
            x = deliverFromX + (deliverToX - deliverFromX) * p * p;
            y = deliverFromY + (deliverToY - deliverFromY) * p * p;
            double w = static_cast<double>(angularVelocity);
            w += (w < 0.0 ? -0.0015 : 0.0015) * dt;
            angularVelocity = static_cast<float>(std::clamp(w, -kMaxByteRate, kMaxByteRate));
            angle = plat::math::Fmod(angle + static_cast<double>(angularVelocity) * dt, 256.0);
            // Fmod keeps the sign of its input, so a negative angle is lifted back into the range
            // 0 to 256.
            if (angle < 0.0) angle += 256.0;
        }
        break;
    }
    case kTowHome:
        break;
    default: {
        CRotatableSprite::Update(dt, world, level, planeMask);
        // Tested after the base update, so it sees the position the drum has just moved to.
        if (level && level->IsOnCollector(x, y)) StartDelivery(world ? static_cast<int32_t>(world->GetStep()) : 0);
        break;
    }
    }
}

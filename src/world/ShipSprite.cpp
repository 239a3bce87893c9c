/*
 * Steers, pushes and draws a ship that can hook an object and tow it. Each step, Update gathers
 * the input bits, runs the base sprite's update, settles contact with the current target, works
 * the grapple, then applies turning and thrust and clears the bits. While the grapple reaches, the
 * ship is steered and pulled until its hook, a point one rod length ahead of the nose, lands on
 * the target's anchor; a rod owned by the ship then joins the two. The drawing methods show the
 * rod and reach state that the last step left behind.
 */
#include "world/ShipSprite.h"

#include <algorithm>
#include <cmath>

#include "content/Catalogue.h"
#include "platform/Maths.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"
#include "world/EffectParticles.h"
#include "world/FrameProfiler.h"
#include "world/Shape.h"
#include "world/SmallSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

// Nonzero skips ThrowExhaust entirely, and with it the draws that its particles take from the
// run's seed.
int32_t LowDetail = 0;

namespace {

constexpr int32_t kSoundCouple = 5;
constexpr int32_t kSoundUncouple = 6;

// A held turn key covers the 256 byte angles of a full turn in 1024 ms.
constexpr double kTurnRate = 0.25;       // byte angles per ms
constexpr double kSteerRate = 0.05;      // while the grapple reaches
constexpr double kThrust = 0.0005;
constexpr double kReachPull = 0.00005;
constexpr double kThrustExhaustRate = 0.25;  // particles per ms
constexpr double kReachExhaustRate = 0.0625;
constexpr int32_t kThrustKickBase = 1500;
constexpr int32_t kReachKickBase = 1000;
constexpr float kExhaustMass = 0.1f;
// The latch is 0 while the button is up, 1 once a press has been acted on, and this value when
// that press dropped the rod.
constexpr int32_t kLatchReleased = 2;

}  // namespace

// Byte angle 0 points up the screen, since 192 is three quarters of a turn and y grows downwards:
// 0 gives about (0, -1) and 64 gives about (1, 0).
void NoseDirection(double atAngle, float& c, float& s) {
    const float theta = static_cast<float>((atAngle + 192.0) * kByteToRad);
    c = plat::math::Cosf(theta);
    s = plat::math::Sinf(theta);
}

CShipSprite::CShipSprite(int32_t artCell) : CRotatableSprite(artCell) {
    classBits |= kClassShip;
    rotFriction = kShipRotFriction;
    inset = kShipInset;
}

CShipSprite::~CShipSprite() {
    if (hasRod || rod) DropRod();
}

// The ship's pointer and flag are cleared before the delete, so nothing that runs during the rod's
// destruction finds the ship still holding it.
void CShipSprite::DropRod() {
    CLinkedSprite* held = rod;
    rod = nullptr;
    hasRod = 0;
    delete held;
}

// Changes velocity only, by strength / mass * dt along the given heading, so a heavier ship gains
// less. The mass must not be zero.
void CShipSprite::Push(double atAngle, double strength, double dt) {
    float c = 0.0f;
    float s = 0.0f;
    NoseDirection(atAngle, c, s);
    const double k = strength / static_cast<double>(mass) * dt;
    vx += static_cast<double>(c) * k;
    vy += static_cast<double>(s) * k;
}

// For a ship other than the watched player's, each engine kind has its own timer, which advances
// only in steps where that engine runs. The sound plays once the timer passes its interval, and
// the timer then restarts from zero, dropping any excess.
void CShipSprite::PlayEngineSound(int32_t kind, double dt) {
    if (IsWatchedPlayersObject(this)) {
        PlayWatchedEngineSound(kind, dt);
        return;
    }
    double& timer = kind == 1 ? thrustSoundTimer : reachSoundTimer;
    timer += dt;
    if (timer <= (kind == 1 ? kThrustSoundMs : kReachSoundMs)) return;
    timer = 0.0;
    PlayOtherEngineSound(kind, x, y);
}

// Picks the free drum whose anchor lies nearest the hook, not nearest the ship. Distances stay
// squared because they are only compared, there is no upper limit on them, and on a tie the drum
// earlier in the list wins.
CTowObject* CShipSprite::FindGrappleTarget(World* world) {
    if (!world) return nullptr;
    CTowObject* best = nullptr;
    double bestDistance = 0.0;
    for (CLinkedListObject* e = world->lists[kListMain].GetHead(); e; e = e->next) {
        auto* drum = AsTowObject(e);
        if (!drum || drum->state != kTowFree || drum->onRod) continue;
        float c = 0.0f;
        float s = 0.0f;
        NoseDirection(angle, c, s);
        // Drums may differ in rod length, so the hook point is worked out afresh for each one.
        const float length = static_cast<float>(drum->rod);
        const double hx = x + static_cast<double>(c * length);
        const double hy = y + static_cast<double>(s * length);
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        const double d = (ax - hx) * (ax - hx) + (ay - hy) * (ay - hy);
        if (!best || d < bestDistance) {
            best = drum;
            bestDistance = d;
        }
    }
    return best;
}

// Update calls this before Grapple, so it works on the target chosen in an earlier step, whether
// or not a rod joins the two.
void CShipSprite::ContactTarget() {
    if (!target) return;
    const Shape* mine = GetShape();
    const Shape* theirs = target->GetShape();
    if (!mine || !theirs || !target->IsCollidable()) return;
    Contact contacts[kMaxContacts];
    const int32_t n = FindShapeContacts(mine, x, y, static_cast<int32_t>(angle), theirs, target->x, target->y,
                                        static_cast<int32_t>(target->angle), contacts);
    if (n <= 0) return;
    Body a = AsSolverBody(mine->radius);
    Body b = target->AsSolverBody(theirs->radius);
    // Velocities are solved and handed back first; the overlap is then removed by moving the
    // positions, with both inverse masses passed in. The impact is reported at the first contact,
    // which exists because n is above zero here.
    const double approach = SolveBodyPairContacts(&a, &b, contacts, n, target->GetParamBlock2());
    TakeSolverVelocities(a);
    target->TakeSolverVelocities(b);
    SeparateBodies(x, y, a.inverseMass, target->x, target->y, b.inverseMass, contacts, n);
    target->OnImpact2(approach, contacts[0].x, contacts[0].y);
}

void CShipSprite::ThrowExhaust(Catalogue* level, const uint8_t* planeMask, double rate, int32_t kickBase,
                               bool reach, double dt, World* world) {
    // Half a turn from the nose, so the spout sits 16 px behind the ship's centre. The mask also
    // wraps an angle that has run past 255 or below 0.
    const int32_t i = (static_cast<int32_t>(angle) + 128) & 255;
    const int32_t spoutX = static_cast<int32_t>(x + static_cast<double>(16.0f * SineTable[i]));
    const int32_t spoutY = static_cast<int32_t>(y - static_cast<double>(16.0f * CosineTable[i]));
    const bool solid = !level || IsMaskSolidAt(level, planeMask, spoutX, spoutY);
    // A reaching ship spends its carry even when the spout is buried; thrust keeps it.
    if (solid && !reach) return;
    // The fraction left over is kept so the rate holds over uneven steps: at 0.25 a ms, a 10 ms
    // step makes 2.5, so 2 particles leave and 0.5 carries, and the next such step makes 3.
    const double total = rate * dt + exhaustCarry;
    const int32_t n = static_cast<int32_t>(total);
    exhaustCarry = total - n;
    if (solid || !world) return;
    for (int32_t k = 0; k < n; ++k) {
        auto* particle = new CSmallSprite();
        particle->x = particle->previousX = spoutX;
        particle->y = particle->previousY = spoutY;
        particle->vx = vx;
        particle->vy = vy;
        particle->age = 0.0;
        particle->mass = kExhaustMass;
        particle->damped = 1;
        // The draws are taken in separate statements so that their order, and what each one
        // decides, stays fixed for a given seed.
        const int32_t r1 = RunSeedDraw();
        const int32_t r2 = RunSeedDraw();
        const int32_t r3 = RunSeedDraw();
        // For draws of 0 to 32767 the spread is 0 to 30, so the heading runs from 16 byte angles
        // short of straight back to 14 past it.
        const int32_t direction = (static_cast<int32_t>(angle) + 112 + ((r1 * 31) >> 15)) & 255;
        // With such draws, the thrust base of 1500 gives a kick from 0.06 up to just under 0.12,
        // added to the ship's own velocity.
        const double kick =
            (kickBase + ((r2 * kickBase) >> 15)) * 2.5e-7 / static_cast<double>(kExhaustMass) * 16.0;
        float c = 0.0f;
        float s = 0.0f;
        NoseDirection(direction, c, s);
        particle->vx += static_cast<double>(c) * kick;
        particle->vy += static_cast<double>(s) * kick;
        particle->lifetime = 500 + ((r3 * 1000) >> 15);
        if (!reach && ParticleTraceOpen()) {
            const double relX = particle->vx - vx;
            const double relY = particle->vy - vy;
            TraceParticle("emit pos=(%d,%d) dir=%.1f ship|v|=%.4f kickdir=%d kickamt=%.3e part|v|=%.4f rel|v|=%.4f\n",
                          spoutX, spoutY, angle, std::sqrt(vx * vx + vy * vy), direction,
                          static_cast<double>(kickBase + ((r2 * kickBase) >> 15)),
                          std::sqrt(particle->vx * particle->vx + particle->vy * particle->vy),
                          std::sqrt(relX * relX + relY * relY));
        }
        world->lists[kListSmall].AddTail(particle);
    }
}

void CShipSprite::Grapple(double dt, World* world, Catalogue* level, const uint8_t* planeMask) {
    if (!(inputBits & kInputGrapple)) {
        grappleLatch = 0;
        return;
    }
    if (hasRod) {
        // A clear latch means the button has been up since coupling, so this is a fresh press and
        // lets go. Holding the button that made the coupling keeps the rod.
        if (!grappleLatch) {
            PlayWorldSound(kSoundUncouple, this, x, y, 0, 0);
            DropRod();
            grappleLatch = kLatchReleased;
        }
        return;
    }
    // The press that let the drum go does not reach for it again: after a tow the hook sits on
    // the lug, so a held button would couple straight back in the next step.
    if (grappleLatch == kLatchReleased) return;
    // The search runs again in each reaching step, so the target can change as the ship turns.
    if (seekNearest) target = FindGrappleTarget(world);
    auto* drum = AsTowObject(target);
    if (!target || (drum && (drum->state != kTowFree || drum->onRod))) {
        grappleLatch = 1;
        return;
    }
    reaching = 1;
    grappleLatch = 1;
    float c = 0.0f;
    float s = 0.0f;
    NoseDirection(angle, c, s);
    const float length = static_cast<float>(target->rod);
    hookX = x + static_cast<double>(c * length);
    hookY = y + static_cast<double>(s * length);
    double ax = 0.0;
    double ay = 0.0;
    target->GetAnchorPoint(target->x, target->y, target->angle, ax, ay);
    const int32_t left = static_cast<int32_t>(ax) - 2;
    const int32_t top = static_cast<int32_t>(ay) - 2;
    const int32_t hx = static_cast<int32_t>(hookX);
    const int32_t hy = static_cast<int32_t>(hookY);
    // The hook must fall in a 4 x 4 px window around the anchor, in whole pixels: an anchor x of
    // 100.7 gives left 98 and accepts hook columns 98 to 101.
    if (hx >= left && hx < left + 4 && hy >= top && hy < top + 4) {
        rod = new CLinkedSprite(this, target, target->rod);
        PlayWorldSound(kSoundCouple, this, x, y, 0, 0);
        hasRod = 1;
        // Marks the drum as taken, so FindGrappleTarget and the check above pass over it.
        if (drum) drum->onRod = 1;
        reaching = 0;
        return;
    }
    int32_t heading = 0;
    double distance = 0.0;
    HeadingOfVector(ax - hookX, ay - hookY, heading, distance);
    // Turns the shorter way until the angle stands about 64 past the heading. With heading 0, an
    // angle of 100 gives 100 and falls, while 10 gives 10 and rises; both close on 64.
    const int32_t d = (static_cast<int32_t>(angle) - heading) & 255;
    if (d >= 65 && d <= 191)
        angle -= kSteerRate * dt;
    else
        angle += kSteerRate * dt;
    Push(angle, kReachPull, dt);
    if (!LowDetail) ThrowExhaust(level, planeMask, kReachExhaustRate, kReachKickBase, true, dt, world);
    PlayEngineSound(2, dt);
}

void CShipSprite::Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) {
    if (inputSource) sourceBits = inputSource->NextInput();
    // Merged rather than assigned, so bits set on the ship before this call count too. They are
    // cleared at the end of the step.
    inputBits |= sourceBits;
    // Grapple sets this again only in a step that is still reaching, so the beam vanishes once the
    // button is released or the rod is made.
    reaching = 0;

    CRotatableSprite::Update(dt, world, level, planeMask);
    ContactTarget();
    Grapple(dt, world, level, planeMask);

    if (inputBits & kInputRight) angle += kTurnRate * dt;
    if (inputBits & kInputLeft) angle -= kTurnRate * dt;

    // Thrust comes after turning, so the push and the exhaust follow the new angle.
    if (inputBits & kInputThrust) {
        Push(angle, kThrust, dt);
        if (!LowDetail) ThrowExhaust(level, planeMask, kThrustExhaustRate, kThrustKickBase, false, dt, world);
        PlayEngineSound(1, dt);
    }
    if (ParticleTraceOpen() && ++tracedUpdates % 40 == 0) TracePlume(world);
    inputBits = 0;
}

// How the plume looks from the ship: speeds relative to it, and how far the particles reach
// behind it and off its axis.
void CShipSprite::TracePlume(World* world) {
    if (!world) return;
    float c = 0.0f;
    float s = 0.0f;
    NoseDirection(angle, c, s);
    int32_t n = 0;
    double least = 0.0;
    double sum = 0.0;
    double most = 0.0;
    double along = 0.0;
    double across = 0.0;
    for (CLinkedListObject* e = world->lists[kListSmall].GetHead(); e; e = e->next) {
        const auto* particle = dynamic_cast<const CSmallSprite*>(static_cast<CGraphicObject*>(e));
        if (!particle || !particle->damped) continue;
        const double relX = particle->vx - vx;
        const double relY = particle->vy - vy;
        const double rel = std::sqrt(relX * relX + relY * relY);
        least = n == 0 ? rel : std::min(least, rel);
        most = std::max(most, rel);
        sum += rel;
        ++n;
        const double dx = particle->x - x;
        const double dy = particle->y - y;
        // With the nose at (0, -1), a particle 3 px right of and 40 px below the ship gives along
        // 40 and across 3.
        along = std::max(along, -(dx * static_cast<double>(c) + dy * static_cast<double>(s)));
        across = std::max(across, std::fabs(dy * static_cast<double>(c) - dx * static_cast<double>(s)));
    }
    const double mean = n > 0 ? sum / n : 0.0;
    const double ratio = across > 0.5 ? along / across : 0.0;
    TraceParticle("SNAP ship|v|=%.4f n=%-4d rel|v| %.4f/%.4f/%.4f  plume along=%.1f across=%.1f ratio=%.2f\n",
                  std::sqrt(vx * vx + vy * vy), n, least, mean, most, along, across, ratio);
}

void CShipSprite::DrawSoftware(Surface* surface, Surface* plane, int32_t viewX, int32_t viewY) {
    if (surface && surface->IsUsable()) {
        // Both lines are drawn before the base sprite, so the ship's picture lies over their ends.
        if (hasRod && target) {
            const double started = ProfilerNowMs();
            double sx = 0.0;
            double sy = 0.0;
            double dx = 0.0;
            double dy = 0.0;
            GetAnchorPoint(GetDrawX(), GetDrawY(), GetDrawAngle(), sx, sy);
            target->GetAnchorPoint(target->GetDrawX(), target->GetDrawY(), target->GetDrawAngle(), dx, dy);
            surface->DrawDashedLine(static_cast<int32_t>(sx) + viewX, static_cast<int32_t>(sy) + viewY,
                                    static_cast<int32_t>(dx) + viewX, static_cast<int32_t>(dy) + viewY,
                                    surface->MapRgb(255, 0, 255), 1, 0);
            ProfilerAddSection(kSectionRod, ProfilerNowMs() - started);
        }
        if (reaching) {
            surface->DrawDashedLine(static_cast<int32_t>(GetDrawX()) + viewX, static_cast<int32_t>(GetDrawY()) + viewY,
                                    static_cast<int32_t>(hookX) + viewX, static_cast<int32_t>(hookY) + viewY,
                                    surface->MapRgb(255, 255, 255), 1, 1);
        }
    }
    CRotatableSprite::DrawSoftware(surface, plane, viewX, viewY);
}

void CShipSprite::DrawQuads(const QuadTarget& quadTarget, int32_t viewX, int32_t viewY) {
    if (hasRod && rod) rod->DrawQuads(quadTarget, viewX, viewY);
    if (reaching) {
        AddBeamQuad(quadTarget, GetDrawX() + viewX, GetDrawY() + viewY, hookX + viewX, hookY + viewY, kGrappleBeamWidth,
                    kGrappleBeamColour);
    }
    CRotatableSprite::DrawQuads(quadTarget, viewX, viewY);
}

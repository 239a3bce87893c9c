/*
 * Flies, ages and draws exhaust particles. A step first moves the particle through the level
 * field, bouncing it off rock, then tests that motion against the world's exhaust bodies, and only
 * then ages and slows it and lets the world delete it once spent. The age picks a stage and the
 * stage picks colours from the shared ramp, so both draw paths show the same look. Bodies are only
 * read here: a particle bounces off them but does not push them.
 */
#include "world/SmallSprite.h"

#include <algorithm>
#include <cmath>

#include "content/Tileset.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/FrameProfiler.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/World.h"

uint32_t g_ExhaustRamp[5] = {kClassicExhaust[0], kClassicExhaust[1], kClassicExhaust[2], kClassicExhaust[3],
                             kClassicExhaust[4]};

namespace {

constexpr int32_t kMaxWallBounces = 4;
constexpr double kBounce = 1.45;         // 1 + restitution 0.45 off the normal
constexpr double kTangentLoss = 0.25;

double Speed(double x, double y) { return std::sqrt(x * x + y * y); }
double Ratio(double after, double before) { return before <= 1e-9 ? 0.0 : after / before; }

// Reflects (vx, vy) off a surface of normal n when it heads into it.
void Bounce(double& vx, double& vy, double nx, double ny) {
    // Negative means heading into the surface; a velocity leaving it, or one that is not a number,
    // is left alone. With n = (0, -1) and v = (0.2, 0.4), vn is -0.4: the normal part turns round
    // at 0.45 of its size and the tangent part loses a quarter, giving (0.15, -0.18).
    const double vn = vx * nx + vy * ny;
    if (!(vn < 0.0)) return;
    vx -= kBounce * vn * nx;
    vy -= kBounce * vn * ny;
    const double tx = -ny;
    const double ty = nx;
    const double vt = vx * tx + vy * ty;
    vx -= kTangentLoss * vt * tx;
    vy -= kTangentLoss * vt * ty;
}

void PutPixel(Surface& s, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    s.WriteRaw(x, y, s.MapRgb((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
}

}  // namespace

void ApplyShipExhaust(const Tileset& tileset) { LoadShipColours(&tileset, g_ExhaustRamp); }

CSmallSprite::CSmallSprite() {
    damped = 1;
    mass = 1.0f;
}

int32_t CSmallSprite::Stage() const {
    if (lifetime <= 0) return 6;
    // Seven equal parts of the lifetime: age 250 of 700 gives 2.5, so stage 2. The clamp matters
    // at the end, as a particle exactly at its lifetime is not spent yet and would come out as 7.
    const int32_t stage = static_cast<int32_t>(age * 7.0 / lifetime);
    return std::clamp(stage, 0, 6);
}

void CSmallSprite::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    double remaining = dt;
    // Each pass flies to the next wall with the time left. After the fourth hit the rest of the
    // step is dropped, so a particle wedged in a corner cannot loop on.
    for (int32_t bounce = 0; bounce < kMaxWallBounces && remaining > 0.0; ++bounce) {
        const double endX = x + vx * remaining;
        const double endY = y + vy * remaining;
        double hitX;
        double hitY;
        double nx;
        double ny;
        if (!g_LevelField().CastSegment(x, y, endX, endY, hitX, hitY, nx, ny)) {
            x = endX;
            y = endY;
            break;
        }
        // Both lengths must be taken before x and y move to the hit. Their ratio is the share of
        // the time used: 2 px of 8 with 16 left leaves 12.
        const double segment = Speed(endX - x, endY - y);
        const double moved = Speed(hitX - x, hitY - y);
        x = hitX;
        y = hitY;
        const double before = Speed(vx, vy);
        Bounce(vx, vy, nx, ny);
        const double after = Speed(vx, vy);
        TraceParticle("wall  pos=(%.1f,%.1f) n=(%.3f,%.3f) |v| %.4f -> %.4f  x%.3f\n", x, y, nx, ny, before, after,
                      Ratio(after, before));
        if (segment > 1e-9)
            remaining -= remaining * (moved / segment);
        else
            remaining = 0.0;
    }

    // A cast from or towards a point that is not a number meets nothing.
    if (world && std::isfinite(x) && std::isfinite(y) && std::isfinite(previousX) && std::isfinite(previousY)) {
        const std::vector<ExhaustBody>& bodies = world->ExhaustBodies();
        // The bodies whose reach the motion's box may meet, from the index, in the list's order;
        // else all of them.
        const BoxIndex* index = world->ExhaustIndex();
        std::vector<int32_t>& found = world->nearby;
        bool indexed = index && index->Query(std::min(previousX, x), std::min(previousY, y), std::max(previousX, x),
                                             std::max(previousY, y), found);
        for (int32_t k = 0; k < static_cast<int32_t>(indexed ? found.size() : bodies.size()); ++k) {
            const int32_t i = indexed ? found[size_t(k)] : k;
            const ExhaustBody& b = bodies[size_t(i)];
            // The motion relative to the body's own motion in the step.
            const double sx = previousX + b.stepX;
            // Shifting the start by the body's step lets the cast treat the body as standing at
            // its present pose. A resting particle at 10 and a body that moved by 3 give a segment
            // from 13 to 10.
            const double sy = previousY + b.stepY;
            // A segment whose box lies clear of the body's reach cannot hit it (the cast's own test).
            if ((sx > b.right && x > b.right) || (sx < b.left && x < b.left) || (sy > b.bottom && y > b.bottom) ||
                (sy < b.top && y < b.top))
                continue;
            const Shape* shape = b.shape;
            const CRotatableSprite* body = b.body;
            double freeX;
            double freeY;
            double hitX;
            double hitY;
            if (!shape->CastSegment(sx, sy, x, y, b.x, b.y, b.angle, freeX, freeY, hitX, hitY)) continue;
            x = hitX;
            y = hitY;
            double depth;
            double nx;
            double ny;
            double atX;
            double atY;
            if (SurfaceNormalOnSweep(*shape, freeX, freeY, hitX, hitY, b.x, b.y, b.angle, atX, atY, depth, nx, ny)) {
                // The bounce works on the velocity relative to the body, so a moving body can
                // carry the particle along or bat it away.
                double rx = vx - body->vx;
                double ry = vy - body->vy;
                const double before = Speed(rx, ry);
                Bounce(rx, ry, nx, ny);
                vx = rx + body->vx;
                vy = ry + body->vy;
                // One normal's length off the surface, so the next cast does not start on it.
                x += nx;
                y += ny;
                const double after = Speed(rx, ry);
                TraceParticle("sprite tile=%d pos=(%.1f,%.1f) off=(%.1f,%.1f) |v| %.4f -> %.4f  x%.3f\n", body->cell,
                              x, y, x - b.x, y - b.y, before, after, Ratio(after, before));
            }
            previousX = x;
            previousY = y;
            // Moved: it may now meet any body after this one.
            if (indexed) {
                indexed = false;
                // The query covered only the old path's box, so the loop goes on through the full
                // list. With found = {2, 5, 9} and a hit on 5, the ++k makes 6 next.
                k = i;
            }
        }
    }

    age += dt;
    if (damped) {
        const double k = static_cast<double>(mass) * 0.0005 * dt;
        vx -= k * vx;
        vy -= k * vy;
    }
    // Compares squares, so the limit is a speed of 3. The branch only writes to the trace; the
    // particle is not changed.
    if (vx * vx + vy * vy > 9.0) {
        TraceParticle("WILD particle: pos=(%.3f,%.3f) last=(%.3f,%.3f) vel=(%g,%g) |v|=%g age=%.1f\n", x, y, previousX,
                      previousY, vx, vy, Speed(vx, vy), age);
        if (world) {
            for (CLinkedListObject* e = world->lists[kListMain].GetHead(); e; e = e->next) {
                auto* body = dynamic_cast<CSprite*>(static_cast<CGraphicObject*>(e));
                if (!body) continue;
                TraceParticle("    sprite tile %d at (%.3f,%.3f) vel=(%g,%g) offset=(%.3f,%.3f)\n", body->cell, body->x,
                              body->y, body->vx, body->vy, x - body->x, y - body->y);
            }
        }
    }
    // Kept last, so no member is used after the world has been asked to delete the particle.
    if (world && IsSpent()) world->DeleteSpent(this, kListSmall);
}

namespace {

// The pixels of a stage: the centre, and the four arms when it is a cross.
struct ExhaustLook {
    uint32_t centre = 0;
    uint32_t arms = 0;
    bool cross = false;
};

// A dot, then a cross whose arms are at most one ramp step cooler than its centre, then a dot
// again; stage 6 takes the last colour.
ExhaustLook LookOfStage(int32_t stage) {
    const uint32_t* c = g_ExhaustRamp;
    switch (stage) {
    case 0:
    case 1:
        return {c[0], 0, false};
    case 2:
        return {c[1], c[1], true};
    case 3:
        return {c[1], c[2], true};
    case 4:
        return {c[2], c[3], true};
    case 5:
        return {c[3], 0, false};
    default:
        return {c[4], 0, false};
    }
}

// The centre, then above, left, right and below.
constexpr int32_t kCrossX[5] = {0, 0, -1, 1, 0};
// Entry 0 must stay the centre: a dot draws only that entry, and the drawing loops colour it apart
// from the arms.
constexpr int32_t kCrossY[5] = {0, -1, 0, 0, 1};

}  // namespace

void CSmallSprite::DrawSoftware(Surface* target, Surface* /*plane*/, int32_t viewX, int32_t viewY) {
    if (!target || !target->IsUsable()) return;
    const int32_t px = static_cast<int32_t>(GetDrawX()) + viewX;
    const int32_t py = static_cast<int32_t>(GetDrawY()) + viewY;
    const ExhaustLook look = LookOfStage(Stage());
    for (int32_t i = 0; i < (look.cross ? 5 : 1); ++i)
        PutPixel(*target, px + kCrossX[i], py + kCrossY[i], i == 0 ? look.centre : look.arms);
}

void CSmallSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!target.batch || !target.batch->WhiteTexture()) return;
    const int32_t px = static_cast<int32_t>(GetDrawX()) + viewX;
    const int32_t py = static_cast<int32_t>(GetDrawY()) + viewY;
    const ExhaustLook look = LookOfStage(Stage());
    for (int32_t i = 0; i < (look.cross ? 5 : 1); ++i) {
        Quad quad;
        // Half a pixel puts the quad's centre in the middle of the pixel, so a 1 by 1 quad covers
        // the one the software path writes.
        quad.centreX = static_cast<float>(px + kCrossX[i]) + 0.5f;
        quad.centreY = static_cast<float>(py + kCrossY[i]) + 0.5f;
        quad.width = quad.height = 1.0f;
        quad.sourceWidth = quad.sourceHeight = 1.0f;
        quad.colour = 0xFF000000u | ((i == 0 ? look.centre : look.arms) & 0xFFFFFFu);
        target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Opaque, ShaderKind::Colour, quad);
    }
}

#include "world/BurstParticle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/CollisionField.h"
#include "world/Current.h"
#include "world/EffectParticles.h"
#include "world/Quad.h"
#include "world/Shape.h"
#include "world/World.h"

namespace {

// A quad cut to what can be seen keeps this much beyond it, for its edges' rounding.
constexpr double kQuadClipMargin = 4.0;

// Sparks keep half their normal speed off a face; smoke and fire slide along it.
double BounceOf(int32_t kind) { return kind == kBurstSparks ? 0.5 : 0.0; }

uint32_t Channel(uint32_t colour, int32_t shift) { return (colour >> shift) & 0xFF; }

// Whether a particle's motion along one axis, from p0 to p1, keeps clear of an obstacle's sweep
// widened by its reach, from lo to hi (World::ObstacleReaches): the motion relative to the
// obstacle's then keeps more than its reach less a pixel from it. Nothing is said of a motion
// not within kMeasuredPx.
bool Apart(double p0, double p1, double lo, double hi) {
    if (!(std::fabs(p0) <= kMeasuredPx && std::fabs(p1) <= kMeasuredPx)) return false;
    return std::max(p0, p1) < lo || std::min(p0, p1) > hi;
}

// The velocity, its heading kept, no faster than kFastestBurstParticle. A velocity not a number,
// or without end, is left: it flings the particle off the numbers, where nothing is looked for.
void HoldToFastest(double& vx, double& vy) {
    const double most = std::max(std::fabs(vx), std::fabs(vy));
    if (!(most > kFastestBurstParticle / 2.0) || !std::isfinite(most)) return;
    // Scaled by the larger part before squaring, so that no speed overflows.
    const double ux = vx / most;
    const double uy = vy / most;
    const double speed = most * std::sqrt(ux * ux + uy * uy);
    if (speed <= kFastestBurstParticle) return;
    vx = ux * (kFastestBurstParticle * most / speed);
    vy = uy * (kFastestBurstParticle * most / speed);
}

// Distance from (cx, cy) to the segment (x0, y0)-(x1, y1).
double SegmentDistance(double x0, double y0, double x1, double y1, double cx, double cy) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 1e-18) t = std::clamp(((cx - x0) * dx + (cy - y0) * dy) / len2, 0.0, 1.0);
    const double ex = x0 + t * dx - cx;
    const double ey = y0 + t * dy - cy;
    return std::sqrt(ex * ex + ey * ey);
}

// One channel of a pixel with the colour's added at weight, or mixed in at weight; capped at 255.
uint32_t AddChannel(uint32_t base, uint32_t c, double weight) {
    return static_cast<uint32_t>(std::min(255.0, base + c * weight + 0.5));
}
uint32_t MixChannel(uint32_t base, uint32_t c, double weight) {
    return static_cast<uint32_t>(std::min(255.0, base * (1.0 - weight) + c * weight + 0.5));
}

void AddPixel(Surface& s, int32_t px, int32_t py, uint32_t colour, double weight) {
    uint32_t r;
    uint32_t g;
    uint32_t b;
    s.UnmapPixel(s.ReadRaw(px, py), r, g, b);
    s.WriteRaw(px, py, s.MapRgb(AddChannel(r, Channel(colour, 16), weight), AddChannel(g, Channel(colour, 8), weight),
                                AddChannel(b, Channel(colour, 0), weight)));
}

void BlendPixel(Surface& s, int32_t px, int32_t py, uint32_t colour, double weight) {
    uint32_t r;
    uint32_t g;
    uint32_t b;
    s.UnmapPixel(s.ReadRaw(px, py), r, g, b);
    s.WriteRaw(px, py, s.MapRgb(MixChannel(r, Channel(colour, 16), weight), MixChannel(g, Channel(colour, 8), weight),
                                MixChannel(b, Channel(colour, 0), weight)));
}

// The same on a plain 0x00RRGGBB pixel, without the surface's reads and maps: the value they give.
uint32_t AddXrgb(uint32_t pixel, uint32_t colour, double weight) {
    return (AddChannel(Channel(pixel, 16), Channel(colour, 16), weight) << 16) |
           (AddChannel(Channel(pixel, 8), Channel(colour, 8), weight) << 8) |
           AddChannel(Channel(pixel, 0), Channel(colour, 0), weight);
}
uint32_t BlendXrgb(uint32_t pixel, uint32_t colour, double weight) {
    return (MixChannel(Channel(pixel, 16), Channel(colour, 16), weight) << 16) |
           (MixChannel(Channel(pixel, 8), Channel(colour, 8), weight) << 8) |
           MixChannel(Channel(pixel, 0), Channel(colour, 0), weight);
}

// The steps i (0 <= i < steps) of a streak from (px, py) along the unit (ux, uy) whose points
// px + ux i, py + uy i can fall on a width x height surface, a step wider either side for the
// rounding the pixel test settles: false when none can. However long the streak, only these
// are walked.
bool StreakStepsOnSurface(double px, double py, double ux, double uy, double steps, int32_t width, int32_t height,
                          int64_t& first, int64_t& last) {
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(ux) || !std::isfinite(uy)) return false;
    double lo = 0.0;
    double hi = steps - 1.0;
    auto onAxis = [&](double p, double u, int32_t size) {
        if (u == 0.0) {
            if (!(p >= 0.0 && p < size)) hi = -1.0;
            return;
        }
        double a = -p / u;
        double b = (size - p) / u;
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    };
    onAxis(px, ux, width);
    onAxis(py, uy, height);
    // Not a number, or further along than a step count can say exactly: nothing to walk.
    if (!(lo <= hi) || !(hi < 9.0e15)) return false;
    first = static_cast<int64_t>(std::max(0.0, std::floor(lo) - 1.0));
    last = static_cast<int64_t>(std::min(steps - 1.0, std::ceil(hi) + 1.0));
    return first <= last;
}

// The pixel a streak's point falls in, when it is one of the surface's.
bool StreakPixel(const Surface& s, double x, double y, int32_t& ix, int32_t& iy) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    if (!(fx >= 0.0 && fy >= 0.0 && fx < s.width && fy < s.height)) return false;
    ix = static_cast<int32_t>(fx);
    iy = static_cast<int32_t>(fy);
    return true;
}

}  // namespace

CBurstParticle::CBurstParticle() {
    classBits |= kClassBurstParticle;
    size = 8.0;
    endSize = 20.0;
    colourFrom = 0xFFFFFF;
    colourTo = 0x808080;
    opacity = 0.8;
    drag = 0.002;
    life = 800.0;
    mass = 0.1f;
}

double CBurstParticle::LifeFraction() const {
    if (!(life > 0.0)) return 1.0;
    return std::clamp(age / life, 0.0, 1.0);
}

double CBurstParticle::GetSize() const { return size + (endSize - size) * LifeFraction(); }

uint32_t CBurstParticle::GetColour() const {
    const double p = LifeFraction();
    uint32_t out = 0;
    for (int32_t shift : {16, 8, 0}) {
        const double a = Channel(colourFrom, shift);
        const double b = Channel(colourTo, shift);
        out |= (static_cast<uint32_t>(a + (b - a) * p) & 0xFF) << shift;
    }
    return out;
}

double CBurstParticle::GetOpacity() const {
    const double p = LifeFraction();
    double q = 1.0 - p;
    if (kind == kBurstSmoke) {
        if (p < 0.15) q *= p / 0.15;  // smoke fades in
    } else if (kind == kBurstFire) {
        q *= q;
    }
    return std::clamp(q * opacity, 0.0, 1.0);
}

double CBurstParticle::GetRadius() { return kind == kBurstSparks ? size : GetSize() + 1.0; }

void CBurstParticle::HitObstacles(World* world) {
    if (!world) return;
    // A cast towards a point that is not a number meets nothing: once clear of every body, such
    // a particle has nothing to look for.
    const bool lost = !(std::isfinite(x) && std::isfinite(y));
    if (lost && clearOfBodies) return;
    const double b = BounceOf(kind);
    // Only the obstacles the relative motion comes near: first a look at the boxes of the two
    // motions, then the distance where they meet.
    const std::vector<PlaneBox>& reaches = world->ObstacleReaches();
    auto near = [&](int32_t i, double& sx, double& sy) {
        const ObstacleSnapshot& o = world->obstacles[size_t(i)];
        const PlaneBox& r = reaches[size_t(i)];
        if (Apart(previousX, x, r.minX, r.maxX) || Apart(previousY, y, r.minY, r.maxY)) return false;
        sx = previousX + (o.x - o.previousX);
        sy = previousY + (o.y - o.previousY);
        return o.shape && !(SegmentDistance(sx, sy, x, y, o.x, o.y) > o.radius);
    };
    // Those whose motion's box the particle's meets, from the index, in the snapshot's order;
    // else all of them.
    const std::vector<ObstacleSnapshot>& obstacles = world->obstacles;
    const BoxIndex* index = lost ? nullptr : world->ObstacleIndex();
    std::vector<int32_t>& found = world->nearby;
    bool indexed = index && index->Query(std::min(previousX, x), std::min(previousY, y), std::max(previousX, x),
                                         std::max(previousY, y), found);
    const auto count = [&] { return static_cast<int32_t>(indexed ? found.size() : obstacles.size()); };
    const auto at = [&](int32_t k) { return indexed ? found[size_t(k)] : k; };
    double sx;
    double sy;
    if (!clearOfBodies) {
        // A particle born inside a body passes through it until it is first found outside all.
        for (int32_t k = 0; k < count(); ++k) {
            const ObstacleSnapshot& o = obstacles[size_t(at(k))];
            if (near(at(k), sx, sy) && o.shape->ContainsTurnedPoint(sx, sy, o.x, o.y, o.angle)) return;
        }
        clearOfBodies = 1;
    }
    for (int32_t k = 0; k < count(); ++k) {
        const int32_t i = at(k);
        const ObstacleSnapshot& o = obstacles[size_t(i)];
        if (!near(i, sx, sy)) continue;
        double freeX;
        double freeY;
        double hitX;
        double hitY;
        if (!o.shape->CastSegment(sx, sy, x, y, o.x, o.y, o.angle, freeX, freeY, hitX, hitY)) continue;
        double depth;
        double nx;
        double ny;
        double atX;
        double atY;
        if (!SurfaceNormalOnSweep(*o.shape, freeX, freeY, hitX, hitY, o.x, o.y, o.angle, atX, atY, depth, nx, ny)) {
            x = freeX;
            y = freeY;
        } else {
            x = atX + (depth + 0.5) * nx;
            y = atY + (depth + 0.5) * ny;
            const double vn = (vx - o.vx) * nx + (vy - o.vy) * ny;
            if (vn < 0.0) {
                vx -= (1.0 + b) * vn * nx;
                vy -= (1.0 + b) * vn * ny;
            }
        }
        // Moved: the new motion may come near any obstacle after this one.
        if (indexed) {
            indexed = false;
            k = i;
        }
    }
}

void CBurstParticle::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    // A pack's speeds, drags and pulls may be any number; a step sweeps no further than this.
    LimitParticleSpeed(vx, vy);
    previousX = x;
    previousY = y;
    HoldToFastest(vx, vy);
    const double endX = x + vx * dt;
    const double endY = y + vy * dt;
    double hitX;
    double hitY;
    double nx;
    double ny;
    // A cast from or to a point that is not a number meets no rock, and no current holds such a
    // point: a particle flung off the numbers is not looked for in either.
    const bool lost = !(std::isfinite(x) && std::isfinite(y) && std::isfinite(endX) && std::isfinite(endY));
    if (!lost && g_LevelField().CastSegment(x, y, endX, endY, hitX, hitY, nx, ny)) {
        x = hitX + 0.5 * nx;
        y = hitY + 0.5 * ny;
        const double vn = vx * nx + vy * ny;
        if (vn < 0.0) {
            const double b = BounceOf(kind);
            vx -= (1.0 + b) * vn * nx;
            vy -= (1.0 + b) * vn * ny;
        }
    } else {
        x = endX;
        y = endY;
    }

    if (hitsBodies) HitObstacles(world);

    double targetX = 0.0;
    double targetY = 0.0;
    if (followsCurrents && world && std::isfinite(x) && std::isfinite(y)) {
        double flowX;
        double flowY;
        double strength;
        double grip;
        double pullX = 0.0;
        double pullY = 0.0;
        if (SampleCurrents(*world, x, y, flowX, flowY, strength, grip, &pullX, &pullY)) {
            vx += pullX * strength * dt;
            vy += pullY * strength * dt;
            targetX = flowX * strength;
            targetY = flowY * strength;
        }
    }
    vx -= (vx - targetX) * drag * dt;
    vy -= (vy - targetY) * drag * dt;
    LimitParticleSpeed(vx, vy);

    age += dt;
    if (IsSpent() && world) world->DeleteSpent(this, inSecondList ? kListBurstsOver : kListBurstsUnder);
}

void CBurstParticle::DrawSoftware(Surface* target, Surface* /*plane*/, int32_t viewX, int32_t viewY) {
    if (!target || !target->IsUsable()) return;
    const double px = GetDrawX() + viewX;
    const double py = GetDrawY() + viewY;
    const double alpha = GetOpacity();
    const uint32_t colour = GetColour();
    if (kind == kBurstSparks) {
        // A streak back along the velocity, each pixel lit once.
        const double speed = std::sqrt(vx * vx + vy * vy);
        const double length = speed > 1e-12 ? GetSize() : 0.0;
        const double ux = speed > 1e-12 ? -vx / speed : 0.0;
        const double uy = speed > 1e-12 ? -vy / speed : 0.0;
        // Both ends are lit: a streak of length 8 covers nine pixels. Only the steps that can
        // land on the surface are walked, each new pixel lit once.
        const double steps = length > 0.0 ? std::ceil(length) + 1.0 : 1.0;
        int64_t first = 0;
        int64_t last = 0;
        if (!StreakStepsOnSurface(px, py, ux, uy, steps, target->width, target->height, first, last)) return;
        // The pixel the step before lit, so the first walked is lit as the whole walk would.
        const double none = std::numeric_limits<double>::quiet_NaN();
        double lastX = first > 0 ? std::floor(px + ux * double(first - 1)) : none;
        double lastY = first > 0 ? std::floor(py + uy * double(first - 1)) : none;
        const bool plain = target->IsPlainXrgb();
        for (int64_t i = first; i <= last; ++i) {
            const double x = px + ux * double(i);
            const double y = py + uy * double(i);
            if (std::floor(x) == lastX && std::floor(y) == lastY) continue;
            lastX = std::floor(x);
            lastY = std::floor(y);
            int32_t ix;
            int32_t iy;
            if (!StreakPixel(*target, x, y, ix, iy)) continue;
            if (plain) {
                uint32_t* pixel = reinterpret_cast<uint32_t*>(target->pixels + int64_t(iy) * target->pitch) + ix;
                *pixel = AddXrgb(*pixel, colour, alpha);
            } else {
                AddPixel(*target, ix, iy, colour, alpha);
            }
        }
        return;
    }
    const double radius = GetSize();
    if (!(radius > 0.0) || alpha <= 0.0 || !std::isfinite(px) || !std::isfinite(py)) return;
    // The disc's box cut to the surface before it is held in integers: a disc may be any size.
    const double boxLeft = std::max(0.0, std::floor(px - radius));
    const double boxTop = std::max(0.0, std::floor(py - radius));
    const double boxRight = std::min(double(target->width - 1), std::ceil(px + radius));
    const double boxBottom = std::min(double(target->height - 1), std::ceil(py + radius));
    if (!(boxLeft <= boxRight && boxTop <= boxBottom)) return;
    const int32_t left = static_cast<int32_t>(boxLeft);
    const int32_t top = static_cast<int32_t>(boxTop);
    const int32_t right = static_cast<int32_t>(boxRight);
    const int32_t bottom = static_cast<int32_t>(boxBottom);
    const double r2 = radius * radius;
    const bool plain = target->IsPlainXrgb();
    for (int32_t iy = top; iy <= bottom; ++iy) {
        const double dy = iy + 0.5 - py;
        const double dy2 = dy * dy;
        // Only the row's stretch that can lie inside the disc is walked: past its half-width and a
        // pixel more, q is 1 or more by far more than the sums' rounding.
        const double half = std::sqrt(std::max(0.0, r2 - dy2));
        const int32_t from = static_cast<int32_t>(std::max(double(left), std::floor(px - 0.5 - half) - 1.0));
        const int32_t to = static_cast<int32_t>(std::min(double(right), std::ceil(px - 0.5 + half) + 1.0));
        uint32_t* row = plain ? reinterpret_cast<uint32_t*>(target->pixels + int64_t(iy) * target->pitch) : nullptr;
        for (int32_t ix = from; ix <= to; ++ix) {
            const double dx = ix + 0.5 - px;
            const double q = (dx * dx + dy2) / r2;
            if (!(q < 1.0)) continue;
            const double weight = (1.0 - q) * (1.0 - q) * alpha;
            if (row != nullptr)
                row[ix] = kind == kBurstFire ? AddXrgb(row[ix], colour, weight) : BlendXrgb(row[ix], colour, weight);
            else if (kind == kBurstFire)
                AddPixel(*target, ix, iy, colour, weight);
            else
                BlendPixel(*target, ix, iy, colour, weight);
        }
    }
}

void CBurstParticle::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!target.batch || !target.batch->WhiteTexture()) return;
    const double alpha = std::clamp(GetOpacity(), 0.0, 1.0);
    const uint32_t colour = (static_cast<uint32_t>(std::lround(alpha * 255.0)) << 24) | (GetColour() & 0xFFFFFFu);
    double px = GetDrawX() + viewX;
    double py = GetDrawY() + viewY;
    if (!std::isfinite(px) || !std::isfinite(py)) return;
    if (kind == kBurstSparks) {
        const double speed = std::sqrt(vx * vx + vy * vy);
        double endX = px + 1.0, endY = py;
        if (speed > 1e-12) {
            endX = px - vx / speed * GetSize();
            endY = py - vy / speed * GetSize();
        }
        // Only the part that can be seen: a streak may be any length.
        if (!target.clip.IsEmpty() && !ClipSegmentToBox(target.clip, kQuadClipMargin, px, py, endX, endY)) return;
        // Added like the software streak.
        target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Additive, ShaderKind::Colour,
                              MakeLineQuad(static_cast<float>(px), static_cast<float>(py), static_cast<float>(endX),
                                           static_cast<float>(endY), 1.2f, colour));
        return;
    }
    const double size = GetSize();
    if (!(size > 0.0)) return;
    Quad quad;
    // Cut to what can be seen with its source in proportion: the falloff runs over the source,
    // so the part shown draws as the whole puff would.
    if (target.clip.IsEmpty()) {
        quad.centreX = static_cast<float>(px);
        quad.centreY = static_cast<float>(py);
        quad.width = quad.height = static_cast<float>(2.0 * size);
        quad.sourceWidth = quad.sourceHeight = 1.0f;
    } else if (!CutUnitQuadToBox(px, py, size, size, target.clip, kQuadClipMargin, quad)) {
        return;
    }
    quad.colour = colour;
    target.batch->AddQuad(target.batch->WhiteTexture(), kind == kBurstFire ? BlendMode::Additive : BlendMode::Alpha,
                          ShaderKind::Puff, quad);
}

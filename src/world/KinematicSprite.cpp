/*
 * Drives a sprite along a periodic path, a spin, a swing or a slide about a base point, computed
 * afresh from the elapsed time at each step. PathPose turns a time into a point and angle,
 * PathRates gives the matching rates, and PlaceAtTime joins them into position, whole angle and
 * velocity. Drawing goes through BlendedPathPose instead, which asks for a time between the last
 * two steps. CutArtFromLevel samples the same path to cut the level art it sweeps over, so the
 * path must be set before the cut; that piece is drawn after the sprite and covers it.
 */
#include "world/KinematicSprite.h"

#include <algorithm>
#include <cmath>

#include "platform/Maths.h"
#include "world/AtlasPlane.h"
#include "world/FrameProfiler.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/WorldDrawing.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kKnockRate = 13000;
// Path samples of the swept box: 64 even fractions, then a quarter and three quarters again so
// that a swing's extremes are always among them.
constexpr int32_t kSweepSamples = 66;
constexpr int32_t kSubSamples = 4;

// Rounds to the nearest of 256 steps and wraps into 0..255, so the result can index the sine and
// cosine tables. 255.6 rounds to 256 and wraps to 0; -0.6 rounds to -1 and becomes 255.
int32_t WholeAngle(double pathAngle) {
    // Turned whole before it is held in an integer: any angle a path reaches is one.
    const double whole = std::fmod(std::floor(pathAngle + 0.5), 256.0);
    // An infinite angle leaves fmod as a NaN, and converting a NaN to an integer is undefined.
    if (!std::isfinite(whole)) return 0;
    int32_t a = static_cast<int32_t>(whole);
    if (a < 0) a += 256;
    return a;
}


}  // namespace

CKinematicSprite::CKinematicSprite(int32_t artCell) : CRotatableSprite(artCell) {
    vx = 0.0;
    vy = 0.0;
    angularVelocity = 0.0f;
    damped = 0;
    pairs = 1;
}

CKinematicSprite::~CKinematicSprite() { ReleaseCutArt(); }

// Clearing the rectangles makes a second call harmless: the destructor can follow an explicit
// release without freeing the block twice.
void CKinematicSprite::ReleaseCutArt() {
    if (!cutArtRect.IsEmpty()) FreeFragmentBlock(cutArtRect);
    cutArtRect = Rect{};
    cutArtOrigin = Rect{};
}

void CKinematicSprite::StartPath(double atX, double atY, double atAngle, double atPhase, int32_t runBackwards) {
    baseX = atX;
    baseY = atY;
    baseAngle = atAngle;
    phase = atPhase;
    reverse = runBackwards ? 1 : 0;
    pathTime = 0.0;
    previousPathTime = 0.0;
    // Needs the base values and phase set above. With both path times at zero, the first blended
    // pose is this start whatever the frame blend.
    PlaceAtTime(0.0);
    previousX = x;
    previousY = y;
    previousAngle = angle;
}

void CKinematicSprite::PathPose(double t, double& pathX, double& pathY, double& pathAngle) const {
    double offsetAngle = 0.0;
    double slide = 0.0;
    if (motionKind != 0 && period > 0.0) {
        // u counts periods. With a period of 2000 ms, phase 0.25 and t at 500, u is 0.5 and a spin
        // has turned 128 steps, half a turn.
        const double u = t / period + phase;
        switch (motionKind) {
        case kMotionSpin:
            offsetAngle = u * 256.0;
            break;
        case kMotionSwing:
            offsetAngle = plat::math::Sin(u * kTwoPi) * amplitude;
            break;
        case kMotionSlide:
            slide = plat::math::Sin(u * kTwoPi) * amplitude;
            break;
        default:
            break;
        }
        // The phase is mirrored along with the motion: a reversed spin with phase 0.25 starts 64
        // steps below the base angle.
        if (reverse) {
            offsetAngle = -offsetAngle;
            slide = -slide;
        }
    }
    // A slide runs along the base angle. At 0 a positive slide lowers y; at 64, a quarter turn, it
    // raises x.
    const double b = baseAngle * kByteToRad;
    pathX = baseX + plat::math::Sin(b) * slide;
    pathY = baseY - plat::math::Cos(b) * slide;
    pathAngle = baseAngle + offsetAngle;
}

// The rates are the time derivatives of the offsets in PathPose, so the two switches must change
// together. A swing is fastest in its middle, where the cosine is 1 or -1, and still at its ends.
void CKinematicSprite::PathRates(double t, double& angularRate, double& linearRate) const {
    angularRate = 0.0;
    linearRate = 0.0;
    if (motionKind == 0 || !(period > 0.0)) return;
    const double u = t / period + phase;
    switch (motionKind) {
    case kMotionSpin:
        angularRate = 256.0 / period;
        break;
    case kMotionSwing:
        angularRate = plat::math::Cos(u * kTwoPi) * (kTwoPi / period) * amplitude;
        break;
    case kMotionSlide:
        linearRate = plat::math::Cos(u * kTwoPi) * (kTwoPi / period) * amplitude;
        break;
    default:
        break;
    }
    if (reverse) {
        angularRate = -angularRate;
        linearRate = -linearRate;
    }
}

void CKinematicSprite::PlaceAtTime(double t) {
    double px = 0.0;
    double py = 0.0;
    double pa = 0.0;
    PathPose(t, px, py, pa);
    // A path a pack made longer than all reach, or too quick to be a number, stays at its start.
    if (!(std::fabs(px - baseX) <= kWorldReach && std::fabs(py - baseY) <= kWorldReach)) {
        // The test above is negated so that a NaN, which fails a comparison, also ends up here.
        px = baseX;
        py = baseY;
    }
    const int32_t whole = WholeAngle(pa);
    // Drawing and contacts always see a whole step.
    angle = whole;
    const Shape* shape = GetShape();
    const double cx = shape ? shape->roundX : 0.0;
    const double cy = shape ? shape->roundY : 0.0;
    const double c = CosineTable[whole];
    const double s = SineTable[whole];
    // The sprite's position is its shape's round centre, turned about the path point. With roundX
    // 10, roundY 0 and angle 64, x is px and y is py + 10.
    x = px + c * cx - s * cy;
    y = py + s * cx + c * cy;

    double angularRate = 0.0;
    double linearRate = 0.0;
    PathRates(t, angularRate, linearRate);
    const double omega = angularRate * kByteToRad;
    const double b = baseAngle * kByteToRad;
    // The slide's velocity plus that of the turn, which is omega times the arm from the path point
    // and at right angles to it. The arm uses the x and y just set.
    vx = plat::math::Sin(b) * linearRate - (y - py) * omega;
    vy = (x - px) * omega - plat::math::Cos(b) * linearRate;
    angularVelocity = static_cast<float>(angularRate);
}

void CKinematicSprite::BlendedPathPose(double& pathX, double& pathY, double& pathAngle) const {
    // Blending the time and not the two poses keeps the angle from running backwards where it
    // wraps from 255 to 0. Times 1000 and 1008 at a blend of 0.5 give the pose at 1004.
    PathPose(previousPathTime + (pathTime - previousPathTime) * g_FrameBlend(), pathX, pathY, pathAngle);
    pathAngle = plat::math::Fmod(pathAngle, 256.0);
    if (pathAngle < 0.0) pathAngle += 256.0;
}

void CKinematicSprite::Update(double dt, World* /*world*/, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    // The old state must be saved before the time advances, or there would be nothing to blend
    // from.
    previousX = x;
    previousY = y;
    previousPathTime = pathTime;
    previousAngle = angle;
    pathTime += dt;
    PlaceAtTime(pathTime);
}

double CKinematicSprite::GetRadius() {
    const Shape* shape = GetShape();
    double offset = 0.0;
    if (shape) offset = std::sqrt(double(shape->roundX) * shape->roundX + double(shape->roundY) * shape->roundY);
    const double a = std::max(extentLeft, extentRight);
    const double b = std::max(extentUp, extentDown);
    // The round centre's offset, the corner distance of the larger extents and one pixel to spare.
    // Round centre (3, 4) with extents 6 and 8 gives 5 + 10 + 1 = 16.
    return offset + std::sqrt(a * a + b * b) + 1.0;
}

void CKinematicSprite::OnImpact2(double energy, double impactX, double impactY) {
    // It knocks, but is never broken by what it hits.
    if (!(energy > kKnockThreshold)) return;
    const double t = std::clamp(energy / kKnockReference, 0.0, 1.0);
    // Stronger knocks are louder: a quarter of the reference energy gives -1500, and the reference
    // or more gives 0.
    const int32_t volume = static_cast<int32_t>((1.0 - t) * -2000.0);
    PlayPositionalSound(KnockSoundOf(soundKind), impactX, impactY, volume, kKnockRate);
}

bool CKinematicSprite::CutArtFromLevel(const uint16_t* grid, int32_t gridWidth, int32_t gridHeight) {
    // Releasing first means that each failure below leaves the sprite with no cover.
    ReleaseCutArt();
    const int32_t w = artRect.Width();
    const int32_t h = artRect.Height();
    if (w <= 0 || h <= 0 || !(period > 0.0)) return false;
    // Corners are measured from the middle of the pivot pixel: a pivotX of 7 puts the left edge at
    // -7.5.
    const double left = -(pivotX + 0.5);
    const double top = -(pivotY + 0.5);
    const double cornersX[4] = {left, left + w, left + w, left};
    const double cornersY[4] = {top, top, top + h, top + h};
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool first = true;
    for (int32_t i = 0; i < kSweepSamples; ++i) {
        const double m = i < 64 ? i / 64.0 : (i == 64 ? 0.25 : 0.75);
        double px = 0.0;
        double py = 0.0;
        double pa = 0.0;
        // Taking the phase off here cancels the one PathPose adds, so u equals m and the samples
        // span one period.
        PathPose((m - phase) * period, px, py, pa);
        const double c = plat::math::Cos(pa * kByteToRad);
        const double s = plat::math::Sin(pa * kByteToRad);
        for (int32_t k = 0; k < 4; ++k) {
            const double wx = px + c * cornersX[k] - s * cornersY[k];
            const double wy = py + s * cornersX[k] + c * cornersY[k];
            // Seeding from the first corner keeps the level's origin from being drawn into the
            // box.
            if (first) {
                minX = maxX = wx;
                minY = maxY = wy;
                first = false;
            }
            minX = std::min(minX, wx);
            maxX = std::max(maxX, wx);
            minY = std::min(minY, wy);
            maxY = std::max(maxY, wy);
        }
    }
    // The margin takes in what falls between samples: on a spin, a corner 100 pixels out passes
    // the sampled extreme by about 0.12 pixels at most.
    const Rect box{static_cast<int32_t>(std::floor(minX)) - 2, static_cast<int32_t>(std::floor(minY)) - 2,
                   static_cast<int32_t>(std::ceil(maxX)) + 2, static_cast<int32_t>(std::ceil(maxY)) + 2};
    Rect block;
    Rect tight;
    if (!CutLevelTilesIntoImage(g_AtlasPlane(), grid, gridWidth, gridHeight, box, block, tight)) return false;
    cutArtRect = block;
    cutArtOrigin = tight;
    return true;
}

Rect CKinematicSprite::CoverRect() const {
    if (cutArtRect.IsEmpty()) return Rect{};
    return Rect{cutArtOrigin.left, cutArtOrigin.top, cutArtOrigin.left + cutArtRect.Width(),
                cutArtOrigin.top + cutArtRect.Height()};
}

void CKinematicSprite::DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) {
    if (!target || !plane || !plane->IsUsable()) return;
    const double started = ProfilerNowMs();
    double px = 0.0;
    double py = 0.0;
    double pa = 0.0;
    BlendedPathPose(px, py, pa);
    double c = 0.0;
    double s = 0.0;
    if (pa == std::floor(pa)) {
        // The mask turns 256 into 0; the blended angle can be 256 when a tiny negative one is
        // wrapped and rounds up.
        const int32_t whole = static_cast<int32_t>(pa) & 255;
        c = CosineTable[whole];
        s = SineTable[whole];
    } else {
        c = static_cast<float>(plat::math::Cos(pa * kByteToRad));
        s = static_cast<float>(plat::math::Sin(pa * kByteToRad));
    }
    if (plane->bitsPerPixel == 32 && plane->IsUsable() && plane->pitch > 0) {
        RotatedBlit(*target, reinterpret_cast<const uint32_t*>(plane->pixels), plane->pitch / 4, artRect, pivotX, pivotY,
                    viewX + static_cast<int32_t>(std::floor(px)) - pivotX,
                    viewY + static_cast<int32_t>(std::floor(py)) - pivotY, c, s, kSubSamples, 0.0,
                    static_cast<int32_t>(tint >> 24), 1.0, tint & 0xFFFFFFu);
    }
    // Drawn after the sprite, at full opacity and untinted, so that the wall hides the part of the
    // sprite behind it.
    if (!cutArtRect.IsEmpty())
        BlendBlit(*target, viewX + cutArtOrigin.left, viewY + cutArtOrigin.top, *plane, cutArtRect, 255, 0xFFFFFF);
    ProfilerAddSection(kSectionRot, ProfilerNowMs() - started);
}

void CKinematicSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!target.batch || !target.atlas) return;
    double px = 0.0;
    double py = 0.0;
    double pa = 0.0;
    BlendedPathPose(px, py, pa);
    const int32_t left = viewX + static_cast<int32_t>(std::floor(px)) - pivotX;
    const int32_t top = viewY + static_cast<int32_t>(std::floor(py)) - pivotY;
    target.batch->AddQuad(target.atlas, BlendMode::Alpha, ShaderKind::Colour,
                          MakeSpriteQuad(left, top, artRect, pa * kByteToRad, tint, pivotX, pivotY, 1.0));
    if (!cutArtRect.IsEmpty()) {
        // Two negative pivots centre the quad on its rectangle, so at scale 1 its top left lands
        // on the cover's level position.
        target.batch->AddQuad(target.atlas, BlendMode::Alpha, ShaderKind::Colour,
                              MakeSpriteQuad(viewX + cutArtOrigin.left, viewY + cutArtOrigin.top, cutArtRect, 0.0,
                                             0xFFFFFFFFu, -1, -1, 1.0));
    }
}

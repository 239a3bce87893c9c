#include "world/WorldDrawing.h"

#include <algorithm>
#include <cmath>

#include "world/BurstParticle.h"
#include "world/EffectParticles.h"
#include "world/FrameProfiler.h"
#include "world/KinematicSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr int32_t kMaxSamples = 64;
// A turned picture's scan reaches no further from its pivot than this: far past any plane, and
// small enough that a pixel's offset and its square stay exact.
constexpr double kLargestScan = 1 << 20;
// Added before truncating so that truncation floors every offset that can still land in the art.
constexpr double kFloorBias = 1024.0;

}  // namespace

void RotatedBlit(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                 int32_t pivotY, int32_t destX, int32_t destY, double cosine, double sine, int32_t samplesPerAxis,
                 double margin, int32_t opacity, double scale, uint32_t tint) {
    if (!pixels || pixelPitch <= 0 || samplesPerAxis < 1 || !(scale > 0.0) || art.IsEmpty()) return;
    if (!surface.IsUsable()) return;
    opacity = std::min(opacity, 255);
    if (opacity <= 0) return;

    const int32_t artW = art.Width();
    const int32_t artH = art.Height();
    int32_t perAxis = samplesPerAxis;
    if (perAxis * perAxis > kMaxSamples) perAxis = 8;
    const int32_t n = perAxis * perAxis;

    // Each sample's own offset in the art, the pivot and the floor bias folded in.
    double sampleX[kMaxSamples];
    double sampleY[kMaxSamples];
    for (int32_t j = 0; j < n; ++j) {
        const double u = (double(j / perAxis) + 0.5) / perAxis - 0.5;
        const double w = (double(j % perAxis) + 0.5) / perAxis - 0.5;
        sampleX[j] = pivotX + kFloorBias + 0.5 + (u * sine + w * cosine) / scale;
        sampleY[j] = pivotY + kFloorBias + 0.5 + (u * cosine - w * sine) / scale;
    }

    // The scanned radius may come from a pack's numbers (an inset of any size widens the
    // margin): it is held below what the sums of pixel offsets can take, and only the part of
    // its square on the surface is scanned.
    double reach;
    if (margin < 1.0) {
        const double reachX = std::max(pivotX, artW - pivotX);
        const double reachY = std::max(pivotY, artH - pivotY);
        reach = std::floor(std::sqrt(reachY * reachY + reachX * reachX) * scale) + 1.0;
    } else {
        reach = std::floor(margin * scale) + 2.0;
    }
    if (!(reach >= 0.0)) return;
    const int32_t radius = static_cast<int32_t>(std::min(reach, kLargestScan));

    const bool tinted = (tint & 0xFFFFFFu) != 0xFFFFFFu;
    const uint32_t tintR = (tint >> 16) & 255u;
    const uint32_t tintG = (tint >> 8) & 255u;
    const uint32_t tintB = tint & 255u;
    const uint32_t full = uint32_t(n) * 255u;
    const double limitX = kFloorBias + artW;
    const double limitY = kFloorBias + artH;
    const int32_t centreX = destX + pivotX;
    const int32_t centreY = destY + pivotY;

    const int64_t firstRow = std::max<int64_t>(-int64_t(radius), -int64_t(centreY));
    const int64_t lastRow = std::min<int64_t>(radius, int64_t(surface.height) - 1 - centreY);
    for (int64_t dyWide = firstRow; dyWide <= lastRow; ++dyWide) {
        const int32_t dy = static_cast<int32_t>(dyWide);
        const int32_t row = centreY + dy;
        const int32_t half = static_cast<int32_t>(std::sqrt(double(radius) * radius - double(dy) * dy));
        const int64_t firstColumn = std::max<int64_t>(-int64_t(half) - 1, -int64_t(centreX));
        const int64_t lastColumn = std::min<int64_t>(int64_t(half) + 1, int64_t(surface.width) - 1 - centreX);
        for (int64_t dxWide = firstColumn; dxWide <= lastColumn; ++dxWide) {
            const int32_t dx = static_cast<int32_t>(dxWide);
            const int32_t column = centreX + dx;
            // The inverse turn and scale of this pixel's offset from the pivot.
            const double offX = (dx * cosine + dy * sine) / scale;
            const double offY = (dy * cosine - dx * sine) / scale;
            uint32_t coverage = 0;
            uint32_t sumR = 0;
            uint32_t sumG = 0;
            uint32_t sumB = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double sx = sampleX[j] + offX;
                const double sy = sampleY[j] + offY;
                if (!(sx >= kFloorBias && sx < limitX && sy >= kFloorBias && sy < limitY)) continue;
                const int32_t col = static_cast<int32_t>(sx) - 1024;
                const int32_t line = static_cast<int32_t>(sy) - 1024;
                const uint32_t p = pixels[size_t(art.top + line) * size_t(pixelPitch) + size_t(art.left + col)];
                const uint32_t a = p >> 24;
                if (a == 0) continue;
                coverage += a;
                sumR += ((p >> 16) & 255u) * a;
                sumG += ((p >> 8) & 255u) * a;
                sumB += (p & 255u) * a;
            }
            if (coverage == 0) continue;
            uint32_t r = sumR / coverage;
            uint32_t g = sumG / coverage;
            uint32_t b = sumB / coverage;
            if (tinted) {
                r = (r * tintR + 127u) / 255u;
                g = (g * tintG + 127u) / 255u;
                b = (b * tintB + 127u) / 255u;
            }
            if (opacity < 255) coverage = (coverage * uint32_t(opacity) + 127u) / 255u;
            if (coverage < full) {
                uint32_t dr, dg, db;
                surface.UnmapPixel(surface.ReadRaw(column, row), dr, dg, db);
                r = (r * coverage + dr * (full - coverage)) / full;
                g = (g * coverage + dg * (full - coverage)) / full;
                b = (b * coverage + db * (full - coverage)) / full;
            }
            surface.WriteRaw(column, row, surface.MapRgb(r, g, b));
        }
    }
}

void RotatedBlitByte(Surface& surface, const uint32_t* pixels, int32_t pixelPitch, const Rect& art, int32_t pivotX,
                     int32_t pivotY, int32_t destX, int32_t destY, int32_t angle, int32_t samplesPerAxis,
                     double margin, int32_t opacity, double scale, uint32_t tint) {
    const int32_t index = angle & 255;
    RotatedBlit(surface, pixels, pixelPitch, art, pivotX, pivotY, destX, destY, CosineTable[index],
                SineTable[index], samplesPerAxis, margin, opacity, scale, tint);
}

namespace {

// Strictly inside on every side, by the current (not blended) position.
bool IsInView(CGraphicObject* sprite, int32_t viewX, int32_t viewY, const Rect& view) {
    const double r = sprite->GetRadius();
    const double sx = sprite->x + viewX;
    const double sy = sprite->y + viewY;
    return sx + r > view.left && view.right > sx - r && sy + r > view.top && view.bottom > sy - r;
}

bool IsKinematicInWall(CGraphicObject* sprite) {
    auto* kinematic = dynamic_cast<CKinematicSprite*>(sprite);
    return kinematic && kinematic->IsInWall();
}

enum class Pick { All, InWallScenery, AllButInWallScenery };

// Calls draw for each sprite of a list that the pick and the culling let through.
template <typename Draw>
void DrawList(CLinkedList& list, Pick pick, bool culled, int32_t viewX, int32_t viewY, const Rect& view, Draw draw) {
    for (CLinkedListObject* e = list.GetHead(); e; e = e->next) {
        auto* sprite = static_cast<CGraphicObject*>(e);
        if (pick != Pick::All && IsKinematicInWall(sprite) != (pick == Pick::InWallScenery)) continue;
        if (culled && !IsInView(sprite, viewX, viewY, view)) continue;
        draw(sprite);
    }
}

// The nine passes, each with the profiler section its time goes to (-1: not timed). The quad
// pass times the bodies alone as "rot" and the decoration over them alone as "decor".
struct Pass {
    int32_t list;
    Pick pick;
    bool culled;
    int32_t softwareSection;
    int32_t quadSection;
};

constexpr Pass kPasses[] = {
    {kListMain, Pick::InWallScenery, true, kSectionDecor, kSectionDecor},
    {kListDecorUnder, Pick::All, true, kSectionDecor, kSectionDecor},
    {kListSpare, Pick::All, true, kSectionDecor, kSectionDecor},
    {kListSmall, Pick::All, false, kSectionPart, kSectionPart},
    {kListBurstsUnder, Pick::All, false, kSectionPart, kSectionPart},
    {kListMain, Pick::AllButInWallScenery, true, kSectionDecor, kSectionRot},
    {kListDecorOver, Pick::All, true, kSectionDecor, kSectionDecor},
    {kListBurstsOver, Pick::All, false, kSectionPart, kSectionPart},
    {kListText, Pick::All, false, -1, -1},
};

// However many effect particles a frame holds and however large (a pack's counts and sizes can
// make thousands, each wider than the view), it draws about this many of its area's worth of
// them: past that only every k-th is drawn, k the least that brings them within. A stack so deep
// already hides what lies under it.
constexpr double kParticleCoverage = 8.0;

// About the pixels a particle's drawing reaches in the area: a puff's box or a streak's length,
// cut to it.
double ParticleReach(CBurstParticle& particle, int32_t viewX, int32_t viewY, const Rect& area) {
    const double px = particle.GetDrawX() + viewX;
    const double py = particle.GetDrawY() + viewY;
    const double size = particle.GetSize();
    if (!std::isfinite(px) || !std::isfinite(py)) return 0.0;
    if (particle.kind == kBurstSparks) return std::min(std::max(0.0, size) + 1.0, double(area.Width()) + area.Height());
    if (!(size > 0.0)) return 0.0;
    const double w = std::min(px + size, double(area.right)) - std::max(px - size, double(area.left));
    const double h = std::min(py + size, double(area.bottom)) - std::max(py - size, double(area.top));
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

// 1 when the frame's effect particles reach no further than the coverage allows, else the k of
// every k-th.
int32_t ParticleStride(World& world, int32_t viewX, int32_t viewY, const Rect& area) {
    double reach = 0.0;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver})
        for (CLinkedListObject* e = world.lists[list].GetHead(); e; e = e->next) {
            auto* sprite = static_cast<CGraphicObject*>(e);
            // Only an effect particle has a reach to weigh; anything else in its lists draws as it is.
            if (sprite->classBits & kClassBurstParticle)
                reach += ParticleReach(*static_cast<CBurstParticle*>(sprite), viewX, viewY, area);
        }
    const double allowed = kParticleCoverage * double(area.Width()) * double(area.Height());
    if (!(allowed > 0.0) || !(reach > allowed)) return 1;
    return static_cast<int32_t>(std::min(std::ceil(reach / allowed), double(kBurstParticleLimit)));
}

template <typename Draw>
void RunPasses(World& world, bool quads, int32_t viewX, int32_t viewY, const Rect& view, const Rect& area, Draw draw) {
    const int32_t stride = ParticleStride(world, viewX, viewY, area);
    int32_t particles = 0;
    auto thinned = [&](CGraphicObject* sprite) {
        if (particles++ % stride == 0) draw(sprite);
    };
    for (const Pass& pass : kPasses) {
        const int32_t section = quads ? pass.quadSection : pass.softwareSection;
        const double started = section >= 0 ? ProfilerNowMs() : 0.0;
        if (stride > 1 && (pass.list == kListBurstsUnder || pass.list == kListBurstsOver))
            DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, thinned);
        else
            DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, draw);
        if (section >= 0) ProfilerAddSection(section, ProfilerNowMs() - started);
    }
}

}  // namespace

void World::DrawSoftware(Surface* surface, Surface* plane, int32_t viewX, int32_t viewY, const Rect& view) {
    // Particles draw on the whole surface, beyond the view too.
    const Rect area = surface ? Rect{0, 0, surface->width, surface->height} : Rect{};
    RunPasses(*this, false, viewX, viewY, view, area,
              [&](CGraphicObject* sprite) { sprite->DrawSoftware(surface, plane, viewX, viewY); });
}

void World::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY, const Rect& view) {
    QuadTarget seen = target;
    seen.clip = view;
    RunPasses(*this, true, viewX, viewY, view, view,
              [&](CGraphicObject* sprite) { sprite->DrawQuads(seen, viewX, viewY); });
}

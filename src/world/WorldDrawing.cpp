#include "world/WorldDrawing.h"

#include <algorithm>
#include <cmath>

#include "world/BurstParticle.h"
#include "world/EffectParticles.h"
#include "world/FrameProfiler.h"
#include "world/KinematicSprite.h"
#include "world/TowObject.h"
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

double RotatedBlitRadius(const Rect& art, int32_t pivotX, int32_t pivotY, double margin, double scale) {
    // The scanned radius may come from a pack's numbers (an inset of any size widens the
    // margin): it is held below what the sums of pixel offsets can take, and only the part of
    // its square on the surface is scanned.
    double reach;
    if (margin < 1.0) {
        const double reachX = std::max(pivotX, art.Width() - pivotX);
        const double reachY = std::max(pivotY, art.Height() - pivotY);
        reach = std::floor(std::sqrt(reachY * reachY + reachX * reachX) * scale) + 1.0;
    } else {
        reach = std::floor(margin * scale) + 2.0;
    }
    return reach >= 0.0 ? std::min(reach, kLargestScan) : reach;
}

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

    const double reach = RotatedBlitRadius(art, pivotX, pivotY, margin, scale);
    if (!(reach >= 0.0)) return;
    const int32_t radius = static_cast<int32_t>(reach);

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

// What thins a pass when a frame holds more than it can draw: the culled passes' scenery and
// bodies, or the effect particles; the rest always draw.
enum class Thinning { None, Sprites, Particles };

// The nine passes, each with the profiler section its time goes to (-1: not timed). The quad
// pass times the bodies alone as "rot" and the decoration over them alone as "decor".
struct Pass {
    int32_t list;
    Pick pick;
    bool culled;
    int32_t softwareSection;
    int32_t quadSection;
    Thinning thinning;
};

constexpr Pass kPasses[] = {
    {kListMain, Pick::InWallScenery, true, kSectionDecor, kSectionDecor, Thinning::Sprites},
    {kListDecorUnder, Pick::All, true, kSectionDecor, kSectionDecor, Thinning::Sprites},
    {kListSpare, Pick::All, true, kSectionDecor, kSectionDecor, Thinning::Sprites},
    {kListSmall, Pick::All, false, kSectionPart, kSectionPart, Thinning::None},
    {kListBurstsUnder, Pick::All, false, kSectionPart, kSectionPart, Thinning::Particles},
    {kListMain, Pick::AllButInWallScenery, true, kSectionDecor, kSectionRot, Thinning::Sprites},
    {kListDecorOver, Pick::All, true, kSectionDecor, kSectionDecor, Thinning::Sprites},
    {kListBurstsOver, Pick::All, false, kSectionPart, kSectionPart, Thinning::Particles},
    {kListText, Pick::All, false, -1, -1, Thinning::None},
};

WorldPicturesDrawn g_picturesDrawn;
WorldParticlesDrawn g_particlesDrawn;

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

// A run has at most this many ships.
constexpr int32_t kLooseDrumsAlwaysDrawn = 8;

// The ships and the drums they tow are drawn whatever the frame holds, and so are the first few
// drums no rod holds, one for each ship a run may have: the others of a co-operative level's
// hundreds are thinned as bodies are (each may have a pack's largest art).
bool AlwaysDrawn(const CGraphicObject& sprite, int32_t& looseDrums) {
    if (sprite.classBits & kClassShip) return true;
    if (!(sprite.classBits & kClassTowObject)) return false;
    if (static_cast<const CTowObject&>(sprite).heldBy != nullptr) return true;
    return looseDrums++ < kLooseDrumsAlwaysDrawn;
}

// The part of the box of radius r about (x, y) that lies in the area, in pixels.
double BoxInArea(double x, double y, double r, const Rect& area) {
    const double w = std::min(x + r, double(area.right)) - std::max(x - r, double(area.left));
    const double h = std::min(y + r, double(area.bottom)) - std::max(y - r, double(area.top));
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

// A turned picture on the software surface scans the circle of its blit's radius, each pixel of it
// sampled 16 times: it weighs as many times its scanned box. (At 4, a frame of 256 bodies of the
// largest art took 78 ms.)
constexpr double kTurnedSoftwareWeight = 16.0;

// About the pixels a sprite's picture covers in the area: its art at its scale, no more than the
// box of its reach about it cut to the area; on the software surface a turned picture weighs what
// its blit scans. Only a picture has a reach to weigh.
double SpriteReach(CGraphicObject& object, int32_t viewX, int32_t viewY, const Rect& area, bool software) {
    auto* sprite = dynamic_cast<CSprite*>(&object);
    if (sprite == nullptr) return 0.0;
    const double r = sprite->GetRadius();
    const double k = sprite->GetDrawScale();
    const double px = sprite->GetDrawX() + viewX;
    const double py = sprite->GetDrawY() + viewY;
    if (!std::isfinite(px) || !std::isfinite(py) || !(r > 0.0) || !(k > 0.0)) return 0.0;
    CRotatableSprite* turned = AsRotatable(sprite);
    if (software && turned != nullptr && !(turned->GetDrawAngle() == 0.0 && k == 1.0)) {
        const double scan = RotatedBlitRadius(turned->artRect, turned->pivotX, turned->pivotY, turned->SoftwareMargin(), k);
        return kTurnedSoftwareWeight * BoxInArea(px, py, std::max(scan, 0.0) + 1.0, area);
    }
    return std::min(BoxInArea(px, py, r * k, area),
                    double(sprite->artRect.Width()) * double(sprite->artRect.Height()) * k * k);
}

// Every k-th of what a pass may thin is drawn: k is 1 while the frame's reach of it is within
// coverage times the area, else the least that brings it within. Particles draw the first of each
// k, pictures the last (of a stack of like ones, no more than the allowance then).
struct Thinned {
    int32_t stride = 1;
    int32_t drawnAt = 0;
    int32_t seen = 0;
    bool Draws() { return seen++ % stride == drawnAt; }
};

double AreaPixels(const Rect& area) { return double(area.Width()) * double(area.Height()); }

int32_t StrideFor(double reach, double allowed, int32_t most) {
    if (!(allowed > 0.0) || !(reach > allowed)) return 1;
    return static_cast<int32_t>(std::min(std::ceil(reach / allowed), double(most)));
}

// The pixels a frame's effect particles may reach in the area.
double ParticleAllowance(const Rect& area, bool software) {
    if (software) return kSoftwareParticleCoverage * std::max(AreaPixels(area), kSoftwareParticleLeastArea);
    return kParticleCoverage * AreaPixels(area);
}

// 1 when the frame's effect particles reach no further than their allowance, else the k of every
// k-th.
int32_t ParticleStride(World& world, int32_t viewX, int32_t viewY, const Rect& area, bool software) {
    double reach = 0.0;
    for (int32_t list : {kListBurstsUnder, kListBurstsOver})
        for (CLinkedListObject* e = world.lists[list].GetHead(); e; e = e->next) {
            auto* sprite = static_cast<CGraphicObject*>(e);
            // Only an effect particle has a reach to weigh; anything else in its lists draws as it is.
            if (sprite->classBits & kClassBurstParticle)
                reach += ParticleReach(*static_cast<CBurstParticle*>(sprite), viewX, viewY, area);
        }
    return StrideFor(reach, ParticleAllowance(area, software), kBurstParticleLimit);
}

// The same for the scenery and bodies the culled passes let through.
int32_t SpriteStride(World& world, int32_t viewX, int32_t viewY, const Rect& view, const Rect& area, bool software) {
    double reach = 0.0;
    int32_t count = 0;
    for (const Pass& pass : kPasses) {
        if (pass.thinning != Thinning::Sprites) continue;
        DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, [&](CGraphicObject* sprite) {
            reach += SpriteReach(*sprite, viewX, viewY, area, software);
            ++count;
        });
    }
    return StrideFor(reach, kSpriteCoverage * AreaPixels(area), std::max(count, 1));
}

// An effect particle, when it is among the every k-th drawn and its reach still fits in what the
// frame allows them: a stack of the largest then draws no more than the allowance, however they
// lie. Anything else in the burst lists draws as it is.
template <typename Draw>
void DrawParticle(CGraphicObject& sprite, Thinned& particles, int32_t viewX, int32_t viewY, const Rect& area,
                  Draw& draw) {
    WorldParticlesDrawn& drawn = g_particlesDrawn;
    if (!(sprite.classBits & kClassBurstParticle)) {
        draw(&sprite);
        return;
    }
    ++drawn.offered;
    if (!particles.Draws()) return;
    const double reach = ParticleReach(static_cast<CBurstParticle&>(sprite), viewX, viewY, area);
    if (drawn.reach + reach > drawn.allowed) return;
    drawn.reach += reach;
    ++drawn.count;
    draw(&sprite);
}

template <typename Draw>
void RunPasses(World& world, bool quads, int32_t viewX, int32_t viewY, const Rect& view, const Rect& area, Draw draw) {
    const int32_t particleStride = ParticleStride(world, viewX, viewY, area, !quads);
    Thinned particles{particleStride};
    const int32_t spriteStride = SpriteStride(world, viewX, viewY, view, area, !quads);
    Thinned sprites{spriteStride, spriteStride - 1};
    int32_t looseDrums = 0;
    g_picturesDrawn = WorldPicturesDrawn{0, 0.0, AreaPixels(area), 0, spriteStride};
    g_particlesDrawn = WorldParticlesDrawn{0, 0, 0.0, ParticleAllowance(area, !quads), particleStride};
    for (const Pass& pass : kPasses) {
        const int32_t section = quads ? pass.quadSection : pass.softwareSection;
        const double started = section >= 0 ? ProfilerNowMs() : 0.0;
        if (pass.thinning == Thinning::Sprites) {
            DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, [&](CGraphicObject* sprite) {
                ++g_picturesDrawn.offered;
                if (!AlwaysDrawn(*sprite, looseDrums) && !sprites.Draws()) return;
                ++g_picturesDrawn.count;
                g_picturesDrawn.reach += SpriteReach(*sprite, viewX, viewY, area, !quads);
                draw(sprite);
            });
        } else if (pass.thinning == Thinning::Particles) {
            DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, [&](CGraphicObject* sprite) {
                DrawParticle(*sprite, particles, viewX, viewY, area, draw);
            });
        } else {
            DrawList(world.lists[pass.list], pass.pick, pass.culled, viewX, viewY, view, draw);
        }
        if (section >= 0) ProfilerAddSection(section, ProfilerNowMs() - started);
    }
}

}  // namespace

const WorldPicturesDrawn& LastWorldPicturesDrawn() { return g_picturesDrawn; }
const WorldParticlesDrawn& LastWorldParticlesDrawn() { return g_particlesDrawn; }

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

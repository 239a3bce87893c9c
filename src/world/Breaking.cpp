/*
 * Cuts knocked bodies into pieces of their own picture and makes room for those pieces in the main
 * list and the atlas. ProcessBreaks finds the bodies with break energy pending and passes each to
 * BreakIntoPieces, which labels the art, frees list places and atlas bands by retiring small
 * objects, and then creates the pieces. All checks and reservations come before the first piece is
 * made, so a break can still be called off until then. The steps share the run's seed, whose draws
 * set the number of pieces and their spin, so the order of draws affects later results.
 */
#include "world/Breaking.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "world/AtlasPlane.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/WorldSound.h"

namespace {

// Steps the shared seed and returns bits 16 to 30 of it, a number from 0 to 32767. Callers scale
// it with a multiply and a shift by 15, so an added or dropped call changes every later draw.
uint32_t AdvanceRunSeed() {
    RunSeed() = RunSeed() * 214013u + 2531011u;
    return (RunSeed() >> 16) & 0x7FFFu;
}

// The dust a retired object leaves when it has no smoke of its own.
const ParticleSpec& BuiltInDust() {
    static const ParticleSpec dust = [] {
        ParticleSpec s;
        s.on = true;
        s.count = 6;
        s.size = 5.0;
        s.endSize = 12.0;
        s.speed = 0.03;
        s.life = 700.0;
        s.from = 0x909090;
        s.to = 0x505050;
        s.opacity = 0.4;
        s.drag = 0.002;
        s.layer = 2;
        return s;
    }();
    return dust;
}

// Everything reserved for one break, given back together when the break cannot go ahead.
struct PendingPiece {
    Rect band;
    bool reserved = false;
};

// Clearing the flag with the block makes a second call harmless, and entries that were not yet
// reserved are skipped.
void GiveBack(std::vector<PendingPiece>& pieces) {
    for (PendingPiece& p : pieces) {
        if (p.reserved) FreeFragmentBlock(p.band);
        p.reserved = false;
    }
}

// Widened before the multiplication, since the product of two 32-bit sides may not fit in 32 bits.
int64_t ArtArea(const CObjectSprite& object) { return int64_t(object.artRect.Width()) * object.artRect.Height(); }

// The objects World::RetireSmallestObject would take one after another while nothing else
// changes the main list, in that order: the smallest art first, of equal art the earliest born,
// of those the first in the list. Ordered once when the first is wanted, so that making room for
// a break among thousands of bodies does not look at every one of them again for each.
class RetirementOrder {
public:
    RetirementOrder(World& world, CRotatableSprite* except) : world_(world), except_(except) {}

    // Retires the next one; false when none is left.
    bool RetireNext() {
        // Sorting waits for the first request, so a break that finds room at once pays nothing for
        // it.
        if (!ordered_) Order();
        if (next_ >= order_.size()) return false;
        // The index moves on with each retirement because the entry just passed points to a
        // deleted object. The entries still ahead stay valid only while nobody else deletes from
        // the main list.
        world_.Retire(order_[next_++]);
        return true;
    }

private:
    void Order() {
        ordered_ = true;
        for (CLinkedListObject* e = world_.lists[kListMain].GetHead(); e; e = e->next) {
            auto* object = AsObjectSprite(e);
            if (object && object != except_ && !object->artRect.IsEmpty()) order_.push_back(object);
        }
        // A stable sort keeps list order between objects equal in area and birth step. The
        // comparison has to agree with the one in RetireSmallestObject for both to pick the same
        // objects.
        std::stable_sort(order_.begin(), order_.end(), [](const CObjectSprite* a, const CObjectSprite* b) {
            const int64_t areaA = ArtArea(*a);
            const int64_t areaB = ArtArea(*b);
            return areaA < areaB || (areaA == areaB && a->birthStep < b->birthStep);
        });
    }

    World& world_;
    CRotatableSprite* except_;
    bool ordered_ = false;
    std::vector<CObjectSprite*> order_;
    size_t next_ = 0;
};

}  // namespace

int32_t BreakSoundOf(int32_t soundKind) {
    // Eight consecutive kinds take the odd ids 2k + 1, so neighbouring kinds lie two ids apart.
    if (soundKind >= kImpactOwnFirst && soundKind < kImpactOwnFirst + 8) return 2 * soundKind + 1;
    switch (soundKind) {
    case kImpactSnow:
        return 10;  // "snow-break"
    case kImpactMetal:
        return 13;  // "metal-break"
    case kImpactStone:
        return 15;  // "stone-break"
    default:
        return 7;  // "smash"
    }
}

int32_t World::ProcessBreaks(Catalogue* level) {
    int32_t total = 0;
    // The art cut this step: the breaks past what a step may cut wait for the next, pending.
    int64_t cut = 0;
    CLinkedListObject* e = lists[kListMain].GetHead();
    while (e) {
        auto* body = AsRotatable(e);
        // Written as a negated comparison so that an energy that is not a number is skipped as
        // well.
        if (!body || !(body->pendingBreakEnergy > 0.0)) {
            e = e->next;
            continue;
        }
        const int64_t art = int64_t(body->artRect.Width()) * body->artRect.Height();
        // The first body goes ahead whatever its size; later ones must fit in what is left. Were
        // the limit 100, arts of 70 and 40 would give one break now and leave the second pending.
        // The scan ends there, so smaller bodies further on wait too.
        if (cut > 0 && cut + art > kMostShatteredPixels) break;
        cut += art;
        const double energy = body->pendingBreakEnergy;
        const double hitX = body->pendingBreakX;
        const double hitY = body->pendingBreakY;
        // Cleared before the break, because the scan restarts at the head and would otherwise find
        // a surviving body again without end.
        body->pendingBreakEnergy = 0.0;
        total += BreakIntoPieces(body, energy, hitX, hitY, level);
        // The break may have added, retired or deleted bodies anywhere in the list.
        e = lists[kListMain].GetHead();
    }
    return total;
}

int32_t World::BreakIntoPieces(CRotatableSprite* sprite, double energy, double hitX, double hitY, Catalogue* level) {
    if (!sprite || !g_AtlasPlane().HasPixels() || sprite->artRect.IsEmpty() ||
        int64_t(sprite->artRect.Width()) * sprite->artRect.Height() > kMostShatteredPixels)
        return 0;
    const Shape* shape = sprite->GetShape();
    if (!shape) return 0;

    // Angles count 256 to the turn, and the mask wraps negative ones: -1 becomes 255.
    const int32_t a = static_cast<int32_t>(sprite->angle) & 255;
    const double c = CosineTable[a];
    const double s = SineTable[a];
    const double dx = hitX - sprite->x;
    const double dy = hitY - sprite->y;
    // Turns the hit point back by the body's angle into art pixels, the inverse of the turn that
    // places the pieces below.
    const double lx = c * dx + s * dy + shape->roundX + sprite->pivotX;
    const double ly = c * dy - s * dx + shape->roundY + sprite->pivotY;

    const Rect art = sprite->artRect;
    const int32_t artW = art.Width();
    std::vector<uint8_t> labels;
    try {
        // One label per art pixel, row by row. Running out of memory here gives up before a number
        // is drawn or an object retired.
        labels.assign(size_t(artW) * size_t(art.Height()), kNoFragment);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // Scales the draw to 0..2 and adds 2: a draw of 16384 gives 49152 >> 15 = 1, so three pieces
    // are asked for. The count returned by ShatterImage is the one used from here on.
    const int32_t wanted = static_cast<int32_t>((AdvanceRunSeed() * 3u) >> 15) + 2;
    FragmentInfo info[kMaxShatterPieces];
    const int32_t pieces = ShatterImage(g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, art, lx, ly, wanted,
                                        RunSeed(), labels.data(), info);
    if (pieces < 2) return 0;
    // A piece wider or taller than the whole band could never be placed: retiring objects for
    // it would only empty the world.
    for (int32_t i = 0; i < pieces; ++i) {
        // Rounded up to whole blocks: one pixel over n blocks takes n + 1.
        const int32_t bw = (info[i].right - info[i].left + kFragmentBlock - 1) / kFragmentBlock;
        const int32_t bh = (info[i].bottom - info[i].top + kFragmentBlock - 1) / kFragmentBlock;
        if (bw > g_AtlasPlane().blocksPerRow || bh > g_AtlasPlane().blockRows) return 0;
    }

    // A body deleted by its break gives its place to a piece; one that fades keeps it. With 62
    // bodies and three pieces the first case comes to 64 and fits, while the second comes to 65
    // and one object must go.
    const int32_t replaced = sprite->RemovedWhenBroken() ? 1 : 0;
    RetirementOrder retirements(*this, sprite);
    while (static_cast<int32_t>(lists[kListMain].GetCount()) + pieces - replaced > kMaxMainBodies) {
        if (!retirements.RetireNext()) return 0;
    }

    std::vector<PendingPiece> reserved(static_cast<size_t>(pieces));
    for (int32_t i = 0; i < pieces; ++i) {
        const int32_t w = info[i].right - info[i].left;
        const int32_t h = info[i].bottom - info[i].top;
        // Retires one object per failed attempt and tries again. When none is left, the bands
        // already taken for earlier pieces are returned; the retired objects stay gone.
        while (!AllocFragmentBlock(w, h, reserved[size_t(i)].band)) {
            if (!retirements.RetireNext()) {
                GiveBack(reserved);
                return 0;
            }
        }
        reserved[size_t(i)].reserved = true;
    }

    const uint32_t* plane = g_AtlasPlane().GetPlanePixels();
    const int32_t stride = g_AtlasPlane().width;
    for (int32_t i = 0; i < pieces; ++i) {
        const FragmentInfo& f = info[i];
        const int32_t w = f.right - f.left;
        const int32_t h = f.bottom - f.top;
        // Starts at zero, so pixels inside the piece's box that belong to a neighbour or to no
        // piece stay zero.
        std::vector<uint32_t> image(size_t(w) * size_t(h), 0u);
        for (int32_t y = f.top; y < f.bottom; ++y) {
            for (int32_t x = f.left; x < f.right; ++x) {
                if (labels[size_t(y) * size_t(artW) + size_t(x)] != i) continue;
                image[size_t(y - f.top) * size_t(w) + size_t(x - f.left)] =
                    plane[size_t(art.top + y) * size_t(stride) + size_t(art.left + x)];
            }
        }
        WriteFragmentPixels(reserved[size_t(i)].band, image.data(), w);
    }

    int32_t totalPixels = 0;
    for (int32_t i = 0; i < pieces; ++i) totalPixels += info[i].pixelCount;

    const double parentRoundX = shape->roundX;
    const double parentRoundY = shape->roundY;
    const double omega = static_cast<double>(sprite->angularVelocity) * kByteToRad;
    const double push = energy * kPiecePush;
    CObjectSprite* made[kMaxShatterPieces] = {};
    double shares[kMaxShatterPieces] = {};
    for (int32_t i = 0; i < pieces; ++i) {
        const FragmentInfo& f = info[i];
        const Rect band = reserved[size_t(i)].band;
        // Shares are taken of the pieces' summed pixels, not of the art's area, so they add up to
        // 1: 300 of 1200 pixels is 0.25.
        const double share = static_cast<double>(f.pixelCount) / totalPixels;
        shares[i] = share;

        auto* piece = static_cast<CObjectSprite*>(CreateSprite(8, sprite->cell));
        made[i] = piece;
        piece->InheritFrom(*sprite, share);
        // The pivot is the centroid rounded to a pixel and counted from the piece's left edge:
        // 41.6 with left 30 gives 42 - 30 = 12. The clamp keeps it inside the band.
        const int32_t px = std::clamp(static_cast<int32_t>(std::floor(f.centroidX + 0.5)) - f.left, 0, band.Width() - 1);
        const int32_t py = std::clamp(static_cast<int32_t>(std::floor(f.centroidY + 0.5)) - f.top, 0, band.Height() - 1);
        piece->SetArt(band, px, py);
        piece->fragmentRect = band;
        reserved[size_t(i)].reserved = false;  // the piece owns it now
        piece->birthStep = static_cast<int32_t>(stepCount);

        auto* own = new Shape();
        // Reads the band back from the plane, so the pixels must have been written by now. The
        // piece takes the shape over only on success; otherwise it is freed here.
        if (own->BuildFromArt(band, px, py, g_AtlasPlane().GetPlanePixels(), stride, piece->inset, g_AtlasPlane().height)) {
            piece->SetOwnedShape(own);
            piece->cachedShape = own;
        } else {
            delete own;
        }

        const double ox = f.centroidX - sprite->pivotX - parentRoundX;
        const double oy = f.centroidY - sprite->pivotY - parentRoundY;
        const double wx = c * ox - s * oy;
        const double wy = s * ox + c * oy;
        // Previous and current position start equal, so the piece does not appear to have
        // travelled from elsewhere.
        piece->x = piece->previousX = sprite->x + wx;
        piece->y = piece->previousY = sprite->y + wy;
        piece->angle = piece->previousAngle = sprite->angle;

        double ux = 0.0;
        double uy = 0.0;
        const double len = std::sqrt(wx * wx + wy * wy);
        if (len > 0.001) {
            ux = wx / len;
            uy = wy / len;
        } else {
            // A piece centred on the parent has no outward direction, and dividing by its length
            // would fail. Such pieces are spread by number: four pieces get 0, 64, 128 and 192, a
            // quarter turn apart.
            const int32_t b = (i * 256 / pieces) & 255;
            ux = CosineTable[b];
            uy = SineTable[b];
        }
        // Parent's velocity, plus what its turning gives at this offset, plus the outward push.
        piece->vx = sprite->vx - wy * omega + ux * push;
        piece->vy = sprite->vy + wx * omega + uy * push;
        piece->breakCooldown = kPieceBreakCooldownMs;

        // Gives -1000..999, which changes the parent's spin by at most 0.2625 before the clamp.
        const int32_t r = static_cast<int32_t>((AdvanceRunSeed() * 2000u) >> 15) - 1000;
        const double spin = static_cast<double>(sprite->angularVelocity) + r / 1000.0 * 0.75 * 0.35;
        piece->angularVelocity = static_cast<float>(std::clamp(spin, -0.75, 0.75));
    }

    // Take out whatever net push the pieces picked up, so momentum is kept.
    double mx = 0.0;
    double my = 0.0;
    for (int32_t i = 0; i < pieces; ++i) {
        mx += shares[i] * made[i]->vx;
        my += shares[i] * made[i]->vy;
    }
    // The share-weighted mean must equal the parent's velocity. With the parent at rest, shares
    // 0.75 and 0.25 moving at -0.3 and 0.3 average -0.15; taking that off leaves -0.15 and 0.45,
    // which balance.
    const double driftX = mx - sprite->vx;
    const double driftY = my - sprite->vy;
    for (int32_t i = 0; i < pieces; ++i) {
        made[i]->vx -= driftX;
        made[i]->vy -= driftY;
    }

    // Sound and burst read the sprite, so they must come before it may be deleted.
    PlayWorldSound(BreakSoundOf(sprite->soundKind), sprite, sprite->x, sprite->y, 0, 0);
    EmitBurst(sprite->burst, sprite->burstAmount, sprite->x, sprite->y, hitX, hitY, sprite->vx, sprite->vy);

    if (sprite->RemovedWhenBroken())
        lists[kListMain].Delete(sprite);
    else
        sprite->BeginFade(level);
    return pieces;
}

int32_t World::RetireSmallestObject(CRotatableSprite* except) {
    CObjectSprite* victim = nullptr;
    int64_t victimArea = 0;
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* object = AsObjectSprite(e);
        if (!object || object == except || object->artRect.IsEmpty()) continue;
        const int64_t area = ArtArea(*object);
        // Strict comparisons leave the earlier object in the list chosen on a full tie.
        if (!victim || area < victimArea || (area == victimArea && object->birthStep < victim->birthStep)) {
            victim = object;
            victimArea = area;
        }
    }
    if (!victim) return 0;
    Retire(victim);
    return 1;
}

void World::Retire(CObjectSprite* victim) {
    ParticleSet dust;
    dust.smoke = victim->burst.smoke.on ? victim->burst.smoke : BuiltInDust();
    dust.fire.on = false;
    dust.sparks.on = false;
    // Half the object's own amount, or 0.5 where that is not above zero: 3 gives 1.5, 0 gives 0.5.
    const double amount = victim->burstAmount * 0.5 > 0.0 ? victim->burstAmount * 0.5 : 0.5;
    // Emitted before the deletion, as it takes position and velocity from the victim, which
    // callers must not use afterwards.
    EmitBurst(dust, amount, victim->x, victim->y, victim->x, victim->y, victim->vx, victim->vy);
    lists[kListMain].DeleteMember(victim);
    ++breaks;
}

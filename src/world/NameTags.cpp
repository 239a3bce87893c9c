/*
 * Lays out, fades and draws a name box for each tagged sprite. Every draw call works out the
 * opacity from the age, asks LayOut for fresh placements and hands them to the shared Draw
 * template, which paints through two callbacks, one for rectangles and one for text. The software
 * and quad paths differ only in those callbacks. Tags are placed in order, each giving way to the
 * ones before it, so the order of AddTag calls decides who keeps the preferred spot.
 */
#include "world/NameTags.h"

#include <algorithm>

#include "world/World.h"

namespace {

constexpr double kFadeInMs = 200.0;
constexpr double kFadeOutMs = 750.0;
constexpr int32_t kLeaderDots = 12;
constexpr int32_t kLeaderStart = 12;
constexpr int32_t kBoxCorner = 23;
constexpr int32_t kGap = 2;
constexpr int32_t kMaxPushPasses = 64;
constexpr uint32_t kBoxColour = 0x0A0C10;  // RGB (10, 12, 16)
constexpr uint32_t kNameColour = 0xF2EEEC;

// Rectangles exactly kGap apart count as clear, which lets a box that was pushed to that distance
// come to rest.
bool ComeWithinGap(const Rect& a, const Rect& b) {
    return a.left < b.right + kGap && b.left < a.right + kGap && a.top < b.bottom + kGap && b.top < a.bottom + kGap;
}

void BlendedPosition(const CGraphicObject* sprite, int32_t& sx, int32_t& sy) {
    sx = sprite ? static_cast<int32_t>(sprite->GetDrawX()) : 0;
    sy = sprite ? static_cast<int32_t>(sprite->GetDrawY()) : 0;
}

Rect Offset(const Rect& r, int32_t dx, int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

CNameTags::CNameTags(const WorldFont* tagFont, double showMs, int32_t width, int32_t height)
    : font(tagFont), showTime(showMs), viewWidth(width), viewHeight(height) {
    age = 0.0;
    damped = 0;
    mass = 1.0f;
    // Matches the age at which Update removes the object: a showMs of 3000 gives 3750.
    lifetime = static_cast<int32_t>(showMs + kFadeOutMs);
}

void CNameTags::AddTag(CGraphicObject* sprite, const WCHAR* name, uint32_t colour) {
    NameTag tag;
    tag.sprite = sprite;
    tag.name = name ? name : u"";
    // The top byte must be clear because DrawQuads puts the opacity there with an OR.
    tag.colour = colour & 0xFFFFFFu;
    tags.push_back(tag);
}

void CNameTags::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    age += dt;
    // The object hands itself over for deletion, so this stays the last statement.
    if (world && age >= showTime + kFadeOutMs) world->lists[kListText].Delete(this);
}

int32_t CNameTags::Opacity() const {
    // Takes the age back by the part of the step not yet shown: a blend of 0.25 gives 6 ms.
    const double t = age - (1.0 - g_FrameBlend()) * 8.0;
    double f = 0.0;
    if (t < 0.0) f = 0.0;
    else if (t < kFadeInMs) f = t / kFadeInMs;
    else if (t < showTime) f = 1.0;
    else f = std::max(0.0, 1.0 - (t - showTime) / kFadeOutMs);
    // Adding 0.5 rounds to nearest: half way through either fade, 127.5 becomes 128.
    return std::clamp(static_cast<int32_t>(f * 255.0 + 0.5), 0, 255);
}

NameTagPlacement CNameTags::PlaceLabel(int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t h,
                                       int32_t v) const {
    NameTagPlacement p;
    p.h = h;
    p.v = v;
    p.leaderX = sx + kLeaderStart * h;
    p.leaderY = sy + kLeaderStart * v;
    const int32_t cornerX = sx + kBoxCorner * h;
    const int32_t cornerY = sy + kBoxCorner * v;
    // The corner pixel belongs to the box on both sides, hence the + 1. With sx 100 and width 60,
    // a box on the right covers columns 123 to 182 and one on the left 18 to 77.
    const int32_t left = h > 0 ? cornerX : cornerX - width + 1;
    const int32_t top = v > 0 ? cornerY : cornerY - height + 1;
    p.box = {left, top, left + width, top + height};
    return p;
}

void CNameTags::PlaceLabels(int32_t tag, const std::vector<NameTagPlacement>& earlier, NameTagPlacement& p,
                            int32_t& moved) const {
    std::vector<Rect> obstacles;
    // The reserved area moves with the own tag's sprite and holds off the other tags, but not the
    // own tag itself.
    if (ownTag >= 0 && ownTag < static_cast<int32_t>(tags.size()) && ownTag != tag && !reserved.IsEmpty()) {
        int32_t ox = 0, oy = 0;
        BlendedPosition(tags[static_cast<size_t>(ownTag)].sprite, ox, oy);
        obstacles.push_back(Offset(reserved, ox, oy));
    }
    for (const NameTagPlacement& other : earlier) obstacles.push_back(other.box);
    moved = 0;
    bool movedInPass = true;
    // A push clear of one obstacle can land on another already checked, so the passes repeat until
    // one moves nothing. The cap bounds the work.
    for (int32_t pass = 0; pass < kMaxPushPasses && movedInPass; ++pass) {
        movedInPass = false;
        for (const Rect& other : obstacles) {
            if (!ComeWithinGap(p.box, other)) continue;
            // The shift always points along v, so pushes cannot undo each other. Going down, a box
            // with top 40 against a bottom of 50 moves 12 and ends at 52, kGap clear.
            const int32_t shift = p.v < 0 ? -(p.box.bottom - other.top + kGap) : other.bottom - p.box.top + kGap;
            p.box = Offset(p.box, 0, shift);
            moved += std::abs(shift);
            movedInPass = true;
        }
    }
}

std::vector<NameTagPlacement> CNameTags::LayOut() const {
    std::vector<NameTagPlacement> placed;
    if (!font) return placed;
    for (int32_t i = 0; i < static_cast<int32_t>(tags.size()); ++i) {
        const NameTag& tag = tags[static_cast<size_t>(i)];
        int32_t sx = 0, sy = 0;
        BlendedPosition(tag.sprite, sx, sy);
        // The 15 is the text margins used below, 9 on the accent side and 6 on the other; the 6 in
        // the height is 3 above and 3 below.
        const int32_t width = font->MeasureText(tag.name.View()) + 15;
        const int32_t height = font->LineHeight() + 6;
        const int32_t h = viewWidth < sx + width + kBoxCorner ? -1 : 1;
        // Above is chosen only if the unpushed box starts inside the view: at height 20 and sy 43
        // its top is 1, and at sy 42 it goes below.
        const int32_t v = height + 22 < sy ? -1 : 1;
        NameTagPlacement p = PlaceLabel(sx, sy, width, height, h, v);
        int32_t moved = 0;
        PlaceLabels(i, placed, p, moved);
        // Pushes may carry the box off the top. It is then laid out afresh below, but kept there
        // only if it fits the view's bottom.
        if (v < 0 && p.box.top < 0) {
            NameTagPlacement below = PlaceLabel(sx, sy, width, height, h, 1);
            int32_t movedBelow = 0;
            PlaceLabels(i, placed, below, movedBelow);
            if (below.box.bottom <= viewHeight) {
                p = below;
                moved = movedBelow;
            }
        }
        // Read from p and not from h and v, because p may now be the placement below.
        const int32_t cornerX = sx + kBoxCorner * p.h;
        const int32_t cornerY = sy + kBoxCorner * p.v;
        p.accent = p.h > 0 ? Rect{p.box.left, p.box.top, p.box.left + 3, p.box.bottom}
                           : Rect{p.box.right - 3, p.box.top, p.box.right, p.box.bottom};
        p.textX = p.box.left + (p.h > 0 ? 9 : 6);
        p.textY = p.box.top + 3;
        // Bridges the space a push opened between the leader's end and the box.
        if (moved >= kGap) {
            // On the left side the corner is the box's last column, so the stem starts one pixel
            // earlier to stay within the box's edge.
            const int32_t stemLeft = p.h > 0 ? cornerX : cornerX - 1;
            p.stem = p.v > 0 ? Rect{stemLeft, cornerY, stemLeft + 2, p.box.top}
                             : Rect{stemLeft, p.box.bottom, stemLeft + 2, cornerY + 1};
        }
        placed.push_back(p);
    }
    return placed;
}

template <typename Fill, typename Text>
void CNameTags::Draw(int32_t viewX, int32_t viewY, Fill fill, Text text) const {
    const int32_t opacity = Opacity();
    if (opacity <= 0 || tags.empty() || !font || !font->HasGlyphs()) return;
    const std::vector<NameTagPlacement> placed = LayOut();
    // The leaders and stems are finished before the first box, so that none runs across another
    // tag's name. tags[i] is the right tag because LayOut gives one placement per tag in order.
    for (size_t i = 0; i < placed.size(); ++i) {
        const NameTagPlacement& p = placed[i];
        const int32_t dots = opacity * 230 / 255;
        for (int32_t j = 0; j < kLeaderDots; ++j) {
            // The last dot, j = 11, starts at 12 + 11 = 23 from the ship, which is the box corner.
            const int32_t x = p.leaderX + j * p.h + viewX, y = p.leaderY + j * p.v + viewY;
            fill(Rect{x, y, x + 2, y + 1}, tags[i].colour, dots);
        }
        if (!p.stem.IsEmpty()) fill(Offset(p.stem, viewX, viewY), tags[i].colour, dots);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        const NameTagPlacement& p = placed[i];
        fill(Offset(p.box, viewX, viewY), kBoxColour, opacity * 190 / 255);
        fill(Offset(p.accent, viewX, viewY), tags[i].colour, opacity);
        text(p.textX + viewX, p.textY + viewY, tags[i].name, opacity);
    }
}

void CNameTags::DrawSoftware(Surface* target, Surface* /*plane*/, int32_t viewX, int32_t viewY) {
    if (!target) return;
    Draw(
        viewX, viewY,
        [&](const Rect& r, uint32_t rgb, int32_t alpha) {
            target->FillRectBlend(r, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
        },
        [&](int32_t x, int32_t y, const CTString& name, int32_t alpha) {
            // The fill takes the colour as 0xRRGGBB, while the font is handed it with red and blue
            // exchanged.
            font->DrawStyled(target, x, y, name.View(), SwapRedBlue(kNameColour), kAlignLeft, kStyleNone, 0, alpha);
        });
}

void CNameTags::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    if (!target.batch || !target.batch->WhiteTexture()) return;
    Draw(
        viewX, viewY,
        [&](const Rect& r, uint32_t rgb, int32_t alpha) {
            if (r.IsEmpty() || alpha <= 0) return;
            Quad quad;
            quad.centreX = static_cast<float>(r.left + r.right) * 0.5f;
            quad.centreY = static_cast<float>(r.top + r.bottom) * 0.5f;
            quad.width = static_cast<float>(r.Width());
            quad.height = static_cast<float>(r.Height());
            quad.sourceWidth = quad.sourceHeight = 1.0f;
            // The cap keeps the opacity within the top byte; a larger value would lose its high
            // bits in the shift.
            quad.colour = (static_cast<uint32_t>(std::min(alpha, 255)) << 24) | rgb;
            target.batch->AddQuad(target.batch->WhiteTexture(), BlendMode::Alpha, ShaderKind::Colour, quad);
        },
        [&](int32_t x, int32_t y, const CTString& name, int32_t alpha) {
            font->DrawQuads(target, x, y, name.View(), SwapRedBlue(kNameColour), kAlignLeft, kStyleNone, 0, alpha);
        });
}

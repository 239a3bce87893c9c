#include "world/TextSprite.h"

#include <algorithm>

#include "world/World.h"

namespace {
WorldTextDrawer g_TextDrawer = nullptr;
}

WorldTextDrawer SetWorldTextDrawer(WorldTextDrawer drawer) {
    WorldTextDrawer previous = g_TextDrawer;
    g_TextDrawer = drawer;
    return previous;
}

CTextSprite::CTextSprite() {
    lifetime = 2000;
    mass = 1.0f;
    damped = 0;
}

void CTextSprite::Start(const WCHAR* startText, const FontAtlas* startFont, double atX, double atY, double lifeMs,
                        uint32_t startColour) {
    text = startText ? startText : u"";
    font = startFont;
    colour = startColour;
    outlineColour = 0;
    vx = vy = 0.0;
    age = 0.0;
    lift = 0.0;
    x = previousX = atX;
    y = previousY = atY;
    lifetime = static_cast<int32_t>(lifeMs);
}

int32_t CTextSprite::Opacity() const {
    if (fade > 0.0 && lifetime >= 1 && fade > lifetime - age) {
        const int32_t opacity = static_cast<int32_t>((lifetime - age) * 255.0 / fade);
        return std::clamp(opacity, 0, 255);
    }
    return 255;
}

void CTextSprite::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    x += vx * dt;
    y += vy * dt;
    age += dt;
    if (world && lifetime < static_cast<int32_t>(age)) world->lists[kListText].Delete(this);
}

void CTextSprite::DrawSoftware(Surface* target, Surface* /*plane*/, int32_t viewX, int32_t viewY) {
    if (!target || !font || text.IsEmpty() || !g_TextDrawer) return;
    const int32_t opacity = Opacity();
    if (opacity < 1) return;
    g_TextDrawer(target, font, text, static_cast<int32_t>(GetDrawX()) + viewX,
                 static_cast<int32_t>(GetDrawY()) + viewY - static_cast<int32_t>(lift), colour, alignment, style,
                 outlineColour, opacity);
}

// Fonts have no quad path in this build yet; world text is drawn by the software pass.
void CTextSprite::DrawQuads(const QuadTarget& /*target*/, int32_t /*viewX*/, int32_t /*viewY*/) {}

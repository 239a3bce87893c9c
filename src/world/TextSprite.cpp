/*
 * Shows a piece of text that drifts, fades and expires. Start sets it up, Update moves and ages it
 * and has the world's text list delete it once its lifetime has passed, and both drawing routes
 * share DrawPlace for position and opacity.
 */
#include "world/TextSprite.h"

#include <algorithm>

#include "world/World.h"

CTextSprite::CTextSprite() {
    lifetime = 2000;
    mass = 1.0f;
    damped = 0;
}

// The font is kept by pointer, so it has to outlive the sprite's drawing. Velocity and lift are
// cleared here, so set them after this call.
void CTextSprite::Start(const WCHAR* startText, const WorldFont* startFont, double atX, double atY, double lifeMs,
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

// With lifetime 2000 and fade 500, age 1750 gives 250 * 255 / 500 = 127. The clamp covers an age
// beyond the lifetime.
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

// On false the position is not set, so callers return before using it.
bool CTextSprite::DrawPlace(int32_t viewX, int32_t viewY, int32_t& atX, int32_t& atY, int32_t& opacity) const {
    if (!font || !font->HasGlyphs() || text.IsEmpty()) return false;
    opacity = Opacity();
    if (opacity < 1) return false;
    atX = static_cast<int32_t>(GetDrawX()) + viewX;
    atY = static_cast<int32_t>(GetDrawY()) + viewY - static_cast<int32_t>(lift);
    return true;
}

void CTextSprite::DrawSoftware(Surface* target, Surface* /*plane*/, int32_t viewX, int32_t viewY) {
    int32_t atX, atY, opacity;
    if (!target || !DrawPlace(viewX, viewY, atX, atY, opacity)) return;
    font->DrawStyled(target, atX, atY, text.View(), colour, alignment, style, outlineColour, opacity);
}

void CTextSprite::DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) {
    int32_t atX, atY, opacity;
    if (!DrawPlace(viewX, viewY, atX, atY, opacity)) return;
    font->DrawQuads(target, atX, atY, text.View(), colour, alignment, style, outlineColour, opacity);
}

#include "world/TextSprite.h"

#include "world/World.h"

CTextSprite::CTextSprite() {
    lifetime = 2000;
    mass = 1.0f;
}

void CTextSprite::Start(const WCHAR* startText, const FontAtlas* startFace, double atX, double atY, int32_t lifeMs,
                        uint32_t startColour) {
    text = startText ? startText : u"";
    face = startFace;
    x = previousX = atX;
    y = previousY = atY;
    lifetime = lifeMs;
    colour = startColour;
    age = 0.0;
}

void CTextSprite::Update(double dt, World* world, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    previousX = x;
    previousY = y;
    x += vx * dt;
    y += vy * dt;
    age += dt;
    if (world && age >= lifetime) world->lists[kListText].Delete(this);
}

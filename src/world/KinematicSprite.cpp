#include "world/KinematicSprite.h"

#include "world/AtlasPlane.h"

CKinematicSprite::CKinematicSprite(int32_t artCell) : CRotatableSprite(artCell) {
    vx = 0.0;
    vy = 0.0;
    angularVelocity = 0.0f;
    damped = 0;
    pairs = 1;
}

CKinematicSprite::~CKinematicSprite() {
    if (!bandRect.IsEmpty()) FreeFragmentBlock(bandRect);
    if (!coverRect.IsEmpty()) FreeFragmentBlock(coverRect);
}

void CKinematicSprite::Update(double /*dt*/, World* /*world*/, Catalogue* /*level*/, const uint8_t* /*planeMask*/) {
    // Holds its pose until its script moves it.
    previousX = x;
    previousY = y;
    previousAngle = angle;
}

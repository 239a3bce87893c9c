#include "world/ShipSprite.h"

CShipSprite::CShipSprite(int32_t artCell) : CRotatableSprite(artCell) {
    rotFriction = 0.007;
    inset = 1;
}

void CShipSprite::DropRod() { hasRod = 0; }

void CShipSprite::SolveRod(double /*dt*/) {}

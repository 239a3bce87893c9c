#include "world/TowObject.h"

CTowObject::CTowObject(int32_t artCell) : CRotatableSprite(artCell) { inset = 0; }

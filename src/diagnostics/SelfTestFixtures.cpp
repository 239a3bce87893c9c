#include "diagnostics/SelfTestFixtures.h"

#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/Sprite.h"
#include "world/TrigTables.h"

CObjectSprite* SpawnObjectSprite(CLinkedList* list, const TileObject& def, double x, double y) {
    if (!list) return nullptr;
    auto* sprite = new CObjectSprite(def.tile);
    list->AddTail(sprite);
    sprite->ApplyObjectDef(def);
    sprite->x = sprite->previousX = x;
    sprite->y = sprite->previousY = y;
    sprite->vx = sprite->vy = 0.0;
    sprite->angle = sprite->previousAngle = 0.0;
    sprite->angularVelocity = 0.0f;
    return sprite;
}

CKinematicSprite* SpawnKinematicSprite(CLinkedList* list, const TileObject& def, int32_t artX, int32_t artY,
                                       int32_t artWidth, int32_t artHeight, int32_t pointX, int32_t pointY,
                                       int32_t motion, double period, double amplitude, double p1, double p2,
                                       double p3, double p4, int32_t mode) {
    if (!list) return nullptr;
    TileObject copy = def;
    copy.tile = -1;
    copy.x = artX;
    copy.y = artY;
    copy.w = artWidth;
    copy.h = artHeight;
    copy.pivotX = pointX;
    copy.pivotY = pointY;
    copy.motion = motion;
    copy.period = period;
    copy.amplitude = amplitude;
    copy.mass = 1.0;
    auto* sprite = new CKinematicSprite(-1);
    list->AddTail(sprite);
    sprite->ApplyObjectDef(copy);
    sprite->StartPath(p1, p2, p3, p4, mode);
    return sprite;
}

void PivotInWorld(CRotatableSprite* body, double& outX, double& outY) {
    outX = body ? body->x : 0.0;
    outY = body ? body->y : 0.0;
    if (!body) return;
    const Shape* shape = body->GetShape();
    if (!shape) return;
    const int32_t a = static_cast<int32_t>(body->angle) & 255;
    const double c = CosineTable[a];
    const double s = SineTable[a];
    const double cx = shape->roundX;
    const double cy = shape->roundY;
    outX = body->x + c * -cx - s * -cy;
    outY = body->y + s * -cx + c * -cy;
}

int32_t RectBlockCount(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return ((bottom - top + 15) / 16) * ((right - left + 15) / 16);
}

int32_t RectBlockCount(const Rect& rect) {
    return ((rect.bottom - rect.top + 15) / 16) * ((rect.right - rect.left + 15) / 16);
}

void DeletePieces(CLinkedList& list) {
    CLinkedListObject* e = list.GetHead();
    while (e) {
        CLinkedListObject* next = e->next;
        if (dynamic_cast<CObjectSprite*>(static_cast<CGraphicObject*>(e))) list.Delete(e);
        e = next;
    }
}

// The towed drum: a rotatable sprite with a small life of its own (free, written off, gone,
// growing back, delivering, home).
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CTowObject : public CRotatableSprite {
public:
    int32_t onRod = 0;
    int32_t state = 0;  // 0 free, 1 written off, 2 gone, 3 growing back, 4 delivering, 5 home
    int32_t deliveredAtStep = -1;

    explicit CTowObject(int32_t artCell);

    bool RemovedWhenBroken() override { return false; }
    bool IsCollidable() override { return state == 0 || state == 1; }

    bool IsWhole() const { return state == 0; }
    bool IsWrecked() const { return state >= 1 && state <= 3; }
    bool IsDone() const { return state == 4 || state == 5; }
    bool IsOnRod() const { return onRod != 0; }
};

// A small world of rocks in a walled room: a 12 x 8 tile level over a synthetic sheet (tile 1
// solid, tile 2 a ramp), two rock pictures drawn into a blank atlas plane, and rocks that take
// kicks from a fixed script at fixed steps. Used by the stepping and determinism tests.
#pragma once

#include <cstdint>
#include <vector>

#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/Sprite.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace rock_world {

inline constexpr int32_t kColumns = 12;
inline constexpr int32_t kRows = 8;
inline constexpr int32_t kRockCount = 8;

struct Kick {
    uint32_t step;
    int32_t rock;
    double vx;
    double vy;
    float spin;
};

// The input script: which rock is kicked at which step.
inline constexpr Kick kScript[] = {
    {0, 0, 0.35, 0.20, 0.10f},    {90, 3, -0.50, 0.10, -0.20f}, {250, 5, 0.10, -0.60, 0.30f},
    {400, 1, 0.70, 0.00, 0.00f},  {610, 7, -0.20, -0.40, 0.50f}, {800, 2, 0.00, 0.90, -0.40f},
    {1000, 6, -0.80, 0.30, 0.20f}, {1300, 4, 0.40, 0.40, -0.60f}, {1600, 0, -0.30, -0.70, 0.70f},
    {1850, 3, 0.60, -0.20, 0.10f},
};

// A rock whose kicks come from the script, read at the start of its own update like a ship
// reading its input.
class CScriptedRock : public CObjectSprite {
public:
    int32_t index = 0;
    bool scripted = true;
    explicit CScriptedRock(int32_t cell) : CObjectSprite(cell) {}

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override {
        for (const Kick& kick : kScript) {
            if (scripted && kick.step == world->GetStep() && kick.rock == index) {
                vx = kick.vx;
                vy = kick.vy;
                angularVelocity = kick.spin;
            }
        }
        CObjectSprite::Update(dt, world, level, planeMask);
    }
};

inline void PaintRocks() {
    // Cell 5: a disc of radius 14; cell 6: a 30 x 20 slab.
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const int32_t dx = x - 31;
            const int32_t dy = y - 31;
            if (dx * dx + dy * dy <= 14 * 14) g_AtlasPlane().pixels[static_cast<size_t>(y) * 640 + 320 + x] = 0xFF807060;
            if (x >= 17 && x < 47 && y >= 21 && y < 41)
                g_AtlasPlane().pixels[static_cast<size_t>(y) * 640 + 384 + x] = 0xFF606070;
        }
    }
}

class RockWorld {
public:
    World world;
    std::vector<uint16_t> grid;
    std::vector<uint8_t> sheetMask;
    std::vector<CScriptedRock*> rocks;

    // False when the plane or the field cannot be made.
    bool Build(bool flying) {
        BuildTrigTables();
        ClearShapeCache();
        if (!g_AtlasPlane().CreateBlank(256)) return false;
        PaintRocks();
        sheetMask.assign(static_cast<size_t>(g_SheetWidth()) * g_SheetHeight(), 255);
        for (int32_t r = 0; r < 64; ++r) {
            for (int32_t c = 0; c < 64; ++c) {
                sheetMask[static_cast<size_t>(r) * g_SheetWidth() + 64 + c] = 254;
                if (c < r) sheetMask[static_cast<size_t>(r) * g_SheetWidth() + 128 + c] = 254;
            }
        }
        grid.assign(static_cast<size_t>(kColumns) * kRows, 0);
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kColumns; ++x)
                if (x == 0 || y == 0 || x == kColumns - 1 || y == kRows - 1) grid[static_cast<size_t>(y) * kColumns + x] = 1;
        grid[static_cast<size_t>(4) * kColumns + 5] = 1;
        grid[static_cast<size_t>(6) * kColumns + 8] = 2;
        if (!g_LevelField().Build(grid.data(), kColumns, kRows, kColumns * 64, kRows * 64, sheetMask.data())) return false;

        for (int32_t i = 0; i < kRockCount; ++i) {
            TileObject def;
            const int32_t cell = i % 2 == 0 ? 5 : 6;
            def.x = (cell % 10) * 64;
            def.y = 0;
            def.w = 64;
            def.h = 64;
            def.pairs = true;
            def.mass = 1.0 + 0.25 * (i % 3);
            auto* rock = new CScriptedRock(cell);
            world.lists[kListMain].AddTail(rock);
            rock->ApplyObjectDef(def);
            rock->index = i;
            rock->scripted = flying;
            rock->x = rock->previousX = 120.0 + 75.0 * i;
            // At rest the rocks lie on the floor (its surface is at y = 448); flying they start mid-air.
            rock->y = rock->previousY = flying ? 140.0 + 30.0 * (i % 4) : (i % 2 == 0 ? 448.0 - 15.0 : 448.0 - 10.0);
            rock->vx = flying ? 0.05 * (i - 3) : 0.0;
            rock->vy = flying ? 0.25 : 0.0;
            rocks.push_back(rock);
        }
        world.ResetClock();
        return true;
    }

    ~RockWorld() {
        world.Clear();
        g_LevelField().Release();
        ClearShapeCache();
        g_AtlasPlane().Release();
    }
};

}  // namespace rock_world

/*
 * ScriptedInput keeps no state: each call redraws the script from step 0, so steps can be asked
 * for in any order, at a cost that grows with the step. StageAtFinish scans the grid row by row
 * and moves the drum and ship only once a finish tile is found, so a false return leaves both
 * untouched.
 */
#include "app/ScriptedRun.h"

#include "app/RunRoster.h"
#include "content/Catalogue.h"

namespace {

struct Lcg {
    uint32_t s;
    uint32_t Next() {
        s = s * 214013u + 2531011u;
        return (s >> 16) & 0x7FFFu;
    }
};

void PlaceAtRest(CRotatableSprite& sprite, double x, double y) {
    sprite.x = sprite.previousX = x;
    sprite.y = sprite.previousY = y;
    sprite.vx = sprite.vy = 0.0;
    sprite.previousAngle = sprite.angle;
    sprite.angularVelocity = 0.0f;
}

}  // namespace

uint8_t ScriptedInput(uint32_t seed, int32_t step) {
    Lcg lcg{(seed * 0x9E3779B1u) | 1u};
    int32_t start = 0;
    for (;;) {
        // A stretch holds one input for 20 to 99 steps and uses two draws, in this order.
        const int32_t length = static_cast<int32_t>(lcg.Next() % 80) + 20;
        const uint32_t d = lcg.Next();
        if (step < start + length) {
            // With d = 57, 57 % 10 = 7 leaves 4 out, 5 & 3 = 1 adds 1, and 57 / 40 = 1 adds 8: the
            // input is 9.
            uint8_t input = 0;
            if (d % 10 < 7) input |= 4;
            const uint32_t e = (d / 10) & 3;
            if (e == 0) input |= 2;
            if (e == 1) input |= 1;
            if ((d / 40) % 10 < 6) input |= 8;
            return input;
        }
        start += length;
    }
}

bool StageAtFinish(RunRoster& roster, Catalogue& catalogue) {
    CShipSprite* ship = roster.LocalShip();
    CTowObject* drum = roster.LocalTowedObject();
    if (!drum && roster.ItemCount() > 0) drum = roster.Item(0);  // a co-operative run's first drum
    if (!ship || !drum || !catalogue.grid || catalogue.widthCells <= 0 || catalogue.heightCells <= 0) return false;
    const TileLookup lookup(catalogue.CurrentTileset());
    for (int32_t row = 0; row < catalogue.heightCells; ++row) {
        for (int32_t column = 0; column < catalogue.widthCells; ++column) {
            const int32_t tile = SourceTileId(catalogue.grid[row * catalogue.widthCells + column]);
            const TilesetTile* record = lookup.Find(tile);
            if (!record || record->role != kRoleFinish) continue;
            const double cx = column * 64 + 32;
            const double cy = row * 64 + 32;
            PlaceAtRest(*drum, cx + 18, cy + 6);
            // Set before PlaceAtRest, which copies angle into previousAngle.
            ship->angle = 64.0;
            PlaceAtRest(*ship, cx - 100, cy);
            return true;
        }
    }
    return false;
}

/*
 * Lets the catalogue bake and look up turned tiles without knowing the atlas plane. An adapter
 * forwards each call of the table interface to the shared plane and keeps no state itself.
 */
#include "world/TurnedTileTable.h"

#include <algorithm>

#include "content/Catalogue.h"
#include "world/AtlasPlane.h"

namespace {

class AtlasTurnedTiles final : public ITurnedTileTable {
public:
    void Reset() override {
        g_AtlasPlane().ResetTurnedTiles();
        // The source and orientation records are zeroed too, so no entry of an earlier level
        // remains.
        std::fill(std::begin(g_AtlasPlane().turnedSource), std::end(g_AtlasPlane().turnedSource), uint16_t{0});
        std::fill(std::begin(g_AtlasPlane().turnedOrientation), std::end(g_AtlasPlane().turnedOrientation), uint8_t{0});
    }
    int32_t Bake(int32_t tile, int32_t orientation, int32_t frames) override {
        return g_AtlasPlane().BakeTurnedTiles(tile, orientation, frames);
    }
    int32_t SourceTileId(int32_t id) const override { return g_AtlasPlane().SourceTileId(id); }
    int32_t BakedCount() const override { return g_AtlasPlane().turnedCount; }
};

AtlasTurnedTiles g_table;

}  // namespace

void ConnectAtlasToCatalogue() { SetTurnedTileTable(&g_table); }

// The atlas plane's generation: one more for every change the plane reports and for every new
// artwork the loaders announce. The view host uploads the atlas texture only when it moves.
#pragma once

#include <cstdint>

#include "world/AtlasPlane.h"

class CGraphicsPool : public IArtworkSink {
public:
    void TileBaked(int32_t /*tileId*/, int32_t /*orientation*/) override { ++generation; }
    void RegionWritten(const Rect& /*rect*/) override { ++generation; }
    // New artwork on the plane (a level's tileset loaded).
    void ArtworkReplaced() { ++generation; }

    int64_t generation = 0;
};

extern CGraphicsPool g_GraphicsPool;

#include "world/WorldSound.h"

namespace {
WorldSoundRouter g_Router = nullptr;
}

WorldSoundRouter SetWorldSoundRouter(WorldSoundRouter router) {
    WorldSoundRouter previous = g_Router;
    g_Router = router;
    return previous;
}

void PlayWorldSound(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume, int32_t rate) {
    if (g_Router) g_Router(id, object, x, y, volume, rate);
}

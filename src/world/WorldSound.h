// How the world asks for its sounds: knocks, breaks and engines go through PlayWorldSound with
// the object that made them. The sound side (which owns the sound set and knows the watched
// player) installs the router; until it does, the world is silent.
#pragma once

#include <cstdint>

class CGraphicObject;

// (sound id, object or null, x, y, volume in hundredths of a decibel, rate or 0).
using WorldSoundRouter = void (*)(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume,
                                  int32_t rate);

// Installs the router (null removes it) and returns the one it replaced.
WorldSoundRouter SetWorldSoundRouter(WorldSoundRouter router);

void PlayWorldSound(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume, int32_t rate);

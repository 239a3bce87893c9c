/*
 * Decides whether a sound the world asks for reaches the installed output, and with what volume
 * and pan. The shared state is three pointers set from outside: the output, the source telling who
 * is watched, and an optional router. Without a router, a request plays plainly or is positioned
 * from the watched ship, depending on whose object made it. Engine sounds take two paths of their
 * own. The output is not owned here, so it must outlive its installation.
 */
#include "world/WorldSound.h"

#include <algorithm>
#include <cmath>

#include "content/Tileset.h"
#include "platform/Maths.h"
#include "world/ShipSprite.h"

namespace {

IWorldSoundOutput* g_Output = nullptr;
WatchedPlayerSource g_WatchedSource = nullptr;
WorldSoundRouter g_Router = nullptr;

// Ids 1 and 2 are the watched ship's engine: they are timed by the ship, never started here.
bool IsEngineSound(int32_t id) { return id == 1 || id == 2; }

bool OutputIsOn() { return g_Output && g_Output->IsOn(); }

void PlayPlain(int32_t id, int32_t volume, int32_t pan, int32_t rate) {
    if (!OutputIsOn() || !g_Output->HasMixer() || IsEngineSound(id)) return;
    g_Output->Play(id, volume, pan, rate);
}

}  // namespace

bool PositionalGainPan(double dx, double dy, int32_t& volume, int32_t& pan) {
    volume = kSilentVolume;
    pan = 0;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The negated comparison also refuses a NaN distance, before it can reach the integer
    // conversions below.
    if (!(d <= kSoundReach)) return false;
    int32_t g = 0;
    if (d > kSoundNear) {
        // 35 dB less for every tenfold distance beyond the near distance.
        g = static_cast<int32_t>(plat::math::Log10(d / kSoundNear) * -3500.0);
        // With the present constants this floor is not reached: 320 pixels give trunc(-1053.6) =
        // -1053, and the full reach of 1400 pixels gives about -3297.
        g = std::max(g, kSilentVolume);
    }
    volume = g;
    pan = static_cast<int32_t>(std::clamp(dx / kSoundPanDistance, -1.0, 1.0) * 2000.0);
    return true;
}

IWorldSoundOutput* SetWorldSoundOutput(IWorldSoundOutput* output) {
    IWorldSoundOutput* previous = g_Output;
    g_Output = output;
    return previous;
}

WatchedPlayerSource SetWatchedPlayerSource(WatchedPlayerSource source) {
    WatchedPlayerSource previous = g_WatchedSource;
    g_WatchedSource = source;
    return previous;
}

WatchedPlayer GetWatchedPlayer() {
    WatchedPlayer watched;
    if (g_WatchedSource) g_WatchedSource(watched);
    if (!watched.seated) watched.ship = watched.drum = nullptr;
    return watched;
}

WorldSoundRouter SetWorldSoundRouter(WorldSoundRouter router) {
    WorldSoundRouter previous = g_Router;
    g_Router = router;
    return previous;
}

int32_t IsWatchedPlayersObject(const CGraphicObject* object) {
    const WatchedPlayer watched = GetWatchedPlayer();
    if (!watched.seated || !watched.ship) return 1;
    if (!object) return 0;
    if (object == watched.ship || object == watched.drum) return 1;
    const auto* ship = dynamic_cast<const CShipSprite*>(watched.ship);
    if (ship && ship->target && (ship->reaching || ship->hasRod) && object == ship->target) return 1;
    return 0;
}

void PlayPositionalSound(int32_t id, double x, double y, int32_t volume, int32_t rate) {
    if (!OutputIsOn()) return;
    const WatchedPlayer watched = GetWatchedPlayer();
    if (!watched.seated || !watched.ship) return;
    int32_t gain = 0;
    int32_t pan = 0;
    if (!PositionalGainPan(x - watched.ship->x, y - watched.ship->y, gain, pan)) return;
    PlayPlain(id, std::max(volume + gain, kSilentVolume), pan, rate);
}

void PlayWorldSound(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume, int32_t rate) {
    // The router comes before the output check, so it receives requests even when sound is off.
    if (g_Router) {
        g_Router(id, object, x, y, volume, rate);
        return;
    }
    if (!OutputIsOn()) return;
    if (!IsWatchedPlayersObject(object)) {
        PlayPositionalSound(id, x, y, volume, rate);
        return;
    }
    PlayPlain(id, volume, 0, rate);
}

void PlayWatchedEngineSound(int32_t kind, double dt) {
    if (!g_Output || (kind != 1 && kind != 2)) return;
    double* timer = g_Output->EngineTimer(kind);
    if (!timer) return;
    *timer += dt;
    // The comparison is strict: with a dt of 11 the thrust timer stands at 55 after five calls and
    // fires on the sixth. The reset drops the overshoot and happens even when sound is off, so no
    // backlog builds up.
    if (!(*timer > (kind == 1 ? kThrustSoundMs : kReachSoundMs))) return;
    *timer = 0.0;
    if (g_Output->IsOn() && g_Output->HasMixer()) g_Output->PlayInShipGroup(kind, 0, 0, 0);
}

void PlayOtherEngineSound(int32_t kind, double x, double y) {
    if (!OutputIsOn() || !g_Output->HasMixer() || (kind != 1 && kind != 2)) return;
    const WatchedPlayer watched = GetWatchedPlayer();
    if (!watched.seated || !watched.ship) return;
    int32_t gain = 0;
    int32_t pan = 0;
    if (!PositionalGainPan(x - watched.ship->x, y - watched.ship->y, gain, pan)) return;
    // Goes straight to the output, since PlayPlain drops ids 1 and 2. No timer is kept here, so
    // the caller sets the pace.
    g_Output->Play(kind, gain, pan, 0);
}

int32_t KnockSoundOf(int32_t kind) {
    // Eight consecutive kinds map to even ids, from twice kImpactOwnFirst upwards in steps of two.
    if (kind >= kImpactOwnFirst && kind < kImpactOwnFirst + 8) return 2 * kind;
    switch (kind) {
    case kImpactSnow:
        return 11;
    case kImpactMetal:
        return 12;
    case kImpactStone:
        return 14;
    default:
        return 4;
    }
}

// How the world starts its sounds. Knocks, breaks and engines are heard from the watched player's
// point of view: the watched player's own things play unchanged, anything else is quieter with
// distance, panned by its side, and not heard at all beyond a fixed range. These are the only
// ways the world starts a sound. The world cannot reach the sound set itself: the sound side
// installs an output and the run roster installs the watched player.
#pragma once

#include <cstdint>

class CGraphicObject;

// Beyond this many pixels a positioned sound is not heard; up to the near distance it is not
// attenuated; a side offset of the pan distance pans fully.
inline constexpr double kSoundReach = 1400.0;
inline constexpr double kSoundNear = 160.0;
inline constexpr double kSoundPanDistance = 480.0;
inline constexpr int32_t kSilentVolume = -10000;  // hundredths of a decibel

// Where a sound (dx, dy) from the listener is heard: false beyond the reach; volume 0 up to the
// near distance, else trunc(-3500 x log10(d / 160)) but not below -10000; pan
// trunc(clamp(dx / 480, -1, 1) x 2000).
bool PositionalGainPan(double dx, double dy, int32_t& volume, int32_t& pan);

// The sound id a body of this sound kind (hard, snow, metal, stone, or one of the tileset's own)
// makes when it is knocked.
int32_t KnockSoundOf(int32_t kind);
// Above this an impact knocks at all; at the reference speed it knocks at full volume.
inline constexpr double kKnockThreshold = 0.04;
inline constexpr double kKnockReference = 0.35;

// The sound set as the world sees it.
class IWorldSoundOutput {
public:
    virtual ~IWorldSoundOutput() = default;
    // The set exists and sound is on.
    virtual bool IsOn() = 0;
    virtual bool HasMixer() = 0;
    // (id, hundredths of a decibel, pan -2000..2000, rate in samples per second, 0 its own).
    virtual void Play(int32_t id, int32_t volume, int32_t pan, int32_t rate) = 0;
    // The watched ship's engine: played in the set's ship group.
    virtual void PlayInShipGroup(int32_t id, int32_t volume, int32_t pan, int32_t rate) { Play(id, volume, pan, rate); }
    // The set's timer (ms) of the watched ship's thrust (kind 1) or reach (kind 2); null when none.
    virtual double* EngineTimer(int32_t /*kind*/) { return nullptr; }
};
// Installs the output (null: the world is silent) and returns the one it replaced.
IWorldSoundOutput* SetWorldSoundOutput(IWorldSoundOutput* output);

// The watched player: the seat the camera follows.
struct WatchedPlayer {
    int32_t seated = 0;                     // that seat lies inside the roster's seats
    const CGraphicObject* ship = nullptr;   // its ship, null when it has none
    const CGraphicObject* drum = nullptr;   // its towed drum
};
using WatchedPlayerSource = void (*)(WatchedPlayer& out);
// Installs the source (null: nobody is watched, so every world sound plays plainly).
WatchedPlayerSource SetWatchedPlayerSource(WatchedPlayerSource source);
WatchedPlayer GetWatchedPlayer();

// 1 when nobody is seated, the seat has no ship, or the object is the seat's ship, what that ship
// reaches for or tows, or the seat's drum; else 0.
int32_t IsWatchedPlayersObject(const CGraphicObject* object);
// A sound at (x, y) heard from the watched ship; silent without one. Ids 1 and 2 never play.
void PlayPositionalSound(int32_t id, double x, double y, int32_t volume, int32_t rate);
// The watched player's own things play plainly, anything else is positioned.
void PlayWorldSound(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume, int32_t rate);

// Engine sounds (ids 1 thrust, 2 reach) fire every 55 or 155 ms of engine time.
inline constexpr double kThrustSoundMs = 55.0;
inline constexpr double kReachSoundMs = 155.0;
// The watched ship's engine of that kind ran for dt: advances the set's timer and, when it
// passes its period, restarts it and plays the sound at full volume in the ship group.
void PlayWatchedEngineSound(int32_t kind, double dt);
// Another ship's engine firing at (x, y): positioned from the watched ship, outside the group.
void PlayOtherEngineSound(int32_t kind, double x, double y);

// A router takes every PlayWorldSound request in place of the rule (tests listen with it).
// (sound id, object or null, x, y, volume in hundredths of a decibel, rate or 0).
using WorldSoundRouter = void (*)(int32_t id, const CGraphicObject* object, double x, double y, int32_t volume,
                                  int32_t rate);
WorldSoundRouter SetWorldSoundRouter(WorldSoundRouter router);

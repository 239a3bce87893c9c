// The game's sound set as far as this build has it: the on flag, the mixer (none yet: no output
// device is driven here), the watched ship's engine timers, the built-in sounds and the play
// counters. The world reaches it only through the output that InstallWorldSoundOutput installs.
#pragma once

#include <cstdint>

#include "audio/Sound.h"

class Mixer;

inline constexpr int32_t kSoundIds = 48;  // 1..19 built in, 32..47 the pack's

struct SoundSet {
    int32_t enabled = 0;        // 0: sound off
    Mixer* mixer = nullptr;     // null: no output
    double thrustTimer = 0.0;   // ms, the watched ship's thrust sound
    double reachTimer = 0.0;    // ms, its reach sound
    int32_t plays[kSoundIds] = {};
    int32_t totalPlays = 0;
    int32_t lastId = 0;
    int32_t lastRate = 0;
    Sound sounds[kSoundIds];

    // Builds a set in the given memory; the built-in sounds are loaded only when sound is on.
    static SoundSet* Open(SoundSet* memory, int32_t on);
    static void Close(SoundSet* set);
    // The voice used, or -1 when the id has no sound or there is no mixer to play it on.
    int32_t Play(int32_t id, int32_t volume, int32_t pan, int32_t rate, int32_t reserved, int32_t group);
};

// The game's sound set; null before sound starts.
extern SoundSet* g_SoundSet;

// Lets the world's sounds reach g_SoundSet (whichever set it points at when a sound is made).
void InstallWorldSoundOutput();

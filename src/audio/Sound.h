// A sound as the mixer plays it: mono float samples (the channels averaged) and a sample rate,
// loaded from a RIFF WAVE image, a file or an embedded "WAVE" resource.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

struct Sound {
    std::vector<float> samples;  // one per frame
    int32_t sampleRate = 0;      // 0 in an empty sound

    uint32_t FrameCount() const { return static_cast<uint32_t>(samples.size()); }
    // frames / rate; 0 for an empty sound.
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
    void Free() {
        samples.clear();
        samples.shrink_to_fit();
        sampleRate = 0;
    }
};
using LoadedSound = Sound;

// Missing, or without a rate or samples: nothing to play.
inline bool IsEmpty(const Sound* sound) { return !sound || sound->sampleRate <= 0 || sound->samples.empty(); }

// A sound file is read only when it is at least this long and shorter than the limit.
inline constexpr uint64_t kMinWaveFileBytes = 45;
inline constexpr uint64_t kWaveFileLimit = 16ull * 1024 * 1024;

// PCM or extensible, 1 or 2 channels of 8 or 16 bits at 4000 to 192000 Hz. 8-bit data is
// scaled by 1/128 around 128, 16-bit by 1/32768. False, with the sound emptied, otherwise.
bool LoadWaveFromMemory(Sound& sound, const void* data, uint64_t length);
// A file of 45 bytes up to (not including) 16 MiB, parsed as LoadWaveFromMemory does.
bool LoadWaveFile(Sound& sound, const WCHAR* path);
// The embedded "WAVE" resource of that name (for example "IDR_THRUST").
bool LoadWaveResource(Sound& sound, const WCHAR* name);

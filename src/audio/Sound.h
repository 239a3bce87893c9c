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

// 8-bit data is scaled by 1/128 around 128, 16-bit by 1/32768. False, with the sound emptied
// and a message to put after the sound's name, when the image is not a usable WAVE.
bool LoadWaveImage(Sound& sound, const void* data, uint64_t size, CTString& message);
// The embedded "WAVE" resource of that name (for example "IDR_THRUST").
bool LoadWaveResource(Sound& sound, const WCHAR* name);

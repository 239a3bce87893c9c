// The check a pack's WAVE sound passes before the game takes it: RIFF layout and the limits
// of the sound system.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

struct WaveFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    uint64_t frames = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};

constexpr uint32_t kMaxWaveFileBytes = 0x80000;

// Checks a RIFF WAVE image in memory. The message is a phrase for the caller to put after
// the file's name ("is not a RIFF WAVE file"). The format may be partly filled on failure.
bool ParseWaveHeader(const void* data, uint64_t size, WaveFormat& format, CTString& message);
// frames / sample rate; 0 when the rate is not above 0.
double SoundSeconds(const WaveFormat& format);

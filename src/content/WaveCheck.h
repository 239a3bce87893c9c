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

// The chunks of a RIFF WAVE image as the check and the sound loader both take them, so that
// what one accepts the other plays: from byte 12 up to end, and no further than the first
// samples (a later format or samples chunk changes nothing).
struct WaveChunks {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockSize = 0;
    uint16_t bits = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    bool haveFormat = false;
    bool haveData = false;
};
// false, with the check's message, for a chunk running past end, a format chunk too short to be
// one, or samples before any format.
bool WalkWaveChunks(const uint8_t* bytes, uint64_t end, WaveChunks& chunks, CTString& message);
// Where the sound's chunks end: the RIFF size plus 8 (bytes after it are not the sound's), or
// size when the header claims more than there is or too little to hold any chunk. size must be
// at least 8.
uint64_t WaveChunksEnd(const uint8_t* bytes, uint64_t size);

// Checks a RIFF WAVE image in memory. The message is a phrase for the caller to put after
// the file's name ("is not a RIFF WAVE file"). The format may be partly filled on failure.
bool ParseWaveHeader(const void* data, uint64_t size, WaveFormat& format, CTString& message);
// frames / sample rate; 0 when the rate is not above 0.
double SoundSeconds(const WaveFormat& format);

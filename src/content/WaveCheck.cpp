/*
 * Decides whether a sound held in memory meets the game's limits, without decoding its samples.
 * ParseWaveHeader tests signature, size and RIFF length first, because WalkWaveChunks starts at
 * byte 12 and takes every byte up to end as readable. The walk fills a WaveChunks, and the format
 * rules are then applied to it. WaveChunksEnd is the lenient bound: it falls back to size where
 * ParseWaveHeader refuses.
 */
#include "content/WaveCheck.h"

#include <cstring>

#include "content/LittleEndian.h"

namespace {

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool WalkWaveChunks(const uint8_t* bytes, uint64_t end, WaveChunks& chunks, CTString& message) {
    chunks = WaveChunks();
    message.Empty();
    uint64_t offset = 12;
    // A tail under 8 bytes is passed over, so running out of chunks still returns true; callers
    // must look at haveFormat and haveData.
    while (offset + 8 <= end) {
        const uint8_t* chunk = bytes + offset;
        const uint64_t n = Read32(chunk + 4);
        // The loop condition keeps this subtraction from going below zero.
        if (n > end - offset - 8) {
            message = u"has a chunk that runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (n < 16) {
                message = u"has a format chunk too short to be one";
                return false;
            }
            chunks.formatTag = Read16(chunk + 8);
            chunks.channels = Read16(chunk + 10);
            chunks.rate = Read32(chunk + 12);
            chunks.blockSize = Read16(chunk + 20);
            chunks.bits = Read16(chunk + 22);
            chunks.haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!chunks.haveFormat) {
                message = u"has its samples before it says what they are";
                return false;
            }
            chunks.dataOffset = offset + 8;
            chunks.dataSize = n;
            chunks.haveData = true;
            return true;
        }
        // An odd body is followed by a pad byte: n of 5 moves on by 14. If that pad is absent at
        // the end, offset becomes end + 1 and the loop stops.
        offset += 8 + n + (n & 1);
    }
    return true;
}

uint64_t WaveChunksEnd(const uint8_t* bytes, uint64_t size) {
    // Widened before adding 8, so 0xFFFFFFFF does not wrap. 20 is the 12-byte RIFF header plus one
    // chunk header.
    const uint64_t end = static_cast<uint64_t>(Read32(bytes + 4)) + 8;
    return end >= 20 && end < size ? end : size;
}

bool ParseWaveHeader(const void* data, uint64_t size, WaveFormat& format, CTString& message) {
    message.Empty();
    format = WaveFormat();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        message = u"is not a RIFF WAVE file";
        return false;
    }
    if (size > kMaxWaveFileBytes) {
        message.Format(u"is %u bytes, and a sound is at most %u", static_cast<uint32_t>(size > 0xFFFFFFFFull ? 0xFFFFFFFFull : size),
                       kMaxWaveFileBytes);
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(Read32(bytes + 4)) + 8;
    if (end > size) {
        message = u"ends before its RIFF header says it does";
        return false;
    }
    if (end < 20) {
        message = u"has no format chunk or no samples";
        return false;
    }

    WaveChunks chunks;
    if (!WalkWaveChunks(bytes, end, chunks, message)) return false;
    if (!chunks.haveFormat || !chunks.haveData) {
        message = u"has no format chunk or no samples";
        return false;
    }
    const uint16_t formatTag = chunks.formatTag;
    const uint16_t blockSize = chunks.blockSize;
    format.channels = chunks.channels;
    // A rate above 2147483647 turns negative here and fails the 8000 floor below.
    format.sampleRate = static_cast<int32_t>(chunks.rate);
    format.bitsPerSample = chunks.bits;
    format.dataOffset = chunks.dataOffset;
    format.dataSize = chunks.dataSize;
    if (formatTag != 1) {
        message.Format(u"is not plain PCM (its format is %d)", static_cast<int>(formatTag));
        return false;
    }
    if (format.channels != 1 && format.channels != 2) {
        message.Format(u"has %d channels, and a sound has one or two", format.channels);
        return false;
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        message.Format(u"is %d-bit, and a sound is 8 or 16", format.bitsPerSample);
        return false;
    }
    if (format.sampleRate < 8000 || format.sampleRate > 48000) {
        message.Format(u"is at %d Hz, and a sound is at %d to %d", format.sampleRate, 8000, 48000);
        return false;
    }
    // The product can only be 1, 2 or 4 by now (16-bit stereo is 2 * 16 / 8 = 4), so a block size
    // that passes is never a zero divisor.
    if (blockSize != format.channels * format.bitsPerSample / 8) {
        message = u"has a block size that does not match its channels and bits";
        return false;
    }
    // A partial last frame is dropped: 10 bytes in blocks of 4 are 2 frames.
    format.frames = format.dataSize / blockSize;
    if (format.frames == 0) {
        message = u"holds no samples";
        return false;
    }
    const double seconds = SoundSeconds(format);
    // The slack absorbs rounding only: one frame too many at 48000 Hz is already 2.00002 seconds.
    if (seconds > 2.000000001) {
        message.Format(u"is %.2f seconds long, and a sound is at most %.1f", seconds, 2.0);
        return false;
    }
    return true;
}

double SoundSeconds(const WaveFormat& format) {
    if (format.sampleRate <= 0) return 0.0;
    return static_cast<double>(format.frames) / static_cast<double>(format.sampleRate);
}

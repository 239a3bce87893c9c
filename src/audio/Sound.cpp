/*
 * Decodes wave data from memory, a file or a resource into mono float samples. The file and
 * resource loaders only fetch the bytes; LoadWaveFromMemory does the checking and converting for
 * both. Each loader frees the sound first, and samples are filled only after the format checks
 * pass, so a refused load leaves no half-decoded sound.
 */
#include "audio/Sound.h"

#include <cstring>

#include "content/WaveCheck.h"
#include "platform/Files.h"
#include "platform/Resources.h"

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool LoadWaveFromMemory(Sound& sound, const void* data, uint64_t length) {
    sound.Free();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 20 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    // The chunks are walked as the pack sound check walks them, so a sound it passes is played.
    WaveChunks w;
    CTString refused;
    if (!WalkWaveChunks(bytes, WaveChunksEnd(bytes, length), w, refused)) return false;
    // Limiting channels and bits here also keeps the divisors below from being zero.
    if ((w.formatTag != 1 && w.formatTag != 0xFFFE) || (w.channels != 1 && w.channels != 2) ||
        (w.bits != 8 && w.bits != 16) || w.rate < 4000 || w.rate > 192000 || !w.haveData)
        return false;
    const uint32_t width = w.bits / 8u;
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
    const uint64_t frames = w.dataSize / (w.channels * width);
    if (frames == 0) return false;
    sound.samples.resize(static_cast<size_t>(frames));
    for (uint64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < w.channels; ++c) {
            const uint8_t* at = bytes + w.dataOffset + (f * w.channels + c) * width;
            // Eight-bit samples are unsigned around 128, so 192 becomes 0.5; 16-bit ones are
            // signed, so 16384 does.
            if (width == 1)
                sum += (static_cast<float>(at[0]) - 128.0f) / 128.0f;
            else
                sum += static_cast<float>(static_cast<int16_t>(Read16(at))) / 32768.0f;
        }
        sound.samples[static_cast<size_t>(f)] = sum / static_cast<float>(w.channels);
    }
    sound.sampleRate = static_cast<int32_t>(w.rate);
    return true;
}

bool LoadWaveFile(Sound& sound, const WCHAR* path) {
    sound.Free();
    if (!path || !*path) return false;
    plat::fs::File file = plat::fs::OpenRead(path);
    if (!file.IsOpen()) return false;
    const int64_t size = file.Size();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size < static_cast<int64_t>(kMinWaveFileBytes) || size >= static_cast<int64_t>(kWaveFileLimit)) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read counts as failure, so a partly read file is not decoded.
    if (file.Read(bytes.data(), bytes.size()) != size) return false;
    return LoadWaveFromMemory(sound, bytes.data(), bytes.size());
}

bool LoadWaveResource(Sound& sound, const WCHAR* name) {
    sound.Free();
    if (!name) return false;
    const auto bytes = plat::res::Find(u"WAVE", std::u16string_view(name));
    if (bytes.empty()) return false;
    return LoadWaveFromMemory(sound, bytes.data(), bytes.size());
}

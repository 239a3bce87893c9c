#include "audio/Sound.h"

#include <cstring>

#include "platform/Files.h"
#include "platform/Resources.h"

namespace {

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct WaveChunks {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    const uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
    bool haveData = false;
};

// Walks the chunks to the end of the bytes (not the RIFF size); false when one runs past it.
bool ReadChunks(const uint8_t* bytes, uint64_t length, WaveChunks& out) {
    uint64_t offset = 12;
    while (offset + 8 <= length) {
        const uint8_t* chunk = bytes + offset;
        const uint64_t size = Read32(chunk + 4);
        if (size > length - offset - 8) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            out.formatTag = Read16(chunk + 8);
            out.channels = Read16(chunk + 10);
            out.rate = Read32(chunk + 12);
            out.bits = Read16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            out.data = chunk + 8;
            out.dataBytes = size;
            out.haveData = true;
        }
        offset += 8 + size + (size & 1);
    }
    return true;
}

}  // namespace

bool LoadWaveFromMemory(Sound& sound, const void* data, uint64_t length) {
    sound.Free();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 20 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    WaveChunks w;
    if (!ReadChunks(bytes, length, w)) return false;
    if ((w.formatTag != 1 && w.formatTag != 0xFFFE) || (w.channels != 1 && w.channels != 2) ||
        (w.bits != 8 && w.bits != 16) || w.rate < 4000 || w.rate > 192000 || !w.haveData)
        return false;
    const uint32_t width = w.bits / 8u;
    const uint64_t frames = w.dataBytes / (w.channels * width);
    if (frames == 0) return false;
    sound.samples.resize(static_cast<size_t>(frames));
    for (uint64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < w.channels; ++c) {
            const uint8_t* at = w.data + (f * w.channels + c) * width;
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
    if (size < static_cast<int64_t>(kMinWaveFileBytes) || size >= static_cast<int64_t>(kWaveFileLimit)) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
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

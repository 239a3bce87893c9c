// RIFF WAVE images built in memory for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fyqtest {

struct WaveSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    // Tested for being nought or more, so a given 0 is written as 0 and only a negative value is
    // worked out.
    int32_t blockAlign = -1;  // -1: channels x bits / 8
    std::vector<uint8_t> data = std::vector<uint8_t>(8, 0);
    // Chunks written before "fmt " (id and bytes), each padded to an even size.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
};

// Low byte first, and bits above the sixteenth are dropped: 0x12345 goes out as 45 23.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The size field leaves out the pad byte: three bytes with pad take 12 in the file but are
// recorded as 3. The id must be four characters, since it is written at its own length.
inline void PutChunk(std::vector<uint8_t>& out, const std::string& id, const std::vector<uint8_t>& bytes, bool pad) {
    out.insert(out.end(), id.begin(), id.end());
    Put32(out, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (pad && (bytes.size() & 1)) out.push_back(0);
}

inline std::vector<uint8_t> MakeWave(const WaveSpec& spec) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [id, bytes] : spec.before) PutChunk(out, id, bytes, true);
    std::vector<uint8_t> fmt;
    Put16(fmt, spec.formatTag);
    Put16(fmt, spec.channels);
    Put32(fmt, spec.rate);
    const uint32_t align = spec.blockAlign >= 0 ? static_cast<uint32_t>(spec.blockAlign) : spec.channels * spec.bits / 8u;
    Put32(fmt, spec.rate * align);
    Put16(fmt, align);
    Put16(fmt, spec.bits);
    PutChunk(out, "fmt ", fmt, true);
    // Without a pad byte a file with no extra chunks is exactly 44 bytes plus its data, which the
    // file size tests count on.
    PutChunk(out, "data", spec.data, false);
    // The RIFF size leaves out its own eight leading bytes: the default file of 52 bytes records
    // 44.
    const auto riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

// A mono 16-bit file of n frames, every sample the given value.
inline std::vector<uint8_t> MonoWave(uint32_t rate, uint32_t frames, int16_t value = 1000) {
    WaveSpec spec;
    spec.rate = rate;
    // Without this the default eight bytes would stand as four silent frames before the wanted
    // ones.
    spec.data.clear();
    for (uint32_t i = 0; i < frames; ++i) Put16(spec.data, static_cast<uint16_t>(value));
    return MakeWave(spec);
}

}  // namespace fyqtest

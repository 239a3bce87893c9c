#include "audio/Sound.h"

#include "content/WaveCheck.h"
#include "platform/Resources.h"

bool LoadWaveImage(Sound& sound, const void* data, uint64_t size, CTString& message) {
    sound.Free();
    WaveFormat format;
    if (!data || !ParseWaveHeader(data, size, format, message)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data) + format.dataOffset;
    const int32_t channels = format.channels;
    const int32_t width = format.bitsPerSample / 8;
    const uint64_t frames = format.dataSize / static_cast<uint64_t>(channels * width);
    sound.samples.resize(static_cast<size_t>(frames));
    for (uint64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* at = bytes + (f * channels + c) * width;
            if (width == 1) {
                sum += (static_cast<float>(at[0]) - 128.0f) / 128.0f;
            } else {
                const auto value = static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
                sum += static_cast<float>(value) / 32768.0f;
            }
        }
        sound.samples[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }
    sound.sampleRate = format.sampleRate;
    return true;
}

bool LoadWaveResource(Sound& sound, const WCHAR* name) {
    sound.Free();
    if (!name) return false;
    const auto bytes = plat::res::Find(u"WAVE", std::u16string_view(name));
    if (bytes.empty()) return false;
    CTString message;
    return LoadWaveImage(sound, bytes.data(), bytes.size(), message);
}

// The pack sound check and the sound loader take a file alike: what the check passes is played
// with the frames and rate the check read, and what the loader refuses the check refuses, with a
// reason. A pack sound the check passed was once skipped without a word by the loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Sound.h"
#include "audio/SoundSet.h"
#include "audio/WaveBytes.h"
#include "content/OpenPacks.h"
#include "content/WaveCheck.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

namespace {

using fyqtest::MakeWave;
using fyqtest::PutChunk;
using fyqtest::WaveSpec;

void SetRiffSize(std::vector<uint8_t>& bytes) {
    const auto riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
}

std::vector<uint8_t> FormatChunk(uint16_t channels, uint16_t bits) {
    std::vector<uint8_t> fmt;
    fyqtest::Put16(fmt, 1);
    fyqtest::Put16(fmt, channels);
    fyqtest::Put32(fmt, 22050);
    fyqtest::Put32(fmt, 22050u * channels * bits / 8u);
    fyqtest::Put16(fmt, channels * bits / 8u);
    fyqtest::Put16(fmt, bits);
    return fmt;
}

struct Shape {
    const char* what;
    std::vector<uint8_t> bytes;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    auto plain = MakeWave(WaveSpec{});
    shapes.push_back({"a plain file", plain});
    {
        auto b = plain;  // 8 bytes after the RIFF end, read by the loader as a chunk header
        const std::vector<uint8_t> tail = {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0, 0};
        b.insert(b.end(), tail.begin(), tail.end());
        shapes.push_back({"8 bytes after the RIFF end", b});
    }
    {
        auto b = plain;  // a whole chunk after the RIFF end
        PutChunk(b, "data", std::vector<uint8_t>(2, 0), true);
        shapes.push_back({"a second data chunk after the RIFF end", b});
    }
    {
        auto b = plain;
        PutChunk(b, "data", {}, true);
        SetRiffSize(b);
        shapes.push_back({"an empty second data chunk", b});
    }
    {
        auto b = plain;
        PutChunk(b, "data", std::vector<uint8_t>(40, 7), true);
        SetRiffSize(b);
        shapes.push_back({"a longer second data chunk", b});
    }
    {
        auto b = plain;
        PutChunk(b, "fmt ", FormatChunk(1, 8), true);  // 8 frames of the 8 bytes, not 4
        SetRiffSize(b);
        shapes.push_back({"a second format chunk after the samples", b});
    }
    {
        auto b = plain;
        PutChunk(b, "fmt ", FormatChunk(1, 24), true);
        SetRiffSize(b);
        shapes.push_back({"a 24-bit format chunk after the samples", b});
    }
    {
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        PutChunk(b, "data", std::vector<uint8_t>(8, 0), true);
        PutChunk(b, "fmt ", FormatChunk(1, 16), true);
        SetRiffSize(b);
        shapes.push_back({"samples before the format", b});
    }
    return shapes;
}

TEST(WaveAgreement, WhatTheCheckPassesThePlayerHears) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        WaveFormat format;
        CTString message;
        const bool checked = ParseWaveHeader(shape.bytes.data(), shape.bytes.size(), format, message);
        Sound sound;
        const bool loaded = LoadWaveFromMemory(sound, shape.bytes.data(), shape.bytes.size());
        if (checked) {
            EXPECT_TRUE(loaded) << "the check passed it";
            if (!loaded) continue;
            EXPECT_EQ(sound.FrameCount(), format.frames);
            EXPECT_EQ(sound.sampleRate, format.sampleRate);
        }
        if (!loaded) {
            EXPECT_FALSE(checked);
            EXPECT_FALSE(message.IsEmpty()) << "a refusal says why";
        }
    }
}

// The plain file with 8 bytes after its RIFF end in a pack: the check passes it, and the level
// plays it.
TEST(WaveAgreement, APackSoundWithBytesAfterItsEndIsPlayed) {
    fyqtest::Scratch scratch;
    auto bytes = fyqtest::MonoWave(22050, 100);
    const std::vector<uint8_t> tail = {'j', 'u', 'n', 'k', 0x10, 0, 0, 0};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    {
        std::FILE* file = std::fopen(scratch.Join("tail.wav").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    PackContext pack;
    CTString message;
    ASSERT_TRUE(OpenPackPath(pack, scratch.Path16().c_str(), message));
    SoundSet set;
    ASSERT_TRUE(set.Load(nullptr, false));
    SoundRecord record;
    record.name = u"x";
    record.knock = {CTString(u"tail.wav")};
    set.LoadPackSounds({record}, &pack, u"p");
    ASSERT_EQ(set.PackSoundCount(), 1);
    EXPECT_EQ(set.SoundFor(32)->FrameCount(), 100u);
}

}  // namespace

/*
 * Holds the sound loader to what it accepts, what it refuses and the samples it makes. Wave images
 * built in memory, some then damaged by hand, go straight to LoadWaveFromMemory, with a table
 * giving the expected answer and frame count. A second test checks sample values by number, and a
 * third writes images to a scratch folder to try LoadWaveFile, whose size bounds do not apply to
 * memory.
 */
#include <gtest/gtest.h>

#include <functional>

#include "audio/Sound.h"
#include "audio/WaveBytes.h"
#include "platform/Scratch.h"
#include "support/FileBytes.h"
#include "support/NamedPipe.h"

namespace {

using fyqtest::MakeWave;
using fyqtest::WaveSpec;

// The image is built by a function, called when its case runs, so a case can start from MakeWave
// and then spoil the result.
struct ReaderCase {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    bool accepted;
    uint32_t frames;  // when accepted
};

// Overwrites bytes 4 to 7 in place and leaves the length alone, so the recorded size can disagree
// with the real one. The image must hold at least eight bytes.
void SetRiffSize(std::vector<uint8_t>& bytes, uint32_t size) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
}

std::vector<ReaderCase> Cases() {
    return {
        {"a plain 16-bit mono file", [] { return MakeWave(WaveSpec{}); }, true, 4},
        {"16-bit stereo with 6 data bytes is one frame",
         [] {
             WaveSpec s;
             s.channels = 2;
             // A stereo 16-bit frame takes 4 bytes, so 6 bytes give one frame and the 2 left over
             // are dropped.
             s.data = std::vector<uint8_t>(6, 0);
             return MakeWave(s);
         },
         true, 1},
        {"a RIFF size larger than the file",
         [] {
             auto b = MakeWave(WaveSpec{});
             SetRiffSize(b, 100000);
             return b;
         },
         true, 4},
        {"a RIFF size smaller than the file",
         [] {
             auto b = MakeWave(WaveSpec{});
             // A size of 4 covers just the WAVE tag, yet the chunks beyond it must still be read.
             SetRiffSize(b, 4);
             return b;
         },
         true, 4},
        {"unknown chunks before fmt, one of odd size with its pad byte",
         [] {
             WaveSpec s;
             // LIST has 3 bytes and a pad byte, so the next chunk is found only if the loader
             // steps over 4.
             s.before = {{"LIST", {1, 2, 3}}, {"junk", {9, 9}}};
             return MakeWave(s);
         },
         true, 4},
        {"an odd chunk written without its pad byte",
         [] {
             auto b = MakeWave(WaveSpec{});
             std::vector<uint8_t> out(b.begin(), b.begin() + 12);
             // The loader steps over a pad byte that is not there and lands one byte inside "fmt
             // ", so it finds no format chunk.
             fyqtest::PutChunk(out, "LIST", {1, 2, 3}, false);
             out.insert(out.end(), b.begin() + 12, b.end());
             return out;
         },
         false, 0},
        {"a data chunk cut short",
         [] {
             auto b = MakeWave(WaveSpec{});
             // The data chunk still claims 8 bytes but 5 remain; the file is refused, not played
             // as the two whole frames left.
             b.resize(b.size() - 3);
             return b;
         },
         false, 0},
        {"a float file", [] { WaveSpec s; s.formatTag = 3; s.bits = 32; return MakeWave(s); }, false, 0},
        {"the extensible tag with 16-bit samples", [] { WaveSpec s; s.formatTag = 0xFFFE; return MakeWave(s); }, true, 4},
        {"a 24-bit file",
         [] {
             WaveSpec s;
             s.bits = 24;
             // Nine bytes are three whole 24-bit frames, so the length gives no cause for refusal;
             // the sample width does.
             s.data = std::vector<uint8_t>(9, 0);
             return MakeWave(s);
         },
         false, 0},
        {"no channels", [] { WaveSpec s; s.channels = 0; s.blockAlign = 2; return MakeWave(s); }, false, 0},
        {"three channels", [] { WaveSpec s; s.channels = 3; s.data = std::vector<uint8_t>(12, 0); return MakeWave(s); }, false, 0},
        {"a rate of nought", [] { WaveSpec s; s.rate = 0; return MakeWave(s); }, false, 0},
        {"a rate below 4000", [] { WaveSpec s; s.rate = 3999; return MakeWave(s); }, false, 0},
        {"a rate of 192000", [] { WaveSpec s; s.rate = 192000; return MakeWave(s); }, true, 4},
        {"a rate above 192000", [] { WaveSpec s; s.rate = 192001; return MakeWave(s); }, false, 0},
        // The block size is not read: frames come from the channels and the bits.
        {"a wrong block align", [] { WaveSpec s; s.blockAlign = 7; return MakeWave(s); }, true, 4},
        {"no data chunk",
         [] {
             auto b = MakeWave(WaveSpec{});
             // Cuts the 8-byte data header and its 8 bytes of samples, leaving 36 bytes that end
             // with the format chunk.
             b.resize(b.size() - 16);
             SetRiffSize(b, static_cast<uint32_t>(b.size() - 8));
             return b;
         },
         false, 0},
        {"an empty data chunk", [] { WaveSpec s; s.data.clear(); return MakeWave(s); }, false, 0},
        {"not RIFF",
         [] {
             auto b = MakeWave(WaveSpec{});
             b[0] = 'X';
             return b;
         },
         false, 0},
        {"not WAVE",
         [] {
             auto b = MakeWave(WaveSpec{});
             b[8] = 'X';
             return b;
         },
         false, 0},
        {"a format chunk too short to be one",
         [] {
             std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
             // Fourteen bytes stop just before the bits per sample, which MakeWave writes as the
             // last two of 16.
             fyqtest::PutChunk(out, "fmt ", std::vector<uint8_t>(14, 1), true);
             fyqtest::PutChunk(out, "data", std::vector<uint8_t>(8, 0), true);
             return out;
         },
         false, 0},
    };
}

TEST(WaveReader, ReadsOrRefusesEachShapeOfFile) {
    for (const ReaderCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.bytes();
        Sound sound;
        // The sound starts with a rate and samples of its own, so a refusal has to be seen to
        // clear them, not merely leave them alone.
        sound.sampleRate = 1;
        sound.samples.assign(3, 1.0f);
        EXPECT_EQ(LoadWaveFromMemory(sound, bytes.data(), bytes.size()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(sound.FrameCount(), c.frames);
            EXPECT_GT(sound.sampleRate, 0);
        } else {
            EXPECT_TRUE(sound.samples.empty());
            EXPECT_EQ(sound.sampleRate, 0);
        }
    }
}

// Samples are scaled to the range from -1 up to just under 1, and the channels of a frame are
// averaged: (0.5 + -1) / 2 is -0.25.
TEST(WaveReader, AveragesChannelsAndScalesEachWidth) {
    WaveSpec stereo;
    stereo.channels = 2;
    stereo.data.clear();
    fyqtest::Put16(stereo.data, 16384);                       // +0.5
    fyqtest::Put16(stereo.data, static_cast<uint16_t>(-32768));  // -1
    auto bytes = MakeWave(stereo);
    Sound sound;
    ASSERT_TRUE(LoadWaveFromMemory(sound, bytes.data(), bytes.size()));
    EXPECT_FLOAT_EQ(sound.samples[0], -0.25f);

    WaveSpec eight;
    eight.bits = 8;
    // Eight-bit samples are unsigned with silence at 128, so a value v becomes (v - 128) / 128.
    eight.data = {0, 128, 255};
    bytes = MakeWave(eight);
    ASSERT_TRUE(LoadWaveFromMemory(sound, bytes.data(), bytes.size()));
    // The same Sound held one frame from the stereo file; a count of 3 shows that loading replaces
    // the samples and does not append to them.
    ASSERT_EQ(sound.FrameCount(), 3u);
    EXPECT_FLOAT_EQ(sound.samples[0], -1.0f);
    EXPECT_FLOAT_EQ(sound.samples[1], 0.0f);
    EXPECT_FLOAT_EQ(sound.samples[2], 127.0f / 128.0f);
    EXPECT_EQ(sound.sampleRate, 22050);
}

TEST(WaveReader, ReadsFilesOnlyFrom45BytesToJustUnder16MiB) {
    fyqtest::Scratch scratch;
    WaveSpec smallest;
    smallest.bits = 8;
    smallest.data = {200};
    const auto bytes45 = MakeWave(smallest);
    ASSERT_EQ(bytes45.size(), 45u);
    auto bytes44 = bytes45;
    bytes44.pop_back();
    // With its one data byte gone the file is 44 bytes, so the RIFF size is 44 - 8 = 36 and the
    // sizes inside still agree.
    SetRiffSize(bytes44, 36);
    bytes44[40] = 0;  // a data chunk of nothing

    WaveSpec big;
    big.bits = 8;
    big.rate = 192000;
    // The headers take 44 bytes, so this much data makes a file one byte short of the limit; the
    // byte added below reaches it exactly, and that is refused.
    big.data.assign(kWaveFileLimit - 1 - 44, 128);
    const auto justUnder = MakeWave(big);
    ASSERT_EQ(justUnder.size(), kWaveFileLimit - 1);
    big.data.push_back(128);
    const auto atLimit = MakeWave(big);

    struct FileCase {
        const char* name;
        // Points at the images above, two of which are close to 16 MiB, so they are not copied
        // into the table.
        const std::vector<uint8_t>* bytes;
        bool accepted;
    } cases[] = {{"45.wav", &bytes45, true}, {"44.wav", &bytes44, false}, {"under.wav", &justUnder, true},
                 {"limit.wav", &atLimit, false}};
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join(c.name), *c.bytes));
        Sound sound;
        EXPECT_EQ(LoadWaveFile(sound, (scratch.Path16() + u"/" + plat::Utf8ToUtf16(c.name)).c_str()), c.accepted);
    }
    Sound sound;
    EXPECT_FALSE(LoadWaveFile(sound, u""));
    EXPECT_FALSE(LoadWaveFile(sound, (scratch.Path16() + u"/missing.wav").c_str()));
    // A named pipe where a sound should be: refused without waiting for a writer.
    ASSERT_TRUE(fyqtest::MakeNamedPipe(scratch.Join("pipe.wav")));
    // Starts true so that the check for false below holds only if the load ran and refused the
    // pipe.
    bool loaded = true;
    EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(
        scratch.Join("pipe.wav"), [&] { loaded = LoadWaveFile(sound, (scratch.Path16() + u"/pipe.wav").c_str()); }));
    EXPECT_FALSE(loaded);
    // The same bytes straight from memory are fine: the bounds belong to files.
    EXPECT_TRUE(LoadWaveFromMemory(sound, atLimit.data(), atLimit.size()));
}

}  // namespace

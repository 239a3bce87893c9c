/*
 * Tests the looping menu tune on two levels: CMIDIStream, which loads a MIDS resource and plays
 * it, and plat::MidiStreamPlayer, which turns queued blocks into samples. The offline mode lets
 * the tests pull frames themselves with Render, so time is counted in frames and not by a clock.
 * TuneFrames works out the tune's length independently from the raw resource, and Peak tells sound
 * from silence. The later tests cover the soundfont's load in the background: what is sent,
 * rendered or closed before it ends, and what happens when it fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "audio/MidiStream.h"
#include "platform/MidiSynth.h"
#include "platform/Resources.h"

namespace {

// Reads little-endian. The top byte is widened to unsigned first, because shifting a value of 0x80
// or more by 24 would not fit a signed int.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The tune's length in output frames, read straight from the resource's stored events.
double TuneFrames(std::span<const uint8_t> mids, int32_t rate) {
    // Skips the 12-byte RIFF header: the tag, the size and the form type.
    const uint8_t* p = mids.data() + 12;
    uint32_t division = 0;
    const uint8_t* data = nullptr;
    while (p + 8 <= mids.data() + mids.size()) {
        const uint32_t n = Read32(p + 4);
        if (std::memcmp(p, "fmt ", 4) == 0) division = Read32(p + 8);
        if (std::memcmp(p, "data", 4) == 0) data = p + 8;
        // RIFF chunks are padded to an even size, so a chunk of 5 bytes takes 8 + 5 + 1 = 14.
        p += 8 + n + (n & 1);
    }
    if (!data || !division) return 0.0;
    double frames = 0.0;
    // Microseconds per quarter note; this is the MIDI default that holds until the first tempo
    // event.
    uint32_t tempo = 500000;
    const uint32_t blocks = Read32(data);
    // Each block has an 8-byte head, whose second word is the byte count of the events that follow
    // it.
    const uint8_t* b = data + 4;
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint32_t bytes = Read32(b + 4);
        for (uint32_t at = 0; at < bytes;) {
            const uint32_t delta = Read32(b + 8 + at);
            const uint32_t event = Read32(b + 8 + at + 4);
            // Ticks become frames at the current tempo: at 48000 Hz, 500000 microseconds and 480
            // ticks per quarter, one tick is 50 frames. The delta passes before its event, so it
            // has to be added before a tempo change takes effect.
            frames += delta * (static_cast<double>(rate) * tempo / 1e6 / division);
            if ((event >> 24) == 1) tempo = event & 0xFFFFFF;
            // An event is a delta and an event word, 8 bytes in all. With the top bit set, data
            // follows whose length is in the low 24 bits, padded to four: 5 bytes of data take 8,
            // so the event takes 16.
            at += 8 + ((event & 0x80000000u) ? (((event & 0xFFFFFF) + 3) & ~3u) : 0);
        }
        b += 8 + bytes;
    }
    return frames;
}

float Peak(const std::vector<float>& v) {
    float peak = 0.0f;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

TEST(MidiStream, VolumeIsExpressionOnEveryChannel) {
    // Percent is scaled to 0..127 and rounded to the nearest: 50 gives 63.5 and so 64, 1 gives
    // 1.27 and so 1.
    EXPECT_EQ(ExpressionFor(100), 127u);
    EXPECT_EQ(ExpressionFor(50), 64u);
    EXPECT_EQ(ExpressionFor(1), 1u);
    EXPECT_EQ(ExpressionFor(0), 0u);
}

TEST(MidiStream, RefusesWhatIsNotAMidsForm) {
    CMIDIStream stream;
    // The RIFF tag is right and only the form type is wrong, so the loader has to look at both.
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_FALSE(stream.LoadFromBytes(junk, sizeof junk));
    EXPECT_FALSE(stream.Play());
    EXPECT_FALSE(stream.Stop());
}

TEST(MidiStream, TheMenuTunePlaysAndComesRoundAtItsEnd) {
    const auto mids = plat::res::Find(u"MIDS", kMidsResourceId);
    ASSERT_FALSE(mids.empty());
    CMIDIStream stream;
    stream.offline = true;
    ASSERT_TRUE(stream.Load());
    ASSERT_GT(stream.blockCount, 0);
    ASSERT_TRUE(stream.Play());
    EXPECT_FALSE(stream.Play()) << "starting while playing is refused";
    const int32_t rate = stream.stream->Rate();
    const double length = TuneFrames(mids, rate);
    // The tune must outlast the three seconds gathered as its opening, or the turn would fall
    // inside them.
    ASSERT_GT(length, rate * 5.0);

    constexpr int32_t kChunk = 256;
    std::vector<float> chunk(2 * kChunk);
    std::vector<float> opening;
    int64_t frames = 0;
    int64_t cameRound = -1;
    // Runs one second past the computed length, so that a turn that comes slightly late is still
    // seen.
    while (frames < static_cast<int64_t>(length) + rate) {
        stream.stream->Render(chunk.data(), kChunk);
        if (frames < 3 * rate) opening.insert(opening.end(), chunk.begin(), chunk.end());
        frames += kChunk;
        // The turn is noticed only after the whole chunk that holds it, up to 256 frames late; the
        // tolerance of kChunk + 1 below allows for that.
        if (cameRound < 0 && stream.loops > 0) cameRound = frames;
    }
    EXPECT_GT(Peak(opening), 0.01f) << "the first three seconds are heard";
    ASSERT_GE(cameRound, 0) << "the tune came round";
    EXPECT_NEAR(static_cast<double>(cameRound), length, kChunk + 1.0);
    EXPECT_EQ(stream.doneCount, 0);
    EXPECT_EQ(stream.playing, 1);

    // What follows the turn is the opening again.
    std::vector<float> again;
    stream.stream->Render(chunk.data(), kChunk);  // past the turn's chunk
    for (int i = 0; i < rate / kChunk; ++i) {
        stream.stream->Render(chunk.data(), kChunk);
        again.insert(again.end(), chunk.begin(), chunk.end());
    }
    EXPECT_GT(Peak(again), 0.01f);

    stream.SetVolume(0);
    std::vector<float> quiet;
    for (int i = 0; i < rate / kChunk; ++i) {
        stream.stream->Render(chunk.data(), kChunk);
        // Only the second half of this second is judged, which gives notes already sounding time
        // to die away. At 48000 Hz that is chunks 94 to 186.
        if (i > rate / kChunk / 2) quiet.insert(quiet.end(), chunk.begin(), chunk.end());
    }
    EXPECT_LT(Peak(quiet), 0.001f) << "expression 0 silences every channel";

    EXPECT_TRUE(stream.Stop());
    EXPECT_FALSE(stream.Stop());
    EXPECT_EQ(stream.stream, nullptr);
    EXPECT_EQ(stream.device, kMidiMapper);
}

// The opening of the menu tune rendered by an offline player, loading its soundfont at once or in
// the background (then, while it loads, rendering what the window would ask for meanwhile).
std::vector<float> Opening(bool inBackground, int32_t volume, int32_t chunksWhileLoading, bool* wasSilent) {
    // Declared before the player and so destroyed after it: the player is handed pointers to this
    // tune's blocks.
    CMIDIStream tune;
    tune.offline = true;
    EXPECT_TRUE(tune.Load());
    plat::MidiStreamPlayer player;
    EXPECT_TRUE(player.Open(true, nullptr, nullptr, inBackground));
    EXPECT_TRUE(player.SetTimeDivision(tune.timeDivision));
    for (int32_t i = 0; i < tune.blockCount; ++i) {
        const MidiBlockHeader* header = tune.Header(i);
        EXPECT_TRUE(player.Queue(header->data, header->bytesRecorded));
    }
    EXPECT_TRUE(player.Restart());
    // Expression on every channel, as the stream sets its volume; sent while the font may load.
    for (uint32_t channel = 0; channel < 16; ++channel)
        player.SendShort((0xB0u + channel) | (11u << 8) | (ExpressionFor(volume) << 16));
    constexpr int32_t kChunk = 256;
    std::vector<float> chunk(2 * kChunk);
    // Starts as true, so a load that ends before the first chunk is rendered counts as silent too.
    if (wasSilent) *wasSilent = true;
    for (int32_t i = 0; i < chunksWhileLoading && player.IsLoading(); ++i) {
        player.Render(chunk.data(), kChunk);
        if (wasSilent && Peak(chunk) != 0.0f) *wasSilent = false;
    }
    // From here both ways of loading are in the same state, so the two seconds gathered below can
    // be compared sample by sample.
    player.WaitUntilLoaded();
    EXPECT_FALSE(player.IsLoading());
    EXPECT_FALSE(player.LoadFailed());
    std::vector<float> opening;
    for (int32_t i = 0; i < 2 * player.Rate() / kChunk; ++i) {
        player.Render(chunk.data(), kChunk);
        opening.insert(opening.end(), chunk.begin(), chunk.end());
    }
    return opening;
}

TEST(MidiStream, ABackgroundLoadStartsTheTuneAtItsOpeningWithTheVolumeSentMeanwhile) {
    const std::vector<float> direct = Opening(false, 100, 0, nullptr);
    ASSERT_GT(Peak(direct), 0.01f);
    bool silentWhileLoading = false;
    const std::vector<float> background = Opening(true, 100, 400, &silentWhileLoading);
    EXPECT_TRUE(silentWhileLoading) << "nothing is heard before the soundfont is in";
    // The same samples: the stream waited at its start and nothing was lost or doubled.
    ASSERT_EQ(background.size(), direct.size());
    EXPECT_EQ(std::memcmp(background.data(), direct.data(), direct.size() * sizeof(float)), 0);
    // A volume of 0 sent before the soundfont was in holds once it is.
    EXPECT_LT(Peak(Opening(true, 0, 0, nullptr)), 0.001f);
}

TEST(MidiStream, ClosingWhileTheSoundfontLoadsIsSafe) {
    // The load runs at its own pace, so closing is tried several times to meet it at different
    // points.
    for (int round = 0; round < 3; ++round) {
        CMIDIStream stream;
        ASSERT_TRUE(stream.Load());
        stream.offline = true;
        plat::MidiStreamPlayer player;
        ASSERT_TRUE(player.Open(true, nullptr, nullptr, true));
        // Controller 11, expression, set to 0 on channel 0, so that a message is pending when the
        // player closes.
        player.SendShort(0xB0u | (11u << 8));
        player.Close();
        EXPECT_FALSE(player.IsOpen());
        EXPECT_FALSE(player.IsLoading());
    }
}

TEST(MidiStream, ASoundfontThatFailsToLoadLeavesThePlayerSilent) {
    const char* kept = std::getenv("FYQ_SOUNDFONT");
    // Copied, because a later setenv may invalidate the pointer that getenv returned.
    const std::string before = kept ? kept : "";
    const std::string bad = ::testing::TempDir() + "not-a-soundfont.sf2";
    FILE* file = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("RIFF this is no soundfont", file);
    std::fclose(file);
    setenv("FYQ_SOUNDFONT", bad.c_str(), 1);
    plat::MidiStreamPlayer sync;
    EXPECT_FALSE(sync.Open(true, nullptr, nullptr, false)) << "a direct load says so at once";
    plat::MidiStreamPlayer player;
    // A background load cannot know its outcome yet, so Open succeeds and the failure shows only
    // through LoadFailed after the wait.
    EXPECT_TRUE(player.Open(true, nullptr, nullptr, true));
    player.WaitUntilLoaded();
    EXPECT_TRUE(player.LoadFailed());
    EXPECT_FALSE(player.IsLoading());
    // Filled with ones, so a peak of 0 proves that Render wrote silence and did not just leave the
    // buffer alone.
    std::vector<float> out(512, 1.0f);
    player.Render(out.data(), 256);
    EXPECT_EQ(Peak(out), 0.0f);
    player.Close();
    if (kept) setenv("FYQ_SOUNDFONT", before.c_str(), 1);
    else unsetenv("FYQ_SOUNDFONT");
    std::remove(bad.c_str());
}

}  // namespace

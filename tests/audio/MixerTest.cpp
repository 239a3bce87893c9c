/*
 * Checks the mixer's arithmetic and voice handling by mixing short, known sounds into plain
 * buffers and comparing samples, positions and voice numbers. No device takes part: Mix is called
 * directly, and time passes only by the frames asked for. The global allocation operators are
 * replaced for the whole program so that one test can count what mixing allocates. The last tests
 * cover the output side, namely how stereo is laid over a device's channels and how each state is
 * put into words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/Mixer.h"

// Counts every allocation of this test program, so a test can show that mixing makes none.
namespace {
// Atomic, because the operators below serve every thread of the program. It counts allocations
// only, so compare two readings and ignore the total.
std::atomic<int64_t> g_Allocations{0};
}

// The replacements below pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_Allocations;
    // malloc(0) may return null, which would look like a failure here, so at least one byte is
    // asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (the standard library's temporary buffers use them): a sanitizer's own
// would otherwise be paired with the free above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_Allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

Sound Constant(int32_t rate, size_t n, float value) {
    Sound s;
    s.sampleRate = rate;
    s.samples.assign(n, value);
    return s;
}

TEST(Mixer, GainsFollowVolumeAndPan) {
    // Volume and pan are in hundredths of a decibel: -2000 gives 10^(-2000/2000) = 0.1. Pan leaves
    // the side it moves towards alone and lowers the other, and 10000 silences that one fully. A
    // pan of 20000 acts as 10000, so the last case keeps only the volume's 0.1 on the right.
    struct Case {
        int32_t volume, pan;
        float left, right;
    } cases[] = {{0, 0, 1.0f, 1.0f}, {0, 10000, 0.0f, 1.0f}, {0, -2000, 1.0f, 0.1f}, {-10000, 0, 0.0f, 0.0f},
                 {-2000, 20000, 0.0f, 0.1f}};
    for (const Case& c : cases) {
        float left = -1.0f;
        float right = -1.0f;
        VolumePanToGains(c.volume, c.pan, left, right);
        EXPECT_NEAR(left, c.left, 1e-7) << c.volume << " " << c.pan;
        EXPECT_NEAR(right, c.right, 1e-7) << c.volume << " " << c.pan;
    }
}

TEST(Mixer, AOneShotOfFourSamplesSoundsForThreeFrames) {
    Mixer m;
    // At the output's own rate the position moves one sample a frame. A one-shot ends on reaching
    // its last sample, index 3, so frames 0 to 2 sound and the voice is then free.
    const Sound s = Constant(48000, 4, 0.5f);
    const int32_t v = m.Play(&s, 0, 0, 0, 0);
    ASSERT_EQ(v, 0);
    float out[2 * 8];
    m.Mix(out, 8);
    for (int f = 0; f < 8; ++f) EXPECT_FLOAT_EQ(out[2 * f], f < 3 ? 0.5f : 0.0f) << f;
    EXPECT_EQ(m.IsVoiceActive(v), 0);
    // Indices just outside the 32 voices, on either side, count as inactive.
    EXPECT_EQ(m.IsVoiceActive(-1), 0);
    EXPECT_EQ(m.IsVoiceActive(32), 0);
}

TEST(Mixer, RefusesEmptySoundsAndTheVeryQuiet) {
    Mixer m;
    const Sound s = Constant(48000, 10, 0.5f);
    Sound empty;
    Sound noRate = Constant(0, 10, 0.5f);
    EXPECT_EQ(m.Play(&empty, 0, 0, 0, 0), -1);
    EXPECT_EQ(m.Play(&noRate, 0, 0, 0, 0), -1);
    EXPECT_EQ(m.Play(nullptr, 0, 0, 0, 0), -1);
    // The limit itself is refused; one hundredth of a decibel above it is accepted.
    EXPECT_EQ(m.Play(&s, -9000, 0, 0, 0), -1);
    EXPECT_EQ(m.Play(&s, -8999, 0, 0, 0), 0);
}

TEST(Mixer, AFullPoolGivesTheQuietestAndThenTheOldestVoice) {
    Mixer m;
    const Sound s = Constant(48000, 1000, 0.1f);
    const Sound brief = Constant(48000, 2, 0.1f);
    ASSERT_EQ(m.ReserveGroup(8), 0);
    // Of 32 voices the first group took 8 and left 24, so 17 more would leave only 7.
    EXPECT_EQ(m.ReserveGroup(17), -1) << "a group may not leave fewer than 8 pool voices";
    ASSERT_EQ(m.Play(&brief, 0, 0, 0, 0), 0);
    // Fills the rest of the pool, voices 1 to 23, with 5 and 9 made quieter than the others.
    for (int i = 1; i < 24; ++i) m.Play(&s, i == 5 || i == 9 ? -500 : 0, 0, 0, 0);
    float out[2 * 4];
    // The two-sample sound ends after one frame, so these four frames free voice 0 while the long
    // ones go on.
    m.Mix(out, 4);
    ASSERT_EQ(m.Play(&s, 0, 0, 0, 0), 0) << "the first voice came free, and is now the newest";
    EXPECT_EQ(m.ActiveVoiceCount(), 24);
    EXPECT_EQ(m.Play(&s, 0, 0, 0, 0), 5) << "of two equally quiet voices the earlier one goes";
    EXPECT_EQ(m.Play(&s, 0, 0, 0, 0), 9);
    EXPECT_EQ(m.Play(&s, 0, 0, 0, 0), 1) << "then the oldest of the rest, not the lowest index";
    EXPECT_EQ(m.ActiveVoiceCount(), 24);
}

// At the output's own rate a loop steps whole samples: after the last it plays the first again,
// never the float that lies past the sound's end (kept here as a loud 9 the code must not see).
TEST(Mixer, ALoopAtTheOutputRateWrapsToItsFirstSample) {
    Mixer m;
    Sound s;
    s.sampleRate = m.outputRate;
    s.samples = {0.1f, 0.2f, 0.3f, 0.4f, 9.0f, 9.0f, 9.0f, 9.0f};
    // Shrinking a vector keeps its storage, so the 9s stay in memory right behind the fourth
    // sample.
    s.samples.resize(4);
    const int32_t v = m.Play(&s, 0, 0, 0, 1);
    ASSERT_EQ(v, 0);
    float out[2 * 13];
    m.Mix(out, 13);
    for (int f = 0; f < 13; ++f) {
        EXPECT_FLOAT_EQ(out[2 * f], s.samples[f % 4]) << f;
        EXPECT_FLOAT_EQ(out[2 * f + 1], s.samples[f % 4]) << f;
    }
    // Thirteen steps round a loop of four leave the position at 13 - 3 * 4 = 1.
    EXPECT_DOUBLE_EQ(m.VoicePosition(v), 1.0);
}

TEST(Mixer, LoopsKeepTheirPitchOverLongRuns) {
    Mixer m;
    Sound s = Constant(44100, 4410, 0.0f);
    const int32_t v = m.Play(&s, 0, 0, 0, 1);
    std::vector<float> out(2 * 48000);
    for (int i = 0; i < 60; ++i) m.Mix(out.data(), 48000);
    // A minute at 44100 / 48000 is 2646000 samples: exactly 600 times round, give or take the
    // rounding of a double step (single precision would be thousands of samples out).
    const double position = m.VoicePosition(v);
    // Rounding may leave the position just above 0 or just below 4410, so the nearer end of the
    // loop is measured.
    EXPECT_LT(std::min(position, 4410.0 - position), 1e-5);
    EXPECT_EQ(m.framesMixed, 60u * 48000u);
}

TEST(Mixer, VoicesStartAtTheRateGivenAndKeepTheirStepWhenTheOutputChanges) {
    Mixer m;
    const Sound s = Constant(22050, 100000, 0.1f);
    // The rate given replaces the sound's own 22050. The step is fixed here at 24000 / 48000 =
    // 0.5, so ten frames reach 5.0 even after the output rate doubles.
    const int32_t v = m.Play(&s, 0, 0, 24000, 0);
    m.SetOutputRate(96000);
    // A rate of 0 is ignored, and 96000 stays.
    m.SetOutputRate(0);
    float out[2 * 10];
    m.Mix(out, 10);
    EXPECT_DOUBLE_EQ(m.VoicePosition(v), 5.0);
    EXPECT_EQ(m.outputRate, 96000);
}

TEST(Mixer, MixingAllocatesNothing) {
    Mixer m;
    const Sound s = Constant(11025, 50000, 0.01f);
    // All voices are busy, one-shots and loops in turn, and the quietest is far above the -9000
    // limit. Each sound lasts about 4.5 seconds, so none ends within the one second mixed below.
    for (int i = 0; i < kMixerVoices; ++i) m.Play(&s, -100 * i, 0, 0, i & 1);
    m.AddLeadIn(100);
    // The buffer is made before the first reading of the counter, or it would be counted as well.
    std::vector<float> out(2 * 480);
    const int64_t before = g_Allocations.load();
    for (int i = 0; i < 100; ++i) m.Mix(out.data(), 480);
    EXPECT_EQ(g_Allocations.load() - before, 0);
}

}  // namespace

#include "audio/AudioOutput.h"

namespace {

TEST(AudioOutput, SpreadsStereoOverTheDevicesChannels) {
    const float stereo[] = {0.5f, -0.25f, 1.0f, 0.0f};
    float mono[2] = {};
    SpreadStereo(stereo, mono, 2, 1);
    // Mono is the mean of the two sides: (0.5 - 0.25) / 2 = 0.125.
    EXPECT_FLOAT_EQ(mono[0], 0.125f);
    EXPECT_FLOAT_EQ(mono[1], 0.5f);
    float six[12];
    // The 9s show that the four channels beyond left and right are written as silence and not
    // skipped.
    std::fill(std::begin(six), std::end(six), 9.0f);
    SpreadStereo(stereo, six, 2, 6);
    const float want[12] = {0.5f, -0.25f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(six[i], want[i]) << i;
}

TEST(AudioOutput, DescribesEachState) {
    AudioOutput out;
    EXPECT_EQ(std::u16string(out.StatusText().c_str()), u"Stopped");
    out.state = kAudioStarting;
    EXPECT_EQ(std::u16string(out.StatusText().c_str()), u"Starting");
    out.state = kAudioNoDevice;
    EXPECT_EQ(std::u16string(out.StatusText().c_str()), u"No audio device");
    out.state = kAudioRunning;
    out.rate = 44100;
    out.channels = 1;
    out.periodFrames = 1024;
    // The delay told is the period and the fill target together: (1024 + 2048) / 44100 is 69.7 ms,
    // shown as 70.
    out.fillTarget = 2048;
    out.lowLatency = 0;
    EXPECT_EQ(std::u16string(out.StatusText().c_str()),
              u"44100 Hz, 1 channel, 1024-frame period, about 70 ms (no low-latency path)");
    // The state was only set by hand and no device was opened, so it goes back to stopped before
    // the destructor runs.
    out.state = kAudioStopped;
}

}  // namespace

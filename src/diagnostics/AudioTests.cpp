/*
 * Measures the audio code from its arithmetic up to the real device. Most tests play known sounds
 * into a local Mixer and call Mix themselves, so time passes only by the frames they ask for and
 * the expected positions and levels can be worked out by hand, at 48000 output frames a second.
 * TestAudio makes one sine and one buffer and hands them round; each Mix overwrites the front of
 * that buffer, so a reading must be taken before the next Mix. TestDevice alone runs the output
 * thread, and judges its pace with MeasureHandOver and PlausibleRate, which see the device only
 * through the DevicePace interface.
 */
#include "diagnostics/AudioTests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/Mixer.h"
#include "audio/SoundSet.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Clock.h"
#include "world/WorldSound.h"

namespace {

// Counted in stereo frames, so the buffer has twice as many floats. No Mix into it may ask for
// more; the largest here is 47000.
constexpr int32_t kBufferFrames = 48000;

// One second of a 200 Hz full-scale sine at 11025 Hz.
Sound TestSine() {
    Sound s;
    s.sampleRate = 11025;
    s.samples.resize(11025);
    // 1256.637 is 2 pi times 200, which makes a cycle 55.125 samples long.
    for (size_t j = 0; j < s.samples.size(); ++j)
        s.samples[j] = static_cast<float>(std::sin(static_cast<double>(j) * 1256.6370616 / 11025.0));
    return s;
}

// 3166 samples of 0.1 at 11025 Hz, the length of the thrust.
Sound TestThrust() {
    Sound s;
    s.sampleRate = 11025;
    s.samples.assign(3166, 0.1f);
    return s;
}

// Root mean square of one channel of the interleaved buffer, over frames 1000 to 45999. Those
// 45000 frames are 187.5 cycles of the 200 Hz sine, a whole number of half cycles, so the part
// cycle at the end does not shift the mean. At least 46000 frames must have been mixed.
double ChannelRms(const std::vector<float>& buffer, int channel) {
    double sum = 0.0;
    for (int32_t f = 1000; f < 46000; ++f) {
        const double v = buffer[2 * static_cast<size_t>(f) + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / 45000.0);
}

// Takes the mixer's lock itself, so the caller must not already hold it. The range test comes
// before the table is indexed, so the -1 of a refused Play reads as not active.
bool VoiceActiveLocked(Mixer& mixer, int32_t voice) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    return voice >= 0 && voice < kMixerVoices && mixer.voices[voice].active;
}

void TestLevels() {
    ReportPrintf("  -- levels --\n");
    // Volumes are hundredths of a decibel, so the gain is 10 to the power volume / 2000: -2000
    // gives 0.1 and -6000 gives 0.001. -10000 would give 0.00001 by that rule, but is expected to
    // be exactly 0.
    auto gain = [](int32_t volume) {
        float left = 0.0f;
        float right = 0.0f;
        VolumeToGains(volume, 0, left, right);
        return static_cast<double>(left);
    };
    CheckNear("full is a gain of one", gain(0), 1.0, 0.0);
    CheckNear("twenty decibels down is a tenth", gain(-2000), 0.1, 1e-6);
    CheckNear("sixty down is a thousandth", gain(-6000), 0.001, 1e-8);
    CheckNear("and silence is nothing at all", gain(-10000), 0.0, 0.0);
    SoundSet set;
    set.mixer = std::make_unique<Mixer>();
    auto master = [&](int32_t setting) {
        set.SetMasterVolume(setting);
        return static_cast<double>(set.mixer->masterGain);
    };
    CheckNear("the master at a hundred is one", master(100), 1.0, 0.0);
    // The expected gains follow the square of setting / 100: 0.5 * 0.5 is 0.25.
    CheckNear("at fifty a quarter of the power", master(50), 0.25, 1e-7);
    CheckNear("at nought, nought", master(0), 0.0, 0.0);
    CheckNear("and past a hundred, one", master(150), 1.0, 0.0);
}

void TestPlacing() {
    ReportPrintf("  -- where a sound is --\n");
    int32_t volume = 0;
    int32_t pan = 0;
    CheckFlag("a sound a hundred pixels off is heard", PositionalGainPan(100, 0, volume, pan), 1);
    CheckNear("at full volume, inside the near ring", volume, 0, 0);
    // Pan grows evenly with the sideways distance and reaches 2000 at 480 pixels: 100 / 480 * 2000
    // is 416.67, cut to 416.
    CheckNear("and a fifth of the way to the right", pan, 416, 0);
    CheckFlag("one 480 to the right is heard", PositionalGainPan(480, 0, volume, pan), 1);
    // The expected volumes fit -3500 * log10(distance / 160) with the fraction cut: 480 is three
    // times 160, giving -1669.9 and so -1669, and 1000 further down gives -2785.6 and so -2785.
    CheckNear("thirty-five hundredths down per tenfold past the ring: 480 is -1670", volume, -1669, 0);
    CheckNear("and panned all the way right", pan, 2000, 0);
    PositionalGainPan(-1000, 0, volume, pan);
    CheckNear("one far to the left is panned left, and no further than all the way", pan, -2000, 0);
    PositionalGainPan(0, -1000, volume, pan);
    CheckNear("one straight ahead is in the middle", pan, 0, 0);
    CheckNear("and quieter for being a thousand off", volume, -2785, 0);
    CheckFlag("and one past the reach is not heard", PositionalGainPan(0, 1500, volume, pan), 0);
}

// One mixer serves the whole test, so each step must let its voices run out before the next. The
// sine lasts 48000 output frames, which is why a mix of 47000 to measure is followed by one of
// 2000 to finish it.
void TestMixing(const Sound& sine, std::vector<float>& buffer) {
    ReportPrintf("  -- the mixer --\n");
    Mixer a;
    float* out = buffer.data();
    const int32_t voice = a.Play(&sine, 0, 0, 0, 0);
    CheckFlag("a voice is given", voice >= 0, 1);
    CheckNear("and one is playing", a.ActiveVoices(), 1, 0);
    a.Mix(out, 47000);
    const double r = ChannelRms(buffer, 0);
    ReportPrintf("       a full-scale sine at full volume: rms %.4f left, %.4f right\n", r, ChannelRms(buffer, 1));
    CheckNear("a full-scale sine comes out at 0.707 rms", r, 0.7071, 0.003);
    CheckNear("the same in both channels", ChannelRms(buffer, 1), r, 1e-6);
    CheckFlag("the voice is still going short of the second's end", VoiceActiveLocked(a, voice), 1);
    // 47000 * 11025 / 48000 = 10795.3125 samples.
    CheckNear("47000 frames into the sample at its own rate", a.VoicePosition(voice), 10795.3125, 0.01);
    a.Mix(out, 2000);
    CheckFlag("and over once the second is", VoiceActiveLocked(a, voice), 0);
    CheckNear("the mixer counted its frames", static_cast<double>(a.framesMixed), 49000, 0);

    // Both channels are measured before the second Mix, which would overwrite frames 1000 to 1999
    // of the range ChannelRms reads.
    auto playOnce = [&](int32_t volume, int32_t pan) {
        a.Play(&sine, volume, pan, 0, 0);
        a.Mix(out, 47000);
        const double left = ChannelRms(buffer, 0);
        const double right = ChannelRms(buffer, 1);
        a.Mix(out, 2000);
        return std::make_pair(left, right);
    };
    CheckNear("twenty decibels down is a tenth of the amplitude", playOnce(-2000, 0).first, r * 0.1, 0.002);
    const auto right = playOnce(0, 2000);
    CheckNear("panned right, the right channel is full", right.second, r, 0.002);
    CheckNear("and the left is twenty down", right.first, r * 0.1, 0.002);
    const auto left = playOnce(0, -2000);
    CheckNear("panned left, the left is full", left.first, r, 0.002);
    CheckNear("and the right twenty down", left.second, r * 0.1, 0.002);

    // At 22050 Hz the 11025 samples last 24000 output frames, so 24100 is just past the end.
    const int32_t fast = a.Play(&sine, 0, 0, 22050, 0);
    a.Mix(out, 24100);
    CheckFlag("at twice its rate a sample is over in half the time", VoiceActiveLocked(a, fast), 0);

    {
        // The gain is changed under the mixer's lock, and the inner scope gives the lock back
        // before Play and Mix are called.
        std::lock_guard<std::mutex> hold(a.lock);
        a.masterGain = 0.5f;
    }
    a.Play(&sine, 0, 0, 0, 0);
    a.Mix(out, 47000);
    const double halved = ChannelRms(buffer, 0);
    a.Mix(out, 2000);
    {
        // Back to one, so that the three voices below are summed at full scale.
        std::lock_guard<std::mutex> hold(a.lock);
        a.masterGain = 1.0f;
    }
    CheckNear("the master scales the mix", halved, r * 0.5, 0.002);

    for (int i = 0; i < 3; ++i) a.Play(&sine, 0, 0, 0, 0);
    a.Mix(out, 47000);
    double largest = 0.0;
    int32_t atRail = 0;
    // 94000 floats are 47000 frames of two channels. Three equal sines pass the rail wherever one
    // of them is beyond a third of its peak, about 78 percent of a cycle or some 73700 floats,
    // well over the half asked for.
    for (size_t i = 0; i < 94000; ++i) {
        const double v = std::fabs(static_cast<double>(out[i]));
        largest = std::max(largest, v);
        atRail += v >= 1.0 ? 1 : 0;
    }
    CheckNear("three in phase at full scale are clipped at one", largest, 1.0, 0.0);
    CheckFlag("for most of the time", atRail > 47000, 1);
}

void TestStealingAndHolding(const Sound& sine, std::vector<float>& buffer) {
    Mixer b;
    for (int i = 0; i < 31; ++i) b.Play(&sine, 0, 0, 0, 0);
    // Nothing is mixed while the table fills, so no voice can end: 31 loud voices and this quiet
    // one make the 32. Its index is kept to show that the next Play, louder at -1000, is given the
    // same slot.
    const int32_t quiet = b.Play(&sine, -3000, 0, 0, 0);
    CheckNear("thirty-two voices fill the table", b.ActiveVoices(), 32, 0);
    CheckNear("one more takes the quietest's voice", b.Play(&sine, -1000, 0, 0, 0), quiet, 0);
    CheckNear("and the table is still full", b.ActiveVoices(), 32, 0);
    CheckNear("a sound ninety decibels down is not given a voice", b.Play(&sine, -9000, 0, 0, 0), -1, 0);

    Mixer c;
    const int32_t held = c.Play(&sine, 0, 0, 0, 0);
    c.Hold(1000);
    c.Mix(buffer.data(), 2000);
    double before = 0.0;
    double after = 0.0;
    // Adds up the left channel on its own, the first 1000 frames into before and the rest into
    // after. The buffer still holds the clipped mix of TestMixing, so a sum of exactly 0 shows
    // that held frames are written as silence and not left alone. The sine then adds up to about
    // 630.
    for (size_t f = 0; f < 2000; ++f) (f < 1000 ? before : after) += std::fabs(static_cast<double>(buffer[2 * f]));
    CheckNear("a held mixer gives silence for the frames held", before, 0.0, 0.0);
    CheckFlag("and the sound after them", after > 100.0, 1);
    // Only the 1000 frames after the hold move the voice: 1000 * 11025 / 48000 = 229.6875.
    CheckNear("with the voice having waited, not played into the silence", c.VoicePosition(held), 229.6875, 0.01);
    CheckNear("and nothing left held", c.leadIn, 0, 0);
}

// Firings of an engine sound in one second of 8 ms steps, through the world's own timer rule.
int32_t EngineFirings(int32_t kind) {
    // A local set stands in for the global one so that its timers start fresh. Both globals must
    // be put back before returning, since g_SoundSet would otherwise point at a set that no longer
    // exists.
    SoundSet silent;
    SoundSet* const previousSet = g_SoundSet;
    g_SoundSet = &silent;
    IWorldSoundOutput* const previousOutput = InstallWorldSoundOutput();
    double* timer = kind == 1 ? &silent.thrustTimer : &silent.reachTimer;
    int32_t firings = 0;
    for (int step = 0; step < 125; ++step) {
        PlayWatchedEngineSound(kind, 8.0);
        // A timer at exactly zero after the step counts as a firing, as the timer starts again
        // from there.
        firings += *timer == 0.0 ? 1 : 0;
    }
    SetWorldSoundOutput(previousOutput);
    g_SoundSet = previousSet;
    return firings;
}

// The thrust's 3166 samples last about 13784 output frames, and the mix lengths below are chosen
// around that figure to have a voice either still playing or finished.
void TestThrustVoices(std::vector<float>& buffer) {
    ReportPrintf("  -- the thrust's five voices --\n");
    const Sound thrust = TestThrust();
    float* out = buffer.data();
    Mixer d;
    const int32_t group = d.ReserveGroup(5);
    CheckFlag("a pool of five is reserved", group >= 0, 1);
    // The index is used on d.groups next, so a failed reservation has to end the test here.
    if (group < 0) return;
    const VoiceGroup& pool = d.groups[static_cast<size_t>(group)];
    for (int i = 0; i < 5; ++i) {
        CheckFlag("a firing into the pool plays", d.PlayInGroup(group, &thrust, 0, 0, 0), 1);
        // 2640 frames are 55 ms. After five of them 13200 frames have gone by, short of 13784, so
        // even the first voice is still playing.
        d.Mix(out, 2640);
    }
    CheckNear("five firings 55ms apart are five voices", d.ActiveVoices(), 5, 0);
    CheckNear("and the pool has come round to its last slot", pool.cursor, 4, 0);
    const double first = d.VoicePosition(pool.first);
    ReportPrintf("       at the sixth firing the first voice is %.0f frames into its %u\n", first, thrust.FrameCount());
    // 13200 * 11025 / 48000 is about 3032 of 3166 samples.
    CheckFlag("the first voice is near its end", first > 3000.0 && first < 3166.0, 1);
    // The cursor names the slot used last, so it goes from 4 back to 0. The voice there is
    // replaced, which keeps the pool from taking a sixth voice.
    d.PlayInGroup(group, &thrust, 0, 0, 0);
    CheckNear("the sixth firing comes round to the first slot", pool.cursor, 0, 0);
    CheckNear("and restarts it from the top", d.VoicePosition(pool.first), 0.0, 0.0);
    CheckNear("still five voices, never six", d.ActiveVoices(), 5, 0);

    Mixer e;
    const int32_t halfGroup = e.ReserveGroup(5);
    e.PlayInGroup(halfGroup, &thrust, 0, 0, 0);
    // 7440 frames are 155 ms. The first voice is still playing at the second firing, but has ended
    // after another 7440, as 14880 is past 13784.
    e.Mix(out, 7440);
    e.PlayInGroup(halfGroup, &thrust, 0, 0, 0);
    CheckNear("at half thrust two copies overlap", e.ActiveVoices(), 2, 0);
    e.Mix(out, 7440);
    CheckNear("and then one", e.ActiveVoices(), 1, 0);

    Mixer f;
    const int32_t single = f.ReserveGroup(1);
    CheckFlag("a pool of one plays when free", f.PlayInGroup(single, &thrust, 0, 0, 0), 1);
    // Unlike the pool of five, a pool of one refuses a firing while its voice plays and does not
    // restart it.
    CheckFlag("and drops a request while playing", f.PlayInGroup(single, &thrust, 0, 0, 0), 0);
    f.Mix(out, 24000);
    CheckFlag("and plays again once it is done", f.PlayInGroup(single, &thrust, 0, 0, 0), 1);

    // 125 steps hold 17 whole runs of seven and 6 whole runs of twenty; the steps left over do not
    // fire.
    CheckNear("full thrust fires every seventh 8ms step: seventeen in a second", EngineFirings(1), 17, 0);
    CheckNear("half thrust every twentieth: six", EngineFirings(2), 6, 0);
}

void TestSamples() {
    ReportPrintf("  -- the samples --\n");
    struct Stated {
        const char16_t* name;
        int32_t rate;
    };
    static const Stated kStated[] = {
        {u"IDR_THRUST", 11025},    {u"IDR_START", 22050},     {u"IDR_BOUNCE", 22050},
        {u"IDR_LINK", 11025},      {u"IDR_UNLINK", 11025},    {u"IDR_SMASH", 22050},
        {u"IDR_VENTHISS", 22050},  {u"IDR_VENTBLAST", 22050}, {u"IDR_SNOWBREAK", 22050},
        {u"IDR_SNOWTHUD", 22050},
    };
    int32_t atRate = 0;
    for (const Stated& s : kStated) {
        Sound sound;
        // The rate is looked at only after a successful load. The whole && expression is the
        // condition, so a sample adds 1 only when both parts hold.
        atRate += LoadWaveResource(sound, s.name) && sound.sampleRate == s.rate ? 1 : 0;
    }
    CheckNear("every sample loads at the rate its file states", atRate, 10, 0);
    Sound thrust;
    const bool loaded = LoadWaveResource(thrust, u"IDR_THRUST");
    float peak = 0.0f;
    for (float v : thrust.samples) peak = std::max(peak, std::fabs(v));
    if (loaded)
        ReportPrintf("       the thrust: %u frames at %d Hz, %.3f s, peaking at %.3f of full scale\n",
                     thrust.FrameCount(), thrust.sampleRate, thrust.Seconds(), static_cast<double>(peak));
    CheckNear("the thrust is 3166 frames", thrust.FrameCount(), 3166, 0);
    // Five voices stay below 1 only if the peak is under 0.2. A failed load leaves the peak at 0,
    // which would pass, so loaded is tested as well.
    CheckFlag("and five of it summed cannot reach the rail", loaded && 5.0f * peak < 1.0f, 1);
}

// The real output's count and the real clock.
class OutputPace final : public DevicePace {
public:
    // Keeps a reference, so the output must outlive the pace object.
    explicit OutputPace(const AudioOutput& output) : output_(output) {}
    uint64_t FramesHandedOver() override { return output_.framesWritten; }
    uint32_t NowMs() override { return plat::TimeMs(); }
    void WaitMs(uint32_t ms) override { plat::SleepMs(ms); }

private:
    const AudioOutput& output_;
};

// Runs the output thread on a local mixer. The thread uses both g and output, so it has to be
// stopped before either goes out of scope. A machine without an audio device gets a report line in
// place of the measurements.
void TestDevice() {
    ReportPrintf("  -- the device --\n");
    Mixer g;
    AudioOutput output;
    bool started = false;
    // Assigning to a std::thread that is still joinable ends the program, hence the first test.
    if (!output.thread.joinable() && output.HasEvents()) {
        output.mixer = &g;
        // Mixer, state and events are set before the thread exists. Set afterwards, kAudioStarting
        // could overwrite a state the thread had already moved on to.
        output.state = kAudioStarting;
        output.stopEvent.Reset();
        output.finished.Reset();
        output.thread = std::thread(AudioThreadEntry, &output);
        started = true;
    }
    CheckFlag("the output's thread starts", started, 1);
    // Gives the thread up to three seconds to leave the starting state. The unsigned difference
    // stays right if the millisecond counter wraps.
    const uint32_t since = plat::TimeMs();
    while (output.state == kAudioStarting && plat::TimeMs() - since < 2999) plat::SleepMs(10);
    if (output.state == kAudioRunning) {
        const int32_t rate = output.rate;
        OutputPace pace(output);
        const HandOver measured = MeasureHandOver(pace, rate);
        const uint64_t handed = measured.handed;
        const int32_t period = output.periodFrames;
        const int32_t queued = output.queuedFrames;
        const bool shortPath = output.lowLatency != 0;
        ReportPrintf("       the device: %S; %d-frame buffer, %d queued; %I64u frames of silence handed over in %ums\n",
                     output.Describe().c_str(), static_cast<int32_t>(output.bufferFrames), queued, handed,
                     measured.elapsedMs);
        CheckFlag("the device took frames", handed != 0, 1);
        // The thread mixes a block before it hands it over: read both counters between blocks.
        bool allMixed = false;
        for (int attempt = 0; attempt < 1000 && !allMixed; ++attempt) {
            const uint64_t written = output.framesWritten;
            const uint64_t mixed = g.framesMixed;
            // framesWritten is read on both sides of framesMixed. Only when all three agree was no
            // block under way, so a reading taken in mid-block is thrown away and tried again.
            allMixed = written == mixed && written == output.framesWritten;
        }
        CheckFlag("every one of them mixed", allMixed, 1);
        CheckFlag("at a plausible rate for 150ms and a buffer", PlausibleRate(measured, rate), 1);
        CheckFlag("the period is known", period > 0, 1);
        CheckFlag("and no more than a few periods are kept queued", !(queued > 2 * period && shortPath), 1);
        // Period and queue in milliseconds, rounded to the nearest: at 48000 Hz a period of 480
        // with 960 queued is 30 ms, which still passes. Testing the rate first avoids dividing by
        // zero.
        const bool slow = rate >= 1 && static_cast<int64_t>((period + queued) * 1000.0 / rate + 0.5) > 30;
        CheckFlag("so a sound is heard within three periods, thirty milliseconds here, or the device has no short path",
                  !(slow && shortPath), 1);
        // leadIn counts down as frames are mixed, so after the measurement it must be below its
        // starting fifth of a second, 9600 frames at 48000 Hz.
        CheckFlag("and the stream opened holding its first fifth of a second silent",
                  g.leadIn < static_cast<int32_t>(rate * 0.2), 1);
    } else {
        ReportPrintf("       no audio device on this machine (%S): nothing to measure here\n", output.Describe().c_str());
    }
    // A std::thread destroyed while joinable ends the program, so the stop must come before output
    // is destroyed.
    if (output.thread.joinable()) output.Stop();
    CheckFlag("and stops when asked", output.state != kAudioStopped, 0);
}

}  // namespace

// From the moment the device runs, until it has taken 150ms of frames beyond what it held (its
// buffer), or until three times that has passed, by which time a device at a third of its rate
// would have taken them. On a loaded machine the audio threads may stand still for a while: that
// lengthens the wait, not the frames counted against it.
HandOver MeasureHandOver(DevicePace& device, int32_t rate) {
    constexpr uint32_t kWaitMs = 150;
    // At 48000 Hz this is 7200 frames. The product is formed in 64 bits before the division, so
    // nothing is lost to overflow or early rounding.
    const uint64_t wanted = static_cast<uint64_t>(rate) * kWaitMs / 1000;
    const uint64_t before = device.FramesHandedOver();
    const uint32_t start = device.NowMs();
    HandOver h;
    // Ends on frames or on time, so the device's clock must move on between passes: with neither
    // advancing, the loop would not end.
    for (;;) {
        h.handed = device.FramesHandedOver();
        h.elapsedMs = device.NowMs() - start;
        if (h.handed - before >= wanted || h.elapsedMs >= 3 * kWaitMs) break;
        device.WaitMs(2);
    }
    // taken leaves out what was handed over before the start, while handed keeps the full count.
    // PlausibleRate uses the first for its lower limit and the second for its upper.
    h.taken = h.handed - before;
    return h;
}

// Over the time that passed: taken at no less than a third of the device's own rate, and with
// everything handed over, the buffer included, at no more than four times it.
bool PlausibleRate(const HandOver& h, int32_t rate) {
    if (rate <= 0) return false;
    const uint64_t atRate = static_cast<uint64_t>(rate) * h.elapsedMs;  // frames, times 1000
    // Both sides are in thousandths of a frame, which avoids division. At 48000 Hz over 150 ms,
    // atRate is 7200000, so taken must be above 2400 frames and handed below 28800. With no time
    // passed the upper limit is 0 and the answer is false.
    return 3 * h.taken * 1000 > atRate && h.handed * 1000 < 4 * atRate;
}

void TestAudio() {
    ReportPrintf("\n46. audio: a mixer of our own, measured\n");
    const Sound sine = TestSine();
    // Sized once for the longest mix and shared by the mixer tests, which run in this order on
    // what the one before left in it.
    std::vector<float> buffer(2 * static_cast<size_t>(kBufferFrames), 0.0f);
    TestLevels();
    TestPlacing();
    TestMixing(sine, buffer);
    TestStealingAndHolding(sine, buffer);
    TestThrustVoices(buffer);
    TestSamples();
    TestDevice();
    TestSoundLibrary();
}

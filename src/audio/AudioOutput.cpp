/*
 * Plays the mixer's output on the audio device from a thread of its own. The thread opens the
 * device, fills its queue and keeps it topped up; when the device is lost or stuck it closes it
 * and opens again, until the stop event is set. FillAudioBuffer carries the sound from mixer to
 * queue, by way of SpreadStereo when the device is not stereo. Start and Stop control the thread
 * from outside through the two events.
 */
#include "audio/AudioOutput.h"

#include <algorithm>
#include <cmath>

#include "audio/Mixer.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"

namespace {

// How long the thread sleeps between looks at the queue: half a period, at least 1 ms.
int64_t PollMicroseconds(int32_t period, int32_t rate) {
    // An unknown rate polls every millisecond. A period of 480 frames at 48000 Hz lasts 10000 us,
    // so the thread looks every 5000 us.
    if (rate <= 0) return 1000;
    return std::max<int64_t>(1000, static_cast<int64_t>(period) * 1000000 / rate / 2);
}

void CloseDevice(AudioOutput& out) {
    out.device.Close();
    out.queuedFrames = 0;
}

// Keeps the queue filled until the stop event, a lost device, a failed hand-over or a queue
// that has not moved for kAudioRetryMs.
void FeedDevice(AudioOutput& out) {
    const int64_t pollUs = PollMicroseconds(out.periodFrames, out.rate);
    const int32_t target = out.fillTarget;
    uint32_t lastMoved = plat::TimeMs();
    int32_t afterFill = static_cast<int32_t>(out.device.QueuedFrames());
    for (;;) {
        // The wait is also the loop's sleep, so a stop request ends it early.
        if (out.stopEvent.WaitMicroseconds(pollUs)) return;
        if (!out.device.Alive()) return;
        const auto queued = static_cast<int32_t>(out.device.QueuedFrames());
        out.queuedFrames = queued;
        const uint32_t now = plat::TimeMs();
        // A queue shorter than it was after the last look or fill shows that the device has played
        // something. The unsigned difference below stays right when the millisecond clock wraps.
        if (queued < afterFill)
            lastMoved = now;
        else if (now - lastMoved >= kAudioRetryMs)
            return;
        afterFill = queued;
        if (queued < target) {
            // Only the gap is mixed: with a target of 960 and 600 frames queued, 360 are added and
            // the next look compares with 960.
            if (!out.FillAudioBuffer(target - queued)) return;
            afterFill = target;
        }
    }
}

}  // namespace

// Mono gets the average of both sides. With more than two channels the first two carry left and
// right and the rest stay silent.
void SpreadStereo(const float* stereo, float* out, int32_t frames, int32_t channels) {
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = out + static_cast<size_t>(f) * static_cast<size_t>(channels);
        const float left = stereo[2 * static_cast<size_t>(f)];
        const float right = stereo[2 * static_cast<size_t>(f) + 1];
        std::fill(frame, frame + channels, 0.0f);
        if (channels == 1) {
            frame[0] = (left + right) * 0.5f;
        } else {
            frame[0] = left;
            frame[1] = right;
        }
    }
}

void AudioOutput::Start(Mixer* source) {
    // A thread that has not been joined still counts as running, even if it has ended, so Stop
    // must come before another Start.
    if (thread.joinable() || !source) return;
    mixer = source;
    state = kAudioStarting;
    // Both events are cleared before the thread exists; a stop left set from the last run would
    // end it at once.
    stopEvent.Reset();
    finished.Reset();
    try {
        thread = std::thread(AudioThreadMain, this);
    } catch (...) {
        state = kAudioStopped;
    }
}

void AudioOutput::Stop() {
    if (thread.joinable()) {
        stopEvent.Set();
        if (!finished.Wait(5000)) plat::LogLine(u"the audio output thread is slow to stop; waiting for it");
        // The mixer and the sounds outlive the thread, so it is always joined.
        thread.join();
        state = kAudioStopped;
    }
    // Freed only after the join, because the thread mixes into these buffers.
    mixBuffer.clear();
    mixBuffer.shrink_to_fit();
    deviceBuffer.clear();
    deviceBuffer.shrink_to_fit();
}

bool AudioOutput::OpenAudioDevice() {
    plat::AudioFormat format;
    if (!device.Open(format)) return false;
    // Set before the first fill below, so that nothing is mixed at another rate.
    mixer->SetOutputRate(format.rate);
    // The device plays one period while the queue holds the next two.
    const int32_t period = format.periodFrames;
    const int32_t buffer = 2 * period;
    // Compares period / rate with the limit in milliseconds, multiplied out to stay in whole
    // numbers: 480 frames at 48000 Hz count as 10 ms.
    const bool shortPath = static_cast<int64_t>(period) * 1000 <= static_cast<int64_t>(kLowLatencyPeriodMs) * format.rate;
    rate = format.rate;
    channels = format.channels;
    bufferFrames = buffer;
    periodFrames = period;
    lowLatency = shortPath ? 1 : 0;
    fillTarget = std::min(buffer, 2 * period);
    mixBuffer.assign(2 * static_cast<size_t>(buffer), 0.0f);
    deviceBuffer.assign(static_cast<size_t>(format.channels) * static_cast<size_t>(buffer), 0.0f);
    // The first fifth of a second after every opening is silent.
    mixer->AddLeadIn(static_cast<int32_t>(format.rate * 0.2));
    // The queue is filled before FeedDevice starts watching it; if this fails, the opening counts
    // as failed and the thread closes the device.
    return FillAudioBuffer(fillTarget);
}

bool AudioOutput::FillAudioBuffer(int32_t n) {
    if (n <= 0) return true;
    if (mixBuffer.size() < 2 * static_cast<size_t>(n)) return false;  // sized at opening; never grown here
    mixer->Mix(mixBuffer.data(), n);
    const int32_t ch = channels;
    const float* out = mixBuffer.data();
    // A stereo device takes the mix as it is, without the second buffer.
    if (ch != 2) {
        SpreadStereo(mixBuffer.data(), deviceBuffer.data(), n, ch);
        out = deviceBuffer.data();
    }
    if (!device.Queue(out, static_cast<uint32_t>(n))) return false;
    framesWritten += static_cast<uint64_t>(n);
    return true;
}

void AudioThreadMain(AudioOutput* output) {
    AudioOutput& out = *output;
    plat::RaiseAudioThreadPriority();
    while (!out.stopEvent.IsSet()) {
        if (!out.OpenAudioDevice()) {
            CloseDevice(out);
            out.state = kAudioNoDevice;
            // Waiting on the stop event lets Stop cut the pause between attempts short.
            out.stopEvent.Wait(kAudioRetryMs);
            continue;
        }
        out.state = kAudioRunning;
        FeedDevice(out);
        CloseDevice(out);
    }
    plat::EndAudioThread();
    out.state = kAudioStopped;
    // Set last, after the device is closed and the state written, since Stop waits for it.
    out.finished.Set();
}

CTString AudioOutput::StatusText() const {
    CTString text;
    switch (state.load()) {
    case kAudioStarting:
        text = u"Starting";
        break;
    case kAudioRunning: {
        const int32_t r = rate;
        const int32_t ch = channels;
        const int32_t period = periodFrames;
        // The filled queue plus the period being played: (960 + 480) * 1000 / 48000 is about 30
        // ms.
        const int ms = r > 0 ? static_cast<int>(std::lround((fillTarget + period) * 1000.0 / r)) : 0;
        text.Format(u"%d Hz, %d channel%s, %d-frame period, about %d ms%s", r, ch, ch == 1 ? u"" : u"s", period, ms,
                    lowLatency ? u"" : u" (no low-latency path)");
        break;
    }
    case kAudioNoDevice:
        text = u"No audio device";
        break;
    default:
        text = u"Stopped";
        break;
    }
    return text;
}

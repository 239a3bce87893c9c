// Our own output thread: opens the default playback device, keeps its queue topped up from the
// mixer, reopens the device when it fails or stops draining, and describes itself in one line.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/TString.h"
#include "platform/AudioDevice.h"
#include "platform/Event.h"

class Mixer;

enum AudioOutputState : int32_t { kAudioStopped = 0, kAudioStarting = 1, kAudioRunning = 2, kAudioNoDevice = 3 };

// A device that takes nothing for this long is closed and opened again; a missing one is
// looked for again after as long.
inline constexpr uint32_t kAudioRetryMs = 2000;
// A period of at most this many milliseconds is the low-latency path.
inline constexpr int32_t kLowLatencyPeriodMs = 10;

class AudioOutput {
public:
    Mixer* mixer = nullptr;
    std::thread thread;
    plat::Event stopEvent{true};
    plat::Event finished{true};  // set by the thread as it ends
    std::atomic<int32_t> state{kAudioStopped};
    std::atomic<int32_t> rate{0};
    std::atomic<int32_t> channels{0};
    std::atomic<int32_t> bufferFrames{0};
    std::atomic<int32_t> periodFrames{0};
    std::atomic<int32_t> fillTarget{0};
    std::atomic<int32_t> lowLatency{0};
    std::atomic<int32_t> queuedFrames{0};
    std::atomic<uint64_t> framesWritten{0};
    plat::AudioDevice device;
    std::vector<float> mixBuffer;     // two floats a frame
    std::vector<float> deviceBuffer;  // the device's channels a frame, when not stereo

    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { Stop(); }

    // The events are plain objects here, so they always exist.
    bool HasEvents() const { return true; }
    // Starts the thread on the mixer, unless one runs already.
    void Start(Mixer* source);
    // Ends the thread (the device closes with it); state 0 afterwards.
    void Stop();
    // "Starting", "48000 Hz, 2 channels, 480-frame period, about 30 ms", "No audio device", "Stopped".
    CTString StatusText() const;
    CTString Describe() const { return StatusText(); }

    // The thread's parts, run only on the output thread.
    bool OpenAudioDevice();
    bool FillAudioBuffer(int32_t frames);
};

// Stereo frames for a device of another channel count: one channel gets (left + right) / 2, more
// than two get left and right first and silence in the rest.
void SpreadStereo(const float* stereo, float* out, int32_t frames, int32_t channels);

// The thread's body.
void AudioThreadMain(AudioOutput* output);
inline void AudioThreadEntry(AudioOutput* output) { AudioThreadMain(output); }

// The default playback device in queue mode: the caller's own thread pushes interleaved 32-bit
// float frames and watches how many are still queued. Asks for 48000 Hz stereo with a 480-frame
// period and takes what the device gives.
#pragma once

#include <cstdint>

namespace plat {

struct AudioFormat {
    int32_t rate = 0;
    int32_t channels = 0;      // 1 to 8
    int32_t periodFrames = 0;  // frames the device takes at a time
};

class AudioDevice {
public:
    AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice() { Close(); }

    // Opens and starts the device; false when there is none or it refuses 32-bit floats.
    bool Open(AudioFormat& obtained);
    bool IsOpen() const { return device_ != 0; }
    // Frames queued and not yet played.
    uint32_t QueuedFrames() const;
    // Appends frames of channels floats each; false when the device refuses them.
    bool Queue(const float* samples, uint32_t frames);
    // False once the device has stopped playing (unplugged, lost).
    bool Alive() const;
    void Close();

private:
    uint32_t device_ = 0;
    int32_t channels_ = 0;
};

// Asks for the calling thread to run ahead of ordinary ones; quietly refused without the right.
void RaiseAudioThreadPriority();
// What the audio library kept for the calling thread; a thread of ours that used a device calls
// it as it ends.
void EndAudioThread();

}  // namespace plat

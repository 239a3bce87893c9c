#include "platform/AudioDevice.h"

#include "platform/SdlAudio.h"

#include <mutex>

#include <SDL.h>

namespace plat {

namespace {
std::mutex g_SdlAudioGuard;
}

bool AcquireSdlAudio() {
    std::lock_guard<std::mutex> hold(g_SdlAudioGuard);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void ReleaseSdlAudio() {
    std::lock_guard<std::mutex> hold(g_SdlAudioGuard);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDevice::Open(AudioFormat& obtained) {
    Close();
    obtained = AudioFormat();
    if (!AcquireSdlAudio()) return false;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 480;
    want.callback = nullptr;  // queue mode: our thread feeds it
    SDL_AudioSpec have{};
    // The period stays ours: SDL buffers it to the device's own. (Letting SDL change it gives a
    // 512-frame period, and SDL 2.26 then frees a bad pointer when the dummy device closes.)
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        ReleaseSdlAudio();
        return false;
    }
    if (have.format != AUDIO_F32SYS || have.channels < 1 || have.channels > 8 || have.freq <= 0 || have.samples == 0) {
        SDL_CloseAudioDevice(id);
        ReleaseSdlAudio();
        return false;
    }
    device_ = id;
    channels_ = have.channels;
    obtained.rate = have.freq;
    obtained.channels = have.channels;
    obtained.periodFrames = have.samples;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

uint32_t AudioDevice::QueuedFrames() const {
    if (!device_) return 0;
    return SDL_GetQueuedAudioSize(device_) / (4u * static_cast<uint32_t>(channels_));
}

bool AudioDevice::Queue(const float* samples, uint32_t frames) {
    if (!device_) return false;
    return SDL_QueueAudio(device_, samples, frames * 4u * static_cast<uint32_t>(channels_)) == 0;
}

bool AudioDevice::Alive() const { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }

void AudioDevice::Close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    ReleaseSdlAudio();
    device_ = 0;
    channels_ = 0;
}

void RaiseAudioThreadPriority() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL); }

// SDL frees a thread's error text only for threads it made itself.
void EndAudioThread() { SDL_TLSCleanup(); }

}  // namespace plat

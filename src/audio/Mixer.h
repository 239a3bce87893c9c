// The game's own software mixer: 32 voices of mono sounds at any rate, mixed into one stereo
// stream of floats at the output's rate. The window thread starts voices; the audio output
// thread asks for blocks of frames. Loudness is in hundredths of a decibel (0 full, -10000
// silent) and pan from -10000 (left) to +10000 (right), turned into gains once per start.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/Sound.h"

inline constexpr int32_t kMixerVoices = 32;
// A voice group never leaves fewer than this many voices for ordinary plays.
inline constexpr int32_t kMinPoolVoices = 8;
// Quieter than this is never given a voice.
inline constexpr int32_t kQuietestPlay = -8999;

struct Voice {
    const Sound* sound = nullptr;
    double position = 0.0;  // in samples of the sound
    double step = 1.0;      // sound samples per output frame
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    int32_t volume = -10000;
    uint32_t sequence = 0;
    int32_t active = 0;
    int32_t looping = 0;
    int32_t group = -1;  // -1: the pool
};

struct VoiceGroup {
    int32_t first = 0;
    int32_t count = 0;
    int32_t cursor = 0;
};

// Linear gains of a loudness and pan: the far side falls by the pan's amount.
void VolumePanToGains(int32_t volume, int32_t pan, float& left, float& right);
inline void VolumeToGains(int32_t volume, int32_t pan, float& left, float& right) {
    VolumePanToGains(volume, pan, left, right);
}

class Mixer {
public:
    int32_t outputRate = 48000;
    float masterGain = 1.0f;
    int32_t leadIn = 0;  // frames of silence still to come before any voice is heard
    Voice voices[kMixerVoices];
    std::vector<VoiceGroup> groups;
    int32_t poolSize = kMixerVoices;
    uint32_t sequenceCounter = 0;
    std::atomic<uint64_t> framesMixed{0};  // read by the self-tests while the output runs
    // Guards everything above; Mix never waits on anything else.
    std::mutex lock;

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The voice used, or -1 for a missing or empty sound or a volume below -8999.
    int32_t Play(const Sound* sound, int32_t volume, int32_t pan, int32_t rate, int32_t looping);
    // The last count voices of the pool become a group; -1 when fewer than 8 would be left.
    int32_t ReserveGroup(int32_t count);
    // 1 when started on the group's current (or next) voice, 0 when refused.
    int32_t PlayInGroup(int32_t group, const Sound* sound, int32_t volume, int32_t pan, int32_t rate);
    // Fills frames interleaved stereo floats.
    void Mix(float* buffer, int32_t frames);
    void SetOutputRate(int32_t rate);
    void AddLeadIn(int32_t frames);
    void Hold(int32_t frames) { AddLeadIn(frames); }
    void SetMasterGain(float gain);
    bool IsPlaying(int32_t voice, uint32_t sequence);
    int32_t IsVoiceActive(int32_t voice);
    int32_t VoiceActive(int32_t voice) { return IsVoiceActive(voice); }
    double VoicePosition(int32_t voice);
    int32_t ActiveVoiceCount();
    int32_t ActiveVoices() { return ActiveVoiceCount(); }
    // Under the lock: a voice still owned by that start takes new gains, or is silenced.
    void MoveVoice(int32_t voice, uint32_t sequence, int32_t volume, int32_t pan);
    void StopVoice(int32_t voice, uint32_t sequence);

private:
    void StartVoice(Voice& voice, const Sound* sound, int32_t volume, int32_t pan, int32_t rate, int32_t looping);
};

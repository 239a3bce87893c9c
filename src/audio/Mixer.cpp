/*
 * Starting a voice fixes its gains and step; each Mix call then adds the active voices into the
 * block by linear interpolation and moves their positions on. One lock covers the voices, because
 * starts and mixing come from different threads. Voices below poolSize are shared and may be taken
 * over when all are busy, while those above belong to groups that rotate through their own. Each
 * start gets a new sequence number, which IsPlaying, MoveVoice and StopVoice compare so that an
 * old index does not act on a reused voice.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 1 at 0 dB and above, 0 at -100 dB and below.
float Gain(int32_t hundredths) {
    if (hundredths >= 0) return 1.0f;
    if (hundredths <= -10000) return 0.0f;
    // Hundredths of a decibel over 2000 give the power of ten: -2000 yields 0.1 and -600 about
    // 0.5.
    return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

// A negative index turns into a huge unsigned one, so a single comparison also rejects the -1 that
// Play returns.
bool InRange(int32_t voice) { return static_cast<uint32_t>(voice) < static_cast<uint32_t>(kMixerVoices); }

// Adds one voice into frames [from, to); a one-shot voice that runs out is freed.
void MixVoice(Voice& v, float* buffer, int32_t from, int32_t to) {
    const float* s = v.sound->samples.data();
    const uint64_t n = v.sound->samples.size();
    const double count = static_cast<double>(n);
    for (int32_t f = from; f < to; ++f) {
        const uint64_t e = static_cast<uint64_t>(v.position);
        float next;
        if (e + 1 < n) {
            next = s[e + 1];
        } else if (!v.looping) {
            // The last sample of a one-shot serves only as the target of the interpolation: four
            // samples at step 1 sound for three frames, then the voice is freed.
            v.active = 0;
            return;
        } else {
            next = s[0];
        }
        const float frac = static_cast<float>(v.position - static_cast<double>(e));
        // At position 2.25 this is s[2] plus a quarter of the way to s[3].
        const float value = s[e] + (next - s[e]) * frac;
        buffer[2 * f] += value * v.leftGain;
        buffer[2 * f + 1] += value * v.rightGain;
        v.position += v.step;
        // Subtracting the length instead of setting zero keeps the fraction, so the loop point
        // adds no jump in timing.
        if (v.looping && v.position >= count) v.position -= count;
    }
}

}  // namespace

void VolumePanToGains(int32_t volume, int32_t pan, float& left, float& right) {
    pan = std::clamp(pan, -10000, 10000);
    const float master = Gain(volume);
    if (pan <= 0) {
        left = master;
        right = master * Gain(pan);
    } else {
        left = master * Gain(-pan);
        right = master;
    }
}

Mixer::Mixer() {
    // Growing the group list never happens on the audio thread.
    groups.reserve(4);
}

// Callers hold the lock and have already refused empty sounds. A rate of 0 means the sound's own;
// 24000 into a 48000 output gives a step of 0.5.
void Mixer::StartVoice(Voice& v, const Sound* sound, int32_t volume, int32_t pan, int32_t rate, int32_t looping) {
    volume = std::clamp(volume, -10000, 0);
    VolumePanToGains(volume, pan, v.leftGain, v.rightGain);
    v.sound = sound;
    v.position = 0.0;
    if (rate == 0) rate = sound->sampleRate;
    v.step = static_cast<double>(static_cast<uint32_t>(rate)) / static_cast<double>(outputRate);
    v.volume = volume;
    v.sequence = ++sequenceCounter;
    v.looping = looping ? 1 : 0;
    v.active = 1;
}

int32_t Mixer::Play(const Sound* sound, int32_t volume, int32_t pan, int32_t rate, int32_t looping) {
    if (IsEmpty(sound) || volume < kQuietestPlay) return -1;
    std::lock_guard<std::mutex> hold(lock);
    // Only the pool is searched, so an ordinary play never takes a voice reserved for a group.
    for (int32_t i = 0; i < poolSize; ++i) {
        if (!voices[i].active) {
            StartVoice(voices[i], sound, volume, pan, rate, looping);
            return i;
        }
    }
    // Every voice is busy: take the quietest, the oldest of equals.
    int32_t best = -1;
    for (int32_t i = 0; i < poolSize; ++i) {
        const Voice& v = voices[i];
        if (best < 0 || v.volume < voices[best].volume ||
            (v.volume == voices[best].volume && v.sequence < voices[best].sequence))
            best = i;
    }
    if (best < 0) return -1;
    // The new sound wins even when it is quieter than the one it cuts.
    StartVoice(voices[best], sound, volume, pan, rate, looping);
    return best;
}

int32_t Mixer::ReserveGroup(int32_t count) {
    if (poolSize - kMinPoolVoices < count) return -1;
    std::lock_guard<std::mutex> hold(lock);
    poolSize -= count;
    const auto index = static_cast<int32_t>(groups.size());
    // Groups are cut from the top of the pool: from 32 voices a group of 4 gets 28 to 31, and a
    // following group of 2 gets 26 and 27.
    groups.push_back(VoiceGroup{poolSize, count, 0});
    for (int32_t i = poolSize; i < poolSize + count; ++i) voices[i].group = index;
    return index;
}

int32_t Mixer::PlayInGroup(int32_t group, const Sound* sound, int32_t volume, int32_t pan, int32_t rate) {
    if (static_cast<uint32_t>(group) >= groups.size() || IsEmpty(sound)) return 0;
    std::lock_guard<std::mutex> hold(lock);
    VoiceGroup& g = groups[static_cast<size_t>(group)];
    int32_t v = g.first + g.cursor;
    if (voices[v].active) {
        // A one-voice group never cuts its own sound.
        if (g.count < 2) return 0;
        // The cursor moves one step only, and the voice it reaches is restarted even if it still
        // sounds.
        g.cursor = (g.cursor + 1) % g.count;
        v = g.first + g.cursor;
    }
    StartVoice(voices[v], sound, volume, pan, rate, 0);
    return 1;
}

void Mixer::Mix(float* buffer, int32_t frames) {
    if (!buffer || frames <= 0) return;
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    std::lock_guard<std::mutex> hold(lock);
    // With 700 lead-in frames and blocks of 480, the first block is silent and the second starts
    // its voices at frame 220. Voices do not advance meanwhile, so no sound loses its beginning.
    const int32_t m = std::min(leadIn, frames);
    leadIn -= m;
    for (Voice& v : voices)
        if (v.active && v.sound) MixVoice(v, buffer, m, frames);
    const float master = masterGain;
    for (int32_t i = 0; i < 2 * frames; ++i) buffer[i] = std::clamp(master * buffer[i], -1.0f, 1.0f);
    framesMixed += static_cast<uint64_t>(frames);
}

void Mixer::SetOutputRate(int32_t rate) {
    std::lock_guard<std::mutex> hold(lock);
    // StartVoice divides by this rate, so zero and negative values are ignored.
    if (rate > 0) outputRate = rate;
}

void Mixer::AddLeadIn(int32_t frames) {
    std::lock_guard<std::mutex> hold(lock);
    // Requests overlap rather than add up: 300 frames left and 480 asked for make 480.
    leadIn = std::max(leadIn, frames);
}

void Mixer::SetMasterGain(float gain) {
    std::lock_guard<std::mutex> hold(lock);
    masterGain = gain;
}

bool Mixer::IsPlaying(int32_t voice, uint32_t sequence) {
    if (!InRange(voice)) return false;
    std::lock_guard<std::mutex> hold(lock);
    return voices[voice].active && voices[voice].sequence == sequence;
}

int32_t Mixer::IsVoiceActive(int32_t voice) {
    if (!InRange(voice)) return 0;
    std::lock_guard<std::mutex> hold(lock);
    return voices[voice].active;
}

double Mixer::VoicePosition(int32_t voice) {
    if (!InRange(voice)) return 0.0;
    std::lock_guard<std::mutex> hold(lock);
    return voices[voice].position;
}

int32_t Mixer::ActiveVoiceCount() {
    std::lock_guard<std::mutex> hold(lock);
    int32_t count = 0;
    for (const Voice& v : voices) count += v.active ? 1 : 0;
    return count;
}

void Mixer::MoveVoice(int32_t voice, uint32_t sequence, int32_t volume, int32_t pan) {
    if (!InRange(voice)) return;
    std::lock_guard<std::mutex> hold(lock);
    Voice& v = voices[voice];
    if (!v.active || v.sequence != sequence) return;
    VolumePanToGains(volume, pan, v.leftGain, v.rightGain);
    // The stored volume also counts in Play's search for the quietest voice, so a sound moved far
    // away is given up sooner.
    v.volume = volume;
}

void Mixer::StopVoice(int32_t voice, uint32_t sequence) {
    if (!InRange(voice)) return;
    std::lock_guard<std::mutex> hold(lock);
    Voice& v = voices[voice];
    if (v.active && v.sequence == sequence) v.active = 0;
}

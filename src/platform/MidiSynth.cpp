/*
 * Plays a queue of MIDI event blocks through FluidSynth as stereo float samples. Queue adds a
 * block; the SDL callback, or the caller's own Render when opened offline, counts frames down to
 * the next event, sends it to the synthesiser and renders up to the one after. State holds the
 * stream position, and its mutex stands between the window thread, the audio thread and the
 * background load. Open comes first and Restart sets the stream going; SetTimeDivision belongs
 * before Queue, which already turns the first wait into frames.
 */
#include "platform/MidiSynth.h"

#include "platform/Process.h"
#include "platform/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <fluidsynth.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/SharedLibrary.h"
#include "platform/Text.h"

namespace plat {

namespace {

// The synthesiser's library, opened where the soundfont is loaded (a worker, as the game plays).
struct FluidApi {
    // A pointer added here needs its own line in LoadFluid, or it is still null when called.
    decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
    decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
    decltype(&::fluid_synth_all_notes_off) fluid_synth_all_notes_off = nullptr;
    decltype(&::fluid_synth_all_sounds_off) fluid_synth_all_sounds_off = nullptr;
    decltype(&::fluid_synth_cc) fluid_synth_cc = nullptr;
    decltype(&::fluid_synth_channel_pressure) fluid_synth_channel_pressure = nullptr;
    decltype(&::fluid_synth_key_pressure) fluid_synth_key_pressure = nullptr;
    decltype(&::fluid_synth_noteoff) fluid_synth_noteoff = nullptr;
    decltype(&::fluid_synth_noteon) fluid_synth_noteon = nullptr;
    decltype(&::fluid_synth_pitch_bend) fluid_synth_pitch_bend = nullptr;
    decltype(&::fluid_synth_program_change) fluid_synth_program_change = nullptr;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
    decltype(&::fluid_synth_sysex) fluid_synth_sysex = nullptr;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float = nullptr;
    decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
    decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
};

LibraryFunctions<FluidApi>& FluidLibrary() {
    static LibraryFunctions<FluidApi> library("libfluidsynth.so.3");
    return library;
}

bool LoadFluid() {
    std::string error;
    const bool loaded = FluidLibrary().Load(
        [](const SharedLibrary& library, FluidApi& api) {
            return BindSymbol(library, api.delete_fluid_settings, "delete_fluid_settings") &&
                   BindSymbol(library, api.delete_fluid_synth, "delete_fluid_synth") &&
                   BindSymbol(library, api.fluid_settings_setnum, "fluid_settings_setnum") &&
                   BindSymbol(library, api.fluid_synth_all_notes_off, "fluid_synth_all_notes_off") &&
                   BindSymbol(library, api.fluid_synth_all_sounds_off, "fluid_synth_all_sounds_off") &&
                   BindSymbol(library, api.fluid_synth_cc, "fluid_synth_cc") &&
                   BindSymbol(library, api.fluid_synth_channel_pressure, "fluid_synth_channel_pressure") &&
                   BindSymbol(library, api.fluid_synth_key_pressure, "fluid_synth_key_pressure") &&
                   BindSymbol(library, api.fluid_synth_noteoff, "fluid_synth_noteoff") &&
                   BindSymbol(library, api.fluid_synth_noteon, "fluid_synth_noteon") &&
                   BindSymbol(library, api.fluid_synth_pitch_bend, "fluid_synth_pitch_bend") &&
                   BindSymbol(library, api.fluid_synth_program_change, "fluid_synth_program_change") &&
                   BindSymbol(library, api.fluid_synth_sfload, "fluid_synth_sfload") &&
                   BindSymbol(library, api.fluid_synth_sysex, "fluid_synth_sysex") &&
                   BindSymbol(library, api.fluid_synth_write_float, "fluid_synth_write_float") &&
                   BindSymbol(library, api.new_fluid_settings, "new_fluid_settings") &&
                   BindSymbol(library, api.new_fluid_synth, "new_fluid_synth");
        },
        error);
    if (!loaded) LogLine(Utf8ToUtf16("no music: " + error));
    return loaded;
}

// Only after LoadFluid said yes.
const FluidApi& Fluid() { return FluidLibrary().Functions(); }


constexpr int32_t kMusicRate = 48000;
// The top bit of an event word marks one with parameter bytes after it, their count in the low 24
// bits. Without it the top byte is the kind: 0 a short message, 1 a new tempo.
constexpr uint32_t kLongEvent = 0x80000000u;

// Least significant byte first, taken byte by byte so that p needs no alignment: 20 A1 07 00 gives
// 0x0007A120, which is 500000.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

const char* SoundfontPath() {
    const char* chosen = std::getenv("FYQ_SOUNDFONT");
    if (chosen && *chosen) return chosen;
    static const char* const kKnown[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"};
    for (const char* path : kKnown)
        if (access(path, R_OK) == 0) return path;
    return nullptr;
}

}  // namespace

struct MidiStreamPlayer::State {
    struct Block {
        // Points into the caller's memory, which has to stay in place until Stop or Close:
        // finished blocks stay in the list, for RequeueFromStart to play again.
        const uint8_t* data;
        uint32_t bytes;
    };

    fluid_settings_t* settings = nullptr;
    // Null until the soundfont is in: a background load installs it under the mutex.
    fluid_synth_t* synth = nullptr;
    bool open = false;
    std::thread loader;  // the background load, joined before anything is freed
    bool loadFailed = false;
    // What the window thread said to the channels before the synthesiser was there, replayed on
    // it first: the last value of each controller, program and bend per channel (notes are dropped).
    std::map<uint32_t, uint32_t> early;
    SDL_AudioDeviceID device = 0;
    BlockDone done = nullptr;
    void* user = nullptr;
    std::mutex mutex;  // the stream position; the synthesiser guards itself
    std::vector<Block> blocks;
    size_t block = 0;      // the block being played
    uint32_t offset = 0;   // the next event in it
    // Carries the fraction left by rounding to whole frames, so it may be slightly below zero and
    // no drift builds up.
    double framesToNext = 0.0;
    bool haveNext = false;  // framesToNext counts down to the event at offset
    bool running = false;
    uint32_t division = 96;
    uint32_t tempo = 500000;  // microseconds a quarter

    // Output frames in one tick. With the starting values, 48000 * 500000 / 1000000 / 96 = 250
    // frames.
    double FramesPerTick() const {
        return static_cast<double>(kMusicRate) * tempo / 1000000.0 / static_cast<double>(division ? division : 1);
    }

    void Dispatch(uint32_t event, const uint8_t* params, uint32_t paramBytes) {
        if (event & kLongEvent) {
            // A system exclusive message, framed by F0 ... F7.
            if ((event >> 24) == 0x80 && paramBytes >= 2 && params[0] == 0xF0)
                Fluid().fluid_synth_sysex(synth, reinterpret_cast<const char*>(params + 1), static_cast<int>(paramBytes - 2),
                                  nullptr, nullptr, nullptr, 0);
            return;
        }
        const uint32_t kind = event >> 24;
        if (kind == 1) {
            // Only waits worked out after this use the new tempo. DispatchDue calls FindNext after
            // Dispatch, so the very next event's wait is the first.
            tempo = event & 0xFFFFFFu;
            return;
        }
        if (kind == 0) SendShortNow(event);
    }

    // Plays a packed message at once: status in the low byte, then two data bytes cut to 7 bits.
    // 0x7F3C90 is note 60 on channel 0 at velocity 127. The synthesiser must be there already.
    void SendShortNow(uint32_t message) {
        const int status = static_cast<int>(message & 0xFF);
        const int channel = status & 0x0F;
        const int d1 = static_cast<int>((message >> 8) & 0x7F);
        const int d2 = static_cast<int>((message >> 16) & 0x7F);
        switch (status & 0xF0) {
        case 0x80:
            Fluid().fluid_synth_noteoff(synth, channel, d1);
            break;
        case 0x90:
            Fluid().fluid_synth_noteon(synth, channel, d1, d2);
            break;
        case 0xA0:
            Fluid().fluid_synth_key_pressure(synth, channel, d1, d2);
            break;
        case 0xB0:
            Fluid().fluid_synth_cc(synth, channel, d1, d2);
            break;
        case 0xC0:
            Fluid().fluid_synth_program_change(synth, channel, d1);
            break;
        case 0xD0:
            Fluid().fluid_synth_channel_pressure(synth, channel, d1);
            break;
        case 0xE0:
            Fluid().fluid_synth_pitch_bend(synth, channel, d1 | (d2 << 7));
            break;
        default:
            break;
        }
    }

    // Moves on to the next event, finishing blocks (and reporting them) on the way.
    void FindNext() {
        haveNext = false;
        while (block < blocks.size()) {
            const Block& b = blocks[block];
            // An event has a 12-byte head: the wait in ticks at 0, the event word at 8. A tail
            // shorter than that ends the block.
            if (offset + 12 <= b.bytes) {
                framesToNext += Read32(b.data + offset) * FramesPerTick();
                haveNext = true;
                return;
            }
            ++block;
            offset = 0;
            // Called with the mutex held, on the audio thread or inside Queue, so done must not
            // call anything that takes it, Queue and Stop included. RequeueFromStart takes no lock
            // and may be called: it sets block back to 0, and the loop reads block afresh.
            if (done) done(user);
        }
    }

    // Plays every event that is due now.
    void DispatchDue() {
        // Less than half a frame away counts as now, matching the rounding in Render: a wait of
        // 250.4 renders 250 frames, leaves 0.4 and is due. Events with no wait between them go out
        // together in this loop.
        while (haveNext && framesToNext < 0.5) {
            const Block& b = blocks[block];
            const uint32_t event = Read32(b.data + offset + 8);
            uint32_t params = 0;
            // Parameter bytes are padded to a multiple of four, so 5 take up 8.
            if (event & kLongEvent) params = ((event & 0xFFFFFFu) + 3u) & ~3u;
            // A length that runs past the block is cut to what is left. The subtraction cannot
            // wrap, as FindNext saw 12 bytes from offset.
            params = std::min(params, b.bytes - offset - 12);
            Dispatch(event, b.data + offset + 12, params);
            offset += 12 + params;
            FindNext();
        }
    }

    void Render(float* out, int32_t frames) {
        std::lock_guard<std::mutex> hold(mutex);
        if (!synth) {
            // Still loading: silence, and the stream waits so the tune starts at its beginning.
            std::fill(out, out + 2 * frames, 0.0f);
            return;
        }
        int32_t at = 0;
        while (at < frames) {
            int32_t n = frames - at;
            if (running) {
                DispatchDue();
                if (haveNext) n = std::min<int32_t>(n, std::max<int32_t>(1, static_cast<int32_t>(std::lround(framesToNext))));
            }
            // Both channels go to one buffer, left from index 0 and right from 1, two apart, which
            // interleaves them. This runs while paused too, so released notes fade out and notes
            // from SendShort are heard.
            Fluid().fluid_synth_write_float(synth, n, out + 2 * at, 0, 2, out + 2 * at, 1, 2);
            if (running && haveNext) framesToNext -= n;
            at += n;
        }
    }

    // A message sent before the synthesiser is there; only the lasting state of a channel is kept.
    void KeepEarly(uint32_t message) {
        const uint32_t status = message & 0xFF;
        switch (status & 0xF0) {
        case 0xB0:
            // One entry for each channel and controller: 0x6407B0, volume 100 on channel 0, is
            // kept under 0x07B0 and replaces an earlier volume.
            early[status | (message & 0x7F00u)] = message;
            break;
        case 0xC0:
        case 0xE0:
            early[status] = message;
            break;
        default:
            break;
        }
    }

    // The library and the synthesiser's settings; false when there is no synthesiser to be had.
    bool MakeSettings() {
        if (!LoadFluid()) return false;
        settings = Fluid().new_fluid_settings();
        if (!settings) return false;
        Fluid().fluid_settings_setnum(settings, "synth.sample-rate", kMusicRate);
        Fluid().fluid_settings_setnum(settings, "synth.gain", 0.5);
        return true;
    }

    // The background load: the library, the synthesiser and its soundfont, installed when they
    // are ready. Only Close touches the settings, after joining this.
    void Load(const char* font) {
        // Megabytes to read and parse while the first frames are drawn: the game's threads go first.
        LowerThisThreadsPriority();
        // Made without the mutex, so the audio callback goes on giving silence instead of waiting
        // for the file.
        fluid_synth_t* made = MakeSettings() ? Fluid().new_fluid_synth(settings) : nullptr;
        if (made && Fluid().fluid_synth_sfload(made, font, 1) == FLUID_FAILED) {
            Fluid().delete_fluid_synth(made);
            made = nullptr;
        }
        std::lock_guard<std::mutex> hold(mutex);
        if (!made) {
            loadFailed = true;
            return;
        }
        // Set first, as SendShortNow uses it. The replay is under the same lock, so no newer
        // message gets in ahead of the kept ones.
        synth = made;
        for (const auto& [key, message] : early) SendShortNow(message);
        early.clear();
    }

    // Drops the queue without calling done for blocks not yet finished.
    void Forget() {
        blocks.clear();
        block = 0;
        offset = 0;
        framesToNext = 0.0;
        haveNext = false;
        running = false;
    }
};

namespace {

void DeviceCallback(void* user, Uint8* stream, int len) {
    auto* state = static_cast<MidiStreamPlayer::State*>(user);
    // len is in bytes and a frame is two floats: 8192 bytes are 1024 frames.
    state->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Holds the device's callback off while the window thread changes the stream.
class Held {
public:
    explicit Held(MidiStreamPlayer::State& s) : s_(s) { s_.mutex.lock(); }
    ~Held() { s_.mutex.unlock(); }

private:
    MidiStreamPlayer::State& s_;
};

}  // namespace

MidiStreamPlayer::MidiStreamPlayer() : state_(std::make_unique<State>()) {}

MidiStreamPlayer::~MidiStreamPlayer() { Close(); }

bool MidiStreamPlayer::IsOpen() const { return state_->open; }

// With loadInBackground, true says only that a soundfont path was found and, unless offline, the
// device opened; a library or soundfont that fails shows later in LoadFailed.
bool MidiStreamPlayer::Open(bool offline, BlockDone done, void* user, bool loadInBackground) {
    Close();
    State& s = *state_;
    const char* font = SoundfontPath();
    if (!font) return false;
    const bool background = loadInBackground;
    if (!background) {
        if (!s.MakeSettings()) {
            Close();
            return false;
        }
        s.synth = Fluid().new_fluid_synth(s.settings);
        if (!s.synth || Fluid().fluid_synth_sfload(s.synth, font, 1) == FLUID_FAILED) {
            Close();
            return false;
        }
    }
    s.done = done;
    s.user = user;
    s.open = true;
    if (offline) {
        if (background) s.loader = std::thread([&s, path = std::string(font)] { s.Load(path.c_str()); });
        return true;
    }
    if (!AcquireSdlAudio()) {
        Close();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kMusicRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = DeviceCallback;
    want.userdata = &s;
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (s.device == 0) {
        // Close releases the audio only when device is set, so it is done here.
        ReleaseSdlAudio();
        Close();
        return false;
    }
    // Started only once the device is open: a failure above then has no load to wait for. The path
    // is copied, as the environment's string may change.
    if (background) s.loader = std::thread([&s, path = std::string(font)] { s.Load(path.c_str()); });
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

bool MidiStreamPlayer::IsLoading() const {
    Held hold(*state_);
    return state_->open && !state_->synth && !state_->loadFailed;
}

bool MidiStreamPlayer::LoadFailed() const {
    Held hold(*state_);
    return state_->loadFailed;
}

void MidiStreamPlayer::WaitUntilLoaded() {
    // No lock here: the load needs the mutex to finish, so joining while holding it would hang.
    if (state_->loader.joinable()) state_->loader.join();
}

bool MidiStreamPlayer::SetTimeDivision(uint32_t ticksPerQuarter) {
    // Bit 15 marks a division in SMPTE frames, which FramesPerTick cannot work with.
    if (!IsOpen() || ticksPerQuarter == 0 || (ticksPerQuarter & 0x8000u)) return false;
    Held hold(*state_);
    state_->division = ticksPerQuarter;
    return true;
}

bool MidiStreamPlayer::Queue(const uint8_t* events, uint32_t bytes) {
    if (!IsOpen() || !events) return false;
    Held hold(*state_);
    State& s = *state_;
    s.blocks.push_back(State::Block{events, bytes});
    // A block queued after the others finished starts where they ended.
    if (!s.haveNext) s.FindNext();
    return true;
}

// Carries on from the current position; it does not go back to the beginning.
bool MidiStreamPlayer::Restart() {
    if (!IsOpen()) return false;
    Held hold(*state_);
    state_->running = true;
    return true;
}

bool MidiStreamPlayer::Pause() {
    if (!IsOpen()) return false;
    Held hold(*state_);
    state_->running = false;
    if (state_->synth) Fluid().fluid_synth_all_notes_off(state_->synth, -1);
    return true;
}

bool MidiStreamPlayer::Stop() {
    if (!IsOpen()) return false;
    Held hold(*state_);
    state_->Forget();
    if (state_->synth) Fluid().fluid_synth_all_notes_off(state_->synth, -1);
    return true;
}

bool MidiStreamPlayer::Reset() {
    if (!IsOpen()) return false;
    Held hold(*state_);
    // Cuts the sound at once, where all_notes_off lets notes fade; the queue and position are
    // untouched.
    if (state_->synth) Fluid().fluid_synth_all_sounds_off(state_->synth, -1);
    return true;
}

bool MidiStreamPlayer::SendShort(uint32_t message) {
    if (!IsOpen()) return false;
    Held hold(*state_);
    // The load installs the synthesiser under this same mutex, so a message cannot fall between
    // being kept for the replay and being played.
    if (state_->synth) state_->SendShortNow(message);
    else state_->KeepEarly(message);
    return true;
}

// Takes no lock, so that done can call it while the mutex is held; it is not for calling from
// elsewhere during playback. framesToNext is kept, so the repeat joins on without losing the
// fraction. The tempo goes back to 120 quarters a minute.
void MidiStreamPlayer::RequeueFromStart() {
    State& s = *state_;
    s.block = 0;
    s.offset = 0;
    s.tempo = 500000;
}

void MidiStreamPlayer::Close() {
    State& s = *state_;
    // A load still running finishes first: it writes into the state freed below.
    if (s.loader.joinable()) s.loader.join();
    // Closing the device waits for a running callback, so none can still be using the synthesiser
    // freed below.
    if (s.device) {
        SDL_CloseAudioDevice(s.device);
        ReleaseSdlAudio();
        s.device = 0;
    }
    // The synthesiser goes before the settings it was made from. When both are null Fluid is not
    // called, so a library that failed to load is not touched.
    if (s.synth) Fluid().delete_fluid_synth(s.synth);
    if (s.settings) Fluid().delete_fluid_settings(s.settings);
    s.synth = nullptr;
    s.settings = nullptr;
    s.open = false;
    s.loadFailed = false;
    s.early.clear();
    s.Forget();
    s.tempo = 500000;
    s.done = nullptr;
    s.user = nullptr;
}

int32_t MidiStreamPlayer::Rate() const { return kMusicRate; }

// The caller's way to pull the sound when offline; out must hold 2 * frames floats. A closed
// player gives silence.
void MidiStreamPlayer::Render(float* out, int32_t frames) {
    if (!out || frames <= 0) return;
    if (!IsOpen()) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    state_->Render(out, frames);
}

}  // namespace plat

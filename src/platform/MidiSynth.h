// A MIDI stream player in place of the system's: blocks of timed stream events are played
// through a software synthesiser (FluidSynth with a General MIDI soundfont), on an audio device
// of its own or rendered into the caller's buffer. Events are in the stream form: delta ticks,
// a stream id, an event word (top byte the kind: 0 short message, 1 tempo, 2 nothing; top bit
// a long message whose parameters follow, padded to 4 bytes).
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

class MidiStreamPlayer {
public:
    // Called on the player's own thread each time a queued block has played. It may call
    // RequeueFromStart and nothing else of the player.
    using BlockDone = void (*)(void* user);

    MidiStreamPlayer();
    ~MidiStreamPlayer();
    MidiStreamPlayer(const MidiStreamPlayer&) = delete;
    MidiStreamPlayer& operator=(const MidiStreamPlayer&) = delete;

    // The synthesiser and its soundfont ($FYQ_SOUNDFONT, else the TimGM6mb or default GM one),
    // and a device of its own unless offline. Stopped and empty afterwards. With loadInBackground
    // it returns at once and reads the soundfont (megabytes) on a thread of its own: until it is
    // in, the player renders silence, the stream waits at its start and what is sent to
    // the channels is kept for the synthesiser. A soundfont that then fails leaves it silent.
    bool Open(bool offline, BlockDone done, void* user, bool loadInBackground = false);
    bool IsOpen() const;
    // A background load still running; one that failed.
    bool IsLoading() const;
    bool LoadFailed() const;
    // Waits for a background load to end (at once when there is none).
    void WaitUntilLoaded();
    bool SetTimeDivision(uint32_t ticksPerQuarter);
    // Appends a block of events; the bytes are the caller's and must outlive the player's use.
    bool Queue(const uint8_t* events, uint32_t bytes);
    // Starts (or resumes) the stream.
    bool Restart();
    // Holds the stream where it is and silences the notes that sound.
    bool Pause();
    // Ends the stream: every queued block is dropped and the notes stop.
    bool Stop();
    // Silences every channel.
    bool Reset();
    // A short message: status, data1 << 8, data2 << 16.
    bool SendShort(uint32_t message);
    void Close();
    // Plays the queued blocks again from the first; only from inside the done callback.
    void RequeueFromStart();

    int32_t Rate() const;
    // Renders frames of interleaved stereo floats, advancing the stream; the device's callback
    // does this itself, an offline player is driven by the caller.
    void Render(float* out, int32_t frames);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace plat

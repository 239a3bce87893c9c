// The menu music: the "MIDS" resource (id 138) turned into ready-made stream blocks, all queued
// on a MIDI stream, looped when the last block has played, and made louder or quieter with
// controller 11 (expression) on every channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MidiSynth.h"

inline constexpr uint32_t kMidiMapper = 0xFFFFFFFFu;
inline constexpr int kMidsResourceId = 138;

// What the stream's player needs of a block: where its events are and how many bytes they take
// (at most the stream's maximum buffer, which the building checks).
struct MidiBlockHeader {
    uint8_t* data = nullptr;
    uint32_t bytesRecorded = 0;
};

class CMIDIStream {
public:
    std::unique_ptr<plat::MidiStreamPlayer> stream;  // null when closed
    uint32_t device = kMidiMapper;
    uint32_t timeDivision = 0;
    uint32_t maxBuffer = 0;
    uint32_t formatFlags = 0;
    int32_t blockCount = 0;
    // Per block: its header, then maxBuffer bytes of stream events.
    std::vector<uint8_t> blocks;
    std::atomic<int32_t> doneCount{0};
    std::atomic<int32_t> playing{0};
    std::atomic<int32_t> looping{0};
    int32_t volume = 100;
    // Offline streams render into the caller's buffer (the tests'); otherwise a device plays them.
    bool offline = false;
    std::atomic<int32_t> loops{0};  // times the tune came round again

    CMIDIStream() = default;
    CMIDIStream(const CMIDIStream&) = delete;
    CMIDIStream& operator=(const CMIDIStream&) = delete;
    virtual ~CMIDIStream() { Free(); }

    // The "MIDS" resource 138 of the executable; false when it is missing.
    bool Load();
    // The same from bytes in memory; false when they are not a MIDS form.
    bool LoadFromBytes(const uint8_t* bytes, uint32_t size);
    bool BuildMidiBlocks(const uint8_t* bytes, uint32_t size);
    bool Play();
    bool Stop();
    bool Close();
    // Holds the tune while a level is flown, and carries on with it after.
    bool Pause();
    bool Restart();
    void ApplyVolume();
    // The volume clamped to 0..100, then applied.
    void SetVolume(int32_t value);
    void Free();
    MidiBlockHeader* Header(int32_t index);
};

// The value controller 11 gets for a volume of 0 to 100: (v x 127 + 50) / 100.
uint32_t ExpressionFor(int32_t volume);

// The player's block-done report: counts, and starts the tune again after the last block.
void MidiStreamCallback(void* instance);

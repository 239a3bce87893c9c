#include "audio/MidiStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Resources.h"

namespace {

constexpr uint32_t kNoStreamIds = 1;
constexpr uint32_t kLongEvent = 0x80000000u;

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Write32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// A chunk of the RIFF form "MIDS"; false when the bytes are not that form or lack the chunk.
bool FindMidsChunk(const uint8_t* bytes, uint32_t size, const char* id, Chunk& out) {
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "MIDS", 4) != 0)
        return false;
    const uint64_t end = std::min<uint64_t>(size, static_cast<uint64_t>(Read32(bytes + 4)) + 8);
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint32_t n = Read32(bytes + at + 4);
        if (n > end - at - 8) return false;
        if (std::memcmp(bytes + at, id, 4) == 0) {
            out.data = bytes + at + 8;
            out.size = n;
            return true;
        }
        at += 8 + n + (n & 1);
    }
    return false;
}

// One block's events in the stream form (delta, stream id 0, event, parameters); false when
// they do not fit the room or run past their source.
bool ExpandEvents(const uint8_t* src, uint32_t count, uint8_t* dest, uint32_t room, uint32_t& written) {
    written = 0;
    if (count % 4 != 0) return false;
    uint32_t at = 0;
    while (at < count) {
        if (count - at < 8) return false;
        const uint32_t event = Read32(src + at + 4);
        const uint32_t params = (event & kLongEvent) ? (((event & 0xFFFFFFu) + 3u) & ~3u) : 0;
        if (params > count - at - 8 || 12ull + params > static_cast<uint64_t>(room) - written) return false;
        Write32(dest + written, Read32(src + at));
        Write32(dest + written + 4, 0);
        Write32(dest + written + 8, event);
        std::memcpy(dest + written + 12, src + at + 8, params);
        written += 12 + params;
        at += 8 + params;
    }
    return true;
}

}  // namespace

uint32_t ExpressionFor(int32_t volume) { return static_cast<uint32_t>((volume * 127 + 50) / 100); }

MidiBlockHeader* CMIDIStream::Header(int32_t index) {
    const size_t stride = sizeof(MidiBlockHeader) + maxBuffer;
    return reinterpret_cast<MidiBlockHeader*>(blocks.data() + stride * static_cast<size_t>(index));
}

bool CMIDIStream::Load() {
    Free();
    const auto bytes = plat::res::Find(u"MIDS", kMidsResourceId);
    if (bytes.empty()) return false;
    // Found: bytes that do not build leave the stream without playable blocks, and Play refuses.
    LoadFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

bool CMIDIStream::LoadFromBytes(const uint8_t* bytes, uint32_t size) {
    Free();
    Chunk fmt;
    if (!FindMidsChunk(bytes, size, "fmt ", fmt) || fmt.size < 12) return false;
    timeDivision = Read32(fmt.data);
    maxBuffer = Read32(fmt.data + 4);
    formatFlags = Read32(fmt.data + 8);
    return BuildMidiBlocks(bytes, size);
}

bool CMIDIStream::BuildMidiBlocks(const uint8_t* bytes, uint32_t size) {
    Chunk data;
    if (!FindMidsChunk(bytes, size, "data", data) || data.size < 4) return false;
    const uint32_t count = Read32(data.data);
    const size_t stride = sizeof(MidiBlockHeader) + maxBuffer;
    // Every block takes at least its 8-byte head, so the count cannot exceed what the chunk holds.
    if (count > (data.size - 4) / 8 || maxBuffer % alignof(MidiBlockHeader) != 0) return false;
    blocks.assign(stride * count, 0);
    blockCount = static_cast<int32_t>(count);
    const uint8_t* src = data.data + 4;
    uint32_t left = data.size - 4;
    for (uint32_t i = 0; i < count; ++i) {
        MidiBlockHeader* header = Header(static_cast<int32_t>(i));
        header->data = reinterpret_cast<uint8_t*>(header) + sizeof(MidiBlockHeader);
        bool ok = left >= 8;
        const uint32_t n = ok ? Read32(src + 4) : 0;
        ok = ok && n <= left - 8;
        if (ok && !(formatFlags & kNoStreamIds)) {
            ok = n <= maxBuffer;
            if (ok) std::memcpy(header->data, src + 8, n);
            header->bytesRecorded = n;
        } else if (ok) {
            ok = ExpandEvents(src + 8, n, header->data, maxBuffer, header->bytesRecorded);
        }
        if (!ok) {
            blocks.clear();
            blockCount = 0;
            return false;
        }
        src += 8 + n;
        left -= 8 + n;
    }
    return true;
}

bool CMIDIStream::Play() {
    if (blockCount <= 0 || playing) return false;
    looping = 1;
    doneCount = 0;
    if (stream) Close();
    auto player = std::make_unique<plat::MidiStreamPlayer>();
    // The soundfont is megabytes: a device player reads it on its own thread and the tune starts
    // when it is in, so the first menu frame never waits for it. The tests' offline streams
    // render at once.
    if (!player->Open(offline, MidiStreamCallback, this, !offline)) return false;
    stream = std::move(player);
    device = 0;
    if (!stream->SetTimeDivision(timeDivision)) {
        Close();
        return false;
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        const MidiBlockHeader* header = Header(i);
        if (!stream->Queue(header->data, header->bytesRecorded)) return false;
    }
    if (!stream->Restart()) return false;
    ApplyVolume();
    playing = 1;
    return true;
}

bool CMIDIStream::Stop() {
    if (!playing) return false;
    playing = 0;
    if (!stream || !stream->Stop()) return false;
    Close();
    return true;
}

bool CMIDIStream::Close() {
    if (!stream || !stream->Reset()) return false;
    stream->Close();
    stream.reset();
    device = kMidiMapper;
    return true;
}

bool CMIDIStream::Pause() { return playing && stream && stream->Pause(); }

bool CMIDIStream::Restart() { return playing && stream && stream->Restart(); }

void CMIDIStream::ApplyVolume() {
    if (!stream) return;
    const uint32_t value = ExpressionFor(volume);
    for (uint32_t channel = 0; channel < 16; ++channel) stream->SendShort((0xB0u + channel) | (11u << 8) | (value << 16));
}

void CMIDIStream::SetVolume(int32_t value) {
    volume = std::clamp(value, 0, 100);
    ApplyVolume();
}

void CMIDIStream::Free() {
    if (playing) {
        playing = 0;
        if (stream && stream->Stop()) Close();
    }
    if (stream) Close();
    blocks.clear();
    blocks.shrink_to_fit();
    blockCount = 0;
}

void MidiStreamCallback(void* instance) {
    auto* self = static_cast<CMIDIStream*>(instance);
    const int32_t done = ++self->doneCount;
    if (done >= self->blockCount && self->playing && self->looping) {
        // The player plays its own queue again; nothing of the window thread is needed.
        self->doneCount = 0;
        ++self->loops;
        self->stream->RequeueFromStart();
    }
}

/*
 * Turns the session's messages into datagram bytes and back, at fixed offsets through small
 * little-endian helpers. Apart from the shorter refusal, a datagram opens with the same 22-byte
 * header, and its body starts at byte 22. Functions keep no state between calls: encoders fill the
 * caller's buffer and return a length, decoders fill the caller's struct. Decoding checks layout
 * and memory bounds, while most questions of meaning are left to later steps, such as StartIsSound
 * for a START or CLockstep::HandleStep for a STEP. An offset changed in an encoder must change in
 * its decoder and in the size constants too.
 */
#include "net/LockstepWire.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'F', 'Y', 'Q', '1'};

// Bits above the low 16 are dropped, which Put32 relies on when it passes its whole value for the
// lower half: 0x12345678 goes out as 78 56 34 12.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened to 32 unsigned bits before the shift; a plain uint16_t would promote
// to int and could be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

// A build as four 16-bit numbers, most significant first.
void PutBuild(uint8_t* p, const uint32_t build[4]) {
    for (int i = 0; i < 4; ++i) Put16(p + 2 * i, build[i] & 0xFFFFu);
}
void GetBuild(const uint8_t* p, uint32_t build[4]) {
    for (int i = 0; i < 4; ++i) build[i] = Get16(p + 2 * i);
}

// Uppercase digits count as 0 too, so a revision has to be lowercase to survive the trip.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// The length is tested before the magic is compared, so a short datagram is never read past its
// end. Protocol, session and type are handed over unjudged, and header is untouched on failure.
bool ReadLockstepHeader(const uint8_t* data, int length, LockstepHeader& header) {
    if (!data || length < kLockstepHeaderBytes || std::memcmp(data, kMagic, 4) != 0) return false;
    header.protocol = Get16(data + 4);
    header.session = Get16(data + 6);
    header.type = data[8];
    header.seat = data[9];
    header.sentAt = Get32(data + 10);
    header.echo = Get32(data + 14);
    header.held = Get32(data + 18);
    return true;
}

void WriteLockstepHeader(uint8_t* out, const LockstepHeader& header) {
    std::memcpy(out, kMagic, 4);
    Put16(out + 4, header.protocol);
    Put16(out + 6, header.session);
    out[8] = header.type;
    out[9] = header.seat;
    Put32(out + 10, header.sentAt == 0 ? 1u : header.sentAt);
    Put32(out + 14, header.echo);
    Put32(out + 18, header.held);
}

int EncodeStepPacket(const LockstepHeader& header, uint32_t echo, uint32_t held, const StepPause& pause,
                     const StepEntry* entries, int count, uint8_t* out) {
    // A count of 0 is valid even with null entries and gives a bare 27-byte STEP that carries only
    // the header and the pause state.
    if (count < 0 || count > kMaxLockstepSeats || !out || (count > 0 && !entries)) return 0;
    LockstepHeader step = header;
    step.type = kLockstepStep;
    step.echo = echo;
    step.held = held;
    WriteLockstepHeader(out, step);
    Put16(out + 22, pause.sequence);
    out[24] = pause.paused;
    out[25] = pause.seat;
    out[26] = static_cast<uint8_t>(count);
    int at = kStepFixedBytes;
    for (int i = 0; i < count; ++i) {
        const StepEntry& entry = entries[i];
        const int n = std::min<int>(entry.count, kMaxStepInputs);
        // Under the present limits the largest STEP is 27 + 8 * (14 + 40) = 459 bytes, so this
        // bound comes into play only if the seat or input limits grow.
        if (at + kStepEntryFixedBytes + n > 1200) return 0;
        out[at] = entry.seat;
        Put32(out + at + 1, static_cast<uint32_t>(entry.newest));
        out[at + 5] = static_cast<uint8_t>(n);
        Put32(out + at + 6, entry.hashStep);
        Put32(out + at + 10, entry.hash);
        std::memcpy(out + at + kStepEntryFixedBytes, entry.inputs, static_cast<std::size_t>(n));
        at += kStepEntryFixedBytes + n;
    }
    return at;
}

bool DecodeStepPacket(const uint8_t* data, int length, LockstepHeader& header, StepPause& pause, StepEntry* entries,
                      int& count) {
    count = 0;
    if (!data || !entries || length < kStepFixedBytes) return false;
    LockstepHeader read;
    if (!ReadLockstepHeader(data, length, read)) return false;
    StepPause readPause{Get16(data + 22), data[24], data[25]};
    const int entryCount = data[26];
    if (readPause.paused > 1 || readPause.seat > 7 || entryCount > kMaxLockstepSeats) return false;
    // Read into a scratch copy first: a refused datagram changes nothing.
    StepEntry scratch[kMaxLockstepSeats];
    int at = kStepFixedBytes;
    for (int i = 0; i < entryCount; ++i) {
        // Bounds are checked in two stages: the 14 fixed bytes must be there before the input
        // count can be read, and that count must then fit both the 40-byte array and the rest of
        // the datagram before anything is copied.
        if (at + kStepEntryFixedBytes > length) return false;
        StepEntry& entry = scratch[i];
        entry.seat = data[at];
        // Any 32-bit value passes here, negative ones included; HandleStep drops a run whose first
        // step, newest - count + 1, falls below 0.
        entry.newest = static_cast<int32_t>(Get32(data + at + 1));
        entry.count = data[at + 5];
        entry.hashStep = Get32(data + at + 6);
        entry.hash = Get32(data + at + 10);
        if (entry.seat > 7 || entry.count > kMaxStepInputs) return false;
        if (at + kStepEntryFixedBytes + entry.count > length) return false;
        std::memcpy(entry.inputs, data + at + kStepEntryFixedBytes, entry.count);
        at += kStepEntryFixedBytes + entry.count;
    }
    // The entries must use up the datagram exactly, so trailing bytes refuse it just as missing
    // ones do.
    if (at != length) return false;
    header = read;
    pause = readPause;
    std::copy(scratch, scratch + entryCount, entries);
    count = entryCount;
    return true;
}

void WriteFixedText(uint8_t* field, int size, const std::string& text) {
    std::memset(field, 0, static_cast<std::size_t>(size));
    // At most size - 1 bytes are kept, so a zero always ends the field. text[n] is the first byte
    // left out; if it continues a character, the cut moves back to that character's start. With
    // size 32 and a two-byte character at bytes 30 and 31, n goes from 31 to 30 and the whole
    // character is dropped.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    // Do not cut a character in two: back off over continuation bytes.
    if (n < text.size())
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    // The reader stops at the first zero, so nothing behind a zero inside the text is sent.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) n = std::min(n, zero);
    std::memcpy(field, text.data(), n);
}

// A field without any zero byte yields all size bytes; the search never runs past the field.
std::string ReadFixedText(const uint8_t* field, int size) {
    const uint8_t* end = std::find(field, field + size, 0);
    return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

// Two digits make one byte, high half first: "a7" becomes (10 << 4) | 7 = 0xA7.
void WriteRevision(uint8_t* field, const std::string& revision) {
    std::memset(field, 0, 32);
    if (revision.size() != 64) return;
    for (int i = 0; i < 32; ++i)
        field[i] = static_cast<uint8_t>((HexValue(revision[2 * i]) << 4) | HexValue(revision[2 * i + 1]));
}

std::string ReadRevision(const uint8_t* field) {
    // An all-zero field is how WriteRevision stores a missing revision, so it reads back as empty
    // rather than as 64 zeros.
    if (std::all_of(field, field + 32, [](uint8_t b) { return b == 0; })) return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (int i = 0; i < 32; ++i) {
        text[2 * i] = digits[field[i] >> 4];
        text[2 * i + 1] = digits[field[i] & 15];
    }
    return text;
}

int EncodeJoin(const LockstepHeader& header, const JoinMessage& join, uint8_t* out) {
    // Hashes past the first 250 are left out without notice. A full list plus the trailing byte
    // makes 67 + 1000 + 1 = 1068 bytes, within the 1200 the buffer must hold.
    const int n = std::min<int>(static_cast<int>(join.levelHashes.size()), kMaxJoinLevelHashes);
    LockstepHeader h = header;
    h.type = kLockstepJoin;
    // Session and seat are overwritten whatever the caller's header held, so a JOIN always carries
    // session 0 and seat 255.
    h.session = 0;
    h.seat = 255;
    WriteLockstepHeader(out, h);
    WriteFixedText(out + 22, 32, join.name);
    out[54] = join.ready ? 1 : 0;
    Put16(out + 55, join.round);
    PutBuild(out + 57, join.build);
    Put16(out + 65, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) Put32(out + kJoinFixedBytes + 4 * i, join.levelHashes[static_cast<std::size_t>(i)]);
    if (!join.levelOutOfReach) return kJoinFixedBytes + 4 * n;
    out[kJoinFixedBytes + 4 * n] = 1;
    return kJoinFixedBytes + 4 * n + 1;
}

void DecodeJoin(const uint8_t* data, int length, JoinMessage& join) {
    join = JoinMessage();
    if (!data || length < kJoinFixedBytes) return;
    join.name = ReadFixedText(data + 22, 32);
    join.ready = data[54] != 0;
    join.round = Get16(data + 55);
    GetBuild(data + 57, join.build);
    const int claimed = Get16(data + 65);
    // The claimed count is trusted no further than the bytes received. A JOIN of 80 bytes claiming
    // 5 hashes has room for (80 - 67) / 4 = 3, so 3 are read, and the flag below stays false
    // because 3 is not 5.
    const int n = std::min({claimed, (length - kJoinFixedBytes) / 4, kMaxJoinLevelHashes});
    join.levelHashes.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) join.levelHashes[static_cast<std::size_t>(i)] = Get32(data + kJoinFixedBytes + 4 * i);
    // Only right behind every hash it claims: a byte of a cut-short list is no word on the level.
    const int after = kJoinFixedBytes + 4 * n;
    join.levelOutOfReach = n == claimed && length > after && data[after] == 1;
}

int EncodeStart(const LockstepHeader& header, const StartMessage& start, uint8_t* out) {
    LockstepHeader h = header;
    h.type = kLockstepStart;
    // The header names seat 0; the seat given to the receiver travels in the body, at byte 23.
    h.seat = 0;
    WriteLockstepHeader(out, h);
    out[22] = static_cast<uint8_t>(start.players);
    out[23] = static_cast<uint8_t>(start.seat);
    out[24] = static_cast<uint8_t>(start.delay);
    out[25] = static_cast<uint8_t>(start.interval);
    Put16(out + 26, start.round);
    Put16(out + 28, start.countdown);
    out[30] = start.lowDetail ? 1 : 0;
    Put32(out + 31, start.seed);
    WriteFixedText(out + 35, 64, start.pack);
    WriteFixedText(out + 99, 64, start.level);
    return kStartBytes;
}

// Only the length is checked, and extra bytes are ignored. The numbers can still be out of range,
// so StartIsSound has to pass before they are used to size or index anything.
bool DecodeStart(const uint8_t* data, int length, StartMessage& start) {
    if (!data || length < kStartBytes) return false;
    start.players = data[22];
    start.seat = data[23];
    start.delay = data[24];
    start.interval = data[25];
    start.round = Get16(data + 26);
    start.countdown = Get16(data + 28);
    start.lowDetail = data[30] != 0;
    start.seed = Get32(data + 31);
    start.pack = ReadFixedText(data + 35, 64);
    start.level = ReadFixedText(data + 99, 64);
    return true;
}

// The interval must equal our own constant because OnStep hashes on multiples of it and
// StepIsWithinReach refuses other steps; with a different interval the two sides' hashes would not
// line up. The seat needs no lower bound when it comes from DecodeStart, which reads it from an
// unsigned byte.
bool StartIsSound(const StartMessage& start) {
    return start.players >= 2 && start.players <= kMaxLockstepSeats && start.seat < start.players && start.delay >= 1 &&
           start.delay <= 16 && start.interval == kHashIntervalSteps;
}

int EncodeLobby(const LockstepHeader& header, const LobbyMessage& lobby, uint8_t* out) {
    LockstepHeader h = header;
    h.type = kLockstepLobby;
    h.seat = 0;
    WriteLockstepHeader(out, h);
    const int seats = std::clamp(lobby.seatCount, 0, kMaxLockstepSeats);
    out[22] = static_cast<uint8_t>(seats);
    out[23] = lobby.levelChosen ? 1 : 0;
    out[24] = static_cast<uint8_t>(lobby.yourSeat);
    WriteFixedText(out + 25, 64, lobby.pack);
    WriteFixedText(out + 89, 64, lobby.level);
    Put32(out + 153, lobby.levelHash);
    WriteRevision(out + 157, lobby.revision);
    // A LOBBY is always 189 + 8 * 38 = 493 bytes, so the unused seats are zeroed rather than sent
    // with whatever the buffer held before.
    std::memset(out + 189, 0, 8 * 38);
    for (int i = 0; i < seats; ++i) {
        uint8_t* entry = out + 189 + 38 * i;
        const LobbySeat& seat = lobby.seats[i];
        entry[0] = static_cast<uint8_t>(i);
        entry[1] = seat.ready ? 1 : 0;
        WriteFixedText(entry + 2, 32, seat.name);
        Put16(entry + 34, seat.roundTrip);
        entry[36] = seat.pathKind;
        entry[37] = seat.member;
    }
    return kLobbyBytes;
}

bool DecodeLobby(const uint8_t* data, int length, LobbyMessage& lobby) {
    if (!data || length < kLobbyBytes) return false;
    lobby.seatCount = std::min<int>(data[22], kMaxLockstepSeats);
    lobby.levelChosen = data[23] != 0;
    lobby.yourSeat = data[24];
    lobby.pack = ReadFixedText(data + 25, 64);
    lobby.level = ReadFixedText(data + 89, 64);
    lobby.levelHash = Get32(data + 153);
    lobby.revision = ReadRevision(data + 157);
    for (int i = 0; i < kMaxLockstepSeats; ++i) {
        LobbySeat& seat = lobby.seats[i];
        // Each seat is reset, even beyond seatCount, so a reused LobbyMessage keeps no player from
        // an earlier LOBBY and empty seats get member 255, not the zero on the wire.
        seat = LobbySeat();
        if (i >= lobby.seatCount) continue;
        const uint8_t* entry = data + 189 + 38 * i;
        seat.ready = entry[1] != 0;
        seat.name = ReadFixedText(entry + 2, 32);
        seat.roundTrip = Get16(entry + 34);
        // A path kind above the known range falls back to 0, unknown.
        seat.pathKind = entry[36] > 4 ? 0 : entry[36];
        seat.member = entry[37];
    }
    return true;
}

// At 18 bytes this is shorter than the common header, so ReadLockstepHeader turns it down and
// DecodeRefused checks the magic itself. The reason takes the seat's place at byte 9, and the
// build starts at byte 10, where other datagrams carry sentAt.
int EncodeRefused(int reason, const uint32_t build[4], uint8_t* out) {
    std::memcpy(out, kMagic, 4);
    Put16(out + 4, kLockstepProtocol);
    Put16(out + 6, 0);
    out[8] = kLockstepRefused;
    out[9] = static_cast<uint8_t>(reason);
    PutBuild(out + 10, build);
    return kRefusedBytes;
}

bool DecodeRefused(const uint8_t* data, int length, RefusedMessage& refused) {
    if (!data || length < kRefusedBytes || std::memcmp(data, kMagic, 4) != 0 || data[8] != kLockstepRefused) return false;
    // The sender's protocol is passed on without being compared, so a refusal can be read even
    // when the two protocols differ.
    refused.protocol = Get16(data + 4);
    refused.reason = data[9];
    GetBuild(data + 10, refused.build);
    return true;
}

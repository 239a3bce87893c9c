// A lockstep datagram from a peer: its header, then every kind's reader on the same bytes. What
// reads is written again and must read back the same; a STEP writes back its own bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "net/LockstepWire.h"

namespace {

// Shared by every encoder below and as large as the longest input accepted. Each check overwrites
// it, so a check must finish decoding or comparing its own message before the next one runs.
uint8_t g_out[1200];

// Compares bytes instead of decoding a second time, so a STEP must have just one written form,
// apart from the two bytes patched below. It decodes its own header and so can run before the
// caller knows whether the input is framed.
void CheckStep(const uint8_t* data, int length) {
    LockstepHeader header;
    StepPause pause;
    StepEntry entries[kMaxLockstepSeats];
    // Starts at a value that is no valid count, so a refusal that forgets to set it to 0 is
    // caught.
    int count = -1;
    if (!DecodeStepPacket(data, length, header, pause, entries, count)) {
        if (count != 0) fuzz::Broken("a refused STEP has no entries");
        return;
    }
    // Must come before the loop: Broken does not return, so a count beyond the array never gets to
    // index entries.
    if (count < 0 || count > kMaxLockstepSeats || pause.paused > 1 || pause.seat >= kMaxLockstepSeats)
        fuzz::Broken("a STEP's pause and entry count are in range");
    for (int i = 0; i < count; ++i)
        if (entries[i].seat >= kMaxLockstepSeats || entries[i].count > kMaxStepInputs)
            fuzz::Broken("a STEP's entries name a seat and carry at most 40 inputs");
    // Equal lengths are required first, so the memcmp below covers exactly the bytes written this
    // time and none left from an earlier message.
    const int written = EncodeStepPacket(header, header.echo, header.held, pause, entries, count, g_out);
    if (written != length) fuzz::Broken("a STEP writes back to its own length");
    // Only the type (a STEP's own) and a zero send time (sent as 1) may differ.
    uint8_t expected[1200];
    std::memcpy(expected, data, static_cast<size_t>(length));
    // Every reader gets the same bytes whatever their type, so the input may carry another type
    // here while the encoder writes a STEP's.
    expected[8] = kLockstepStep;
    // A send time of 0 is all zero bytes and goes out as 1, which changes only byte 10.
    if (header.sentAt == 0) expected[10] = 1;
    if (std::memcmp(expected, g_out, static_cast<size_t>(length)) != 0) fuzz::Broken("a STEP writes back its bytes");
}

// The decoder's result is not looked at, so even a JOIN cut short must leave a message within the
// limits and fit to be written again.
void CheckJoin(const uint8_t* data, int length, const LockstepHeader& header) {
    JoinMessage join;
    DecodeJoin(data, length, join);
    // Each hash takes 4 bytes: 10 bytes after the fixed part allow 2 hashes at most. The length
    // test guards the subtraction, which would turn into a huge size_t if it went negative.
    if (join.levelHashes.size() > kMaxJoinLevelHashes ||
        (length >= kJoinFixedBytes && join.levelHashes.size() > static_cast<size_t>(length - kJoinFixedBytes) / 4) ||
        join.name.size() > 32)
        fuzz::Broken("a JOIN reads no more than it holds");
    const int written = EncodeJoin(header, join, g_out);
    JoinMessage again;
    DecodeJoin(g_out, written, again);
    // The name read back need only be a prefix of the first, so the encoder may shorten it but not
    // alter what it keeps.
    if (again.levelHashes != join.levelHashes || again.ready != join.ready || again.round != join.round ||
        again.levelOutOfReach != join.levelOutOfReach ||
        std::memcmp(again.build, join.build, sizeof join.build) != 0 || join.name.compare(0, again.name.size(), again.name) != 0)
        fuzz::Broken("a JOIN reads back as it was");
}

void CheckStart(const uint8_t* data, int length, const LockstepHeader& header) {
    StartMessage start;
    if (!DecodeStart(data, length, start)) return;
    // Run only to see that it copes with whatever decodes. Its answer is dropped, so an unsound
    // START is still written and read back.
    StartIsSound(start);
    const int written = EncodeStart(header, start, g_out);
    StartMessage again;
    // Numbers must come back exactly, while the pack and level texts may come back shortened. The
    // decode stands first, so the fields are compared only once it has succeeded.
    if (!DecodeStart(g_out, written, again) || again.players != start.players || again.seat != start.seat ||
        again.delay != start.delay || again.interval != start.interval || again.round != start.round ||
        again.countdown != start.countdown || again.lowDetail != start.lowDetail || again.seed != start.seed ||
        start.pack.compare(0, again.pack.size(), again.pack) != 0 ||
        start.level.compare(0, again.level.size(), again.level) != 0)
        fuzz::Broken("a START reads back as it was");
}

void CheckLobby(const uint8_t* data, int length, const LockstepHeader& header) {
    LobbyMessage lobby;
    if (!DecodeLobby(data, length, lobby)) return;
    if (lobby.seatCount < 0 || lobby.seatCount > kMaxLockstepSeats) fuzz::Broken("a LOBBY has at most 8 seats");
    if (!lobby.revision.empty() && lobby.revision.size() != 64) fuzz::Broken("a LOBBY's revision is 64 digits or none");
    const int written = EncodeLobby(header, lobby, g_out);
    LobbyMessage again;
    // Only the low 8 bits of yourSeat are compared, so -1 and 255 count as the same seat.
    if (!DecodeLobby(g_out, written, again) || again.seatCount != lobby.seatCount ||
        again.levelChosen != lobby.levelChosen || again.levelHash != lobby.levelHash ||
        again.revision != lobby.revision || (again.yourSeat & 0xFF) != (lobby.yourSeat & 0xFF))
        fuzz::Broken("a LOBBY reads back as it was");
    // Goes over the whole array and not just seatCount, so seats past the count must also read
    // back alike.
    for (int i = 0; i < kMaxLockstepSeats; ++i) {
        const LobbySeat& a = lobby.seats[i];
        const LobbySeat& b = again.seats[i];
        if (a.pathKind > 4) fuzz::Broken("a seat's path is one of the five kinds");
        if (a.ready != b.ready || a.roundTrip != b.roundTrip || a.pathKind != b.pathKind || a.member != b.member ||
            a.name.compare(0, b.name.size(), b.name) != 0)
            fuzz::Broken("a LOBBY's seats read back as they were");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A datagram is at most what one UDP read gives.
    if (size > 1200) return 0;
    const int length = static_cast<int>(size);
    LockstepHeader header;
    // The result is kept for later because STEP and REFUSED are tried even on bytes without a
    // valid header.
    const bool framed = ReadLockstepHeader(data, length, header);
    CheckStep(data, length);
    // The raw bytes are looked at only after the decoder accepts them, which keeps short inputs
    // from being read past their end. The header's type is compared only when a header was read.
    RefusedMessage refused;
    // A REFUSED is 18 bytes, shorter than the header the others carry.
    if (DecodeRefused(data, length, refused) &&
        (std::memcmp(data, "FYQ1", 4) != 0 || data[8] != kLockstepRefused || (framed && header.type != data[8])))
        fuzz::Broken("a REFUSED carries the magic and says it is one");
    // The remaining checks pass this header to their encoders, so they need one that was really
    // read.
    if (!framed) return 0;
    CheckJoin(data, length, header);
    CheckStart(data, length, header);
    CheckLobby(data, length, header);
    return 0;
}

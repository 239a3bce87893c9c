// A room datagram from a server or a peer: the link's classification, then every room reader on
// the same bytes. What reads is written again and must read back the same; texts come back as
// whole UTF-8, cut to their field; counts stay within what the readers promise.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/JsonLayer.h"
#include "net/RoomWire.h"

namespace {

// The most the room link reads from its inner link at once.
constexpr int kLargestRead = 2048;

// Shared scratch for the checks that write a datagram again. Each write replaces the last, so
// whatever compares against these bytes must do so before the next writer runs. Inputs are capped
// at the same size, so a datagram written back at its own length has room.
uint8_t g_out[kLargestRead];

// The arguments are not interchangeable: the first is the candidate as first read, the second the
// one read back. The second must be valid; the first may be invalid only if its ip is 0, in which
// case the zeros written for it have to come back as a valid candidate.
bool SameCandidate(const WireCandidate& read, const WireCandidate& again) {
    // An address that is neither mapped IPv4 nor zero reads as 0.0.0.0 and writes as zeros.
    return again.valid && again.kind == read.kind && again.ip == read.ip && again.port == read.port &&
           (read.valid || read.ip == 0);
}

bool SameAddress(const NetAddress& a, const NetAddress& b) {
    return a.ip == b.ip && a.port == b.port;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool WholeUtf8(const uint8_t* bytes, int length) {
    // The index moves by whole characters, at the bottom of the loop. An empty text never enters
    // it and counts as whole.
    for (int i = 0; i < length;) {
        const uint8_t b = bytes[i];
        int need = 0;
        // These bounds apply to the byte right after the lead, where the special cases are
        // decided. E0 80 80 fails because 80 is below A0 (overlong), ED A0 80 because A0 is above
        // 9F (a surrogate), and F4 90 80 80 because 90 is above 8F (past U+10FFFF).
        uint8_t lo = 0x80, hi = 0xBF;
        if (b < 0x80) need = 0;
        else if (b >= 0xC2 && b <= 0xDF) need = 1;
        else if (b >= 0xE0 && b <= 0xEF) { need = 2; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
        else if (b >= 0xF0 && b <= 0xF4) { need = 3; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
        else return false;
        // Checked before the continuation bytes are touched, so a character cut off by the end is
        // never read past it. With a two-byte lead as the last byte, i is length - 1, need is 1
        // and 0 bytes remain, so it fails.
        if (need > length - i - 1) return false;
        for (int k = 1; k <= need; ++k) {
            if (bytes[i + k] < lo || bytes[i + k] > hi) return false;
            // The narrowed range was for the second byte alone; the third and fourth take the full
            // 80 to BF.
            lo = 0x80;
            hi = 0xBF;
        }
        i += need + 1;
    }
    return true;
}

// The text of a zero-padded field: its bytes before the first zero.
int TextLength(const uint8_t* field, int width) {
    // A field with no zero in it is full, and its length is the whole width: a text here needs no
    // terminator. The width test comes first so that the byte after the field is not read.
    int n = 0;
    while (n < width && field[n] != 0) ++n;
    return n;
}

// A text read from a field of the given bytes: no zero or lone surrogate in it, and when the
// field held well-formed UTF-8 it reads as exactly that.
void CheckReadText(const CTString& text, const uint8_t* field, int width) {
    const std::u16string_view units = text.View();
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == 0) fuzz::Broken("a text read from a field holds no zero");
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a low one right behind it; the size test comes first, so a
            // high surrogate in the last place fails without looking past the end.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                fuzz::Broken("a text read from a field holds no lone surrogate");
            // Steps over the low half just accepted, which would otherwise reach the branch below
            // and be taken for a lone one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            fuzz::Broken("a text read from a field holds no lone surrogate");
        }
    }
    // The exact comparison is made just for well-formed fields. For a malformed one the text may
    // differ from the bytes, and the checks above are all that is asked of it.
    const int n = TextLength(field, width);
    if (WholeUtf8(field, n) && WideToUtf8(text) != std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(n)))
        fuzz::Broken("a field of whole UTF-8 reads as its own text");
}

// A text written to a field: whole UTF-8, zero-filled; read back it is the text or, when the text
// did not fit, its first characters.
void CheckWrittenText(const CTString& read, const CTString& again, const uint8_t* field, int width) {
    // Takes the text as first read, the text read back and the field as written, so it has to run
    // while the written bytes are still in place.
    const int n = TextLength(field, width);
    if (!WholeUtf8(field, n)) fuzz::Broken("a text field is written as whole UTF-8");
    for (int i = n; i < width; ++i)
        if (field[i] != 0) fuzz::Broken("a text field is zero-filled after its text");
    // substr stops at the end of the first text, so a reread text that is longer than the original
    // fails too: "ab" against "abc" compares "ab" with "abc".
    const std::u16string_view a = read.View();
    const std::u16string_view b = again.View();
    if (a.substr(0, b.size()) != b) fuzz::Broken("a text reads back as itself or its first characters");
    // The fit is measured in UTF-8 bytes, not UTF-16 units: four characters of three bytes each
    // need 12 bytes though they are 4 units. A text of exactly the field's width still counts as
    // fitting.
    if (b.size() < a.size() && WideToUtf8(read).size() <= static_cast<size_t>(width))
        fuzz::Broken("a text that fits its field is written whole");
}

// Type 0 means the link does not take the bytes for a room datagram, and then there is nothing to
// hold it to. For any other type, byte 4 is compared as the version and byte 5 as the type, behind
// the four bytes of magic.
void CheckClassification(const uint8_t* data, int length) {
    const uint8_t type = RoomDatagramType(data, length);
    if (type == 0) return;
    if (length < kRoomHeaderBytes || std::memcmp(data, kRoomMagic, 4) != 0 || data[5] != type)
        fuzz::Broken("a room datagram carries the magic and its own type");
    // Another version passes if the type is a refusal and the datagram is at least as long as a
    // whole one; a shorter refusal on another version must classify as 0.
    if (data[4] != kRoomVersion && (type != kRoomRefused || length < kRoomRefusedBytes))
        fuzz::Broken("only a refusal is heard on another version");
}

// Reads, writes and reads again, then compares field by field. Bytes the reader refuses end the
// check quietly, since refusing is a proper answer; the other checks follow the same pattern.
void CheckOpen(const uint8_t* data, int length) {
    RoomRequest request;
    if (!ReadRoomOpen(data, length, request)) return;
    if (request.candidates.size() > static_cast<size_t>(kRoomMaxRequestCandidates))
        fuzz::Broken("an OPEN carries at most 6 candidates");
    if (request.ticketLength != 0 && request.ticketLength != kRoomTicketBytes)
        fuzz::Broken("an OPEN's ticket is whole or none");
    if (std::strlen(request.roomCode) > static_cast<size_t>(kRoomCodeBytes)) fuzz::Broken("a room code is 8 bytes");
    // The request does not hold its type, so it is taken from the datagram. The reader leaves
    // classification to its caller, so any byte other than ENTER's is written as an OPEN.
    const uint8_t type = data[5] == kRoomEnter ? kRoomEnter : kRoomOpen;
    const int written = WriteRoomOpen(type, request, g_out, sizeof g_out);
    RoomRequest again;
    if (written != kRoomOpenBytes || !ReadRoomOpen(g_out, written, again) || again.nonce != request.nonce ||
        !(again.build == request.build) || again.players != request.players ||
        std::strcmp(again.roomCode, request.roomCode) != 0 || again.candidates.size() != request.candidates.size() ||
        again.ticketLength != request.ticketLength ||
        (request.ticketLength > 0 && std::memcmp(again.ticket, request.ticket, kRoomTicketBytes) != 0))
        fuzz::Broken("an OPEN reads back as it was");
    // The two lists were compared for size above, so one index serves both.
    for (size_t i = 0; i < request.candidates.size(); ++i)
        if (!SameCandidate(request.candidates[i], again.candidates[i]))
            fuzz::Broken("an OPEN's candidates read back as they were");
}

void CheckWelcome(const uint8_t* data, int length) {
    RoomWelcome welcome;
    if (!ReadRoomWelcome(data, length, welcome)) return;
    const int written = WriteRoomWelcome(welcome, g_out, sizeof g_out);
    RoomWelcome again;
    if (written != kRoomWelcomeBytes || !ReadRoomWelcome(g_out, written, again) || again.nonce != welcome.nonce ||
        std::strcmp(again.roomCode, welcome.roomCode) != 0 || again.member != welcome.member ||
        again.capacity != welcome.capacity || std::memcmp(again.token, welcome.token, kRoomTokenBytes) != 0 ||
        again.roomId != welcome.roomId || !SameAddress(again.reflexive, welcome.reflexive))
        fuzz::Broken("a WELCOME reads back as it was");
}

// Besides the round trip, the body written is compared byte for byte with the input's. The header
// is left out because a refusal may arrive on another version, and the comparison ends at the size
// of a whole refusal, so further input bytes are not compared.
void CheckRefused(const uint8_t* data, int length) {
    RoomRefusal refusal;
    if (!ReadRoomRefused(data, length, refusal)) return;
    // This reader must agree with the classifier: whatever it accepts has to be classified as a
    // refusal as well.
    if (RoomDatagramType(data, length) != kRoomRefused) fuzz::Broken("a refusal is classified as one");
    const int written = WriteRoomRefused(refusal, g_out, sizeof g_out);
    RoomRefusal again;
    if (written != kRoomRefusedBytes || !ReadRoomRefused(g_out, written, again) || again.nonce != refusal.nonce ||
        again.reason != refusal.reason || !(again.build == refusal.build) ||
        std::memcmp(g_out + kRoomHeaderBytes, data + kRoomHeaderBytes, kRoomRefusedBytes - kRoomHeaderBytes) != 0)
        fuzz::Broken("a REFUSED reads back as it was");
}

// A ping has two layouts. asksMembers, as read, chooses the writer and the size expected of it,
// and the reread ping must make the same choice; a ping in the old layout that came back as the
// new one would fail.
void CheckPing(const uint8_t* data, int length) {
    RoomPingFields ping;
    if (!ReadRoomPing(data, length, ping)) return;
    const int written = ping.asksMembers
                            ? WriteRoomPing(ping.token, ping.addressesRevision, ping.sendTime, ping.membersRevision,
                                            g_out, sizeof g_out)
                            : WriteRoomPingOld(ping.token, ping.addressesRevision, ping.sendTime, g_out, sizeof g_out);
    RoomPingFields again;
    if (written != (ping.asksMembers ? kRoomPingBytes : kRoomOldPingBytes) || !ReadRoomPing(g_out, written, again) ||
        std::memcmp(g_out + kRoomHeaderBytes, data + kRoomHeaderBytes, static_cast<size_t>(written - kRoomHeaderBytes)) != 0 ||
        again.asksMembers != ping.asksMembers || again.membersRevision != ping.membersRevision)
        fuzz::Broken("a PING reads back as it was");
}

void CheckPong(const uint8_t* data, int length) {
    RoomPongFields pong;
    if (!ReadRoomPong(data, length, pong)) return;
    const int written = WriteRoomPong(pong.sendTime, pong.revision, pong.reflexive, g_out, sizeof g_out);
    RoomPongFields again;
    if (written != kRoomPongBytes || !ReadRoomPong(g_out, written, again) || again.sendTime != pong.sendTime ||
        again.revision != pong.revision || !SameAddress(again.reflexive, pong.reflexive))
        fuzz::Broken("a PONG reads back as it was");
}

void CheckAddresses(const uint8_t* data, int length) {
    uint32_t revision = 0;
    std::vector<AddressesEntry> entries;
    if (!ReadRoomAddresses(data, length, revision, entries)) return;
    // Candidates over all entries, needed for the length sum below.
    size_t listed = 0;
    for (const AddressesEntry& entry : entries) {
        if (entry.candidates.size() > static_cast<size_t>(kRoomMaxListedCandidates))
            fuzz::Broken("an ADDRESSES entry lists at most 8 candidates");
        listed += entry.candidates.size();
    }
    // The length must add up exactly, so trailing bytes are not accepted: 11 fixed bytes, 2 for
    // each entry and kRoomCandidateBytes for each candidate. Two entries with three candidates
    // between them make 11 + 4 + 3 * kRoomCandidateBytes.
    if (entries.size() > 255 ||
        static_cast<size_t>(length) != 11 + 2 * entries.size() + kRoomCandidateBytes * listed)
        fuzz::Broken("an ADDRESSES reads exactly what it holds");
    // The writer keeps to the largest datagram the server sends.
    if (length > kRoomMaxDatagram) return;
    const int written = WriteRoomAddresses(revision, entries, g_out, sizeof g_out);
    uint32_t revisionAgain = 0;
    std::vector<AddressesEntry> again;
    if (written != length || !ReadRoomAddresses(g_out, written, revisionAgain, again) || revisionAgain != revision ||
        again.size() != entries.size())
        fuzz::Broken("an ADDRESSES reads back as it was");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (again[i].member != entries[i].member || again[i].candidates.size() != entries[i].candidates.size())
            fuzz::Broken("an ADDRESSES entry reads back as it was");
        for (size_t c = 0; c < entries[i].candidates.size(); ++c)
            if (!SameCandidate(entries[i].candidates[c], again[i].candidates[c]))
                fuzz::Broken("an ADDRESSES candidate reads back as it was");
    }
}

// A relay's payload is the rest of the datagram, kept to the byte.
void CheckRelay(const uint8_t* data, int length) {
    uint8_t token[kRoomTokenBytes];
    uint8_t member = 0;
    const uint8_t* payload = nullptr;
    // Starts at values no good read leaves behind, so a reader that returns true without setting
    // the payload or its length is caught.
    int payloadLength = -1;
    if (ReadRoomRelay(data, length, token, member, &payload, &payloadLength)) {
        // The payload must point into the datagram itself, not at a copy. A datagram that is all
        // header is allowed and gives length 0.
        if (payload != data + kRoomRelayHeaderBytes || payloadLength != length - kRoomRelayHeaderBytes ||
            payloadLength < 0)
            fuzz::Broken("a RELAY's payload is the rest of the datagram");
        const int written = WriteRoomRelay(token, member, payload, payloadLength, g_out, sizeof g_out);
        // Input can be longer than the largest datagram, up to kLargestRead; the writer's result
        // is then not judged. Otherwise everything after the header must match the input.
        if (length <= kRoomMaxDatagram &&
            (written != length || std::memcmp(g_out + kRoomHeaderBytes, data + kRoomHeaderBytes,
                                              static_cast<size_t>(length - kRoomHeaderBytes)) != 0))
            fuzz::Broken("a RELAY writes back its bytes");
    }
    uint8_t from = 0;
    // Reset so that what the RELAY reader left cannot pass for the RELAYED reader's result. Both
    // readers are tried on the same bytes, whether or not the first accepted them.
    payload = nullptr;
    payloadLength = -1;
    if (ReadRoomRelayed(data, length, from, &payload, &payloadLength)) {
        if (payload != data + kRoomRelayedHeaderBytes || payloadLength != length - kRoomRelayedHeaderBytes ||
            payloadLength < 0)
            fuzz::Broken("a RELAYED's payload is the rest of the datagram");
        const int written = WriteRoomRelayed(from, payload, payloadLength, g_out, sizeof g_out);
        if (length <= kRoomMaxDatagram &&
            (written != length || std::memcmp(g_out + kRoomHeaderBytes, data + kRoomHeaderBytes,
                                              static_cast<size_t>(length - kRoomHeaderBytes)) != 0))
            fuzz::Broken("a RELAYED writes back its bytes");
    }
}

void CheckLeave(const uint8_t* data, int length) {
    uint8_t token[kRoomTokenBytes];
    if (!ReadRoomLeave(data, length, token)) return;
    const int written = WriteRoomLeave(token, g_out, sizeof g_out);
    // The token is the whole of what was read, so comparing the written bytes with the input's
    // stands in for a second read.
    if (written != kRoomLeaveBytes || std::memcmp(g_out + kRoomHeaderBytes, data + kRoomHeaderBytes, kRoomTokenBytes) != 0)
        fuzz::Broken("a LEAVE writes back its token");
}

void CheckProbe(const uint8_t* data, int length) {
    RoomProbe probe;
    if (!ReadRoomProbe(data, length, probe)) return;
    // Probe and answer share a reader but differ in size, so the type decides both what is written
    // and the length expected. Anything not classified as an answer, type 0 included, is written
    // as a plain probe.
    const uint8_t type = RoomDatagramType(data, length) == kRoomProbeAnswer ? kRoomProbeAnswer : kRoomProbeType;
    const int written = WriteRoomProbe(type, probe, g_out, sizeof g_out);
    RoomProbe again;
    if (written != (type == kRoomProbeAnswer ? kRoomProbeAnswerBytes : kRoomProbeBytes) ||
        !ReadRoomProbe(g_out, written, again) || again.roomId != probe.roomId || again.from != probe.from ||
        again.to != probe.to || again.candidate != probe.candidate || again.sequence != probe.sequence ||
        again.sendTime != probe.sendTime || !SameAddress(again.seen, probe.seen) || again.wait != probe.wait)
        fuzz::Broken("a PROBE reads back as it was");
}

void CheckEcho(const uint8_t* data, int length) {
    RoomEcho echo;
    if (ReadRoomEcho(data, length, echo)) {
        const int written = WriteRoomEcho(echo, g_out, sizeof g_out);
        RoomEcho again;
        if (written != kRoomEchoBytes || !ReadRoomEcho(g_out, written, again) || again.nonce != echo.nonce ||
            !(again.build == echo.build) || again.sendTime != echo.sendTime)
            fuzz::Broken("an ECHO reads back as it was");
    }
    // The answer is tried even if the bytes already read as an ECHO, because neither reader is
    // relied on to tell the two apart.
    RoomEchoReply reply;
    if (ReadRoomEchoAnswer(data, length, reply)) {
        const int written = WriteRoomEchoAnswer(reply.nonce, reply.sendTime, reply.reflexive, g_out, sizeof g_out);
        RoomEchoReply again;
        if (written != kRoomEchoAnswerBytes || !ReadRoomEchoAnswer(g_out, written, again) ||
            again.nonce != reply.nonce || again.sendTime != reply.sendTime ||
            !SameAddress(again.reflexive, reply.reflexive))
            fuzz::Broken("an ECHO ANSWER reads back as it was");
    }
}

void CheckDescribe(const uint8_t* data, int length) {
    uint8_t token[kRoomTokenBytes];
    RoomDescription description;
    if (!ReadRoomDescribe(data, length, token, description)) return;
    // Offsets of the three text fields, which lie back to back. They are used on the input and on
    // the written datagram alike, so they must follow the wire layout if a field moves or changes
    // width.
    constexpr int kHost = 30, kLevel = kHost + kRoomNameField, kPack = kLevel + kRoomLevelField;
    CheckReadText(description.hostName, data + kHost, kRoomNameField);
    CheckReadText(description.levelName, data + kLevel, kRoomLevelField);
    CheckReadText(description.packTitle, data + kPack, kRoomNameField);
    const int written = WriteRoomDescribe(token, description, g_out, sizeof g_out);
    uint8_t tokenAgain[kRoomTokenBytes];
    RoomDescription again;
    // The three texts are left out of this comparison because a text may properly come back
    // shortened; they are judged separately below.
    if (written != kRoomDescribeBytes || !ReadRoomDescribe(g_out, written, tokenAgain, again) ||
        std::memcmp(token, tokenAgain, kRoomTokenBytes) != 0 || again.flags != description.flags ||
        again.players != description.players || again.hostTrip != description.hostTrip ||
        again.levelHash != description.levelHash)
        fuzz::Broken("a DESCRIBE reads back as it was");
    CheckWrittenText(description.hostName, again.hostName, g_out + kHost, kRoomNameField);
    CheckWrittenText(description.levelName, again.levelName, g_out + kLevel, kRoomLevelField);
    CheckWrittenText(description.packTitle, again.packTitle, g_out + kPack, kRoomNameField);
}

void CheckMemberNames(const uint8_t* data, int length) {
    uint32_t revision = 0;
    std::vector<MemberName> names;
    if (!ReadRoomMemberNames(data, length, revision, names)) return;
    // Same exact sum as for ADDRESSES, with entries of fixed size: three names make 11 + 3 *
    // kRoomMemberEntryBytes.
    if (names.size() > 255 || static_cast<size_t>(length) != 11 + kRoomMemberEntryBytes * names.size())
        fuzz::Broken("a MEMBERS reads exactly what it holds");
    // A name starts 2 bytes into its entry, so the second entry's name is at 11 +
    // kRoomMemberEntryBytes + 2.
    for (size_t i = 0; i < names.size(); ++i)
        CheckReadText(names[i].name, data + 11 + kRoomMemberEntryBytes * i + 2, kRoomNameField);
    if (length > kRoomMaxDatagram) return;
    const int written = WriteRoomMemberNames(revision, names, g_out, sizeof g_out);
    uint32_t revisionAgain = 0;
    std::vector<MemberName> again;
    if (written != length || !ReadRoomMemberNames(g_out, written, revisionAgain, again) ||
        revisionAgain != revision || again.size() != names.size())
        fuzz::Broken("a MEMBERS reads back as it was");
    // For an entry that is not vouched for, an empty text stands in as the original, so the name
    // read back must be empty too.
    for (size_t i = 0; i < names.size(); ++i) {
        if (again[i].member != names[i].member || again[i].vouched != names[i].vouched)
            fuzz::Broken("a MEMBERS entry reads back as it was");
        // Only a vouched name goes back on the wire.
        CheckWrittenText(names[i].vouched ? names[i].name : CTString(), again[i].name,
                         g_out + 11 + kRoomMemberEntryBytes * i + 2, kRoomNameField);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keeps the length within what the link can read at once and within the output buffer, and
    // makes the cast to int below exact.
    if (size > static_cast<size_t>(kLargestRead)) return 0;
    const int length = static_cast<int>(size);
    CheckClassification(data, length);
    // Readers trust the caller's classification, so each must hold on any bytes.
    CheckOpen(data, length);
    // The order of the checks does not matter: each reads the input afresh and fills the shared
    // buffer before looking at it.
    CheckWelcome(data, length);
    CheckRefused(data, length);
    CheckPing(data, length);
    CheckPong(data, length);
    CheckAddresses(data, length);
    CheckRelay(data, length);
    CheckLeave(data, length);
    CheckProbe(data, length);
    CheckEcho(data, length);
    CheckDescribe(data, length);
    CheckMemberNames(data, length);
    return 0;
}

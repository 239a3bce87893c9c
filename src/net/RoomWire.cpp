/*
 * Turns room messages into datagrams and back. Each Write function builds its message with a
 * RoomWriter in the caller's buffer, and the matching Read function takes the same fields in the
 * same order with a RoomReader, so the two must change together. Both helpers remember the first
 * field that does not fit; later writes then do nothing and later reads give zeros, which lets a
 * message be checked once, at its end. A receiver sorts datagrams with RoomDatagramType before it
 * picks a reader, since the readers, but for those of refusals and probes, do not look at the
 * type.
 */
#include "net/RoomWire.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/JsonLayer.h"
#include "foundation/VersionNumber.h"

const char* CandidateKindName(uint8_t kind) {
    switch (kind) {
        case kCandidateLan: return "lan";
        case kCandidateSeen: return "seen";
        case kCandidateMapped: return "mapped";
        case kCandidateHome: return "home";
        case kCandidateReflexive: return "reflexive";
        // A candidate's kind comes off the wire as an unchecked byte, so values outside the list
        // need a name too.
        default: return "?";
    }
}

bool WireBuild::operator==(const WireBuild& other) const {
    return std::equal(part, part + 4, other.part);
}

bool WireBuild::operator<(const WireBuild& other) const {
    return std::lexicographical_compare(part, part + 4, other.part, other.part + 4);
}

bool RoomDescription::operator==(const RoomDescription& other) const {
    // These are the same seven fields that WriteRoomDescribe sends. A field added there belongs
    // here too, or two descriptions that differ only in it would compare as equal.
    return flags == other.flags && players == other.players && hostTrip == other.hostTrip &&
           levelHash == other.levelHash && hostName == other.hostName && levelName == other.levelName &&
           packTitle == other.packTitle;
}

// Writer ----------------------------------------------------------------------------------------

RoomWriter::RoomWriter(uint8_t* buffer, int capacity)
    : buffer_(buffer), capacity_(capacity < 0 ? 0 : capacity), ok_(buffer != nullptr) {}

// Every write asks here first. One refusal clears ok_ for good, so a short field after a long one
// that did not fit cannot slip in and shift the layout. Comparing with the space left, rather than
// adding bytes to length_, keeps a huge count from overflowing.
bool RoomWriter::Room(int bytes) {
    if (!ok_ || bytes < 0 || bytes > capacity_ - length_) {
        ok_ = false;
        return false;
    }
    return true;
}

// Six bytes: the magic at 0 to 3, the version at 4 and the type at 5. RoomDatagramType and
// ReadRoomRefused look at these offsets directly.
void RoomWriter::WriteHeader(uint8_t type) {
    WriteBlock(kRoomMagic, 4);
    WriteByte(kRoomVersion);
    WriteByte(type);
}

void RoomWriter::WriteByte(uint8_t value) {
    if (Room(1)) buffer_[length_++] = value;
}

void RoomWriter::WriteU16(uint16_t value) {
    // Room for the whole number is checked before its first byte, so a number is written entirely
    // or not at all.
    if (!Room(2)) return;
    // Low byte first: 0x1234 goes out as 34 12, whatever the byte order of the machine.
    buffer_[length_++] = static_cast<uint8_t>(value);
    buffer_[length_++] = static_cast<uint8_t>(value >> 8);
}

void RoomWriter::WriteU32(uint32_t value) {
    if (!Room(4)) return;
    for (int i = 0; i < 4; ++i) buffer_[length_++] = static_cast<uint8_t>(value >> (8 * i));
}

void RoomWriter::WriteU64(uint64_t value) {
    if (!Room(8)) return;
    for (int i = 0; i < 8; ++i) buffer_[length_++] = static_cast<uint8_t>(value >> (8 * i));
}

void RoomWriter::WriteBlock(const void* bytes, int length) {
    if (!Room(length)) return;
    // An empty block may come with a null pointer, as a relay without payload does, and memcpy
    // must not be given one even for zero bytes.
    if (length > 0) std::memcpy(buffer_ + length_, bytes, static_cast<std::size_t>(length));
    length_ += length;
}

void RoomWriter::WriteAddress(uint32_t ip, uint16_t port) {
    // Checked for both parts together, so that an address never goes out without its port.
    if (!Room(kRoomAddressBytes)) return;
    uint8_t field[16] = {};
    if (ip != 0) {
        field[10] = 0xFF;
        field[11] = 0xFF;
        field[12] = static_cast<uint8_t>(ip >> 24);
        field[13] = static_cast<uint8_t>(ip >> 16);
        field[14] = static_cast<uint8_t>(ip >> 8);
        field[15] = static_cast<uint8_t>(ip);
    }
    WriteBlock(field, 16);
    WriteU16(port);
}

void RoomWriter::WriteBuild(const WireBuild& build) {
    for (uint16_t part : build.part) WriteU16(part);
}

void RoomWriter::WriteCandidate(const WireCandidate& candidate) {
    WriteByte(candidate.kind);
    WriteAddress(candidate.ip, candidate.port);
}

// Fills with zeros up to an absolute offset in the datagram. If the fields have already passed
// that offset, the difference is negative and Room fails the writer, so an overlong message is not
// sent with its later fields shifted.
void RoomWriter::PadTo(int offset) {
    if (!Room(offset - length_)) return;
    std::memset(buffer_ + length_, 0, static_cast<std::size_t>(offset - length_));
    length_ = offset;
}

// Fills a field of exactly width bytes, zero-padded. A text that takes up the whole width has no
// terminating zero; ReadText allows for that.
void RoomWriter::WriteText(const CTString& text, int width) {
    if (!Room(width)) return;
    const std::string utf8 = WideToUtf8(text);
    // With width 4, "abcé" is the five bytes 61 62 63 C3 A9. The cut starts at 4, where A9
    // continues a character, and moves to 3, where C3 starts one, so "abc" and one zero are
    // written.
    int cut = static_cast<int>(utf8.size());
    if (cut > width) {
        cut = width;
        // Step back over continuation bytes so that only whole characters remain.
        while (cut > 0 && (static_cast<uint8_t>(utf8[static_cast<std::size_t>(cut)]) & 0xC0) == 0x80) --cut;
    }
    std::memcpy(buffer_ + length_, utf8.data(), static_cast<std::size_t>(cut));
    std::memset(buffer_ + length_ + cut, 0, static_cast<std::size_t>(width - cut));
    length_ += width;
}

// Reader ----------------------------------------------------------------------------------------

RoomReader::RoomReader(const uint8_t* bytes, int size, int position)
    : bytes_(bytes), size_(size), position_(position), ok_(bytes != nullptr && size >= 0 && position <= size) {}

// The reader's counterpart of Room: the first read past the end clears ok_ for good, and every
// later read then gives zeros, even one that would have fitted.
bool RoomReader::Has(int bytes) {
    if (!ok_ || bytes > size_ - position_) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t RoomReader::ReadByte() {
    // The 0 given on failure looks like a real 0, so callers must ask Ok() before they trust what
    // they read.
    return Has(1) ? bytes_[position_++] : 0;
}

uint16_t RoomReader::ReadU16() {
    if (!Has(2)) return 0;
    const uint16_t value = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

uint32_t RoomReader::ReadU32() {
    if (!Has(4)) return 0;
    uint32_t value = 0;
    // Widened before the shift, as a byte would otherwise become a signed int, and 0x80 or more
    // shifted by 24 does not fit in one.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[position_ + i]) << (8 * i);
    position_ += 4;
    return value;
}

uint64_t RoomReader::ReadU64() {
    if (!Has(8)) return 0;
    uint64_t value = 0;
    // The 64-bit cast is needed here: shifts go up to 56, more than a 32-bit value allows.
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes_[position_ + i]) << (8 * i);
    position_ += 8;
    return value;
}

void RoomReader::ReadBlock(void* out, int length) {
    if (!Has(length)) {
        // Clears the whole output on failure, so callers with uninitialised buffers, such as field
        // in ReadAddress, never go on to use stray bytes.
        if (length > 0) std::memset(out, 0, static_cast<std::size_t>(length));
        return;
    }
    std::memcpy(out, bytes_ + position_, static_cast<std::size_t>(length));
    position_ += length;
}

// Reads what WriteAddress wrote. The port is taken in any case, but ip is set only for the mapped
// form; other 16-byte values leave it as NetAddress starts out. Such a value does not fail the
// reader: it shows only in valid, which callers may leave null.
NetAddress RoomReader::ReadAddress(bool* valid) {
    uint8_t field[16];
    ReadBlock(field, 16);
    NetAddress address;
    address.port = ReadU16();
    bool mapped = true;
    bool zero = true;
    // Bytes 0 to 9 must be 0 and bytes 10 and 11 must be FF for the mapped form; bytes 12 to 15
    // are the address and may hold anything. An all-zero field fails the FF test, so it needs its
    // own flag.
    for (int i = 0; i < 16; ++i) {
        if (field[i] != 0) zero = false;
        const uint8_t want = (i == 10 || i == 11) ? 0xFF : 0;
        if (i < 12 && field[i] != want) mapped = false;
    }
    if (mapped) {
        address.ip = static_cast<uint32_t>(field[12]) << 24 | static_cast<uint32_t>(field[13]) << 16 |
                     static_cast<uint32_t>(field[14]) << 8 | field[15];
    }
    // A read past the end leaves field zeroed and would pass as "no address", hence the test of
    // ok_ as well.
    if (valid) *valid = ok_ && (zero || mapped);
    return address;
}

WireBuild RoomReader::ReadBuild() {
    WireBuild build;
    for (uint16_t& part : build.part) part = ReadU16();
    return build;
}

WireCandidate RoomReader::ReadCandidate() {
    WireCandidate candidate;
    candidate.kind = ReadByte();
    // A candidate with an address of another form is kept and marked through valid, so that one
    // odd candidate does not cost the whole message.
    const NetAddress address = ReadAddress(&candidate.valid);
    candidate.ip = address.ip;
    candidate.port = address.port;
    return candidate;
}

CTString RoomReader::ReadText(int width) {
    std::string bytes(static_cast<std::size_t>(width > 0 ? width : 0), '\0');
    ReadBlock(bytes.data(), width);
    // Cuts at the first padding zero. If the field is full and has none, strlen stops at the
    // terminator std::string keeps after its last byte, so the read stays within the string.
    bytes.resize(std::strlen(bytes.c_str()));
    return Utf8ToWide(bytes);
}

// Messages --------------------------------------------------------------------------------------

uint8_t RoomDatagramType(const uint8_t* bytes, int length) {
    // The length is tested before any byte is compared, so a datagram shorter than a header is
    // never read past its end. 0 stands for "not one of ours".
    if (bytes == nullptr || length < kRoomHeaderBytes || std::memcmp(bytes, kRoomMagic, 4) != 0) return 0;
    // A type byte of 0 is turned away here, because it could not be told from the 0 that means no
    // match.
    if (bytes[4] == kRoomVersion && bytes[5] != 0) return bytes[5];
    // With another version byte only a refusal gets through, and only at full length. That way a
    // peer of a different version can still be told why it was turned down, while its other
    // messages are ignored.
    if (length >= kRoomRefusedBytes && bytes[5] == kRoomRefused) return kRoomRefused;
    return 0;
}

namespace {

// An 8-character code fills its field and leaves no zero on the wire, so the array has one byte
// more and is always terminated here.
void ReadCode(RoomReader& reader, char code[kRoomCodeBytes + 1]) {
    reader.ReadBlock(code, kRoomCodeBytes);
    code[kRoomCodeBytes] = 0;
}

// The code as ASCII up to its first zero, zero-padded to 8 bytes.
void WriteCode(RoomWriter& writer, const char* code) {
    char field[kRoomCodeBytes] = {};
    for (int i = 0; i < kRoomCodeBytes && code[i] != 0; ++i) field[i] = code[i];
    writer.WriteBlock(field, kRoomCodeBytes);
}

}  // namespace

// Writes a request of one fixed size. The list of candidates varies in length, so the ticket is
// put at a fixed offset behind it and the rest is padded with zeros.
int WriteRoomOpen(uint8_t type, const RoomRequest& request, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(type);
    writer.WriteU64(request.nonce);
    writer.WriteBuild(request.build);
    writer.WriteByte(request.players);
    WriteCode(writer, request.roomCode);
    // Candidates beyond the limit are dropped from the end of the list, so the ones that matter
    // most should come first.
    const int count = std::min<int>(static_cast<int>(request.candidates.size()), kRoomMaxRequestCandidates);
    writer.WriteByte(static_cast<uint8_t>(count));
    for (int i = 0; i < count; ++i) writer.WriteCandidate(request.candidates[static_cast<std::size_t>(i)]);
    // The fields before the candidates take 32 bytes and each candidate 19, so six end at 146 and
    // are followed by 14 zeros. Seven would end at 165, and PadTo would fail the writer. Raising
    // the limit therefore means moving this offset, here and in ReadRoomOpen.
    writer.PadTo(160);
    // The length itself is not sent. A shorter ticket is padded with zeros, and the clamp keeps
    // the copy within the local array.
    const int ticketLength = std::clamp(request.ticketLength, 0, kRoomTicketBytes);
    uint8_t ticket[kRoomTicketBytes] = {};
    std::memcpy(ticket, request.ticket, static_cast<std::size_t>(ticketLength));
    writer.WriteBlock(ticket, kRoomTicketBytes);
    writer.PadTo(kRoomOpenBytes);
    return writer.Finish();
}

// On false, out may be partly filled and must not be used. Bytes after kRoomOpenBytes are ignored.
bool ReadRoomOpen(const uint8_t* bytes, int length, RoomRequest& out) {
    out = RoomRequest();
    if (length < kRoomOpenBytes) return false;
    RoomReader reader(bytes, length);
    out.nonce = reader.ReadU64();
    out.build = reader.ReadBuild();
    out.players = reader.ReadByte();
    ReadCode(reader, out.roomCode);
    const int count = reader.ReadByte();
    // Tested before the loop, so a count byte of up to 255 cannot make the list grow past the
    // limit.
    if (count > kRoomMaxRequestCandidates) return false;
    for (int i = 0; i < count; ++i) out.candidates.push_back(reader.ReadCandidate());
    // A second reader, since the first stops wherever the candidates end: at 51 after one, at 89
    // after three. Both have to be asked for Ok() below.
    RoomReader ticket(bytes, length, 160);
    ticket.ReadBlock(out.ticket, kRoomTicketBytes);
    // Only presence can be told from the wire: a first byte of 0 means no ticket, and any other
    // gives the full width, padding included.
    out.ticketLength = out.ticket[0] != 0 ? kRoomTicketBytes : 0;
    return reader.Ok() && ticket.Ok();
}

int WriteRoomWelcome(const RoomWelcome& welcome, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomWelcomeType);
    writer.WriteU64(welcome.nonce);
    WriteCode(writer, welcome.roomCode);
    writer.WriteByte(welcome.member);
    writer.WriteByte(welcome.capacity);
    writer.WriteBlock(welcome.token, kRoomTokenBytes);
    writer.WriteU64(welcome.roomId);
    writer.WriteAddress(welcome.reflexive);
    return writer.Finish();
}

bool ReadRoomWelcome(const uint8_t* bytes, int length, RoomWelcome& out) {
    out = RoomWelcome();
    RoomReader reader(bytes, length);
    out.nonce = reader.ReadU64();
    ReadCode(reader, out.roomCode);
    out.member = reader.ReadByte();
    out.capacity = reader.ReadByte();
    reader.ReadBlock(out.token, kRoomTokenBytes);
    out.roomId = reader.ReadU64();
    // No valid flag is asked for, so an address of another form does not fail the welcome; only a
    // datagram that is too short does.
    out.reflexive = reader.ReadAddress(nullptr);
    return reader.Ok();
}

int WriteRoomRefused(const RoomRefusal& refusal, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomRefused);
    writer.WriteU64(refusal.nonce);
    writer.WriteByte(refusal.reason);
    writer.WriteBuild(refusal.build);
    return writer.Finish();
}

bool ReadRoomRefused(const uint8_t* bytes, int length, RoomRefusal& out) {
    // Checks magic and type itself, so it also works on a datagram that has not been through
    // RoomDatagramType. The build that follows the reason is read the same way for every version,
    // so its place must not change.
    out = RoomRefusal();
    // A refusal is heard whatever its version byte.
    if (bytes == nullptr || length < kRoomRefusedBytes || std::memcmp(bytes, kRoomMagic, 4) != 0 ||
        bytes[5] != kRoomRefused)
        return false;
    RoomReader reader(bytes, length);
    out.nonce = reader.ReadU64();
    out.reason = reader.ReadByte();
    out.build = reader.ReadBuild();
    return reader.Ok();
}

namespace {

// The part both forms of ping share. Keeping it in one place makes the longer ping the old one
// plus four bytes at the end, which ReadRoomPing relies on.
void WritePingFields(RoomWriter& writer, const uint8_t token[kRoomTokenBytes], uint32_t addressesRevision,
                     uint32_t sendTime) {
    writer.WriteHeader(kRoomPing);
    writer.WriteBlock(token, kRoomTokenBytes);
    writer.WriteU32(addressesRevision);
    writer.WriteU32(sendTime);
}

}  // namespace

int WriteRoomPing(const uint8_t token[kRoomTokenBytes], uint32_t addressesRevision, uint32_t sendTime,
                  uint32_t membersRevision, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    WritePingFields(writer, token, addressesRevision, sendTime);
    writer.WriteU32(membersRevision);
    return writer.Finish();
}

// Leaves out the members revision, and the shorter length is what tells the receiver so.
int WriteRoomPingOld(const uint8_t token[kRoomTokenBytes], uint32_t addressesRevision, uint32_t sendTime,
                     uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    WritePingFields(writer, token, addressesRevision, sendTime);
    return writer.Finish();
}

bool ReadRoomPing(const uint8_t* bytes, int length, RoomPingFields& out) {
    out = RoomPingFields();
    if (length < kRoomOldPingBytes) return false;
    RoomReader reader(bytes, length);
    reader.ReadBlock(out.token, kRoomTokenBytes);
    out.addressesRevision = reader.ReadU32();
    out.sendTime = reader.ReadU32();
    // The length decides which form this is. For the old one, asksMembers keeps its initial value,
    // so a missing revision is not mistaken for a revision of 0.
    if (length >= kRoomPingBytes) {
        out.membersRevision = reader.ReadU32();
        out.asksMembers = true;
    }
    return reader.Ok();
}

int WriteRoomPong(uint32_t sendTime, uint32_t revision, const NetAddress& reflexive, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomPong);
    writer.WriteU32(sendTime);
    writer.WriteU32(revision);
    writer.WriteAddress(reflexive);
    return writer.Finish();
}

bool ReadRoomPong(const uint8_t* bytes, int length, RoomPongFields& out) {
    out = RoomPongFields();
    RoomReader reader(bytes, length);
    out.sendTime = reader.ReadU32();
    out.revision = reader.ReadU32();
    out.reflexive = reader.ReadAddress(nullptr);
    return reader.Ok();
}

int WriteRoomAddresses(uint32_t revision, const std::vector<AddressesEntry>& entries, uint8_t* buffer, int capacity) {
    // A larger buffer does not allow a larger datagram: a list that passes kRoomMaxDatagram fails
    // the writer as a whole and is not cut short.
    RoomWriter writer(buffer, std::min(capacity, kRoomMaxDatagram));
    writer.WriteHeader(kRoomAddresses);
    writer.WriteU32(revision);
    // The number of entries has to fit in one byte; 256 would be sent as 0.
    if (entries.size() > 255) return 0;
    writer.WriteByte(static_cast<uint8_t>(entries.size()));
    for (const AddressesEntry& entry : entries) {
        const int count = std::min<int>(static_cast<int>(entry.candidates.size()), kRoomMaxListedCandidates);
        writer.WriteByte(entry.member);
        writer.WriteByte(static_cast<uint8_t>(count));
        for (int i = 0; i < count; ++i) writer.WriteCandidate(entry.candidates[static_cast<std::size_t>(i)]);
    }
    return writer.Finish();
}

// Reads 11 bytes of header, revision and count, then 2 bytes per entry and 19 per candidate. Two
// entries with three and one candidates make 11 + 59 + 21 = 91 bytes. On false, revision and
// entries may already hold part of the message.
bool ReadRoomAddresses(const uint8_t* bytes, int length, uint32_t& revision, std::vector<AddressesEntry>& entries) {
    entries.clear();
    RoomReader reader(bytes, length);
    revision = reader.ReadU32();
    const int count = reader.ReadByte();
    for (int i = 0; i < count && reader.Ok(); ++i) {
        AddressesEntry entry;
        entry.member = reader.ReadByte();
        const int candidates = reader.ReadByte();
        // A count above the limit rejects the message, where the writer cuts its own list to the
        // same limit.
        if (candidates > kRoomMaxListedCandidates) return false;
        for (int c = 0; c < candidates; ++c) entry.candidates.push_back(reader.ReadCandidate());
        if (!reader.Ok()) return false;
        entries.push_back(std::move(entry));
    }
    // The entries must end exactly where the datagram does.
    return reader.Ok() && reader.Remaining() == 0;
}

int WriteRoomRelay(const uint8_t token[kRoomTokenBytes], uint8_t member, const uint8_t* payload, int length,
                   uint8_t* buffer, int capacity) {
    // An empty payload is allowed, with or without a pointer. The sum is held to the datagram
    // limit here because the writer knows only the buffer's capacity.
    if (length < 0 || (length > 0 && payload == nullptr) || kRoomRelayHeaderBytes + length > kRoomMaxDatagram)
        return 0;
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomRelay);
    writer.WriteBlock(token, kRoomTokenBytes);
    writer.WriteByte(member);
    writer.WriteBlock(payload, length);
    return writer.Finish();
}

// The payload is not copied: the pointer leads into bytes and lasts only as long as that buffer.
// Its length is whatever follows the header and may be 0. On false, payload and payloadLength are
// left untouched.
bool ReadRoomRelay(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes], uint8_t& member,
                   const uint8_t** payload, int* payloadLength) {
    RoomReader reader(bytes, length);
    reader.ReadBlock(token, kRoomTokenBytes);
    member = reader.ReadByte();
    if (!reader.Ok()) return false;
    *payload = bytes + kRoomRelayHeaderBytes;
    *payloadLength = length - kRoomRelayHeaderBytes;
    return true;
}

int WriteRoomRelayed(uint8_t fromMember, const uint8_t* payload, int length, uint8_t* buffer, int capacity) {
    if (length < 0 || (length > 0 && payload == nullptr) || kRoomRelayedHeaderBytes + length > kRoomMaxDatagram)
        return 0;
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomRelayed);
    writer.WriteByte(fromMember);
    writer.WriteBlock(payload, length);
    return writer.Finish();
}

// As in ReadRoomRelay, the payload points into the received datagram. Here only the sender's
// number comes before it, with no token.
bool ReadRoomRelayed(const uint8_t* bytes, int length, uint8_t& fromMember, const uint8_t** payload,
                     int* payloadLength) {
    RoomReader reader(bytes, length);
    fromMember = reader.ReadByte();
    if (!reader.Ok()) return false;
    *payload = bytes + kRoomRelayedHeaderBytes;
    *payloadLength = length - kRoomRelayedHeaderBytes;
    return true;
}

int WriteRoomLeave(const uint8_t token[kRoomTokenBytes], uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomLeave);
    writer.WriteBlock(token, kRoomTokenBytes);
    return writer.Finish();
}

bool ReadRoomLeave(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes]) {
    RoomReader reader(bytes, length);
    reader.ReadBlock(token, kRoomTokenBytes);
    return reader.Ok();
}

int WriteRoomProbe(uint8_t type, const RoomProbe& probe, uint8_t* buffer, int capacity) {
    // Both kinds share one layout, but other types would give a message that no reader expects, so
    // nothing is written for them.
    if (type != kRoomProbeType && type != kRoomProbeAnswer) return 0;
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(type);
    writer.WriteU64(probe.roomId);
    writer.WriteByte(probe.from);
    writer.WriteByte(probe.to);
    writer.WriteByte(probe.candidate);
    writer.WriteU32(probe.sequence);
    writer.WriteU32(probe.sendTime);
    // Only an answer carries what its sender saw and its wait, so it is 22 bytes longer than the
    // probe.
    if (type == kRoomProbeAnswer) {
        writer.WriteAddress(probe.seen);
        writer.WriteU32(probe.wait);
    }
    return writer.Finish();
}

bool ReadRoomProbe(const uint8_t* bytes, int length, RoomProbe& out) {
    out = RoomProbe();
    RoomReader reader(bytes, length);
    out.roomId = reader.ReadU64();
    out.from = reader.ReadByte();
    out.to = reader.ReadByte();
    out.candidate = reader.ReadByte();
    out.sequence = reader.ReadU32();
    out.sendTime = reader.ReadU32();
    // The type is taken from the datagram itself. In a plain probe, seen and wait keep their
    // initial values, and extra bytes at its end are not read as an answer.
    if (RoomDatagramType(bytes, length) == kRoomProbeAnswer) {
        out.seen = reader.ReadAddress(nullptr);
        out.wait = reader.ReadU32();
    }
    return reader.Ok();
}

int WriteRoomEcho(const RoomEcho& echo, uint8_t* buffer, int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomEchoType);
    writer.WriteU64(echo.nonce);
    writer.WriteBuild(echo.build);
    writer.WriteU32(echo.sendTime);
    writer.PadTo(kRoomEchoBytes);
    return writer.Finish();
}

bool ReadRoomEcho(const uint8_t* bytes, int length, RoomEcho& out) {
    out = RoomEcho();
    // The padding is part of the message: an echo that holds every field but is shorter than the
    // padded size is turned down.
    if (length < kRoomEchoBytes) return false;
    RoomReader reader(bytes, length);
    out.nonce = reader.ReadU64();
    out.build = reader.ReadBuild();
    out.sendTime = reader.ReadU32();
    return reader.Ok();
}

int WriteRoomEchoAnswer(uint64_t nonce, uint32_t sendTime, const NetAddress& reflexive, uint8_t* buffer,
                        int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomEchoAnswer);
    writer.WriteU64(nonce);
    writer.WriteU32(sendTime);
    writer.WriteAddress(reflexive);
    return writer.Finish();
}

bool ReadRoomEchoAnswer(const uint8_t* bytes, int length, RoomEchoReply& out) {
    out = RoomEchoReply();
    RoomReader reader(bytes, length);
    out.nonce = reader.ReadU64();
    out.sendTime = reader.ReadU32();
    out.reflexive = reader.ReadAddress(nullptr);
    return reader.Ok();
}

int WriteRoomDescribe(const uint8_t token[kRoomTokenBytes], const RoomDescription& description, uint8_t* buffer,
                      int capacity) {
    RoomWriter writer(buffer, capacity);
    writer.WriteHeader(kRoomDescribe);
    writer.WriteBlock(token, kRoomTokenBytes);
    writer.WriteByte(description.flags);
    writer.WriteByte(description.players);
    writer.WriteU16(description.hostTrip);
    writer.WriteU32(description.levelHash);
    // Each text takes its full field however short it is, so the message has one size and
    // ReadRoomDescribe can check the length once, up front.
    writer.WriteText(description.hostName, kRoomNameField);
    writer.WriteText(description.levelName, kRoomLevelField);
    writer.WriteText(description.packTitle, kRoomNameField);
    return writer.Finish();
}

bool ReadRoomDescribe(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes], RoomDescription& out) {
    out = RoomDescription();
    if (length < kRoomDescribeBytes) {
        // The token is the caller's array, so it is cleared on this early return too, as ReadBlock
        // would do on a failed read.
        std::memset(token, 0, kRoomTokenBytes);
        return false;
    }
    RoomReader reader(bytes, length);
    reader.ReadBlock(token, kRoomTokenBytes);
    out.flags = reader.ReadByte();
    out.players = reader.ReadByte();
    out.hostTrip = reader.ReadU16();
    out.levelHash = reader.ReadU32();
    out.hostName = reader.ReadText(kRoomNameField);
    out.levelName = reader.ReadText(kRoomLevelField);
    out.packTitle = reader.ReadText(kRoomNameField);
    return reader.Ok();
}

int WriteRoomMemberNames(uint32_t revision, const std::vector<MemberName>& names, uint8_t* buffer, int capacity) {
    if (names.size() > 255) return 0;
    RoomWriter writer(buffer, std::min(capacity, kRoomMaxDatagram));
    writer.WriteHeader(kRoomMembers);
    writer.WriteU32(revision);
    writer.WriteByte(static_cast<uint8_t>(names.size()));
    // A name that is not vouched for still takes up its field, as zeros, so every entry has the
    // same size. The reader's length check depends on that.
    for (const MemberName& name : names) {
        writer.WriteByte(name.member);
        writer.WriteByte(name.vouched ? 1 : 0);
        // Only a name the server vouches for goes on the wire.
        writer.WriteText(name.vouched ? name.name : CTString(), kRoomNameField);
    }
    return writer.Finish();
}

bool ReadRoomMemberNames(const uint8_t* bytes, int length, uint32_t& revision, std::vector<MemberName>& names) {
    names.clear();
    RoomReader reader(bytes, length);
    revision = reader.ReadU32();
    const int count = reader.ReadByte();
    // The 11 bytes are header, revision and count. Since entries have one size, the count settles
    // the exact length, and a missing or extra byte is caught before the first name is stored.
    if (!reader.Ok() || length != 11 + kRoomMemberEntryBytes * count) return false;
    for (int i = 0; i < count; ++i) {
        MemberName name;
        name.member = reader.ReadByte();
        // Only the lowest bit is looked at; the other seven do not change the result.
        name.vouched = (reader.ReadByte() & 1) != 0;
        name.name = reader.ReadText(kRoomNameField);
        names.push_back(name);
    }
    return reader.Ok();
}

// The order of the parts matters: WireBuild compares from part 0 on, so major must come first and
// revision last. VersionOfWireBuild turns them back in the same order, and parts from 0 to 65535
// survive the round trip.
WireBuild WireBuildOf(const VersionNumber& version) {
    WireBuild build;
    build.part[0] = static_cast<uint16_t>(version.major);
    build.part[1] = static_cast<uint16_t>(version.minor);
    build.part[2] = static_cast<uint16_t>(version.build);
    build.part[3] = static_cast<uint16_t>(version.revision);
    return build;
}

VersionNumber VersionOfWireBuild(const WireBuild& build) {
    return VersionNumber(build.part[0], build.part[1], build.part[2], build.part[3]);
}

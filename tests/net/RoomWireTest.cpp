// The room protocol's writers and readers, and above all the readers under hostile datagrams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "net/RoomWire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pins the room protocol down byte by byte: messages are written into a buffer, compared with
// literal sizes and offsets, and read back. One table pairs each message's writer with its reader
// and serves both the size test and the buffer test; a second table holds spoiled datagrams with
// the result expected of the reader. Small builders supply the shared sample lists, names and
// description, so changing a sample also moves the sizes and offsets that other tests expect. The
// token's bytes all differ, which makes a shifted or swapped byte visible.
const uint8_t kToken[kRoomTokenBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Runs a writer on a 2048-byte buffer and cuts the buffer to the length the writer returns. A
// writer that refuses returns 0, which gives an empty vector, so callers check the size before
// they look at single bytes.
Bytes Written(const std::function<int(uint8_t*, int)>& write) {
    Bytes bytes(2048);
    const int length = write(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// Each byte the message carries at its offset.
void ExpectBytesAt(const Bytes& b, std::initializer_list<std::pair<std::size_t, int>> bytes) {
    // The index is not checked against the size, so the caller must first assert that the datagram
    // is long enough.
    for (const auto& [at, value] : bytes) EXPECT_EQ(b[at], value) << "the byte at " << at;
}

// On the wire these entries take 11 + (2 + 2 * 19) + (2 + 19) = 72 bytes. The member numbers 1 and
// 3 differ from the positions 0 and 1, so a reader that mixed up the two would be noticed.
std::vector<AddressesEntry> TwoEntries() {
    std::vector<AddressesEntry> entries(2);
    entries[0].member = 1;
    entries[0].candidates = {{0, 0xC0A80102, 6000, true}, {1, 0xCB007102, 40000, true}};
    entries[1].member = 3;
    entries[1].candidates = {{3, 0x08080808, 50123, true}};
    return entries;
}

// The second member has a name but is not vouched for. The writer is expected to leave that name
// out, which the member list test relies on.
std::vector<MemberName> TwoNames() {
    std::vector<MemberName> names(2);
    names[0].member = 0;
    names[0].vouched = true;
    names[0].name = CTString(u"Idrel");
    names[1].member = 3;
    names[1].name = CTString(u"Claimed");
    return names;
}

// The values are chosen for their bytes: 258 is 0x0102 and shows the byte order. The pack title is
// 31 letters plus an accented one of two bytes, 33 bytes in UTF-8 for a field of 32.
RoomDescription Description() {
    RoomDescription d;
    d.flags = 3;
    d.players = 3;
    d.hostTrip = 258;
    d.levelHash = 0xA1B2C3D4;
    d.hostName = CTString(u"Nol\u00e9");
    d.levelName = CTString(u"Rock Garden");
    d.packTitle = CTString(u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u00e9");
    return d;
}

struct SizeCase {
    const char* name;
    // The size is given as a number and not taken from the writer, so that a change of the wire
    // format cannot pass unnoticed.
    int size;
    bool readsOneLonger;  // readers that need "at least" accept a longer datagram
    std::function<int(uint8_t*, int)> write;
    std::function<bool(const uint8_t*, int)> read;
};

// The writers are called after this function has returned, so they capture the request, welcome,
// probe and payload by value. A capture by reference would dangle.
std::vector<SizeCase> SizeCases() {
    RoomRequest request;
    request.nonce = 7;
    request.candidates = {{0, 0x0A0A0250, 50123, true}};
    RoomWelcome welcome;
    welcome.reflexive = {0xCB007101, 40000};
    RoomProbe probe;
    probe.roomId = 9;
    const uint8_t payload[5] = {'F', 'Y', 'Q', '1', 0};
    // The PING reader also demands asksMembers, because a PING of 34 bytes cut to 33 is still long
    // enough to read as the old one of 30. The two lists refuse a longer datagram since their
    // entries must end exactly where it ends; the other messages ignore what follows them.
    return {
        {"OPEN", 256, true, [=](uint8_t* b, int c) { return WriteRoomOpen(kRoomOpen, request, b, c); },
         [](const uint8_t* b, int n) { RoomRequest r; return ReadRoomOpen(b, n, r); }},
        {"ENTER", 256, true, [=](uint8_t* b, int c) { return WriteRoomOpen(kRoomEnter, request, b, c); },
         [](const uint8_t* b, int n) { RoomRequest r; return ReadRoomOpen(b, n, r); }},
        {"WELCOME", 66, true, [=](uint8_t* b, int c) { return WriteRoomWelcome(welcome, b, c); },
         [](const uint8_t* b, int n) { RoomWelcome r; return ReadRoomWelcome(b, n, r); }},
        {"REFUSED", 23, true, [](uint8_t* b, int c) { return WriteRoomRefused(RoomRefusal{5, 3, {}}, b, c); },
         [](const uint8_t* b, int n) { RoomRefusal r; return ReadRoomRefused(b, n, r); }},
        {"PING", 34, true, [](uint8_t* b, int c) { return WriteRoomPing(kToken, 1, 2, 3, b, c); },
         [](const uint8_t* b, int n) { RoomPingFields r; return ReadRoomPing(b, n, r) && r.asksMembers; }},
        {"old PING", 30, true, [](uint8_t* b, int c) { return WriteRoomPingOld(kToken, 1, 2, b, c); },
         [](const uint8_t* b, int n) { RoomPingFields r; return ReadRoomPing(b, n, r); }},
        {"PONG", 32, true, [](uint8_t* b, int c) { return WriteRoomPong(1, 2, {0xCB007101, 40000}, b, c); },
         [](const uint8_t* b, int n) { RoomPongFields r; return ReadRoomPong(b, n, r); }},
        {"ADDRESSES", 11 + 2 + 2 * 19 + 2 + 19, false,
         [](uint8_t* b, int c) { return WriteRoomAddresses(77, TwoEntries(), b, c); },
         [](const uint8_t* b, int n) {
             uint32_t rev;
             std::vector<AddressesEntry> e;
             return ReadRoomAddresses(b, n, rev, e);
         }},
        {"RELAY with nothing to pass on", 23, true, [=](uint8_t* b, int c) { return WriteRoomRelay(kToken, 1, payload, 0, b, c); },
         [](const uint8_t* b, int n) {
             // The header takes 6 + 16 + 1 = 23 bytes, and all that follows is payload. A datagram
             // one byte longer therefore reads as a payload of one byte, which is why the length
             // is compared with n - 23.
             uint8_t t[16];
             uint8_t m;
             const uint8_t* p;
             int len;
             return ReadRoomRelay(b, n, t, m, &p, &len) && len == n - 23;
         }},
        {"RELAYED with nothing in it", 7, true, [=](uint8_t* b, int c) { return WriteRoomRelayed(0, payload, 0, b, c); },
         [](const uint8_t* b, int n) {
             // Without a token the header is 6 + 1 = 7 bytes; the rest is payload here too.
             uint8_t m;
             const uint8_t* p;
             int len;
             return ReadRoomRelayed(b, n, m, &p, &len) && len == n - 7;
         }},
        {"LEAVE", 22, true, [](uint8_t* b, int c) { return WriteRoomLeave(kToken, b, c); },
         [](const uint8_t* b, int n) { uint8_t t[16]; return ReadRoomLeave(b, n, t); }},
        {"PROBE", 25, true, [=](uint8_t* b, int c) { return WriteRoomProbe(kRoomProbeType, probe, b, c); },
         [](const uint8_t* b, int n) { RoomProbe r; return ReadRoomProbe(b, n, r); }},
        {"PROBE answer", 47, true, [=](uint8_t* b, int c) { return WriteRoomProbe(kRoomProbeAnswer, probe, b, c); },
         [](const uint8_t* b, int n) { RoomProbe r; return ReadRoomProbe(b, n, r); }},
        {"ECHO", 64, true, [](uint8_t* b, int c) { return WriteRoomEcho(RoomEcho{1, {}, 2}, b, c); },
         [](const uint8_t* b, int n) { RoomEcho r; return ReadRoomEcho(b, n, r); }},
        {"ECHO answer", 36, true, [](uint8_t* b, int c) { return WriteRoomEchoAnswer(1, 2, {0x7F000001, 9}, b, c); },
         [](const uint8_t* b, int n) { RoomEchoReply r; return ReadRoomEchoAnswer(b, n, r); }},
        {"DESCRIBE", 142, true, [](uint8_t* b, int c) { return WriteRoomDescribe(kToken, Description(), b, c); },
         [](const uint8_t* b, int n) {
             uint8_t t[16];
             RoomDescription d;
             return ReadRoomDescribe(b, n, t, d);
         }},
        {"MEMBERS", 11 + 2 * 34, false, [](uint8_t* b, int c) { return WriteRoomMemberNames(5, TwoNames(), b, c); },
         [](const uint8_t* b, int n) {
             uint32_t rev;
             std::vector<MemberName> names;
             return ReadRoomMemberNames(b, n, rev, names);
         }},
    };
}

TEST(RoomWire, EveryMessageHasItsExactSizeAndItsReaderRefusesOneByteLess) {
    for (const SizeCase& c : SizeCases()) {
        SCOPED_TRACE(c.name);
        Bytes bytes = Written(c.write);
        ASSERT_EQ(static_cast<int>(bytes.size()), c.size);
        // The type is asked for separately, since type 0 stands for a datagram that is no room
        // message.
        EXPECT_NE(RoomDatagramType(bytes.data(), c.size), 0);
        EXPECT_TRUE(c.read(bytes.data(), c.size));
        // The short datagram is handed over in a buffer of exactly its length, so that a reader
        // looking one byte further is caught by the sanitizer build.
        Bytes shorter(bytes.begin(), bytes.end() - 1);
        EXPECT_FALSE(c.read(shorter.data(), c.size - 1));
        bytes.push_back(0);
        // The added byte separates the two kinds of reader: those that need a minimum length still
        // succeed, while the two list readers must fail.
        EXPECT_EQ(c.read(bytes.data(), c.size + 1), c.readsOneLonger);
    }
}

TEST(RoomWire, WritersRefuseABufferTooSmallOrMissing) {
    for (const SizeCase& c : SizeCases()) {
        SCOPED_TRACE(c.name);
        Bytes bytes(static_cast<std::size_t>(c.size));
        // A writer returns 0 when the message does not fit, and never a shortened length. The last
        // check shows that a buffer of exactly the right size is enough.
        EXPECT_EQ(c.write(bytes.data(), c.size - 1), 0);
        // The capacity is ample here, so the missing buffer is the one reason left to refuse.
        EXPECT_EQ(c.write(nullptr, 2048), 0);
        EXPECT_EQ(c.write(bytes.data(), c.size), c.size);
    }
}

TEST(RoomWire, AnOpenCarriesItsFieldsAtTheirOffsetsAndReadsBack) {
    RoomRequest request;
    request.nonce = 0x0102030405060708;
    request.build.part[0] = 1;
    request.build.part[1] = 1;
    request.build.part[2] = 120;
    request.players = 4;
    std::strcpy(request.roomCode, "ABCDE");
    request.candidates = {{0, 0x0A0A0250, 50123, true}};
    std::memcpy(request.ticket, "TICKET-1234", 11);
    request.ticketLength = 11;
    const Bytes b = Written([&](uint8_t* buf, int cap) { return WriteRoomOpen(kRoomEnter, request, buf, cap); });
    ASSERT_EQ(b.size(), 256u);
    // Numbers go out with the lowest byte first: the nonce runs from 0x08 at 6 to 0x01 at 13, and
    // port 50123, which is 0xC3CB, becomes 0xCB, 0xC3. The address is the exception. It is stored
    // as an IPv4-mapped IPv6 address, with 0xFF twice at 43 and its own four bytes from 45 in
    // reading order.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FYR1");
    ExpectBytesAt(b, {{5, 2}, {6, 0x08}, {13, 0x01}, {18, 120}, {22, 4}, {23, 'A'}, {27, 'E'}, {28, 0}, {31, 1},
                      {43, 0xFF}, {44, 0xFF}, {45, 10}, {48, 80}, {49, 0xCB}, {50, 0xC3}});
    EXPECT_EQ(std::string(b.begin() + 160, b.begin() + 171), "TICKET-1234");
    EXPECT_EQ(b[171], 0);

    RoomRequest back;
    ASSERT_TRUE(ReadRoomOpen(b.data(), 256, back));
    EXPECT_EQ(back.nonce, request.nonce);
    EXPECT_EQ(back.build, request.build);
    EXPECT_STREQ(back.roomCode, "ABCDE");
    ASSERT_EQ(back.candidates.size(), 1u);
    EXPECT_EQ(back.candidates[0].ip, 0x0A0A0250u);
    EXPECT_EQ(back.candidates[0].port, 50123);
    EXPECT_TRUE(back.candidates[0].valid);
    // Eleven bytes were written but 32 come back: the reader reports the length of the whole
    // ticket field, padding included, so the original length is lost.
    EXPECT_EQ(back.ticketLength, 32);

    RoomRequest anonymous;
    const Bytes a = Written([&](uint8_t* buf, int cap) { return WriteRoomOpen(kRoomOpen, anonymous, buf, cap); });
    ASSERT_EQ(a.size(), 256u);
    // The same object is read into again. It still holds the ticket length 32 from before, so the
    // 0 shows that the reader resets the field when no ticket was sent.
    ASSERT_TRUE(ReadRoomOpen(a.data(), 256, back));
    EXPECT_EQ(back.ticketLength, 0);
}

TEST(RoomWire, AnEchoCarriesItsNonceBuildAndTimeAtTheirOffsets) {
    RoomEcho echo;
    echo.nonce = 0x0102030405060708;
    // Each part has two different bytes, so a swap within a part shows up just as a swap between
    // parts does.
    echo.build.part[0] = 0x1112;
    echo.build.part[1] = 0x1314;
    echo.build.part[2] = 0x1516;
    echo.build.part[3] = 0x1718;
    echo.sendTime = 0xA1B2C3D4;
    const Bytes b = Written([&](uint8_t* buf, int cap) { return WriteRoomEcho(echo, buf, cap); });
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FYR1");
    EXPECT_EQ(b[5], static_cast<uint8_t>(kRoomEchoType));
    const Bytes fields = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // nonce at 6
                          0x12, 0x11, 0x14, 0x13, 0x16, 0x15, 0x18, 0x17,  // build at 14, most significant first
                          0xD4, 0xC3, 0xB2, 0xA1};                         // send time at 22
    EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 26), fields);
    // The fields end at 26, and the remaining 38 bytes up to 64 must be zero, not leftovers from
    // the buffer.
    EXPECT_EQ(Bytes(b.begin() + 26, b.end()), Bytes(38, 0));

    RoomEcho back;
    ASSERT_TRUE(ReadRoomEcho(b.data(), 64, back));
    EXPECT_EQ(back.nonce, echo.nonce);
    EXPECT_EQ(back.build, echo.build);
    EXPECT_EQ(back.sendTime, echo.sendTime);
}

TEST(RoomWire, TextsAreCutAtAWholeCharacterAndReadBackWithTheirAccents) {
    const Bytes b = Written([](uint8_t* buf, int cap) { return WriteRoomDescribe(kToken, Description(), buf, cap); });
    ASSERT_EQ(b.size(), 142u);
    // The host name starts at 30, so its accented letter fills 33 and 34. The pack title's field
    // runs from 110 to 141: 31 letters fill it up to 140, the two-byte letter no longer fits, and
    // 141 stays 0.
    ExpectBytesAt(b, {{22, 3}, {24, 2}, {25, 1}, {26, 0xD4}, {29, 0xA1}, {33, 0xC3}, {34, 0xA9}, {62, 'R'}, {110, 'x'},
                      {141, 0}});  // the accented letter that does not fit whole is left out
    uint8_t token[16];
    RoomDescription back;
    ASSERT_TRUE(ReadRoomDescribe(b.data(), 142, token, back));
    EXPECT_EQ(back.hostName, CTString(u"Nol\u00e9"));
    EXPECT_EQ(back.packTitle.GetLength(), 31u);
    EXPECT_EQ(token[0], 1);
}

// Hostile datagrams: each is built from a good one and then spoiled.
struct HostileRoomDatagram {
    const char* name;
    // The datagram is built when the case runs, so each case spoils a fresh copy and cannot affect
    // another.
    std::function<Bytes()> make;
    std::function<bool(const Bytes&)> read;
    // True means that the datagram must be accepted and its fields must hold the values the read
    // function compares.
    bool reads;
};

// The length handed over is the vector's own size, so adding or removing a byte in a case changes
// what the reader is told as well.
bool ReadAddresses(const Bytes& b) {
    uint32_t revision;
    std::vector<AddressesEntry> entries;
    return ReadRoomAddresses(b.data(), static_cast<int>(b.size()), revision, entries);
}

bool ReadNames(const Bytes& b) {
    uint32_t revision;
    std::vector<MemberName> names;
    return ReadRoomMemberNames(b.data(), static_cast<int>(b.size()), revision, names);
}

Bytes GoodAddresses() {
    return Written([](uint8_t* b, int c) { return WriteRoomAddresses(77, TwoEntries(), b, c); });
}

// The header takes 11 bytes, then comes the first entry's member number and after it the candidate
// count. Claiming 3 where 2 were written swallows 19 of the second entry's 21 bytes. The two left
// over, 0xCB and 0xC3, would have to be an entry announcing 195 candidates.
Bytes AddressesClaiming(int candidates) {
    Bytes b = GoodAddresses();
    b[11 + 1] = static_cast<uint8_t>(candidates);
    return b;
}

TEST(RoomWire, HostileDatagramsAreRefusedOrReadSafely) {
    const std::vector<HostileRoomDatagram> cases = {
        {"addresses ending before the datagram does",
         [] { Bytes b = GoodAddresses(); b.push_back(0); return b; }, ReadAddresses, false},
        {"addresses running past the datagram",
         [] { Bytes b = GoodAddresses(); b.pop_back(); return b; }, ReadAddresses, false},
        {"an entry claiming more candidates than follow", [] { return AddressesClaiming(3); }, ReadAddresses, false},
        {"an entry claiming nine candidates",
         [] {
             // Eight candidates are written, the count is raised to 9, and 19 bytes are added to
             // match. The length is then consistent at 11 + 2 + 9 * 19 = 184, so the reader has to
             // refuse because of the count itself.
             std::vector<AddressesEntry> e(1);
             e[0].candidates.assign(8, WireCandidate{0, 0x0A000001, 1, true});
             Bytes b = Written([&](uint8_t* buf, int cap) { return WriteRoomAddresses(1, e, buf, cap); });
             b[12] = 9;
             b.insert(b.end(), 19, 0);
             return b;
         },
         ReadAddresses, false},
        {"a count of entries larger than the datagram holds",
         [] { Bytes b = GoodAddresses(); b[10] = 200; return b; }, ReadAddresses, false},
        {"a member list one byte short",
         [] { Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomMemberNames(5, TwoNames(), buf, c); });
              b.pop_back(); return b; },
         ReadNames,
         false},
        {"a member list claiming more entries than it has",
         [] { Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomMemberNames(5, TwoNames(), buf, c); });
              // Three entries would need 11 + 3 * 34 = 113 bytes, but the datagram has 79.
              b[10] = 3; return b; },
         ReadNames,
         false},
        {"an open claiming seven candidates",
         [] { Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomOpen(kRoomOpen, RoomRequest(), buf, c); });
              // Seven candidates would end at 32 + 7 * 19 = 165, still within the 256 bytes but
              // past 160, where the ticket begins. A check against the datagram's length alone
              // would let this through.
              b[31] = 7; return b; },
         [](const Bytes& b) { RoomRequest r; return ReadRoomOpen(b.data(), static_cast<int>(b.size()), r); }, false},
        {"a refusal on another version is still a refusal",
         [] { Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomRefused(RoomRefusal{0x77, 8, {}}, buf, c); });
              // Byte 4 is the version. A refusal must stay readable under another version, so that
              // a peer can learn why it was turned away; a LEAVE changed in the same way further
              // down has no type at all.
              b[4] = 2; return b; },
         [](const Bytes& b) {
             RoomRefusal r;
             return ReadRoomRefused(b.data(), static_cast<int>(b.size()), r) && r.reason == 8 && r.nonce == 0x77 &&
                    RoomDatagramType(b.data(), static_cast<int>(b.size())) == kRoomRefused;
         },
         true},
        {"a welcome is not a refusal",
         [] { return Written([](uint8_t* buf, int c) { return WriteRoomWelcome(RoomWelcome(), buf, c); }); },
         [](const Bytes& b) { RoomRefusal r; return ReadRoomRefused(b.data(), static_cast<int>(b.size()), r); },
         false},
        {"a lockstep datagram is not a room datagram",
         [] { return Bytes{'F', 'Y', 'Q', '1', 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; },
         [](const Bytes& b) { return RoomDatagramType(b.data(), static_cast<int>(b.size())) != 0; }, false},
        {"another room version is not a room datagram",
         [] { Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomLeave(kToken, buf, c); }); b[4] = 2;
              return b; },
         [](const Bytes& b) { return RoomDatagramType(b.data(), static_cast<int>(b.size())) != 0; }, false},
        {"type 0 is never a room message",
         [] { return Bytes{'F', 'Y', 'R', '1', 1, 0, 0, 0}; },
         [](const Bytes& b) { return RoomDatagramType(b.data(), static_cast<int>(b.size())) != 0; }, false},
        {"a true IPv6 address reads as no address, not valid",
         [] {
             Bytes b = GoodAddresses();
             b[14] = 0x20;  // the first candidate's address now begins 20 00 ...: not a mapped IPv4
             return b;
         },
         [](const Bytes& b) {
             // An address that cannot be used spoils its own candidate and not the list: the port
             // is still read and the next candidate stays valid.
             uint32_t rev;
             std::vector<AddressesEntry> e;
             return ReadRoomAddresses(b.data(), static_cast<int>(b.size()), rev, e) && !e[0].candidates[0].valid &&
                    e[0].candidates[0].ip == 0 && e[0].candidates[0].port == 6000 && e[0].candidates[1].valid;
         },
         true},
        {"a text cut inside a multi-byte character reads without running past its field",
         [] {
             Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomDescribe(kToken, Description(), buf, c); });
             // This fills the host name's whole field, 30 to 61, so no zero byte marks the end of
             // the text and the reader must stop at the field's length.
             std::memset(b.data() + 30, 'a', 32);
             b[30 + 31] = 0xC3;  // the field's last byte starts a character that never ends
             return b;
         },
         [](const Bytes& b) {
             uint8_t t[16];
             RoomDescription d;
             // The unfinished character may be dropped or may count as one, so both 31 and 32 are
             // accepted. The level name, which starts right behind the field, shows that nothing
             // ran over into it.
             return ReadRoomDescribe(b.data(), static_cast<int>(b.size()), t, d) && d.hostName.GetLength() >= 31 &&
                    d.hostName.GetLength() <= 32 && d.hostName.View().substr(0, 31) == std::u16string(31, u'a') &&
                    d.levelName == CTString(u"Rock Garden");
         },
         true},
    };
    for (const HostileRoomDatagram& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        EXPECT_EQ(c.read(bytes), c.reads);
    }
}

TEST(RoomWire, ARelayThatWouldPassTheLimitIsNotWritten) {
    // With the 23-byte header this payload of 1378 bytes makes 1401, one over the limit. The
    // output buffer has room for 2048, so the refusal comes from the limit; one byte less gives
    // exactly 1400.
    Bytes payload(1400 - 23 + 1, 0x41);
    Bytes out(2048);
    EXPECT_EQ(WriteRoomRelay(kToken, 1, payload.data(), static_cast<int>(payload.size()), out.data(), 2048), 0);
    EXPECT_EQ(WriteRoomRelay(kToken, 1, payload.data(), static_cast<int>(payload.size()) - 1, out.data(), 2048), 1400);
    // A negative payload length has to be refused before it is used as a size to copy.
    EXPECT_EQ(WriteRoomRelay(kToken, 1, payload.data(), -1, out.data(), 2048), 0);
}

TEST(RoomWire, AMemberListCarriesANameOnlyWhereItIsVouchedFor) {
    const Bytes b = Written([](uint8_t* buf, int c) { return WriteRoomMemberNames(0x04030201, TwoNames(), buf, c); });
    ASSERT_EQ(b.size(), 79u);
    // Each entry takes 34 bytes: the member, the vouched flag and 32 bytes of name. The first
    // starts at 11 with its name at 13, the second at 45 with its flag at 46. The 0 at 47 shows
    // that the unvouched name never reached the wire.
    ExpectBytesAt(b, {{5, 16}, {6, 0x01}, {9, 0x04}, {10, 2}, {13, 'I'}, {45, 3}, {46, 0}, {47, 0}});
    uint32_t revision;
    std::vector<MemberName> names;
    ASSERT_TRUE(ReadRoomMemberNames(b.data(), 79, revision, names));
    EXPECT_EQ(revision, 0x04030201u);
    EXPECT_EQ(names[0].name, CTString(u"Idrel"));
    EXPECT_TRUE(names[1].name.IsEmpty());
    EXPECT_FALSE(names[1].vouched);
}

TEST(RoomWire, AnAddressListReadsBackAsWritten) {
    const Bytes b = GoodAddresses();
    uint32_t revision;
    std::vector<AddressesEntry> entries;
    ASSERT_TRUE(ReadRoomAddresses(b.data(), static_cast<int>(b.size()), revision, entries));
    EXPECT_EQ(revision, 77u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].candidates[1].ip, 0xCB007102u);
    // The kinds 1 and 3 are checked along with the addresses, because the reader has to keep each
    // candidate's kind with its own address.
    EXPECT_EQ(entries[0].candidates[1].kind, 1);
    EXPECT_EQ(entries[1].member, 3);
    EXPECT_EQ(entries[1].candidates[0].kind, 3);
}

TEST(RoomWire, AProbeAnswerCarriesWhereTheProbeCameFromAndTheWaitAfterIt) {
    RoomProbe probe;
    probe.roomId = 0x1122334455667788;
    probe.from = 2;
    probe.to = 0;
    probe.candidate = 255;
    probe.sequence = 9;
    probe.sendTime = 1234;
    probe.seen = {0xCB007101, 40001};
    probe.wait = 0x0B0A0908;
    const Bytes b = Written([&](uint8_t* buf, int c) { return WriteRoomProbe(kRoomProbeAnswer, probe, buf, c); });
    ASSERT_EQ(b.size(), 47u);
    // The answer adds 16 bytes of address, 2 of port and 4 of wait to the probe's 25. The wait
    // therefore starts at 25 + 18 = 43, lowest byte first.
    EXPECT_EQ(b[43], 0x08);
    EXPECT_EQ(b[46], 0x0B);
    RoomProbe back;
    ASSERT_TRUE(ReadRoomProbe(b.data(), 47, back));
    EXPECT_EQ(back.roomId, probe.roomId);
    EXPECT_EQ(back.candidate, 255);
    EXPECT_EQ(back.seen, probe.seen);
    EXPECT_EQ(back.wait, probe.wait);
    // A PROBE leaves the answer's fields at 0.
    const Bytes p = Written([&](uint8_t* buf, int c) { return WriteRoomProbe(kRoomProbeType, probe, buf, c); });
    // The object still holds the answer's values from the read before, so the zeros show that the
    // reader clears both fields. The probe that was written had them set too, yet its 25 bytes
    // have no room for them.
    ASSERT_TRUE(ReadRoomProbe(p.data(), 25, back));
    EXPECT_EQ(back.wait, 0u);
    EXPECT_EQ(back.seen, NetAddress());
}

}  // namespace

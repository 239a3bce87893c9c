/*
 * Checks the byte layout of the lockstep messages by encoding a message, asserting its exact
 * length and decoding it again, often after changing single bytes at fixed offsets. Two helpers
 * supply a header and a patterned entry, so that a test names little more than what it varies. The
 * decoders differ in strictness: a STEP that contradicts itself is refused whole, a JOIN is read
 * as far as it goes, and a LOBBY of full length has bad values mended. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/LockstepWire.h"

namespace {

// The sent time must not be nought here: the writer would turn it into 1 and the round trip would
// no longer compare equal. Echo and held stay unset because EncodeStepPacket takes them as
// arguments of its own.
LockstepHeader SampleHeader() {
    LockstepHeader header;
    header.session = 77;
    header.seat = 1;
    header.sentAt = 5000;
    return header;
}

// Every input slot is filled whatever count says, so count may claim more than was filled, to see
// the encoder cut it. Multiples of 3 make a shifted input show up: input 2 is 6, input 5 is 15.
StepEntry Entry(uint8_t seat, int32_t newest, uint8_t count) {
    StepEntry entry;
    entry.seat = seat;
    entry.newest = newest;
    entry.count = count;
    entry.hashStep = 32;
    entry.hash = 0xDEADBEEF;
    for (int i = 0; i < kMaxStepInputs; ++i) entry.inputs[i] = static_cast<uint8_t>(3 * i);
    return entry;
}

// The buffer is trimmed to the encoded length, because the decoding test passes the vector's size
// as the packet's length. An entry of 40 inputs gives 27 + 14 + 40 = 81 bytes.
std::vector<uint8_t> EncodeOne(const StepEntry& entry) {
    std::vector<uint8_t> out(1200);
    const int length = EncodeStepPacket(SampleHeader(), 11, 2, StepPause{7, 1, 2}, &entry, 1, out.data());
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(LockstepWire, AStepRoundTripsEveryFieldAtItsSize) {
    // Entries of different sizes show that the second is found by the first one's count: it starts
    // at 27 + 14 + 16 = 57, and the packet ends at 57 + 14 + 6 = 77.
    const StepEntry entries[2] = {Entry(0, 40, 16), Entry(3, 5, 6)};
    uint8_t out[1200];
    const int length = EncodeStepPacket(SampleHeader(), 11, 2, StepPause{7, 1, 2}, entries, 2, out);
    ASSERT_EQ(length, 27 + 14 + 16 + 14 + 6);
    EXPECT_EQ(std::memcmp(out, "FYQ1", 4), 0);
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(out[8], kLockstepStep);
    LockstepHeader header;
    StepPause pause;
    StepEntry decoded[8];
    int count = -1;
    ASSERT_TRUE(DecodeStepPacket(out, length, header, pause, decoded, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(header.session, 77);
    EXPECT_EQ(header.seat, 1);
    EXPECT_EQ(header.sentAt, 5000u);
    // These are the 11 and 2 handed to the encoder; they come back as part of the header.
    EXPECT_EQ(header.echo, 11u);
    EXPECT_EQ(header.held, 2u);
    EXPECT_EQ(pause.sequence, 7);
    EXPECT_EQ(pause.paused, 1);
    EXPECT_EQ(pause.seat, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(decoded[i].seat, entries[i].seat);
        EXPECT_EQ(decoded[i].newest, entries[i].newest);
        EXPECT_EQ(decoded[i].count, entries[i].count);
        EXPECT_EQ(decoded[i].hashStep, entries[i].hashStep);
        EXPECT_EQ(decoded[i].hash, entries[i].hash);
        // Only the first count inputs travel, so the slots after them must not be compared.
        EXPECT_EQ(std::memcmp(decoded[i].inputs, entries[i].inputs, entries[i].count), 0);
    }
}

TEST(LockstepWire, ASentTimeOfNoughtGoesOutAsOne) {
    uint8_t out[1200];
    LockstepHeader header = SampleHeader();
    // The writer puts 1 on the wire for 0, so a sent time of 0 cannot come from it.
    header.sentAt = 0;
    WriteLockstepHeader(out, header);
    LockstepHeader read;
    ASSERT_TRUE(ReadLockstepHeader(out, kLockstepHeaderBytes, read));
    EXPECT_EQ(read.sentAt, 1u);
}

TEST(LockstepWire, EncodingRefusesNineEntriesAndCutsInputsToForty) {
    StepEntry entries[9];
    for (int i = 0; i < 9; ++i) entries[i] = Entry(static_cast<uint8_t>(i % 8), 50, 40);
    uint8_t out[1200];
    // Nine entries are refused with length 0, not cut to eight. The seats wrap at 8, so the ninth
    // entry is seat 0 again and it is the number of entries that is refused, not a seat out of
    // range.
    EXPECT_EQ(EncodeStepPacket(SampleHeader(), 0, 0, StepPause{}, entries, 9, out), 0);
    EXPECT_EQ(EncodeStepPacket(SampleHeader(), 0, 0, StepPause{}, entries, 8, out), 27 + 8 * 54);
    // Too many inputs are cut instead of refused: 60 claimed still give 27 + 14 + 40 = 81 bytes.
    StepEntry many = Entry(0, 50, 60);
    EXPECT_EQ(EncodeStepPacket(SampleHeader(), 0, 0, StepPause{}, &many, 1, out), 81);
}

// Every way a STEP can lie about itself, each refused without touching the outputs.
TEST(LockstepWire, DecodingRefusesEveryMalformedStep) {
    // Each case below spoils a copy of this packet. The offsets they use: the header ends at 22,
    // the paused byte is 24, the pausing seat 25 and the number of entries 26; the first entry
    // starts at 27 with its seat, and its input count is 5 bytes further on.
    const std::vector<uint8_t> good = EncodeOne(Entry(0, 40, 40));
    ASSERT_EQ(good.size(), 81u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto longer = good;
    longer.push_back(0);
    cases.push_back({"one byte over", longer});
    cases.push_back({"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 22)});
    cases.push_back({"fixed part cut", std::vector<uint8_t>(good.begin(), good.begin() + 26)});
    auto seat8 = good;
    seat8[27] = 8;
    cases.push_back({"entry for seat 8", seat8});
    auto count41 = good;
    // The zero added next makes the length match the claim, 27 + 14 + 41 = 82. Without it the
    // length alone would refuse the packet and the limit of 40 would go untested.
    count41[27 + 5] = 41;
    count41.push_back(0);
    cases.push_back({"entry of 41 inputs", count41});
    auto paused2 = good;
    paused2[24] = 2;
    cases.push_back({"paused byte 2", paused2});
    auto pauser8 = good;
    pauser8[25] = 8;
    cases.push_back({"pausing seat 8", pauser8});
    auto nine = good;
    nine[26] = 9;
    cases.push_back({"nine entries", nine});
    auto twoClaimed = good;
    // The first entry uses up all 81 bytes, so a second would begin just past the end.
    twoClaimed[26] = 2;
    cases.push_back({"an entry that is not there", twoClaimed});
    auto badMagic = good;
    badMagic[3] = '2';
    cases.push_back({"wrong magic", badMagic});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockstepHeader header;
        // The outputs start with values the good packet does not hold, so a decoder that writes
        // them before it has finished checking is caught.
        header.session = 4242;
        StepPause pause{99, 0, 0};
        StepEntry entries[8];
        entries[0].newest = 1234;
        int count = 5;
        EXPECT_FALSE(DecodeStepPacket(c.bytes.data(), static_cast<int>(c.bytes.size()), header, pause, entries, count));
        // The count is the one output that does change: 5 goes in and 0 must come out, so a caller
        // looping over the entries finds none.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(header.session, 4242);
        EXPECT_EQ(pause.sequence, 99);
        EXPECT_EQ(entries[0].newest, 1234);
    }
}

TEST(LockstepWire, AJoinCarriesAtMostTwoHundredAndFiftyHashes) {
    uint8_t out[1200];
    JoinMessage join;
    join.name = "Oru";
    join.ready = true;
    join.round = 3;
    join.build[0] = 1;
    join.build[1] = 1;
    join.build[2] = 0x10070;  // only the low 16 bits travel
    EXPECT_EQ(EncodeJoin(SampleHeader(), join, out), 67);
    // Each hash adds 4 bytes to the 67, and 300 are cut to 250: 67 + 4 * 250 = 1067. The last 50
    // are the ones dropped, so the hash at 249 is 1000 + 249.
    for (uint32_t i = 0; i < 300; ++i) join.levelHashes.push_back(1000 + i);
    ASSERT_EQ(EncodeJoin(SampleHeader(), join, out), 1067);
    EXPECT_EQ(out[9], 255) << "a JOIN has no seat yet";
    JoinMessage read;
    DecodeJoin(out, 1067, read);
    EXPECT_EQ(read.name, "Oru");
    EXPECT_TRUE(read.ready);
    EXPECT_EQ(read.round, 3);
    EXPECT_EQ(read.build[2], 0x70u);
    ASSERT_EQ(read.levelHashes.size(), 250u);
    EXPECT_EQ(read.levelHashes[249], 1249u);
}

// A member whose fetch of the level failed says so in one byte after its hashes; a JOIN that
// says nothing is as long as it always was, and a byte in place of a missing hash says nothing.
TEST(LockstepWire, AJoinSaysInOneByteAfterItsHashesThatTheLevelIsOutOfReach) {
    uint8_t out[1200];
    JoinMessage join;
    join.name = "Kit";
    join.levelHashes = {7, 8, 9};
    ASSERT_EQ(EncodeJoin(SampleHeader(), join, out), 79);
    JoinMessage read;
    DecodeJoin(out, 79, read);
    EXPECT_FALSE(read.levelOutOfReach);
    join.levelOutOfReach = true;
    ASSERT_EQ(EncodeJoin(SampleHeader(), join, out), 80);
    DecodeJoin(out, 80, read);
    EXPECT_TRUE(read.levelOutOfReach);
    EXPECT_EQ(read.levelHashes, join.levelHashes);
    // Four hashes would need 67 + 16 = 83 bytes and only 80 are there, so the former flag byte now
    // falls inside the fourth hash. The message read into still says out of reach from the decode
    // before, so the decoder has to clear that too.
    out[65] = 4;  // claims a fourth hash, of which only one byte is there
    DecodeJoin(out, 80, read);
    EXPECT_FALSE(read.levelOutOfReach);
    EXPECT_EQ(read.levelHashes.size(), 3u);
}

TEST(LockstepWire, AJoinThatClaimsMoreThanItHoldsReadsWhatIsThere) {
    // The hashes read are the smallest of claimed, present and 250: 10 claimed with 3 present
    // reads 3, 300 with 280 reads 250. A false claim is no reason to refuse the JOIN.
    struct Case {
        int claimed;
        int present;
        std::size_t read;
    };
    const Case cases[] = {{10, 3, 3}, {300, 280, 250}, {2, 5, 2}, {0, 4, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(67 + 4 * c.present), 0);
        WriteLockstepHeader(bytes.data(), SampleHeader());
        // The count takes two bytes, the low one first: 300 goes out as 44 and 1.
        bytes[65] = static_cast<uint8_t>(c.claimed);
        bytes[66] = static_cast<uint8_t>(c.claimed >> 8);
        JoinMessage read;
        DecodeJoin(bytes.data(), static_cast<int>(bytes.size()), read);
        EXPECT_EQ(read.levelHashes.size(), c.read) << c.claimed << " claimed, " << c.present << " present";
    }
    JoinMessage shortJoin;
    shortJoin.name = "x";
    uint8_t tiny[40] = {};
    WriteLockstepHeader(tiny, SampleHeader());
    // The packet ends 18 letters after the header. The name must come out empty, neither the "x"
    // it held before nor the letters that arrived.
    std::memset(tiny + 22, 'A', 18);
    DecodeJoin(tiny, sizeof tiny, shortJoin);
    EXPECT_EQ(shortJoin.name, "");
    EXPECT_FALSE(shortJoin.ready);
    EXPECT_TRUE(shortJoin.levelHashes.empty());
}

TEST(LockstepWire, AStartIsOneHundredAndSixtyThreeBytesAndShorterIsNoStart) {
    uint8_t out[1200];
    StartMessage start;
    start.players = 2;
    start.seat = 1;
    start.delay = 3;
    start.interval = 32;
    start.round = 4;
    start.countdown = 375;
    start.seed = 4242;
    start.pack = "pack-id";
    start.level = "level-id";
    ASSERT_EQ(EncodeStart(SampleHeader(), start, out), 163);
    StartMessage read;
    EXPECT_FALSE(DecodeStart(out, 162, read));
    ASSERT_TRUE(DecodeStart(out, 163, read));
    EXPECT_EQ(read.seed, 4242u);
    EXPECT_EQ(read.countdown, 375);
    EXPECT_EQ(read.level, "level-id");
    // Decoding refuses a START that is too short; whether its values are usable is asked
    // separately here, so a receiver needs both.
    EXPECT_TRUE(StartIsSound(read));
}

TEST(LockstepWire, AStartOutOfRangeIsNotSound) {
    struct Case {
        int players, seat, delay, interval;
        bool sound;
    };
    // Each unsound row breaks one rule and keeps the others: 9 players or 1, seat 2 among 2
    // players, delay 0 or 17, interval 16. The second row sits on the upper limits that still
    // pass: 8 players, seat 7, delay 16.
    const Case cases[] = {{2, 1, 3, 32, true},  {8, 7, 16, 32, true}, {9, 1, 3, 32, false}, {1, 0, 3, 32, false},
                          {2, 2, 3, 32, false}, {2, 1, 0, 32, false}, {2, 1, 17, 32, false}, {2, 1, 3, 16, false}};
    for (const Case& c : cases) {
        StartMessage start;
        start.players = c.players;
        start.seat = c.seat;
        start.delay = c.delay;
        start.interval = c.interval;
        EXPECT_EQ(StartIsSound(start), c.sound) << c.players << " " << c.seat << " " << c.delay << " " << c.interval;
    }
}

TEST(LockstepWire, ALobbyCarriesTheRevisionAsBytesAndReadsItBack) {
    struct Case {
        std::string sent;
        std::string read;
    };
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string odd = hex;
    // The two bad digits share the first byte, which comes back as 00 instead of 01; the other 31
    // bytes are kept.
    odd[0] = 'G';
    odd[1] = 'A';  // upper case is not a digit here either
    const Case cases[] = {{"", ""},
                          {hex, hex},
                          {odd, "00" + hex.substr(2)},
                          {hex.substr(1), ""},  // not 64 characters: sent as zeros
                          {std::string(64, '0'), ""}};
    for (const Case& c : cases) {
        LobbyMessage lobby;
        lobby.seatCount = 1;
        lobby.revision = c.sent;
        uint8_t out[1200];
        ASSERT_EQ(EncodeLobby(SampleHeader(), lobby, out), 493);
        LobbyMessage read;
        ASSERT_TRUE(DecodeLobby(out, 493, read));
        EXPECT_EQ(read.revision, c.read) << c.sent;
    }
}

TEST(LockstepWire, ALobbyIsReadWithinItsLimits) {
    LobbyMessage lobby;
    lobby.seatCount = 2;
    lobby.levelChosen = true;
    lobby.yourSeat = 1;
    lobby.pack = "pack-id";
    lobby.level = std::string(80, 'L');  // longer than the field
    lobby.seats[0].name = "Idrel";
    lobby.seats[1].name = "Oru";
    lobby.seats[1].ready = true;
    lobby.seats[1].roundTrip = 17;
    lobby.seats[1].pathKind = 2;
    lobby.seats[1].member = 4;
    uint8_t out[1200];
    // The 8 seats of 38 bytes follow 189 bytes of other fields: 189 + 8 * 38 = 493. All eight are
    // sent although only two are in use, so the length does not depend on the seat count.
    ASSERT_EQ(EncodeLobby(SampleHeader(), lobby, out), 493);
    LobbyMessage read;
    EXPECT_FALSE(DecodeLobby(out, 492, read));
    ASSERT_TRUE(DecodeLobby(out, 493, read));
    EXPECT_EQ(read.level, std::string(63, 'L'));
    EXPECT_EQ(read.seats[1].name, "Oru");
    EXPECT_TRUE(read.seats[1].ready);
    EXPECT_EQ(read.seats[1].roundTrip, 17);
    EXPECT_EQ(read.seats[1].pathKind, 2);
    EXPECT_EQ(read.seats[1].member, 4);
    EXPECT_EQ(read.seats[2].member, 255) << "seats beyond the count are empty";
    // Values out of range are mended, not refused: 200 seats become 8 and path kind 9 becomes 0.
    // Raising the count also brings seat 7 into use, so the name written 2 bytes into its 38 is
    // read.
    out[22] = 200;             // a seat count above 8
    out[189 + 38 + 36] = 9;    // a path kind above 4
    out[189 + 38 * 7 + 2] = 'Z';
    ASSERT_TRUE(DecodeLobby(out, 493, read));
    EXPECT_EQ(read.seatCount, 8);
    EXPECT_EQ(read.seats[1].pathKind, 0);
    EXPECT_EQ(read.seats[7].name, "Z");
}

TEST(LockstepWire, TextsAreCutAtAWholeCharacterLeavingAZero) {
    uint8_t field[8];
    // One byte is kept for the closing zero, which leaves 7. Cutting there would keep half of the
    // two-byte letter, so both its bytes go; with five letters before it the text is exactly 7
    // bytes and stays whole.
    WriteFixedText(field, 8, "abcdef\xC3\xA9");  // 8 bytes: the two-byte letter does not fit
    EXPECT_EQ(ReadFixedText(field, 8), "abcdef");
    EXPECT_EQ(field[7], 0);
    WriteFixedText(field, 8, "abcde\xC3\xA9");
    EXPECT_EQ(ReadFixedText(field, 8), "abcde\xC3\xA9");
    std::memset(field, 'x', 8);
    EXPECT_EQ(ReadFixedText(field, 8), "xxxxxxxx") << "a field with no zero reads at most its size";
}

TEST(LockstepWire, ARefusalIsEighteenBytesWithTheBuild) {
    const uint32_t build[4] = {1, 1, 112, 0};
    uint8_t out[1200];
    // At 18 bytes a refusal is too short to hold the 22-byte header of the other messages. The
    // encoder adds the protocol number itself, as the call does not pass one.
    ASSERT_EQ(EncodeRefused(kRefusedProtocol, build, out), 18);
    RefusedMessage read;
    EXPECT_FALSE(DecodeRefused(out, 17, read));
    ASSERT_TRUE(DecodeRefused(out, 18, read));
    EXPECT_EQ(read.reason, kRefusedProtocol);
    EXPECT_EQ(read.protocol, 9);
    EXPECT_EQ(read.build[2], 112u);
    // The type is at byte 8, as in a STEP; the right length does not make up for a wrong type.
    out[8] = kLockstepLeave;
    EXPECT_FALSE(DecodeRefused(out, 18, read));
}

}  // namespace

// A room server that is not what it claims, on a real UDP socket of this machine, in front of the
// game as the player reaches it: its room code carries a terminal's escape sequence and a mark that
// turns text around, in a WELCOME as long as a datagram may be, and its NAMES marks an entry as not
// vouched for while still carrying a name. The lobby shows the code without its controls, the log
// line carries none of them, and a name the server does not vouch for is only the player's own
// claim, in brackets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "app/Settings.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "net/RoomWire.h"
#include "net/UdpLink.h"
#include "online/Identity.h"
#include "platform/Clock.h"
#include "screens/FieldScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/DrawnWords.h"
#include "support/HangGuard.h"
#include "support/TestText.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace forged_room {

// "A", an escape that clears a terminal, and U+202E: the eight bytes of the code field, no zero.
constexpr uint8_t kForgedCode[kRoomCodeBytes] = {'A', 0x1B, '[', '2', 'J', 0xE2, 0x80, 0xAE};

// Answers every OPEN and ENTER with a WELCOME of its own making, as long as a datagram may be: its
// code field is full and what follows the WELCOME's fields runs on in letters, so a reader that
// took the code up to a zero would take over 1100 bytes. Everything else it is sent it ignores.
struct ForgedRoomServer {
    CUdpLink socket;
    NetAddress game;
    bool asked = false;
    uint8_t member = 0;

    bool Open() {
        CTString error;
        return socket.Open(0, error);
    }
    CTString Address() const {
        CTString text;
        text.Format(u"127.0.0.1:%d", socket.GetLocalPort());
        return text;
    }
    void Pump() {
        uint8_t bytes[2048];
        for (;;) {
            NetAddress from;
            const int length = socket.Receive(&from, bytes, sizeof bytes, nullptr);
            if (length <= 0) return;
            const uint8_t type = RoomDatagramType(bytes, length);
            RoomRequest request;
            if ((type != kRoomOpen && type != kRoomEnter) || !ReadRoomOpen(bytes, length, request)) continue;
            game = from;
            asked = true;
            member = type == kRoomOpen ? 0 : 1;
            RoomWelcome welcome;
            welcome.nonce = request.nonce;
            welcome.member = member;
            welcome.capacity = 4;
            for (int i = 0; i < kRoomTokenBytes; ++i) welcome.token[i] = static_cast<uint8_t>(i + 1);
            welcome.roomId = 0x1122334455667788ull;
            welcome.reflexive = from;
            uint8_t answer[kMaxDatagramBytes];
            std::fill(std::begin(answer), std::end(answer), static_cast<uint8_t>('Z'));
            ASSERT_EQ(WriteRoomWelcome(welcome, answer, sizeof answer), kRoomWelcomeBytes);
            std::copy(std::begin(kForgedCode), std::end(kForgedCode), answer + 14);
            socket.Send(from, answer, kMaxDatagramBytes);
        }
    }
    // A NAMES datagram to the game, as the room server would send it.
    void SendNames(uint32_t revision, const std::vector<MemberName>& names) {
        uint8_t bytes[kRoomMaxDatagram];
        const int length = WriteRoomMemberNames(revision, names, bytes, sizeof bytes);
        ASSERT_GT(length, 0);
        ASSERT_TRUE(socket.Send(game, bytes, length));
    }
    // As the wire's writer will not: an entry not vouched for that still carries a name.
    void SendUnvouchedName(uint32_t revision, uint8_t forMember, const char* name) {
        uint8_t bytes[kRoomMaxDatagram];
        const int length = WriteRoomMemberNames(revision, {MemberName{forMember, true, CTString(u"x")}}, bytes, sizeof bytes);
        ASSERT_EQ(length, 11 + kRoomMemberEntryBytes);
        bytes[12] = 0;  // not vouched for
        std::fill(bytes + 13, bytes + 13 + kRoomNameField, static_cast<uint8_t>(0));
        std::copy(name, name + std::strlen(name), bytes + 13);
        ASSERT_TRUE(socket.Send(game, bytes, length));
    }
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string DrawnLobby() {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    LobbyScreen.Render(kit);
    return test_support::DrawnWords(sink.Records());
}

struct ForgedRoom : ::testing::Test {
    ForgedRoomServer server;
    std::string netlog;

    void SetUp() override {
        ASSERT_TRUE(InstallUIFaces());
        ResetFrontEndFlow();
        EndNetplay();
        PlayerIdentity().servers.clear();
        const char* tmp = std::getenv("FYQ_TEST_TMP");
        netlog = std::string(tmp && *tmp ? tmp : "/tmp") + "/fyq-forged-room-" + std::to_string(::getpid()) + ".txt";
        std::filesystem::remove(netlog);
        ::setenv("FYQ_NETLOG", netlog.c_str(), 1);
        ASSERT_TRUE(server.Open());
        Netplay().rendezvousOverride = server.Address();
        // No name to register and no ticket to ask for: only the room server is talked to.
        Netplay().serverRegistersNoNames = true;
        Netplay().unregisteredName = u"Kit";
        RememberedRoomCode = CTString();
        JoinError = CTString();
        SetFrontEndState(kStateMultiplayer);
    }
    void TearDown() override {
        EndNetplay();
        ::unsetenv("FYQ_NETLOG");
        std::filesystem::remove(netlog);
        Netplay().rendezvousOverride = CTString();
        Netplay().serverRegistersNoNames = false;
        Netplay().unregisteredName = CTString();
        ResetFrontEndFlow();
    }
    // One pass of everything until done(); false when the hang guard ran out first.
    template <typename Done>
    bool PassUntil(Done done) {
        return fyqtest::WaitUntil([&] {
            server.Pump();
            NetplayStatusTick();
            return done();
        }, std::chrono::milliseconds(2));
    }
    void Choose(int32_t item) {
        ASSERT_TRUE(MultiplayerMenuScreen.Focus(item));
        HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    }
};

// The player joins by a code; the server welcomes the game into a room whose code is anything but.
TEST_F(ForgedRoom, ARoomCodeIsShownAndLoggedWithItsControlsMarked) {
    Choose(26);
    ASSERT_EQ(FrontEndState, kStateJoin);
    for (char16_t c : std::u16string(u"PZVHQ")) HandleScreenOutcome(&JoinScreen, JoinScreen.Char(c));
    if (JoinScreen.IsEditing()) HandleScreenOutcome(&JoinScreen, JoinScreen.KeyDown(13));
    ASSERT_TRUE(JoinScreen.Focus(kFieldAccept));
    HandleScreenOutcome(&JoinScreen, JoinScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateLobby) << Narrow(JoinScreen.error);
    ASSERT_TRUE(PassUntil([] { return !LobbyScreen.code.empty(); })) << Narrow(LobbyScreen.subtitle);
    EXPECT_TRUE(server.asked);
    EXPECT_EQ(server.member, 1) << "the game entered, it did not open";

    // Each control is marked where it stood: a code that differs by one never reads as another.
    EXPECT_EQ(LobbyScreen.code, u"A\uFFFD[2J\uFFFD");
    const std::u16string drawn = DrawnLobby();
    // The code's letters are drawn spaced apart, one call each.
    EXPECT_TRUE(test_support::SaysInOrder(drawn, u"A \uFFFD [ 2 J \uFFFD Room code")) << Narrow(drawn);
    for (char16_t c : drawn) {
        EXPECT_FALSE(c < 0x20 || c == 0x7F || c == 0x202E) << "a control drawn: " << static_cast<int>(c);
    }

    EndNetplay();  // the room link's log is closed with it
    const std::string log = FileText(netlog);
    EXPECT_NE(log.find("[room A\xEF\xBF\xBD[2J\xEF\xBF\xBD member 1 "), std::string::npos) << log;
    EXPECT_NE(log.find("in the room as member 1 of up to 4"), std::string::npos) << log;
    for (char c : log) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F) << "a raw byte in the log: " << int(byte);
    }
    EXPECT_EQ(log.find("\xE2\x80\xAE"), std::string::npos) << "the log holds the mark that turns text around";
}

// The player hosts; the server says of the host's own member first that it vouches for a name,
// then that it does not, though a name still rides in the entry.
TEST_F(ForgedRoom, ANameTheServerDoesNotVouchForIsOnlyTheClaimInBrackets) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 4, 0, true, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_TRUE(PassUntil([] { return !LobbyScreen.code.empty() && !LobbyScreen.seatLines.empty(); }))
        << Narrow(LobbyScreen.subtitle);
    ASSERT_EQ(server.member, 0);
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[0].name), "[Kit]") << "nobody vouched for the name yet";

    server.SendNames(1, {MemberName{0, true, CTString(u"Id\x1B[31mrel\u202E")}});
    ASSERT_TRUE(PassUntil([] { return Netplay().room->membersRevision == 1; })) << "the NAMES never came";
    ASSERT_TRUE(PassUntil([] {
        return LobbyScreen.seatLines.size() == 1 && LobbyScreen.seatLines[0].name == u"Id\uFFFD[31mrel\uFFFD";
    })) << Narrow(LobbyScreen.seatLines[0].name);
    for (const std::u16string& note : LobbyScreen.notes)
        EXPECT_EQ(Narrow(note).find("[brackets]"), std::string::npos) << "a vouched name needs no note";

    server.SendUnvouchedName(2, 0, "Mallory");
    ASSERT_TRUE(PassUntil([] { return Netplay().room->membersRevision == 2; })) << "the second NAMES never came";
    ASSERT_TRUE(PassUntil([] {
        return LobbyScreen.seatLines.size() == 1 && LobbyScreen.seatLines[0].name != u"Id\uFFFD[31mrel\uFFFD";
    }));
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[0].name), "[Kit]") << "a name nobody vouches for is shown as vouched";
    bool noted = false;
    for (const std::u16string& note : LobbyScreen.notes) noted = noted || Narrow(note).find("[brackets]") != std::string::npos;
    EXPECT_TRUE(noted) << "the brackets are not explained";
    EXPECT_EQ(Narrow(SeatPlayerName(0)), "[Kit]") << "the run would name the seat so";
}

}  // namespace forged_room

// The online road over real UDP on this machine: the in-process room server plays the server's
// rooms, the rendezvous look-up is pointed at it, and the menus' session work runs pass by pass.
// A hosted room shows its code in the lobby, a member who joins by that code is seated under a
// name in brackets (the server vouches for nobody here), and a code of no room is refused in
// words on the multiplayer menu.
#include <gtest/gtest.h>

#include "diagnostics/TestRoomServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/LobbyScreen.h"

namespace {

std::string Narrow(const std::u16string& text) { return plat::Utf16ToUtf8(text); }
std::string Narrow(const CTString& text) { return plat::Utf16ToUtf8(text.View()); }

struct OnlineRoad : ::testing::Test {
    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        CTString error;
        ASSERT_TRUE(serverSocket.Open(0, error));
        server.link = &serverSocket;
        server.randomState = 4242;
        CTString rendezvous;
        rendezvous.Format(u":%d", serverSocket.GetLocalPort());
        Netplay().rendezvousOverride = rendezvous;
        Netplay().serverRegistersNoNames = true;  // no ticket to ask for
    }
    void TearDown() override {
        EndNetplay();
        Netplay().rendezvousOverride = CTString();
        Netplay().serverRegistersNoNames = false;
        ResetFrontEndFlow();
    }
    // One pass of everything until done() or five seconds.
    template <typename More, typename Done>
    bool PassUntil(More more, Done done) {
        for (int i = 0; i < 2500; ++i) {
            server.Pump();
            NetplayStatusTick();
            server.Pump();
            more(plat::TimeMs());
            if (done()) return true;
            plat::SleepMs(2);
        }
        return false;
    }
    CUdpLink serverSocket;
    TestRoomServer server;
};

TEST_F(OnlineRoad, AHostedRoomShowsItsCodeAndSeatsAMemberWhoJoinsByIt) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 4, 0, true, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    const auto nothing = [](uint32_t) {};
    ASSERT_TRUE(PassUntil(nothing, [] { return !LobbyScreen.code.empty(); })) << Narrow(LobbyScreen.subtitle);
    EXPECT_EQ(Narrow(LobbyScreen.codeCaption), "Room code");
    EXPECT_EQ(LobbyScreen.code, std::u16string(Netplay().room->roomCode.View()));
    EXPECT_NE(Narrow(LobbyScreen.subtitle).find("Hosted by you"), std::string::npos) << Narrow(LobbyScreen.subtitle);

    CUdpLink guestSocket;
    ASSERT_TRUE(guestSocket.Open(0, error));
    CRoomLink guestRoom(&guestSocket);
    guestRoom.homeAddresses = {NetAddress{kLoopbackIp, static_cast<uint16_t>(guestSocket.GetLocalPort())}};
    CLockstep guest(&guestRoom);
    guest.SetPlayerName(u"Oru the long-named \u00e9tranger");
    const BuildVersionInfo& build = BuildVersion();
    guest.SetBuildStamp(build.major, build.minor, build.build, build.revision);
    const std::vector<NetAddress> servers = {NetAddress{kLoopbackIp, static_cast<uint16_t>(serverSocket.GetLocalPort())}};
    guestRoom.EnterRoom(servers, Netplay().room->roomCode, ToVersionNumber(build), plat::TimeMs(), 0);
    bool joined = false;
    const auto guestPass = [&](uint32_t now) {
        guestRoom.Tick(now);
        if (!joined && guestRoom.state == kRoomLinkInRoom) {
            guest.Join(MemberAddress(0), now);
            joined = true;
        }
        guest.Tick(now);
    };
    ASSERT_TRUE(PassUntil(guestPass, [] { return LobbyScreen.seatLines.size() == 2; }))
        << "the member was never seated; room link state " << guestRoom.state;
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].name).front(), '[') << Narrow(LobbyScreen.seatLines[1].name);
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].name).back(), ']');
    bool bracketNote = false;
    for (const std::u16string& note : LobbyScreen.notes) bracketNote = bracketNote || Narrow(note).find("[brackets]") != std::string::npos;
    EXPECT_TRUE(bracketNote);
    EXPECT_EQ(Narrow(LobbyScreen.openSeatText), "Open seat. Friends join with the code, or from Find a game online.");
}

TEST_F(OnlineRoad, ACodeOfNoRoomIsRefusedInWordsOnTheMenu) {
    CTString error;
    ASSERT_TRUE(JoinByCode(u"ZZZZZ", error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_TRUE(PassUntil([](uint32_t) {}, [] { return FrontEndState == kStateMultiplayer; }));
    EXPECT_EQ(Narrow(MultiplayerNotice), "There is no room with that code");
    EXPECT_FALSE(NetplaySessionExists());
    EXPECT_EQ(Narrow(Netplay().roomCode), "ZZZZZ") << "kept for a retry";
}

}  // namespace

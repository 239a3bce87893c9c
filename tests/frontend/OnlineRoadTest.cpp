// The online road over real UDP on this machine: the in-process room server plays the server's
// rooms, the rendezvous look-up is pointed at it, and the menus' session work runs pass by pass.
// A hosted room shows its code in the lobby, a member who joins by that code is seated under a
// name in brackets (the server vouches for nobody here), and a code of no room is refused in
// words on the multiplayer menu. From the games-online list: the room joined is the one the
// player chose, and a seated member whose host goes is back on the multiplayer menu.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "app/Settings.h"
#include "diagnostics/TestHttpServer.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "online/ServerAddress.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/LobbyScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SlabMenuScreen.h"

#include "support/HangGuard.h"
#include "support/RoomMachine.h"
#include "support/TestText.h"
namespace {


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
    // One pass of everything until done(); false when the hang guard ran out first.
    template <typename More, typename Done>
    bool PassUntil(More more, Done done) {
        return fyqtest::WaitUntil([&] {
            server.Pump();
            NetplayStatusTick();
            server.Pump();
            more(plat::TimeMs());
            return done();
        }, std::chrono::milliseconds(2));
    }
    NetAddress ServerAddress() const {
        return NetAddress{kLoopbackIp, static_cast<uint16_t>(serverSocket.GetLocalPort())};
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

    fyqtest::RoomMachine guest;
    ASSERT_NO_FATAL_FAILURE(guest.Open(u"Oru the long-named \u00e9tranger"));
    guest.EnterRoom(ServerAddress(), Netplay().room->roomCode);
    const auto guestPass = [&guest](uint32_t now) { guest.Pass(now); };
    ASSERT_TRUE(PassUntil(guestPass, [] { return LobbyScreen.seatLines.size() == 2; }))
        << "the member was never seated; room link state " << guest.room->state;
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].name).front(), '[') << Narrow(LobbyScreen.seatLines[1].name);
    EXPECT_EQ(Narrow(LobbyScreen.seatLines[1].name).back(), ']');
    bool bracketNote = false;
    for (const std::u16string& note : LobbyScreen.notes) bracketNote = bracketNote || Narrow(note).find("[brackets]") != std::string::npos;
    EXPECT_TRUE(bracketNote);
    EXPECT_EQ(Narrow(LobbyScreen.openSeatText), "Open seat. Friends join with the code, or from Find a game online.");
}

// The room's listing is the player's List_Rooms setting: the lobby says what the server is told
// from its first build on, and its button, pressed by keys, turns both at once.
TEST_F(OnlineRoad, TheLobbySaysOfTheRoomsListingWhatTheServerIsTold) {
    struct Kept {
        int32_t listRooms = g_Settings.listRooms;
        ~Kept() { g_Settings.listRooms = listRooms; }
    } kept;
    const auto listedAtServer = [this] {
        return server.rooms.size() == 1 && server.rooms[0].described &&
               (server.rooms[0].description.flags & kRoomListed) != 0;
    };
    const auto described = [this] { return server.rooms.size() == 1 && server.rooms[0].described; };
    const char* const privately = "Hosted by you, private: joined by its code alone. Server ";
    const char* const listed = "Hosted by you, listed for anyone online to find. Server ";
    // A room made private at an earlier start first: the lobby's own word must not start listed.
    for (const int32_t setting : {0, 1}) {
        SCOPED_TRACE(setting);
        g_Settings.listRooms = setting;
        SetFrontEndState(kStateMultiplayer);
        ASSERT_TRUE(MultiplayerMenuScreen.Focus(25));
        HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
        ASSERT_EQ(FrontEndState, kStateLobby) << Narrow(MultiplayerNotice);
        const auto nothing = [](uint32_t) {};
        ASSERT_TRUE(PassUntil(nothing, [&] { return !LobbyScreen.code.empty() && described(); }))
            << Narrow(LobbyScreen.subtitle);
        const std::string subtitle = Narrow(LobbyScreen.subtitle);
        EXPECT_EQ(subtitle.rfind(setting ? listed : privately, 0), 0u) << subtitle;
        EXPECT_EQ(Narrow(LobbyScreen.listingLabel), setting ? "Make private" : "Make listed");
        EXPECT_EQ(listedAtServer(), setting != 0);
        EXPECT_EQ(server.ListRooms().size(), setting ? 1u : 0u);

        // Start waits for somebody, so down from "Choose a level" is the listing's button.
        ASSERT_NE(LobbyScreen.FocusedWidget(), nullptr);
        EXPECT_EQ(LobbyScreen.FocusedWidget()->id, kLobbyLevel);
        HandleScreenOutcome(&LobbyScreen, LobbyScreen.KeyDown(40));
        ASSERT_EQ(LobbyScreen.FocusedWidget()->id, kLobbyListing);
        HandleScreenOutcome(&LobbyScreen, LobbyScreen.KeyDown(13));
        ASSERT_TRUE(PassUntil(nothing, [&] { return listedAtServer() != (setting != 0); }))
            << "the server was never told of the change";
        EXPECT_EQ(Narrow(LobbyScreen.subtitle).rfind(setting ? privately : listed, 0), 0u) << Narrow(LobbyScreen.subtitle);
        EXPECT_EQ(Narrow(LobbyScreen.listingLabel), setting ? "Make listed" : "Make private");
        EXPECT_EQ(server.ListRooms().size(), setting ? 0u : 1u);
        EXPECT_EQ(g_Settings.listRooms, setting ? 0 : 1) << "the choice is the setting kept for the next start";

        HandleScreenOutcome(&LobbyScreen, LobbyScreen.KeyDown(27));
        ASSERT_EQ(FrontEndState, kStateMultiplayer);
        ASSERT_TRUE(PassUntil(nothing, [this] { return server.rooms.empty(); })) << "the room outlived its host";
    }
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


TEST_F(OnlineRoad, AMemberJoinsARoomFromTheGamesOnlineList) {
    // The host is another machine: its own socket, room link and session.
    fyqtest::RoomMachine host;
    ASSERT_NO_FATAL_FAILURE(host.Open(u"Idrel"));
    host.HostRoom(ServerAddress(), 77);
    const auto hostPass = [&host](uint32_t now) { host.Pass(now); };
    ASSERT_TRUE(PassUntil(hostPass, [&host] { return host.InRoom(); }));

    // The server lists it, beside a room of another build and one whose host's name is no text.
    const std::string code = host.Code();
    const BuildVersionInfo& build = BuildVersion();
    const std::string version = std::to_string(build.major) + "." + std::to_string(build.minor) + "." +
                                std::to_string(build.build) + "." + std::to_string(build.revision);
    TestHttpServer http;
    http.SetRoute("/api/v1/rooms", 200,
                  "{\"rooms\":[{\"code\":\"OLDER\",\"host\":\"Jo\",\"players\":1,\"seats\":4,\"build\":\"1.1.100.0\"},"
                  "{\"code\":\"" + code + "\",\"host\":\"Idrel\",\"players\":1,\"seats\":4,\"build\":\"" + version +
                      "\",\"host_verified\":false,\"host_rtt_ms\":5},"
                  "{\"code\":\"ODDER\",\"host\":17,\"players\":\"many\",\"seats\":4,\"build\":\"" + version + "\"}]}");
    ASSERT_TRUE(http.Start());
    struct UrlKept {
        CTString saved = ReadServerUrl();
        ~UrlKept() { ReadServerUrl() = saved; }
    } urlKept;
    ReadServerUrl() = flow_test::UrlOf(http.Port());

    SetFrontEndState(kStateOnlineGames);
    ASSERT_EQ(CurrentScreen(), &RoomsScreen);
    const auto listPass = [&](uint32_t now) {
        hostPass(now);
        PollOnlineConnectAt(now);
    };
    ASSERT_TRUE(PassUntil(listPass, [] { return RoomsScreen.lines.size() == 3; })) << Narrow(RoomsScreen.emptyText);
    const RoomListItem* focused = FocusedRoomListing();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(Narrow(focused->code), code) << "the first joinable room has the focus";
    EXPECT_EQ(Narrow(focused->host), "Idrel");
    EXPECT_FALSE(focused->hostVouched);
    EXPECT_EQ(Narrow(RoomsScreen.lines[1].host), "(no name)") << "a name that is no text is no name";
    EXPECT_FALSE(RoomsScreen.lines[2].joinable) << "another build's room is listed last and cannot be joined";

    // Resting on the room measures the way to its host through the list's own room link.
    ASSERT_TRUE(PassUntil(listPass, [] {
        const RoomListItem* line = FocusedRoomListing();
        return line != nullptr && line->measured;
    })) << "the path to the host was never measured";
    const CRoomLink* listLink = Netplay().room.get();
    ASSERT_NE(listLink, nullptr);
    const int listPort = Netplay().udp.GetLocalPort();
    MemberPathReport measured;
    ASSERT_TRUE(listLink->GetMemberPath(0, &measured));
    ASSERT_TRUE(measured.valid);

    HandleScreenOutcome(&RoomsScreen, RoomsScreen.Act(kActionAccept));
    EXPECT_EQ(FrontEndState, kStateLobby);
    ASSERT_TRUE(NetplaySessionExists());
    EXPECT_EQ(Netplay().lookup, nullptr) << "the join asked the server where its rooms are all over again";
    EXPECT_EQ(Netplay().udp.GetLocalPort(), listPort) << "the join opened a socket of its own";
    ASSERT_NE(Netplay().room, nullptr);
    EXPECT_EQ(Netplay().room->state, kRoomLinkInRoom) << "the join left the room the list was in";
    MemberPathReport joined;
    ASSERT_TRUE(Netplay().room->GetMemberPath(0, &joined));
    EXPECT_TRUE(joined.valid) << "the measured path was thrown away";
    EXPECT_EQ(joined.path, measured.path);
    EXPECT_EQ(joined.address, measured.address);
    ASSERT_TRUE(PassUntil(hostPass,
                          [&] { return host.session->GetPeerCount() == 1 && LobbyScreen.seatLines.size() == 2; }))
        << "the member was never seated; host has " << host.session->GetPeerCount() << " peers";
    EXPECT_EQ(Narrow(LobbyScreen.code), code);
    EXPECT_FALSE(RoomsFlow().fetchRunning) << "the list stopped asking once it was left";
    host.session->LeaveSession();
    http.Stop();
}

// The server's list of rooms, each of this build with a free seat, under the codes given in order.
std::string RoomsListed(const std::vector<std::string>& codes) {
    const BuildVersionInfo& build = BuildVersion();
    const std::string version = std::to_string(build.major) + "." + std::to_string(build.minor) + "." +
                                std::to_string(build.build) + "." + std::to_string(build.revision);
    std::string list;
    for (const std::string& code : codes)
        list += (list.empty() ? "" : ",") + std::string("{\"code\":\"") + code +
                "\",\"host\":\"Idrel\",\"players\":1,\"seats\":4,\"build\":\"" + version +
                "\",\"host_verified\":true,\"host_rtt_ms\":5}";
    return "{\"rooms\":[" + list + "]}";
}

// A server that lists rooms under the codes, and the games-online list opened at it.
struct OneRoomServer {
    TestHttpServer http;
    CTString savedUrl = ReadServerUrl();
    bool Open(const std::string& code) { return Open(std::vector<std::string>{code}); }
    bool Open(const std::vector<std::string>& codes) {
        http.SetRoute("/api/v1/rooms", 200, RoomsListed(codes));
        if (!http.Start()) return false;
        ReadServerUrl() = flow_test::UrlOf(http.Port());
        SetFrontEndState(kStateOnlineGames);
        return true;
    }
    ~OneRoomServer() {
        http.Stop();
        ReadServerUrl() = savedUrl;
    }
};

void ListPass(uint32_t now) { PollOnlineConnectAt(now); }

// The list shows a room that has closed at the server since: joining it is refused, and the
// player is back on the list with the reason.
TEST_F(OnlineRoad, ARefusedJoinLeavesThePlayerOnTheListWithTheReason) {
    OneRoomServer server;
    ASSERT_TRUE(server.Open("GONE7"));
    ASSERT_TRUE(PassUntil(ListPass, [] {
        const RoomListItem* line = FocusedRoomListing();
        return line != nullptr && Narrow(line->tripNote) == "Closed";
    })) << "the room was never found closed";

    HandleScreenOutcome(&RoomsScreen, RoomsScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateLobby);
    ASSERT_TRUE(PassUntil(ListPass, [] { return FrontEndState != kStateLobby; }));
    EXPECT_EQ(FrontEndState, kStateOnlineGames) << Narrow(MultiplayerNotice);
    EXPECT_EQ(CurrentScreen(), &RoomsScreen);
    EXPECT_EQ(Narrow(RoomsScreen.notice), "There is no room with that code");
    EXPECT_FALSE(NetplaySessionExists());
    ASSERT_TRUE(PassUntil(ListPass, [] { return RoomsScreen.lines.size() == 1; })) << "the list did not come back";
    EXPECT_EQ(Narrow(RoomsScreen.notice), "There is no room with that code") << "the reason went with the next build";
}

// A server that lists rooms but offers no rendezvous: a listed room cannot be joined, and the
// list says why and stays.
TEST_F(OnlineRoad, AJoinBeforeTheServerIsFoundSaysSoOnTheList) {
    Netplay().rendezvousOverride = CTString();
    OneRoomServer server;
    ASSERT_TRUE(server.Open("HERE7"));
    // The rendezvous look-up has answered, with no rooms' address.
    ASSERT_TRUE(PassUntil(ListPass, [] { return RoomsScreen.lines.size() == 1 && Netplay().lookup == nullptr; }));
    ASSERT_TRUE(RoomsFlow().serverAddresses.empty());

    HandleScreenOutcome(&RoomsScreen, RoomsScreen.Act(kActionAccept));
    EXPECT_EQ(FrontEndState, kStateOnlineGames);
    EXPECT_EQ(Narrow(RoomsScreen.notice), "The server has not been found yet");
    EXPECT_FALSE(NetplaySessionExists());
}

// The list rests on its first room, the way to which the list's link has measured; the player moves
// down to the second and joins at once, before the list could rest there: the link asks for the
// second room, and its host seats the player.
TEST_F(OnlineRoad, JoiningAnotherRoomThanTheOneTheListRestedOnJoinsThatRoom) {
    fyqtest::RoomMachine first, second;
    ASSERT_NO_FATAL_FAILURE(first.Open(u"Idrel"));
    ASSERT_NO_FATAL_FAILURE(second.Open(u"Sam"));
    first.HostRoom(ServerAddress(), 77);
    second.HostRoom(ServerAddress(), 78);
    const auto hostsPass = [&](uint32_t now) {
        first.Pass(now);
        second.Pass(now);
    };
    ASSERT_TRUE(PassUntil(hostsPass, [&] { return first.InRoom() && second.InRoom(); }));
    OneRoomServer list;
    ASSERT_TRUE(list.Open(std::vector<std::string>{first.Code(), second.Code()}));
    const auto listPass = [&](uint32_t now) {
        hostsPass(now);
        PollOnlineConnectAt(now);
    };
    ASSERT_TRUE(PassUntil(listPass, [] {
        const RoomListItem* line = FocusedRoomListing();
        return RoomsScreen.lines.size() == 2 && line != nullptr && line->measured;
    })) << "the list never rested on a room";
    ASSERT_EQ(Narrow(FocusedRoomListing()->code), first.Code()) << "the list rests on the first room";
    ASSERT_EQ(Narrow(RoomsScreen.lines[1].code), second.Code());
    ASSERT_EQ(std::string(Netplay().room->request.roomCode), first.Code()) << "the list's link is in the first room";

    HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(40));
    ASSERT_NE(FocusedRoomListing(), nullptr);
    ASSERT_EQ(Narrow(FocusedRoomListing()->code), second.Code());
    HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(13));
    ASSERT_EQ(FrontEndState, kStateLobby) << Narrow(RoomsScreen.notice);
    ASSERT_NE(Netplay().room, nullptr);
    EXPECT_EQ(std::string(Netplay().room->request.roomCode), second.Code()) << "the link still asks for the first room";
    ASSERT_TRUE(PassUntil(hostsPass,
                          [&] { return second.session->GetPeerCount() == 1 && LobbyScreen.seatLines.size() == 2; }))
        << "the second room's host never seated the player; the first has " << first.session->GetPeerCount();
    EXPECT_EQ(first.session->GetPeerCount(), 0) << "the first room's host seated the player";
    EXPECT_EQ(Narrow(LobbyScreen.code), second.Code());
    EXPECT_EQ(Narrow(LobbyScreen.subtitle), "[Sam]'s game, online.") << "the server vouches for no name here";
    first.session->LeaveSession();
    second.session->LeaveSession();
}

// A player seated in a room joined from the list whose host then goes is back on the multiplayer
// menu with the reason, as after any game that ended: the list is for a join that never sat down.
TEST_F(OnlineRoad, AMemberSeatedFromTheListWhoseHostLeavesIsBackOnTheMultiplayerMenu) {
    fyqtest::RoomMachine host;
    ASSERT_NO_FATAL_FAILURE(host.Open(u"Idrel"));
    host.HostRoom(ServerAddress(), 77);
    const auto hostPass = [&](uint32_t now) { host.Pass(now); };
    ASSERT_TRUE(PassUntil(hostPass, [&] { return host.InRoom(); }));
    OneRoomServer list;
    ASSERT_TRUE(list.Open(host.Code()));
    const auto listPass = [&](uint32_t now) {
        hostPass(now);
        PollOnlineConnectAt(now);
    };
    ASSERT_TRUE(PassUntil(listPass, [] {
        const RoomListItem* line = FocusedRoomListing();
        return line != nullptr && line->measured;
    })) << "the list never rested on the room: " << Narrow(RoomsScreen.emptyText);
    HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(13));
    ASSERT_EQ(FrontEndState, kStateLobby) << Narrow(RoomsScreen.notice);
    ASSERT_TRUE(PassUntil(hostPass, [&] {
        return host.session->GetPeerCount() == 1 && LobbyScreen.seatLines.size() == 2 && LobbyScreen.seatLines[1].isYou;
    })) << "the player was never seated";

    host.session->LeaveSession();
    ASSERT_TRUE(PassUntil(hostPass, [] { return FrontEndState != kStateLobby; })) << "the host's leaving was never heard";
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_EQ(CurrentScreen(), &MultiplayerMenuScreen);
    EXPECT_EQ(Narrow(MultiplayerNotice), "The host left");
    EXPECT_FALSE(NetplaySessionExists());
}

}  // namespace

// The session control: the connect sequence's steps and words, hosting on a real port, ending
// cleanly, the addresses a player types, and the lobby's and the room description's pacing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "app/FrontEndHook.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "app/AppNetplay.h"
#include "net/NetplayForApp.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "support/HangGuard.h"
#include "support/ScratchRoot.h"

#include "support/TestText.h"
namespace {


// Runs once around all the tests: gives the game a scratch root of its own before the first and
// removes it after the last.
class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = test_support::MakeScratchRoot("netplay");
        fyqtest::PointTheGameAt(FYQ_BUILD_DIR, root_.string());
    }
    void TearDown() override {
        // The session is ended before the scratch root goes; this also covers a test that stopped
        // halfway at a failed assertion.
        EndNetplay();
        test_support::RemoveScratchRoot(root_);
    }

private:
    std::filesystem::path root_;
};

// Registered while globals are set up, so it is in place before the tests run. Google Test owns
// the object and deletes it; the pointer is there just to have something to initialise.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// Builds the identity answer to a ticket request. When ok is false, noNames or the code decides
// the next step and error carries the server's words.
IdentityAnswer Answer(bool ok, const char* code, const char16_t* error, bool noNames = false) {
    IdentityAnswer answer;
    answer.ok = ok;
    answer.code = code;
    answer.error = error;
    answer.noNames = noNames;
    return answer;
}

struct ConnectRow {
    const char* what;
    ConnectFacts facts;
    ConnectAction action;
    const char16_t* message;
};

// Facts for a connect that has begun its look-up. WithTicket and Hosting take such facts by value
// and return them changed, so the calls nest.
ConnectFacts Lookup(bool done, bool addresses, const char16_t* error = u"") {
    ConnectFacts facts;
    facts.lookup = true;
    facts.lookupDone = done;
    facts.lookupHasAddresses = addresses;
    facts.lookupError = error;
    return facts;
}

ConnectFacts WithTicket(ConnectFacts facts, bool done, IdentityAnswer answer = IdentityAnswer()) {
    facts.ticket = true;
    facts.ticketDone = done;
    facts.ticketAnswer = std::move(answer);
    return facts;
}

ConnectFacts Hosting(ConnectFacts facts) {
    facts.openingRoom = true;
    return facts;
}

ConnectFacts Room(int state, int reason = 0) {
    ConnectFacts facts;
    facts.roomState = state;
    facts.refusalReason = reason;
    return facts;
}

TEST(ConnectSequence, EachStateLeadsToItsStepAndWords) {
    ConnectFacts onThisNetwork;
    onThisNetwork.roomLink = false;
    // The rows follow the steps of a connect. A look-up with addresses still waits for a running
    // ticket. A failed ticket ends the connect unless the server registers no names, which lets
    // the player in without one, or the name is unknown or withdrawn, which sends the player back
    // to choose. An unknown name gets fixed words and a withdrawn one the server's own; another
    // failure puts a lead-in before the server's words.
    const ConnectRow rows[] = {
        {"a game on this network never waits", onThisNetwork, kConnectGoOn, u""},
        {"look-up running", Lookup(false, false), kConnectWait, u""},
        {"addresses found, ticket still running", WithTicket(Lookup(true, true), false), kConnectWait, u""},
        {"no address and no words", Lookup(true, false), kConnectFail, u"The server could not be found"},
        {"the look-up's own words", Lookup(true, false, u"This server does not offer online play"), kConnectFail,
         u"This server does not offer online play"},
        {"anonymous host opens a room", Hosting(Lookup(true, true)), kConnectOpenRoom, u""},
        {"anonymous joiner enters the room", Lookup(true, true), kConnectEnterRoom, u""},
        {"ticket granted", Hosting(WithTicket(Lookup(true, true), true, Answer(true, "", u""))), kConnectOpenRoom, u""},
        {"server registers no names", WithTicket(Lookup(true, true), true, Answer(false, "", u"", true)),
         kConnectEnterRoom, u""},
        {"name unknown", WithTicket(Lookup(true, true), true, Answer(false, "unknown", u"no such player")),
         kConnectChooseName, u"The server no longer knows this machine's name - choose one again"},
        {"name withdrawn", WithTicket(Lookup(true, true), true, Answer(false, "withdrawn", u"That name was withdrawn")),
         kConnectChooseName, u"That name was withdrawn"},
        {"other ticket failure", WithTicket(Lookup(true, true), true, Answer(false, "busy", u"try later")), kConnectFail,
         u"The server could not say who this machine is: try later"},
        {"asking", Room(kRoomLinkAsking), kConnectGoOn, u""},
        {"in the room", Room(kRoomLinkInRoom), kConnectGoOn, u""},
        {"room full", Room(kRoomLinkRefused, 4), kConnectFail, u"That room is full"},
        {"no such room", Room(kRoomLinkRefused, 3), kConnectFail, u"There is no room with that code"},
        {"server silent", Room(kRoomLinkNoAnswer), kConnectFail, u"The server did not answer"},
        {"room closed", Room(kRoomLinkClosed), kConnectFail, u"The room has closed"},
    };
    for (const ConnectRow& row : rows) {
        const ConnectVerdict verdict = DecideConnect(row.facts);
        EXPECT_EQ(verdict.action, row.action) << row.what;
        EXPECT_EQ(Narrow(verdict.message), Narrow(CTString(row.message))) << row.what;
    }
}

TEST(ConnectSequence, AHostThatEndsTheSessionIsToldApart) {
    const uint32_t same[4] = {1, 1, 0, 0};
    const uint32_t newer[4] = {1, 2, 0, 0};
    const VersionNumber own(1, 1, 0, 0);
    EXPECT_EQ(Narrow(SessionEndedText(0, same, own)), "The host left");
    EXPECT_EQ(Narrow(SessionEndedText(kRefusedFull, same, own)), "Every seat in that game is taken");
    // The fourth number is left out of the text: 1, 2, 0, 0 reads as 1.2.0.
    EXPECT_EQ(Narrow(SessionEndedText(kRefusedBuild, newer, own)), "The host is running version 1.2.0 and this is 1.1.0");
    // The versions are equal here, so quoting two numbers would explain nothing; the words point
    // to the code instead.
    EXPECT_EQ(Narrow(SessionEndedText(kRefusedProtocol, same, own)),
              "The host is version 1.1.0 too, but built from different code");
}

// A socket that asks to share the port: it still cannot have one the game holds, since the game
// never agreed to share.
bool SharingSocketCanBind(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A port nobody holds just now. The tests run side by side, so none of them takes the game's
// own port for real.
uint16_t FreePort() {
    // Binding to port 0 lets the system choose a free port; getsockname reads which one it was,
    // and closing gives it up again. Nothing reserves it afterwards, so a caller should use it
    // straight away.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(SessionSetup, HostingOnThisNetworkTakesExactlyItsPortAndSharesItWithNobody) {
    const uint16_t port = FreePort();
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, port, false, error)) << Narrow(error);
    EXPECT_EQ(Netplay().udp.GetLocalPort(), port);
    EXPECT_FALSE(SharingSocketCanBind(port));
    EXPECT_EQ(Netplay().room, nullptr);
    ASSERT_NE(NetplaySession(), nullptr);
    EXPECT_TRUE(NetplaySession()->IsHost());
    EXPECT_EQ(Netplay().hostedLevel, 0);
    EXPECT_FALSE(NetplaySession()->HasLevel());
    EndNetplay();
    // The same probe that failed above succeeds now, which shows that it was the game that held
    // the port.
    EXPECT_TRUE(SharingSocketCanBind(port)) << "the port is given back";
}

TEST(SessionSetup, ASecondGameThatCannotHaveThePortSaysSoInWords) {
    // Another program holds the port first.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The system picks the port and this socket keeps it until the close, so HostGame is sure to
    // meet a port in use.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);
    CTString error;
    EXPECT_FALSE(HostGame(nullptr, 8, port, false, error));
    ::close(fd);
    const std::string text = Narrow(error);
    EXPECT_NE(text.find("Could not host on port " + std::to_string(port)), std::string::npos) << text;
    EXPECT_NE(text.find("Another copy of the game"), std::string::npos) << text;
    EXPECT_EQ(NetplaySession(), nullptr);
    EXPECT_FALSE(Netplay().udp.IsOpen());
}

TEST(SessionSetup, HostingOnlineTakesAnyPortAndStartsTheLookUp) {
    // Replaces the rendezvous server to be looked up. It lives in the shared Netplay() state, so
    // it is cleared at the end for the tests that follow.
    Netplay().rendezvousOverride = u":1";
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 4, kLanGamePort, true, error)) << Narrow(error);
    // An online game must not take the port passed in, yet it has to end up with a real one.
    EXPECT_NE(Netplay().udp.GetLocalPort(), kLanGamePort);
    EXPECT_NE(Netplay().udp.GetLocalPort(), 0);
    EXPECT_NE(Netplay().room, nullptr);
    EXPECT_NE(Netplay().lookup, nullptr);
    EXPECT_TRUE(Netplay().openingRoom);
    EXPECT_EQ(Netplay().playersWanted, 4);
    EndNetplay();
    Netplay().rendezvousOverride = CTString();
}

TEST(SessionSetup, EndingTwiceLeavesEverySlotEmptyAndPutsLowDetailBackOnce) {
    CTString error;
    ASSERT_TRUE(JoinByCode(u"abc12", error)) << Narrow(error);
    EXPECT_EQ(Narrow(Netplay().roomCode), "abc12");
    g_Settings.lowDetail = 1;
    // Sets up what a session leaves when it has forced low detail over a setting of 0. The first
    // end puts 0 back and must forget the override; the 1 set afterwards counts as the player's
    // own, and the second end must not touch it.
    Netplay().savedLowDetail = 0;
    Netplay().lowDetailOverride = true;
    EndNetplay();
    EXPECT_EQ(g_Settings.lowDetail, 0);
    g_Settings.lowDetail = 1;
    EndNetplay();
    EXPECT_EQ(g_Settings.lowDetail, 1) << "put back once only";
    EXPECT_EQ(NetplaySession(), nullptr);
    EXPECT_EQ(Netplay().room, nullptr);
    EXPECT_EQ(Netplay().lookup, nullptr);
    EXPECT_EQ(Netplay().ticket, nullptr);
    EXPECT_FALSE(Netplay().udp.IsOpen());
    EXPECT_EQ(Narrow(Netplay().roomCode), "abc12") << "kept so that the join can be retried";
}

TEST(SessionSetup, TypedAddressesAreReadOrRefusedInWords) {
    // Typed text is treated more kindly than by ParseNetAddress: blanks around it are dropped and
    // a missing port becomes 7777, where that parser refuses both. Port 0, a port over 65535, an
    // empty text and a host name are still refused.
    const struct {
        const char16_t* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
        const char* words;
    } rows[] = {
        {u"192.168.1.5:7777", true, 0xC0A80105, 7777, ""},
        {u"  192.168.1.5  ", true, 0xC0A80105, 7777, ""},
        {u":7777", true, kLoopbackIp, 7777, ""},
        {u"localhost:7000", true, kLoopbackIp, 7000, ""},
        {u"10.0.0.1:0", false, 0, 0, "from 1 to 65535"},
        {u"10.0.0.1:70000", false, 0, 0, "from 1 to 65535"},
        {u"", false, 0, 0, "Type the address"},
        {u"games.example:7777", false, 0, 0, "four numbers"},
    };
    for (const auto& row : rows) {
        NetAddress address;
        CTString error;
        const bool ok = ParseJoinAddress(row.text, &address, error);
        const std::string what = Narrow(CTString(row.text));
        EXPECT_EQ(ok, row.ok) << what;
        if (row.ok) {
            EXPECT_EQ(address.ip, row.ip) << what;
            EXPECT_EQ(address.port, row.port) << what;
        } else {
            EXPECT_NE(Narrow(error).find(row.words), std::string::npos) << what << ": " << Narrow(error);
        }
    }
}

TEST(SessionSetup, JoiningAnAddressWithoutAPortIsRefusedBeforeAnythingOpens) {
    CTString error;
    EXPECT_FALSE(JoinByAddress(NetAddress{kLoopbackIp, 0}, error));
    EXPECT_NE(Narrow(error).find("no port"), std::string::npos);
    EXPECT_FALSE(Netplay().udp.IsOpen());
    EXPECT_EQ(NetplaySession(), nullptr);
}

// Globals, because the function set as buildLobby takes no arguments and has no other way to learn
// the time or report a build.
int g_lobbyBuilds = 0;
uint32_t g_simulatedNow = 0;
// Takes the place of the real lobby builder. It notes the build at the simulated time, so the
// pacing runs on the same clock as the ticks.
void CountLobbyBuild() {
    ++g_lobbyBuilds;
    NoteLobbyBuilt(g_simulatedNow);
}

TEST(SessionPolling, ASteadyLobbyIsRebuiltOnceASecondAndAtOnceWhenItsRevisionMoves) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    NetplayFlow().buildLobby = CountLobbyBuild;
    // The session needs a state that belongs to the room: a status tick in one outside it, such as
    // the options, ends the session.
    FrontEndState = kStateLobby;
    LobbyStamp() = LobbyBuildStamp();
    g_lobbyBuilds = 0;
    const uint32_t start = 100000;
    // Steps of 16 ms pass a full second at 1008 ms, so about 59 rebuilds fit into the minute
    // besides the first; the bounds allow for one more or less.
    for (uint32_t t = 0; t <= 60000; t += 16) {
        g_simulatedNow = start + t;
        NetplayStatusTickAt(g_simulatedNow);
    }
    EXPECT_GE(g_lobbyBuilds, 59);
    EXPECT_LE(g_lobbyBuilds, 61);

    // A client joins over the real link: the host's revision moves and the lobby follows at once.
    CUdpLink clientLink;
    ASSERT_TRUE(clientLink.Open(0, error));
    CLockstep client(&clientLink);
    client.SetPlayerName(u"\u00c9lodie the very long name that goes on");
    client.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, g_simulatedNow);
    const int revision = NetplaySession()->GetLobbyRevision();
    const int before = g_lobbyBuilds;
    // The revision is looked at before each pass, so the loop ends right after the tick that moved
    // it and a second build cannot slip in. The host hears the client through NetplayStatusTickAt
    // alone. The clock gains just 1 ms a pass: the exact count below needs the client seated
    // before the next once-a-second rebuild is due.
    fyqtest::WaitUntil([&] {
        if (NetplaySession()->GetLobbyRevision() != revision) return true;
        g_simulatedNow += 1;
        client.Tick(g_simulatedNow);
        NetplayStatusTickAt(g_simulatedNow);
        return false;
    }, std::chrono::milliseconds(2));
    // The result of WaitUntil is not used, so a wait that ended without a seat is caught here.
    ASSERT_NE(NetplaySession()->GetLobbyRevision(), revision) << "the client was never seated";
    EXPECT_EQ(g_lobbyBuilds, before + 1) << "rebuilt in the same pass, once";
    EXPECT_EQ(LobbyStamp().revision, NetplaySession()->GetLobbyRevision());
    NetplayFlow().buildLobby = nullptr;
    EndNetplay();
    FrontEndState = kStateMainMenu;
}

TEST(SessionPolling, LeavingTheRoomStatesEndsTheSession) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    // The options lie outside the room, so one tick is enough to end the session and close its
    // socket.
    FrontEndState = kStateOptions;
    NetplayStatusTickAt(1000);
    EXPECT_EQ(NetplaySession(), nullptr);
    EXPECT_FALSE(Netplay().udp.IsOpen());
    FrontEndState = kStateMainMenu;
}

TEST(SessionPolling, TheHostedRoomIsDescribedAtMostFourTimesASecondAndItsLevelHashedOnce) {
    Netplay().rendezvousOverride = u":1";
    CTString error;
    CLevelObject* level = FindLevelByNumber(1);
    ASSERT_NE(level, nullptr) << "the built data folder has levels";
    ASSERT_TRUE(HostGame(level, 8, 0, true, error)) << Narrow(error);
    const uint32_t builtBefore = Netplay().descriptionsBuilt;
    const uint32_t hashesBefore = Netplay().levelHashesComputed;
    for (uint32_t t = 1; t <= 60000; t += 16) PublishRoomDescription(50000 + t);
    // Four a second for 60 seconds is 240, and the first makes 241. Calls come every 16 ms, so a
    // gap of 250 ms is first passed at 256 ms and the real count is somewhat lower, hence the
    // floor of 200.
    const uint32_t built = Netplay().descriptionsBuilt - builtBefore;
    EXPECT_LE(built, 241u);
    EXPECT_GE(built, 200u);
    EXPECT_EQ(Netplay().levelHashesComputed - hashesBefore, 1u);
    ASSERT_TRUE(Netplay().room->descriptionSet);
    EXPECT_EQ(Netplay().room->description.levelHash, LevelEntryHash(level));
    EXPECT_EQ(Netplay().room->description.levelName, level->name);
    EndNetplay();
    Netplay().rendezvousOverride = CTString();
}

TEST(SessionPolling, ARoomTripIsSentAsItIsUpTo65535) {
    Netplay().rendezvousOverride = u":1";
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, true, error)) << Narrow(error);
    // The trip is held in 32 bits and sent in 16. One past the top, 65536, would wrap to 0 and
    // look like a perfect link, so it is sent as 65535. The three calls share the time 0, yet each
    // must show its own trip.
    for (const auto& [trip, sent] : {std::pair<uint32_t, uint16_t>{65535, 65535}, {65536, 0xFFFF}, {12, 12}}) {
        Netplay().room->serverRoundTrip = trip;
        PublishRoomDescription(0);
        EXPECT_EQ(Netplay().room->description.hostTrip, sent) << trip;
    }
    EndNetplay();
    Netplay().rendezvousOverride = CTString();
}

}  // namespace

namespace {

// A member on its own link, seated in the session this process hosts, and ready.
bool SeatReadyMember(CLockstep& member, uint32_t& now) {
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, now);
    for (int i = 0; i < 1000; ++i) {
        now += 2;
        // Both ends are ticked in every pass, since each answers what the other sent; the short
        // real sleep gives the datagrams time to cross.
        member.Tick(now);
        NetplaySession()->Tick(now);
        if (member.GetSeatCount() == 2 && !member.IsReady()) member.SetReady(true);
        // The peer count is asked for too, so a session with nobody in it cannot pass as all
        // ready.
        if (NetplaySession()->AllPeersReady() && NetplaySession()->GetPeerCount() == 1) return true;
        plat::SleepMs(1);
    }
    return false;
}

TEST(SessionRuns, ClosingARunThatIsStillOnSendsTheSessionBackToItsLobbyAndTheOthersHearOfIt) {
    ConnectNetplayToApp();
    CTString error;
    CLevelObject* level = FindLevelByNumber(1);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(HostGame(level, 2, 0, false, error)) << Narrow(error);
    CUdpLink memberLink;
    ASSERT_TRUE(memberLink.Open(0, error));
    CLockstep member(&memberLink);
    uint32_t now = 1000;
    ASSERT_TRUE(SeatReadyMember(member, now));
    now += 2500;
    ASSERT_TRUE(NetplaySession()->StartRound(now));
    // Only the member is ticked here, so the start has to go out from StartRound itself.
    fyqtest::WaitUntil([&] {
        if (member.GetState() == CLockstep::kStarted) return true;
        now += 2;
        member.Tick(now);
        plat::SleepMs(1);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(member.GetState(), CLockstep::kStarted);

    CTString message;
    // A run closed while the session is alive leads back to the lobby, not to the multiplayer
    // menu, and needs no message.
    EXPECT_EQ(AppNetplay().CloseRun(true, 0, message), kStateLobby);
    EXPECT_TRUE(message.IsEmpty());
    ASSERT_TRUE(NetplaySessionExists()) << "the session goes on";
    EXPECT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);
    // The host's session is not ticked again, so word of the quit has to leave within CloseRun.
    fyqtest::WaitUntil([&] {
        if (member.HasQuitter()) return true;
        now += 2;
        member.Tick(now);
        plat::SleepMs(1);
        return false;
    }, std::chrono::milliseconds(0));
    EXPECT_TRUE(member.HasQuitter()) << "the member is told the host quit the run";
    EndNetplay();
}

TEST(SessionRuns, ClosingARunAfterTheHostLeftEndsTheSessionAndSaysSo) {
    ConnectNetplayToApp();
    CTString error;
    CUdpLink hostLink;
    ASSERT_TRUE(hostLink.Open(0, error));
    // The roles are swapped here: a bare CLockstep is the host and the session of this process is
    // the guest.
    CLockstep host(&hostLink);
    host.Host(2, CTString(), CTString(), 3, false, 1000);
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
    uint32_t now = 1000;
    fyqtest::WaitUntil([&] {
        if (NetplaySession()->GetSeatCount() == 2) return true;
        now += 2;
        host.Tick(now);
        NetplaySession()->Tick(now);
        plat::SleepMs(1);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(NetplaySession()->GetSeatCount(), 2);
    // The host is not ticked after this, so LeaveSession must send the farewell itself.
    host.LeaveSession();
    fyqtest::WaitUntil([&] {
        if (NetplaySession()->GetState() == CLockstep::kEnded) return true;
        now += 2;
        NetplaySession()->Tick(now);
        plat::SleepMs(1);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(NetplaySession()->GetState(), CLockstep::kEnded);
    CTString message;
    // With the session ended there is no lobby to go back to. CloseRun also closes the session and
    // its socket, so no EndNetplay follows here.
    EXPECT_EQ(AppNetplay().CloseRun(true, 0, message), kStateMultiplayer);
    EXPECT_EQ(Narrow(message), "The host left");
    EXPECT_FALSE(NetplaySessionExists());
    EXPECT_FALSE(Netplay().udp.IsOpen());
}

}  // namespace

// The ticket a registered player's game asks the server for before it hosts online: the exchange
// with a real server on this machine (challenge, then the session signed with the player's key),
// the ticket handed to the room server, which then vouches for the host's name in the lobby; and
// each way the exchange can fail ends on the screen the player can act on, in words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FlowTestSupport.h"
#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "support/ClosedPort.h"
#include "platform/Text.h"
#include "screens/FieldScreen.h"
#include "screens/LobbyScreen.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {


// Drives the real host-online path against two servers pumped or started by the tests themselves:
// an HTTP server that answers the challenge and the session, and a room server on a UDP socket.
// Each test registers the player at an HTTP port, calls HostGame, enters the lobby state and then
// lets PassUntil turn the room server and the netplay polling by hand until a result shows.
// Netplay, identity, server address and the withdrawn flag are shared by the whole process, so the
// fixture saves or resets them, and the loops that host several times end the session between
// cases.
constexpr char kPlayer[] = "0123456789abcdef";
// The raw bytes are kept because the signature is checked over them, not over the base64 text that
// goes out in the answer.
const ByteVector kChallenge(32, 0x5A);
// The array itself is 30 bytes with its closing zero, so the uses pass 29 and not its size.
constexpr char kTicketText[] = "TICKET-8642097531864209753186";  // 29 bytes, as the server makes them

std::string ChallengeAnswer() {
    return "{\"challenge\":\"" + EncodeBase64Url(kChallenge.data(), kChallenge.size()) + "\",\"expires_s\":120}";
}

struct OnlineTicket : ::testing::Test {
    CUdpLink serverSocket;
    TestRoomServer rooms;
    Identity savedIdentity;
    CTString savedUrl;

    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        CTString error;
        // Port 0 lets the system pick a free port; the address given to netplay below is built
        // from the port it picked.
        ASSERT_TRUE(serverSocket.Open(0, error));
        rooms.link = &serverSocket;
        rooms.randomState = 99;
        // The room server must know the ticket beforehand: it matches the bytes a host presents
        // against this entry to find the name Kit.
        rooms.AddTicket(reinterpret_cast<const uint8_t*>(kTicketText), 29, u"Kit");
        CTString rendezvous;
        rendezvous.Format(u":%d", serverSocket.GetLocalPort());
        Netplay().rendezvousOverride = rendezvous;
        Netplay().serverRegistersNoNames = false;
        savedIdentity = PlayerIdentity();
        savedUrl = ReadServerUrl();
        PlayerIdentity().path = CTString();  // nothing of the player's is written
        // A fresh key for each test, held only in memory; the signature check later uses this same
        // key object.
        ASSERT_TRUE(GenerateIdentityKey(PlayerIdentity().key, error));
    }
    void TearDown() override {
        EndNetplay();
        Netplay().rendezvousOverride = CTString();
        Netplay().serverRegistersNoNames = false;
        PlayerIdentity() = savedIdentity;
        ReadServerUrl() = savedUrl;
        ResetFrontEndFlow();
    }
    // The player is registered as "Kit" on the server at the port.
    void RegisteredOn(uint16_t port) {
        ReadServerUrl() = flow_test::UrlOf(port);
        // An earlier case may have removed the entry or emptied its name, so the list starts from
        // nothing and holds just this server.
        PlayerIdentity().servers.clear();
        PlayerIdentity().SetServer(ServerUrl(), kPlayer, u"Kit");
    }
    // Registered on the started http server, the player hosts an online game and waits in the
    // lobby until the room server gave it a code.
    void HostOnlineFromTheLobby(TestHttpServer& http) {
        // The ASSERT macros only return from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(http.Start());
        RegisteredOn(http.Port());
        CTString error;
        // Success here only means hosting has begun. The ticket exchange runs in the passes that
        // follow, so its failures show up as a change of screen and not in this error.
        ASSERT_TRUE(HostGame(nullptr, 4, 0, true, error)) << Narrow(error);
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil([] { return !LobbyScreen.code.empty(); })) << Narrow(LobbyScreen.subtitle);
    }
    // One pass of everything until done(); false when the hang guard ran out first.
    template <typename Done>
    bool PassUntil(Done done) {
        return fyqtest::WaitUntil([&] {
            // The room server is pumped on both sides of the tick: first so its earlier replies
            // are there for the tick to read, then so that what the tick sent is handled before
            // done() looks.
            rooms.Pump();
            NetplayStatusTick();
            rooms.Pump();
            return done();
        }, std::chrono::milliseconds(2));
    }
};

// Follows one ticket all the way: the HTTP answer hands it out in base64, the game passes it to
// the room server, and the name comes back on the host's seat in the lobby.
TEST_F(OnlineTicket, AHostWithATicketIsVouchedForByTheRoomServer) {
    TestHttpServer http;
    http.SetRoute("/api/v1/players/challenge", 200, ChallengeAnswer());
    http.SetRoute("/api/v1/players/session", 200,
                  std::string("{\"player\":\"") + kPlayer + "\",\"name\":\"Kit\",\"ticket\":\"" +
                      EncodeBase64Url(kTicketText, 29) + "\"}");
    ASSERT_NO_FATAL_FAILURE(HostOnlineFromTheLobby(http));

    // The session was asked for once, signed with this player's key over the server's challenge.
    std::string method, body;
    ASSERT_TRUE(http.LastRequest("/api/v1/players/session", &method, &body));
    EXPECT_EQ(method, "POST");
    JsonDocument sent;
    std::string parseError;
    ASSERT_TRUE(ParseJsonText(body, sent, parseError)) << body;
    EXPECT_EQ(GetUtf8StringOr(sent, "player", ""), kPlayer);
    ByteVector signature;
    ASSERT_TRUE(DecodeBase64Url(GetUtf8StringOr(sent, "signature", ""), signature));
    ASSERT_EQ(signature.size(), static_cast<size_t>(kSignatureBytes));
    // The signed message is rebuilt from its parts: the word session, the 32 raw challenge bytes
    // and the player id as its 16 text characters, without the closing zero and not decoded from
    // hex.
    EXPECT_TRUE(PlayerIdentity().key.VerifySignature(
        BuildSignedMessage("session", {kChallenge, ByteVector(kPlayer, kPlayer + 16)}), signature.data()));

    // The room server took the ticket: the host's seat carries the name it vouches for.
    EXPECT_EQ(rooms.ticketsRefused, 0);
    // These two stop the test on failure because the next line indexes the first room and its
    // first member.
    ASSERT_EQ(rooms.rooms.size(), 1u);
    ASSERT_FALSE(rooms.rooms[0].members.empty());
    EXPECT_EQ(Narrow(rooms.rooms[0].members[0].name), "Kit");
    // The room server's own record was checked above; the lobby learns of it through polling, so
    // its seat line is waited for.
    ASSERT_TRUE(PassUntil([] { return !LobbyScreen.seatLines.empty() && LobbyScreen.seatLines[0].name == u"Kit"; }))
        << (LobbyScreen.seatLines.empty() ? std::string("no seat") : Narrow(LobbyScreen.seatLines[0].name));
    for (const std::u16string& note : LobbyScreen.notes)
        EXPECT_EQ(Narrow(note).find("[brackets]"), std::string::npos) << "a vouched name needs no note";
}

TEST_F(OnlineTicket, AnExchangeThatFailsEndsOnAScreenThatSaysWhy) {
    // The object lives until the end of the test, so the port stays reserved as a closed one while
    // the cases run.
    const fyqtest::ClosedTcpPort closed;
    const int closedPort = closed.Port();
    ASSERT_NE(closedPort, 0);
    struct Case {
        const char* what;
        bool serve;
        int status;
        std::string answer;
        int32_t state;
        // Compared with the notice of the multiplayer menu or the error of the name screen,
        // depending on the state the case ends in.
        std::string words;
        bool nameForgotten;
    };
    // The 404 case shows the game's own sentence in place of the server's, and its entry is
    // dropped. The 403 case shows the server's sentence and keeps the entry with an empty name.
    // The third answers 200 with a ticket holding a space and an exclamation mark, which base64url
    // does not have, so only the decoding fails.
    const Case cases[] = {
        {"the server no longer knows the player", true, 404, "{\"error\":\"Nobody by that key\",\"code\":\"unknown\"}",
         kStateOnlineName, "The server no longer knows this machine's name - choose one again", true},
        {"the name was withdrawn", true, 403, "{\"error\":\"That name was withdrawn\",\"code\":\"withdrawn\"}",
         kStateOnlineName, "That name was withdrawn", false},
        {"a ticket that is no ticket", true, 200,
         std::string("{\"player\":\"") + kPlayer + "\",\"name\":\"Kit\",\"ticket\":\"not base64!\"}", kStateMultiplayer,
         "The server could not say who this machine is: The server's ticket could not be read", false},
        {"a server that cannot be reached", false, 0, "", kStateMultiplayer,
         "The server could not say who this machine is: The server could not be asked: the server could not be reached",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer http;
        http.SetRoute("/api/v1/players/challenge", 200, ChallengeAnswer());
        http.SetRoute("/api/v1/players/session", c.status, c.answer);
        ASSERT_TRUE(http.Start());
        // The HTTP server runs in every case; the unreachable one differs only in the port the
        // player is registered at.
        RegisteredOn(c.serve ? http.Port() : static_cast<uint16_t>(closedPort));
        CTString error;
        ASSERT_TRUE(HostGame(nullptr, 4, 0, true, error)) << Narrow(error);
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil([] { return FrontEndState != kStateLobby; })) << "the lobby never gave up";
        EXPECT_EQ(FrontEndState, c.state);
        EXPECT_FALSE(NetplaySessionExists()) << "nothing is left running";
        if (c.state == kStateMultiplayer) {
            EXPECT_EQ(Narrow(MultiplayerNotice), c.words);
        } else {
            EXPECT_EQ(Narrow(OnlineNameScreen.error), c.words);
            // Looked up again after the failure, since a forgotten player has no entry at all
            // while a withdrawn name leaves one to be filled in.
            IdentityServer* entry = PlayerIdentity().FindServer(ServerUrl());
            EXPECT_EQ(entry == nullptr, c.nameForgotten);
            if (entry) {
                EXPECT_TRUE(entry->name.IsEmpty()) << "the name is to be chosen again";
            }
        }
        EXPECT_TRUE(rooms.rooms.empty()) << "no room was opened without the player's ticket";
        // The expected flag is found by comparing the case's description, so rewording that text
        // in the table must be done here too.
        EXPECT_EQ(OnlineNameWithdrawn, std::string(c.what) == "the name was withdrawn")
            << "runs wait while the name is withdrawn";
        // Cleared by hand so that a withdrawn name in one case does not carry over into the next.
        OnlineNameWithdrawn = false;
        ResetFrontEndFlow();
        EndNetplay();
    }
}

// A go-on answer that says the player's name was withdrawn holds the runs waiting to be sent;
// a plain one after it lets them go.
TEST_F(OnlineTicket, AGoOnAnswerNamingAWithdrawnNameHoldsQueuedRunsUntilAPlainOne) {
    const char* tmp = std::getenv("FYQ_TEST_TMP");
    // The process id in the directory name keeps test processes running at the same time out of
    // each other's queue.
    const std::filesystem::path outbox =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("ticket-outbox-" + std::to_string(::getpid()));
    std::filesystem::remove_all(outbox);
    SetOutboxRoot(CTString(plat::Utf8ToUtf16(outbox.string())));
    Ghost run;
    MakeTestGhost(run, CTString(u"ticket-vault"), CTString(kTestScorePack), RepeatedId('a'), 310, 311, 1);
    ASSERT_TRUE(QueueRunInOutbox(run, nullptr, nullptr, nullptr));
    // Left without its closing brace so that each case can add its own ending, with or without the
    // withdrawn field.
    const std::string session = std::string("{\"player\":\"") + kPlayer + "\",\"name\":\"Kit\",\"ticket\":\"" +
                                EncodeBase64Url(kTicketText, 29) + "\"";
    // The order matters: the first case sets the flag and leaves the run queued, and the second
    // must clear that flag and send that very run.
    const struct {
        const char* what;
        std::string answer;
        bool withdrawn;
    } cases[] = {
        {"the answer names a withdrawn name", session + ",\"withdrawn\":\"K1t\"}", true},
        {"a plain answer after it", session + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer http;
        http.SetRoute("/api/v1/players/challenge", 200, ChallengeAnswer());
        http.SetRoute("/api/v1/players/session", 200, c.answer);
        // An outcome of waiting still counts as delivered: the run leaves the queue on this
        // answer.
        http.SetRoute("/api/v1/scores", 202, "{\"outcome\":\"waiting\",\"ms\":2408}");
        ASSERT_NO_FATAL_FAILURE(HostOnlineFromTheLobby(http));
        EXPECT_EQ(OnlineNameWithdrawn, c.withdrawn);
        // Read after hosting and just before the scores client is configured, so a difference can
        // only come from work started from here on.
        const uint32_t jobs = TheScoreService().ChangeCount();
        FrontEnd().ConfigureScoresClient();
        if (c.withdrawn) {
            EXPECT_EQ(TheScoreService().ChangeCount(), jobs) << "nothing was asked of the scores client";
            EXPECT_EQ(CountQueuedRuns(), 1u) << "the run waits";
            // With null pointers the call only tells whether such a request ever reached this
            // case's own server.
            EXPECT_FALSE(http.LastRequest("/api/v1/scores", nullptr, nullptr));
        } else {
            // Sending goes on outside this call, so the empty queue is polled for and not checked
            // at once.
            EXPECT_TRUE(flow_test::PollFor([] { return CountQueuedRuns() == 0; })) << "the run went out";
            EXPECT_TRUE(http.LastRequest("/api/v1/scores", nullptr, nullptr));
        }
        EndNetplay();
        ResetFrontEndFlow();
    }
    // The service is stopped before the outbox root is reset and the directory removed, then
    // resumed for whatever runs next in this process.
    TheScoreService().Stop();
    TheScoreService().Resume();
    OnlineNameWithdrawn = false;
    SetOutboxRoot(CTString());
    std::filesystem::remove_all(outbox);
}

}  // namespace

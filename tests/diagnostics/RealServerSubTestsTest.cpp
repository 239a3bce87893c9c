// The sub-tests that need a real server (36b, 38b, 39b): without their variables they print
// their head and note and count nothing; 36b hands its registered players to the later ones; a
// server that answers nothing fails each of 39b's checks on its own and the block goes on; a room
// that does not open for 35b is said why, in the game's own words.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "diagnostics/IdentityRealServerTests.h"
#include "diagnostics/RealServerChain.h"
#include "diagnostics/RepositoryTests.h"
#include "diagnostics/RoomMeetings.h"
#include "diagnostics/ScoresRealServerTests.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestHttpServer.h"
#include "diagnostics/TestRoomServer.h"
#include "net/RoomWire.h"
#include "net/UdpLink.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/ClosedPort.h"
#include "support/ReportCapture.h"

namespace {

using ReportFile = fyqtest::ReportCapture;

// Counts overlapping finds as well, since each search resumes one character after the last hit.
// The tests count "[PASS]" and "[FAIL]" with it.
int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// These notes are compared as part of the whole report, so the seven-space indent and the closing
// line end have to match exactly.
const char* const kNote36 = "       (FYQ_TEST_SERVER and FYQ_TEST_RENDEZVOUS name no server - set them and run scripts/selftest)\n";
const char* const kNote38 = "       (FYQ_TEST_SERVER names no server, or 36b registered nobody - set it and run scripts/selftest)\n";
const char* const kNote39 = "       (FYQ_TEST_SERVER names no server, or 38b approved nothing - set it and run scripts/selftest)\n";

// The whole report is compared, not searched: a single PASS or FAIL line beyond the head and the
// note fails the row.
TEST(RealServerSubTests, WithoutTheirVariablesEachPrintsItsHeadAndNoteAndCountsNothing) {
    // Addresses held closed, so a sub-test that asked them anyway would fail rather than be answered.
    ASSERT_NE(fyqtest::ProgramClosedTcpPort().Port(), 0);
    ASSERT_NE(fyqtest::ProgramClosedUdpPort().Port(), 0);
    // Both strings have to outlive the table below, whose rows keep bare pointers into them.
    const std::string closedServer = fyqtest::ProgramClosedTcpPort().Url();
    const std::string closedRendezvous = fyqtest::ProgramClosedUdpPort().Address();
    struct Case {
        const char* what;
        const char* server;
        const char* rendezvous;
        void (*run)();
        std::string report;
    };
    // A named server shows in the head even when the sub-test then stops at its note: 36b with a
    // server but an empty rendezvous still prints " at " and the address. An empty variable counts
    // as naming nothing, so the second row expects the plain head.
    const Case cases[] = {
        {"36b, nothing named", nullptr, nullptr, TestIdentityAtRealServer,
         "\n36b. names at the real server\n"},
        {"36b, an empty server", "", closedRendezvous.c_str(), TestIdentityAtRealServer,
         "\n36b. names at the real server\n"},
        {"36b, a server without its rendezvous", closedServer.c_str(), "", TestIdentityAtRealServer,
         "\n36b. names at the real server at " + closedServer + "\n"},
        {"38b, nothing named", nullptr, nullptr, [] { TestLevelRepositoryAtRealServer({}); },
         "\n38b. the level repository at the real server\n"},
        {"38b, a server but nobody registered", closedServer.c_str(), nullptr,
         [] { TestLevelRepositoryAtRealServer({}); },
         "\n38b. the level repository at the real server at " + closedServer + "\n"},
        {"39b, nothing named", nullptr, nullptr, TestScoresAtRealServer, "\n39b. scores at the real server\n"},
        {"39b, a server but nothing approved", closedServer.c_str(), nullptr, TestScoresAtRealServer,
         "\n39b. scores at the real server at " + closedServer + "\n"},
    };
    // The chain is shared by the whole program and carries players and the approved level from one
    // sub-test to the next. Players left by an earlier test could take the "nobody registered"
    // rows past their note.
    TheRealServerChain() = RealServerChain();
    for (const Case& c : cases) {
        // The guards and the capture live for one pass of the loop and must be in place before the
        // sub-test runs, as it reads the variables and writes its report then.
        fyqtest::EnvGuard server("FYQ_TEST_SERVER", c.server);
        fyqtest::EnvGuard rendezvous("FYQ_TEST_RENDEZVOUS", c.rendezvous);
        ReportFile report;
        c.run();
        const std::string head = c.report;
        // The sub-test's number in the head picks the note. Whatever is neither 36b nor 38b gets
        // 39b's note, so a row for a further sub-test needs a branch here.
        const char* note = head.find("36b") != std::string::npos   ? kNote36
                           : head.find("38b") != std::string::npos ? kNote38
                                                                   : kNote39;
        EXPECT_EQ(report.Text(), head + note) << c.what;
        EXPECT_EQ(g_SelfTestReport.failures, 0) << c.what;
    }
}

TEST(RealServerSubTests, TheIdentitySubTestKeepsTheFirstPlayerItRegistered) {
    ByteVector challenge(32, 7);
    TestHttpServer server;
    // The same challenge, 32 bytes of value 7, goes to both players.
    server.SetRoute("/api/v1/players/challenge", 200,
                    "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\",\"expires_s\":120}");
    // One fixed reply serves both registrations, so the second player comes back with the first
    // one's id and name. That is what makes the "two names" check fail below.
    server.SetRoute("/api/v1/players", 201, "{\"player\":\"0123456789abcdef\",\"name\":\"Kit\"}");
    ASSERT_TRUE(server.Start());
    const std::string base = plat::FormatA("http://127.0.0.1:%u", server.Port());
    fyqtest::EnvGuard named("FYQ_TEST_SERVER", base.c_str());
    // 36b stops at its note unless a rendezvous is named too, so one is given although nothing
    // answers there.
    fyqtest::EnvGuard rendezvous("FYQ_TEST_RENDEZVOUS", fyqtest::ProgramClosedUdpPort().Address().c_str());
    TheRealServerChain() = RealServerChain();
    ReportFile report;
    TestIdentityAtRealServer();
    const std::string text = report.Text();
    // Both registrations are answered "Kit", not the names asked for; no session is answered.
    EXPECT_NE(text.find("  [FAIL] two names registered at the real server, each its own key's"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  [FAIL] a ticket for each, for its own key's signature"), std::string::npos) << text;
    EXPECT_EQ(CountOf(text, "[FAIL]"), g_SelfTestReport.failures);
    const RealServerChain& chain = TheRealServerChain();
    // The chain keeps what the server replied, even though the checks on those replies failed: the
    // id and "Kit", not the name asked for.
    EXPECT_EQ(chain.first.playerId, "0123456789abcdef");
    EXPECT_EQ(plat::Utf16ToUtf8(chain.first.name.View()), "Kit");
    EXPECT_TRUE(chain.first.key.present);
    EXPECT_EQ(chain.second.playerId, "0123456789abcdef");
    // Emptied again so that no later test starts with these players.
    TheRealServerChain() = RealServerChain();
}

TEST(RealServerSubTests, AScoresServerThatAnswersNothingFailsEachCheckAndTheBlockGoesOn) {
    ASSERT_NE(fyqtest::ProgramClosedTcpPort().Port(), 0);
    const std::string base = fyqtest::ProgramClosedTcpPort().Url();
    fyqtest::EnvGuard named("FYQ_TEST_SERVER", base.c_str());
    // A reference to the shared chain, not a copy: what is filled in here is what 39b reads.
    // Players, keys and an approved level are all supplied, as without them 39b would print its
    // note and stop.
    RealServerChain& chain = TheRealServerChain();
    chain = RealServerChain();
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(chain.first.key, error));
    ASSERT_TRUE(GenerateIdentityKey(chain.second.key, error));
    chain.first.playerId = "00000000000000aa";
    chain.first.name = u"Kit";
    chain.second.playerId = "00000000000000bb";
    chain.second.name = u"Sam";
    chain.approvedPackId = u"00000000-0000-4000-8000-000000000001";
    chain.approvedLevelId = u"tiny-00001";
    chain.approvedRevision = std::string(64, 'b');
    {
        // Each run has a capture in a block of its own, so the first has ended before the second
        // begins.
        ReportFile report;
        TestScoresAtRealServer();
        const std::string text = report.Text();
        EXPECT_EQ(CountOf(text, "[PASS]"), 0) << text;
        // With both players present all 21 checks are reached, and each fails by itself instead of
        // ending the block.
        EXPECT_EQ(CountOf(text, "[FAIL]"), 21) << text;
        EXPECT_EQ(g_SelfTestReport.failures, 21);
        EXPECT_NE(text.find("and so is another player's run one ship flew, renamed"), std::string::npos) << text;
    }
    // Without a second player the block ends after the level the server never published.
    chain.second = RegisteredTestPlayer();
    {
        ReportFile report;
        TestScoresAtRealServer();
        const std::string text = report.Text();
        // Ten fewer than the 21 above: those checks need the second player and are not reached.
        EXPECT_EQ(CountOf(text, "[FAIL]"), 11) << text;
        EXPECT_NE(text.find("a run on a level the server never published is refused for good, naming it"),
                  std::string::npos);
    }
    chain = RealServerChain();
}

// The line under the one that carries label; what was found instead when there is none.
std::string LineUnder(const std::string& text, const std::string& label) {
    // Only the first line carrying the label is looked at. The messages returned for a missing
    // line match no expected note, so a failed comparison prints the reason itself.
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return "no line for \"" + label + "\"";
    const std::size_t start = text.find('\n', at);
    if (start == std::string::npos) return "nothing under \"" + label + "\"";
    const std::size_t end = text.find('\n', start + 1);
    // For "a\nb\nc" and the label "a", start is 1 and end is 3, so one character from position 2
    // is taken: "b". Without a further line end the rest of the text is returned.
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// A room server on a UDP port of this machine that refuses every game below the build it needs.
class RefusingRoomServer {
public:
    RefusingRoomServer() {
        CTString error;
        // Without a socket no thread is started and Address() stays empty, which the test asserts
        // against before using the server.
        if (!link_.Open(0, error)) return;
        server_.link = &link_;
        server_.minimumBuild = WireBuildOf(VersionNumber(1, 1, 200, 0));
        // Started last, because the thread uses the link and the minimum build set just above.
        // From here on only the pump thread works server_.
        pump_ = std::thread([this] {
            while (!stop_.load()) {
                server_.Pump();
                plat::SleepMs(1);
            }
        });
    }
    ~RefusingRoomServer() {
        // The flag has to be set before the join, or the loop would never end and the join would
        // wait for ever. The thread is not joinable when the socket failed to open.
        stop_.store(true);
        if (pump_.joinable()) pump_.join();
    }
    // "127.0.0.1:<port>"; empty when no socket could be had.
    std::string Address() const {
        return link_.IsOpen() ? "127.0.0.1:" + std::to_string(link_.GetLocalPort()) : std::string();
    }

private:
    // Declared before server_, which holds a pointer to it, so it is destroyed after it.
    CUdpLink link_;
    TestRoomServer server_;
    // Written by the destructor's thread while the pump thread reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

// The note under a room that did not open says what happened, in the game's words: a name with no
// address was never asked for a room at all.
TEST(RealServerSubTests, ARoomThatDoesNotOpenIsSaidWhy) {
    ASSERT_NE(fyqtest::ProgramClosedUdpPort().Port(), 0);
    RefusingRoomServer refusing;
    ASSERT_FALSE(refusing.Address().empty());
    const std::string silent = fyqtest::ProgramClosedUdpPort().Address();
    struct Case {
        const char* what;
        std::string rendezvous;
        bool resolves;
        std::string note;
    };
    // The first two rows fail before anything is sent: names under .invalid never resolve, and
    // "port" is no number. The last two are numeric addresses, so the name check passes and the
    // room itself is what fails.
    const Case cases[] = {
        {"a name nobody has", "rooms.invalid", false, "rooms.invalid could not be found"},
        {"an address without a port", "127.0.0.1:port", false, "127.0.0.1:port has no port"},
        {"a server that never answers", silent, true, "The server did not answer"},
        {"a server that refuses this build", refusing.Address(), true,
         "Online play needs version 1.1.200 or later - update from the main menu"},
    };
    for (const Case& c : cases) {
        fyqtest::EnvGuard rendezvous("FYQ_TEST_RENDEZVOUS", c.rendezvous.c_str());
        fyqtest::EnvGuard server("FYQ_TEST_SERVER", nullptr);
        ReportFile report;
        // The refusing server answers from its own thread while this call waits for a room.
        RunRealServerRoomTest();
        const std::string text = report.Text();
        EXPECT_NE(text.find(c.resolves ? "  [PASS] the server's name resolves" : "  [FAIL] the server's name resolves"),
                  std::string::npos)
            << c.what << "\n" << text;
        // Both room checks are expected to fail for the same reason, each with the note directly
        // beneath it. The table holds the note without its seven-space indent, which is added
        // here.
        for (const char* opens : {"  [FAIL] a room opens on the real server", "  [FAIL] a second room opens"})
            EXPECT_EQ(LineUnder(text, opens), "       " + c.note) << c.what << "\n" << text;
    }
}

}  // namespace

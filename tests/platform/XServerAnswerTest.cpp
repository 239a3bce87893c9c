// What the game makes of the X server's first answer, asked over a real socket: a refusal with its
// reason, a server that lets it in, one that says nothing or only part of its answer, one that
// forges its lengths, one that takes no connection, and none.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/XServerAnswer.h"
#include "support/FakeXServer.h"

namespace {

using fyqtest::FakeXServer;
using std::chrono::milliseconds;

// Long enough for a loopback answer on a busy machine, short enough for a silent server's test.
constexpr milliseconds kWait{1500};
// A call that has not come back long after its wait has hung: the test fails, and the server is let
// go so that the call hears the end and the test goes on.
constexpr std::chrono::seconds kHung{10};

plat::XServerAnswer AskWithin(FakeXServer& server, const std::string& display, std::string& said, milliseconds wait) {
    auto asked = std::async(std::launch::async, [&] { return plat::AskXServer(display, said, wait); });
    if (asked.wait_for(kHung) != std::future_status::ready) {
        ADD_FAILURE() << "the server's answer was still awaited long after the wait";
        server.LetGo();
    }
    return asked.get();
}

// The head of a failed set-up: reason length, protocol 11.0, and the words that follow.
std::string Refusal(const std::string& reason, uint16_t claimedWords) {
    std::string head = {'\0', static_cast<char>(reason.size()), 11, 0, 0, 0, static_cast<char>(claimedWords & 0xFF),
                        static_cast<char>(claimedWords >> 8)};
    return head + reason;
}

TEST(XServerAnswer, TheServersFirstAnswerIsReadSafelyWhateverItSays) {
    const std::string reason = "Authorization required\n";  // 23 bytes, padded to 24
    const std::string longReason(262140, 'L');
    const struct {
        const char* what;
        std::string answer;
        bool closeAfter;
        plat::XServerAnswer expected;
        std::string said;
    } cases[] = {
        {"a refusal with its reason", Refusal(reason, 6) + std::string(1, '\0'), true, plat::XServerAnswer::kRefused,
         "Authorization required"},
        {"a server that lets the client in", fyqtest::XAccepted(), true, plat::XServerAnswer::kAccepted, ""},
        {"a server that says nothing", "", false, plat::XServerAnswer::kSilent, ""},
        {"a server that says part of its head, then nothing", std::string{0, 5, 11}, false,
         plat::XServerAnswer::kSilent, ""},
        {"a refusal whose reason is held back", std::string{0, 10, 11, 0, 0, 0, 3, 0}, false,
         plat::XServerAnswer::kSilent, ""},
        {"a server that closes without a word", "", true, plat::XServerAnswer::kRefused, ""},
        {"a forged count of words: only the reason's own length is read", Refusal("short", 0xFFFF), true,
         plat::XServerAnswer::kRefused, "short"},
        {"a reason longer than what comes before the server goes",
         std::string{0, static_cast<char>(200), 11, 0, 0, 0, 50, 0} + "short", true, plat::XServerAnswer::kRefused, ""},
        {"a reason with a NUL inside", Refusal(std::string("turned\0away", 11), 3) + std::string(1, '\0'), true,
         plat::XServerAnswer::kRefused, "turned"},
        {"a quarter-megabyte reason: its first kilobyte is read", fyqtest::XAuthenticate(longReason), false,
         plat::XServerAnswer::kRefused, std::string(1024, 'L')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeXServer server({{c.answer, c.closeAfter}});
        ASSERT_TRUE(server.Ok());
        std::string said = "unchanged";
        EXPECT_EQ(AskWithin(server, server.Display(), said, kWait), c.expected);
        EXPECT_EQ(said, c.said);
    }
}

// A server that has stopped taking connections: its queue is full, and a knock waits to be let in.
TEST(XServerAnswer, AServerThatTakesNoConnectionHasNotAnswered) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A queue of one, filled by a connection never taken: the next is kept waiting.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    ASSERT_GT(port, 6000);
    const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), length), 0);

    std::string said;
    auto asked = std::async(std::launch::async, [&] {
        return plat::AskXServer("127.0.0.1:" + std::to_string(port - 6000), said, kWait);
    });
    if (asked.wait_for(kHung) != std::future_status::ready) {
        ADD_FAILURE() << "the connection was still awaited long after the wait";
        // Taken at last: the knock gets in and hears the end.
        for (int i = 0; i < 2; ++i) {
            const int taken = ::accept(listener, nullptr, nullptr);
            if (taken >= 0) ::close(taken);
        }
    }
    EXPECT_EQ(asked.get(), plat::XServerAnswer::kSilent);
    ::close(queued);
    ::close(listener);
}

TEST(XServerAnswer, NothingListeningIsNoServer) {
    int port = 0;
    {
        FakeXServer gone({{"", true}});  // its port, then nobody there
        ASSERT_TRUE(gone.Ok());
        const std::string display = gone.Display();
        port = std::stoi(display.substr(display.find(':') + 1));
    }
    std::string said;
    EXPECT_EQ(plat::AskXServer("127.0.0.1:" + std::to_string(port), said, kWait), plat::XServerAnswer::kNone);
    EXPECT_EQ(plat::AskXServer("no-colon-here", said, kWait), plat::XServerAnswer::kNone);
    EXPECT_EQ(plat::AskXServer("127.0.0.1:x1", said, kWait), plat::XServerAnswer::kNone);
}

}  // namespace

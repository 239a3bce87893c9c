// What the game makes of the X server's first answer, asked over a real socket: a refusal with its
// reason, a server that lets it in, one that says nothing, one that forges its lengths, and none.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/XServerAnswer.h"

namespace {

// One connection on a loopback port the system picked, answered with the bytes given once the
// client's twelve-byte knock came (then held open until the client goes, or closed at once).
class FakeXServer {
public:
    FakeXServer(std::string answer, bool closeAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::listen(listener_, 1) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
        if (!ok_) return;
        thread_ = std::thread([this, answer = std::move(answer), closeAfter] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char knock[12];
            size_t got = 0;
            while (got < sizeof knock) {
                const ssize_t n = ::read(client, knock + got, sizeof knock - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (!answer.empty()) (void)!::write(client, answer.data(), answer.size());
            if (!closeAfter) {
                char rest[64];
                while (::read(client, rest, sizeof rest) > 0) {
                }
            }
            ::close(client);
        });
    }
    ~FakeXServer() {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    // The DISPLAY whose TCP port (6000 + the display's number) is this server's.
    std::string Display() const { return "127.0.0.1:" + std::to_string(port_ - 6000); }
    bool Ok() const { return ok_ && port_ > 6000; }

private:
    int listener_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::thread thread_;
};

// The head of a failed set-up: reason length, protocol 11.0, and the words that follow.
std::string Refusal(const std::string& reason, uint16_t claimedWords) {
    std::string head = {'\0', static_cast<char>(reason.size()), 11, 0, 0, 0, static_cast<char>(claimedWords & 0xFF),
                        static_cast<char>(claimedWords >> 8)};
    return head + reason;
}

TEST(XServerAnswer, TheServersFirstAnswerIsReadSafelyWhateverItSays) {
    const std::string reason = "Authorization required\n";  // 23 bytes, padded to 24
    const struct {
        const char* what;
        std::string answer;
        bool closeAfter;
        plat::XServerAnswer expected;
        const char* said;
    } cases[] = {
        {"a refusal with its reason", Refusal(reason, 6) + std::string(1, '\0'), true, plat::XServerAnswer::kRefused,
         "Authorization required"},
        {"a server that lets the client in", std::string{1, 0, 11, 0, 0, 0, 0, 0}, true, plat::XServerAnswer::kAccepted, ""},
        {"a server that says nothing", "", false, plat::XServerAnswer::kRefused, ""},
        {"a forged count of words: only the reason's own length is read", Refusal("short", 0xFFFF), true,
         plat::XServerAnswer::kRefused, "short"},
        {"a reason longer than what comes before the server goes",
         std::string{0, static_cast<char>(200), 11, 0, 0, 0, 50, 0} + "short", true, plat::XServerAnswer::kRefused, ""},
        {"a reason with a NUL inside", Refusal(std::string("turned\0away", 11), 3) + std::string(1, '\0'), true,
         plat::XServerAnswer::kRefused, "turned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeXServer server(c.answer, c.closeAfter);
        ASSERT_TRUE(server.Ok());
        std::string said = "unchanged";
        EXPECT_EQ(plat::AskXServer(server.Display(), said), c.expected);
        EXPECT_EQ(said, c.said);
    }
}

TEST(XServerAnswer, NothingListeningIsNoServer) {
    int port = 0;
    {
        FakeXServer gone("", true);  // its port, then nobody there
        ASSERT_TRUE(gone.Ok());
        const std::string display = gone.Display();
        port = std::stoi(display.substr(display.find(':') + 1));
        // Knocked once so that the fake server's thread ends.
        std::string ignored;
        plat::AskXServer(display, ignored);
    }
    std::string said;
    EXPECT_EQ(plat::AskXServer("127.0.0.1:" + std::to_string(port), said), plat::XServerAnswer::kNone);
    EXPECT_EQ(plat::AskXServer("no-colon-here", said), plat::XServerAnswer::kNone);
    EXPECT_EQ(plat::AskXServer("127.0.0.1:x1", said), plat::XServerAnswer::kNone);
}

}  // namespace

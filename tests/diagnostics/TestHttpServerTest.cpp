// The self-tests' loopback HTTP server: exact routes, bodies however they arrive, heads recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/TestHttpServer.h"
#include "platform/TcpSocket.h"

namespace {

// Sends the pieces with a pause between them and returns the whole answer.
std::string Exchange(uint16_t port, const std::vector<std::string>& pieces) {
    plat::net::TcpStream client = plat::net::TcpStream::ConnectLoopback(port);
    EXPECT_TRUE(client.IsOpen());
    for (const std::string& piece : pieces) {
        client.Send(piece.data(), piece.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::string answer;
    char buffer[1024];
    for (int64_t n; (n = client.Receive(buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    return answer;
}

TEST(TestHttpServer, AnswersTheExactTargetOnly) {
    TestHttpServer server;
    server.SetRoute("/api/v1/version?have=1.0.0.0", 200, "v");
    ASSERT_TRUE(server.Start());
    const std::string hit = Exchange(server.Port(), {"GET /api/v1/version?have=1.0.0.0 HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(hit.substr(0, 15), "HTTP/1.1 200 X\r");
    EXPECT_EQ(hit.substr(hit.size() - 5), "\r\n\r\nv");
    const std::string miss = Exchange(server.Port(), {"GET /api/v1/version HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(miss.substr(0, 15), "HTTP/1.1 404 X\r");
    EXPECT_EQ(miss.substr(miss.size() - 8), "not here");
    server.Stop();
    server.Stop();
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_TRUE(server.LastRequest("/api/v1/version", nullptr, nullptr));
}

TEST(TestHttpServer, ReadsBodiesToTheirLengthHoweverTheyArrive) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    Exchange(server.Port(), {"POST /one HTTP/1.1\r\nCONTENT-length: 11\r\n\r\nhello world"});
    Exchange(server.Port(), {"POST /two HTTP/1.1\r\nContent-Length:  11\r\n\r\nhel", "lo ", "world"});
    Exchange(server.Port(), {"POST /three HTTP/1.1\r\nX-Name:  Mixed Case \r\n\r\nfirst", " and late"});
    std::string method;
    std::string body;
    ASSERT_TRUE(server.LastRequest("/one", &method, &body));
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(body, "hello world");
    ASSERT_TRUE(server.LastRequest("/two", nullptr, &body));
    EXPECT_EQ(body, "hello world");
    ASSERT_TRUE(server.LastRequest("/three", nullptr, &body));
    EXPECT_EQ(body, "first");
    std::string value;
    ASSERT_TRUE(server.LastRequestHeader("/three", "x-name", &value));
    EXPECT_EQ(value, "Mixed Case ");
    EXPECT_FALSE(server.LastRequestHeader("/three", "post /three http/1.1", &value));
    Exchange(server.Port(), {"GET /one HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(server.LastRequest("/one", &method, &body));
    EXPECT_EQ(method, "GET");
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(server.RequestCount(), 4);
}

// A guard against a hang, far past the server's silence limit: never a measure.
constexpr int kGuardMs = 4 * static_cast<int>(TestHttpServer::kSilenceLimitMs);

// Everything the server sends until it closes; what came so far when the guard runs out first.
std::string ReceiveUntilClosed(plat::net::TcpStream& client, bool& closed) {
    std::string answer;
    char buffer[1024];
    closed = false;
    while (client.WaitReadable(kGuardMs)) {
        const int64_t n = client.Receive(buffer, sizeof buffer);
        if (n <= 0) {
            closed = true;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

// Any local program may connect and say nothing: the requests beside it are answered all the
// same, and it is closed once silent past the limit, unanswered and not counted as a request.
TEST(TestHttpServer, ASilentConnectionHoldsNoOtherAndIsClosedUnanswered) {
    TestHttpServer server;
    server.SetRoute("/here", 200, "yes");
    ASSERT_TRUE(server.Start());
    plat::net::TcpStream silent = plat::net::TcpStream::ConnectLoopback(server.Port());
    ASSERT_TRUE(silent.IsOpen());
    plat::net::TcpStream asking = plat::net::TcpStream::ConnectLoopback(server.Port());
    ASSERT_TRUE(asking.IsOpen());
    const std::string request = "GET /here HTTP/1.1\r\n\r\n";
    ASSERT_EQ(asking.Send(request.data(), request.size()), static_cast<int64_t>(request.size()));
    bool closed = false;
    const std::string answer = ReceiveUntilClosed(asking, closed);
    EXPECT_TRUE(closed) << "the request was not answered while a silent connection was held";
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 X\r") << answer;
    EXPECT_FALSE(silent.WaitReadable(0)) << "the silent connection was ended before the request beside it";

    const std::string toSilent = ReceiveUntilClosed(silent, closed);
    EXPECT_TRUE(closed) << "a silent connection was never closed";
    EXPECT_EQ(toSilent, "");
    // Closed from this side too, so that a server still held on it can stop and the test end.
    silent.Close();
    server.Stop();
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.SilentCount(), 1);
    EXPECT_FALSE(server.LastRequest("", nullptr, nullptr)) << "the silent connection was taken for a request";
}

// A client that keeps sending a head a byte at a time and never ends it is never silent: Stop
// still ends its connection and returns.
TEST(TestHttpServer, StopEndsAConnectionThatNeverFinishesItsHead) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    plat::net::TcpStream trickling = plat::net::TcpStream::ConnectLoopback(server.Port());
    ASSERT_TRUE(trickling.IsOpen());
    std::atomic<bool> endedByServer{false};
    std::thread client([&] {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        while (std::chrono::steady_clock::now() < guard) {
            if (trickling.Send("X", 1) != 1 || trickling.WaitReadable(20)) {
                endedByServer = true;
                return;
            }
        }
        // Given up: the connection closes from this side, which lets a server held on it go.
        trickling.Close();
    });
    // A request made after it is answered: the server has taken the trickling connection (it
    // takes them in the order they came) and is reading it when Stop comes.
    plat::net::TcpStream asking = plat::net::TcpStream::ConnectLoopback(server.Port());
    const std::string request = "GET /after HTTP/1.1\r\n\r\n";
    asking.Send(request.data(), request.size());
    bool answered = false;
    ReceiveUntilClosed(asking, answered);
    EXPECT_TRUE(answered);
    server.Stop();
    client.join();
    EXPECT_TRUE(endedByServer) << "Stop waited for the client to give up";
}

}  // namespace

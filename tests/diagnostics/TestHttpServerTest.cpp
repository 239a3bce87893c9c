// The self-tests' loopback HTTP server: exact routes, bodies however they arrive, heads recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

}  // namespace

// A loopback HTTP/1.1 server that plays the online server in the self-tests: canned answers
// keyed by the exact request target, one request per connection, on a port the system chooses.
// Each connection is served on a thread of its own (a few at once), so one that says nothing (any
// local program may connect) holds neither the others nor Stop; it is closed once silent for
// kSilenceLimitMs, unanswered and uncounted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"

struct TestRoute {
    int status = 200;
    std::string body;
};

struct RecordedRequest {
    std::string method;
    std::string body;
};

class TestHttpServer {
public:
    static constexpr uint32_t kSilenceLimitMs = 30000;
    // Connections served at once; more wait to be accepted until one ends.
    static constexpr int kMostConnections = 16;

    TestHttpServer() = default;
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer();

    // A route may be set again while the server runs: a server whose answer changes.
    void SetRoute(const std::string& path, int status, const std::string& body);
    bool Start();
    void Stop();
    uint16_t Port() const { return port; }
    int RequestCount() const { return requestCount.load(); }
    // How often that target was asked for.
    int RequestCountOf(const std::string& path);
    // Connections that ended without a byte: not requests.
    int SilentCount() const { return silentCount.load(); }
    // Every target asked for, with how often, for a failure's message.
    std::string AskedTargets();
    bool LastRequest(const std::string& path, std::string* method, std::string* body);
    bool LastRequestHeader(const std::string& path, const std::string& name, std::string* value);

private:
    struct Connection {
        plat::net::TcpStream stream;
        std::thread thread;
        bool done = false;  // under lock
    };
    void ServeLoop();
    void ServeOne(plat::net::TcpStream& connection);
    // Receive, waiting while the peer is silent for at most the limit and until Stop; 0 when
    // the peer closed, was silent too long or the server stops.
    int64_t ReceiveBounded(plat::net::TcpStream& connection, char* buffer, std::size_t size);
    // Joins the connections that have ended; with all, waits for every one.
    void JoinConnections(bool all);

    std::mutex lock;  // over the routes and what was asked
    std::map<std::string, TestRoute> routes;
    std::map<std::string, RecordedRequest> lastRequests;
    std::map<std::string, std::string> lastHeads;
    std::map<std::string, int> asked;
    std::list<Connection> connections;  // the list's shape belongs to the accepting thread
    std::condition_variable connectionEnded;
    plat::net::TcpListener listener;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> requestCount{0};
    std::atomic<int> silentCount{0};
};

// A loopback HTTP/1.1 server that plays the online server in the self-tests: canned answers
// keyed by the exact request target, one request per connection, on a port the system chooses.
#pragma once

#include <atomic>
#include <cstdint>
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
    // Every target asked for, with how often, for a failure's message.
    std::string AskedTargets();
    bool LastRequest(const std::string& path, std::string* method, std::string* body);
    bool LastRequestHeader(const std::string& path, const std::string& name, std::string* value);

private:
    void ServeLoop();
    void ServeOne(plat::net::TcpStream& connection);

    std::mutex lock;  // over the routes and what was asked
    std::map<std::string, TestRoute> routes;
    std::map<std::string, RecordedRequest> lastRequests;
    std::map<std::string, std::string> lastHeads;
    std::map<std::string, int> asked;
    plat::net::TcpListener listener;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> requestCount{0};
};

// A loopback server that holds its clients: it accepts and never answers, or drips its answer's
// head one line at a time, or its body one byte at a time. The drip ends after a while, so a
// client that only waits for it (instead of its own deadline or cancel) is slow, not stuck.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "online/RawServer.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"

namespace fyqtest {

enum class Holding {
    Silence,   // reads the request and answers nothing
    DripHead,  // "HTTP/1.1 200 OK", then one header line each interval
    DripBody,  // a whole head promising a long body, then one body byte each interval
};

class SlowServer {
public:
    using Answer = std::function<std::string(const std::string& head)>;
    // The drip (or silence) lasts holdMs, then the connection closes. With an answer given, only
    // requests whose head begins with heldPrefix are held; the others get the answer at once.
    explicit SlowServer(Holding holding, int intervalMs = 500, int holdMs = 10000, std::string heldPrefix = "",
                        Answer answer = nullptr)
        : holding_(holding), intervalMs_(intervalMs), holdMs_(holdMs), heldPrefix_(std::move(heldPrefix)),
          answer_(std::move(answer)) {
        EXPECT_TRUE(listener_.Listen(16));
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~SlowServer() {
        stop_ = true;
        acceptor_.join();
        std::lock_guard<std::mutex> lock(lock_);
        for (std::thread& connection : connections_) connection.join();
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    std::string Base() const { return plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(listener_.Port())); }
    int HoldMs() const { return holdMs_; }
    // Requests whose head has arrived.
    int Requests() const { return requests_.load(); }
    // Waits (at most the hold) until count requests have arrived.
    bool WaitForRequests(int count) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs_);
        while (requests_.load() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    void Accept() {
        while (!stop_) {
            if (!listener_.WaitForConnection(20)) continue;
            plat::net::TcpStream stream = listener_.Accept();
            std::lock_guard<std::mutex> lock(lock_);
            connections_.emplace_back([this, s = std::move(stream)]() mutable { Hold(s); });
        }
    }

    void Hold(plat::net::TcpStream& stream) {
        const std::string head = ReceiveHead(stream);
        if (head.find("\r\n\r\n") == std::string::npos) return;
        requests_.fetch_add(1);
        if (answer_ && head.rfind(heldPrefix_, 0) != 0) {
            Send(stream, answer_(head));
            stream.ShutdownSend();
            return;
        }
        if (holding_ == Holding::DripHead) Send(stream, "HTTP/1.1 200 OK\r\n");
        if (holding_ == Holding::DripBody) Send(stream, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs_);
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
        for (int line = 0; !stop_ && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() < next) continue;
            next += std::chrono::milliseconds(intervalMs_);
            if (holding_ == Holding::DripHead) Send(stream, plat::FormatA("X-Drip-%d: still here\r\n", line++));
            if (holding_ == Holding::DripBody) Send(stream, "b");
        }
        stream.Close();
    }

    static void Send(plat::net::TcpStream& stream, const std::string& bytes) {
        stream.Send(bytes.data(), bytes.size());
    }

    Holding holding_;
    int intervalMs_;
    int holdMs_;
    std::string heldPrefix_;
    Answer answer_;
    plat::net::TcpListener listener_;
    std::thread acceptor_;
    std::mutex lock_;
    std::list<std::thread> connections_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace fyqtest

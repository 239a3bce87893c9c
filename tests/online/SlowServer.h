// A loopback server that holds its clients: it accepts and never answers, or drips its answer's
// head one line at a time, or its body one byte at a time. The drip ends after a while (by default
// the hang guard), so a client that only waits for it (instead of its own deadline or cancel) is
// slow, not stuck; a test tells that from a client that ended by itself by what the server saw.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "online/ConnectionThreads.h"
#include "online/RawServer.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"
#include "support/HangGuard.h"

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
    explicit SlowServer(Holding holding, int intervalMs = 500, int holdMs = HangGuardSeconds() * 1000,
                        std::string heldPrefix = "",
                        Answer answer = nullptr)
        : holding_(holding), intervalMs_(intervalMs), holdMs_(holdMs), heldPrefix_(std::move(heldPrefix)),
          answer_(std::move(answer)) {}
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    std::string Base() const { return connections_.Base(); }
    int HoldMs() const { return holdMs_; }
    // Requests whose head has arrived.
    int Requests() const { return requests_.load(); }
    // Requests whose hold ran out, so that the server ended them (not the client, not a stop).
    int HoldsRunOut() const { return holdsRunOut_.load(); }
    // Waits (a guard, not a measure) until count requests have arrived.
    bool WaitForRequests(int count) const {
        return WaitUntil([&] { return requests_.load() >= count; }, std::chrono::milliseconds(5));
    }
    // Waits (a guard) until count held requests are in their drip: as many pieces dripped, or
    // for silence, the requests arrived.
    bool WaitIntoTheHold(int count = 1) const {
        if (!WaitForRequests(count)) return false;
        return holding_ == Holding::Silence ||
               WaitUntil([&] { return dripped_.load() >= count; }, std::chrono::milliseconds(5));
    }

private:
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
        for (int line = 0; !connections_.Stopping() && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() < next) continue;
            next += std::chrono::milliseconds(intervalMs_);
            if (holding_ == Holding::DripHead) Send(stream, plat::FormatA("X-Drip-%d: still here\r\n", line++));
            if (holding_ == Holding::DripBody) Send(stream, "b");
            dripped_.fetch_add(1);
        }
        if (!connections_.Stopping()) holdsRunOut_.fetch_add(1);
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
    std::atomic<int> requests_{0};
    std::atomic<int> dripped_{0};
    std::atomic<int> holdsRunOut_{0};
    // Last: its threads stop and are joined before the rest goes.
    ConnectionThreads connections_{[this](plat::net::TcpStream& stream) { Hold(stream); }};
};

}  // namespace fyqtest

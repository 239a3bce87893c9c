// A loopback server that sends one kind of answer at the pace the test writes: each step waits,
// then sends its bytes; after the last step the connection is held open until the client leaves.
// It notes how many steps had gone out when the client left: what a test of a stall or a slow
// download judges by, rather than by a clock. Every other request is answered at once.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/ConnectionThreads.h"
#include "online/RawServer.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"

#include "support/HangGuard.h"

namespace fyqtest {

struct PacedStep {
    int afterMs;        // the wait before the bytes go out
    std::string bytes;
};

// The head of a 200 answer: with its length, or none (the body then ends when the connection does).
inline std::string PacedHead(long long length = -1) {
    if (length < 0) return "HTTP/1.1 200 OK\r\n\r\n";
    return plat::FormatA("HTTP/1.1 200 OK\r\nContent-Length: %lld\r\n\r\n", length);
}

// count steps of the same bytes, every intervalMs.
inline std::vector<PacedStep> EveryInterval(int count, int intervalMs, const std::string& bytes) {
    return std::vector<PacedStep>(static_cast<std::size_t>(count), PacedStep{intervalMs, bytes});
}

class PacedServer {
public:
    using Answer = std::function<std::string(const std::string& head)>;
    // Requests whose head begins with pacedPrefix get the steps; the others get answer at once.
    PacedServer(std::string pacedPrefix, std::vector<PacedStep> steps, Answer answer)
        : prefix_(std::move(pacedPrefix)), steps_(std::move(steps)), answer_(std::move(answer)) {}
    PacedServer(const PacedServer&) = delete;
    PacedServer& operator=(const PacedServer&) = delete;

    std::string Base() const { return connections_.Base(); }
    // Paced requests whose head has arrived.
    int PacedRequests() const { return paced_.load(); }
    // The steps sent by the time the client left the last paced connection.
    int StepsSentWhenClientLeft() const { return stepsWhenLeft_.load(); }
    // Waits for the server to see the client leave, watching it rather than a clock; false at the
    // guard. A client that has already ended may not be seen gone at once: on a busy machine the
    // server's thread can wait its turn for seconds.
    bool WaitUntilClientLeft() const {
        return WaitUntil([&] { return left_.load(); });
    }

private:
    // Waits ms while watching the client; false when it left (or the server stops).
    bool WaitWatching(plat::net::TcpStream& stream, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (connections_.Stopping()) return false;
            pollfd watched{stream.Handle(), POLLIN, 0};
            if (::poll(&watched, 1, 10) > 0) {
                char byte;
                if (stream.Receive(&byte, 1) <= 0) return false;
            }
        } while (std::chrono::steady_clock::now() < until);
        return true;
    }

    void Serve(plat::net::TcpStream& stream) {
        const std::string head = ReceiveHead(stream);
        if (head.find("\r\n\r\n") == std::string::npos) return;
        if (head.rfind(prefix_, 0) != 0) {
            const std::string reply = answer_(head);
            stream.Send(reply.data(), reply.size());
            stream.ShutdownSend();
            return;
        }
        paced_.fetch_add(1);
        left_ = false;
        int sent = 0;
        bool here = true;
        for (const PacedStep& step : steps_) {
            here = WaitWatching(stream, step.afterMs);
            if (!here) break;
            stream.Send(step.bytes.data(), step.bytes.size());
            ++sent;
        }
        // Held open, however long the client stays.
        while (here) here = WaitWatching(stream, 1000);
        if (!connections_.Stopping()) {
            stepsWhenLeft_ = sent;
            left_ = true;
        }
        stream.Close();
    }

    std::string prefix_;
    std::vector<PacedStep> steps_;
    Answer answer_;
    std::atomic<int> paced_{0};
    std::atomic<bool> left_{false};
    std::atomic<int> stepsWhenLeft_{-1};
    // Last: its threads stop and are joined before the rest goes.
    ConnectionThreads connections_{[this](plat::net::TcpStream& stream) { Serve(stream); }};
};

}  // namespace fyqtest

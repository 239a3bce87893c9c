// A plain loopback server for the online tests whose answers (or silences) the test writes by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"
#include "platform/Text.h"
#include "support/HangGuard.h"

namespace fyqtest {

// A request's head, up to its empty line; less when the client closes or fails first.
inline std::string ReceiveHead(plat::net::TcpStream& connection) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int64_t n = connection.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

// A plain server whose answer (or silence) the test writes by hand.
class RawServer {
public:
    using Answer = std::function<std::string(const std::string& head)>;
    // stallMs: a wait before answering (cut short when the server stops); holdMs: a wait after answering before the connection
    // closes, for requests whose head starts with holdPrefix.
    explicit RawServer(Answer answer, int stallMs = 0, int holdMs = 0, std::string holdPrefix = "")
        : answer_(std::move(answer)), stallMs_(stallMs), holdMs_(holdMs), holdPrefix_(std::move(holdPrefix)) {
        EXPECT_TRUE(listener_.Listen(8));
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
    }
    // How many requests have been read, answered or not.
    int HeadsReceived() const { return heads_.load(); }
    // Holds after an answer that ran out, so that the server closed the connection (not the
    // client, not a stop).
    int HoldsRunOut() const { return holdsRunOut_.load(); }
    std::string Base() const { return plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(listener_.Port())); }

private:
    void Serve() {
        while (!stop_) {
            if (!listener_.WaitForConnection(50)) continue;
            plat::net::TcpStream connection = listener_.Accept();
            const std::string head = ReceiveHead(connection);
            ++heads_;
            for (int stalled = 0; stalled < stallMs_ && !stop_; stalled += 50) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const std::string reply = answer_(head);
            connection.Send(reply.data(), reply.size());
            const int hold = head.rfind(holdPrefix_, 0) == 0 ? holdMs_ : 0;
            const auto until = HangClock::now() + std::chrono::milliseconds(hold);
            while (HangClock::now() < until && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (hold > 0 && !stop_) holdsRunOut_.fetch_add(1);
            connection.ShutdownSend();
        }
    }
    Answer answer_;
    int stallMs_;
    int holdMs_;
    std::string holdPrefix_;
    plat::net::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> heads_{0};
    std::atomic<int> holdsRunOut_{0};
};

inline std::string Reply(int status, const std::string& body, const std::string& extra = "") {
    return plat::FormatA("HTTP/1.1 %d X\r\nContent-Length: %zu\r\nConnection: close\r\n", status, body.size()) + extra +
           "\r\n" + body;
}

}  // namespace fyqtest

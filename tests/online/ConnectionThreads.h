// The listening half of the online tests' hand-written servers: a listener on 127.0.0.1 whose
// every connection is served on a thread of its own, all stopped and joined when it goes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"
#include "platform/Text.h"

namespace fyqtest {

class ConnectionThreads {
public:
    using Serve = std::function<void(plat::net::TcpStream& connection)>;
    explicit ConnectionThreads(Serve serve) : serve_(std::move(serve)) {
        EXPECT_TRUE(listener_.Listen(16));
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~ConnectionThreads() {
        stop_ = true;
        acceptor_.join();
        std::lock_guard<std::mutex> lock(lock_);
        for (std::thread& connection : connections_) connection.join();
    }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    std::string Base() const { return plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(listener_.Port())); }
    // The server is going: a connection still served ends.
    bool Stopping() const { return stop_.load(); }

private:
    void Accept() {
        while (!stop_) {
            if (!listener_.WaitForConnection(20)) continue;
            plat::net::TcpStream stream = listener_.Accept();
            std::lock_guard<std::mutex> lock(lock_);
            connections_.emplace_back([this, s = std::move(stream)]() mutable { serve_(s); });
        }
    }

    Serve serve_;
    plat::net::TcpListener listener_;
    std::thread acceptor_;
    std::mutex lock_;
    std::list<std::thread> connections_;
    std::atomic<bool> stop_{false};
};

}  // namespace fyqtest

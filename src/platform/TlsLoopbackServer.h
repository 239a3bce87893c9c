// A TLS server on 127.0.0.1 for tests of the HTTPS client: it presents a given certificate,
// reads one request head per connection and sends the answer a callback makes for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"

namespace plat::net {

class TlsLoopbackServer {
public:
    struct Options {
        std::string certificatePem;
        std::string keyPem;
        bool onlyOldTls = false;  // offer TLS 1.1 and nothing newer
    };
    // The whole answer (head and body) for a request head.
    using Answer = std::function<std::string(const std::string& head)>;

    TlsLoopbackServer() = default;
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;
    ~TlsLoopbackServer();

    bool Start(const Options& options, Answer answer);
    void Stop();
    uint16_t Port() const { return listener_.Port(); }

private:
    void Serve();

    TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    void* context_ = nullptr;
    Answer answer_;
};

}  // namespace plat::net

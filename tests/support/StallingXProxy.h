// An X server that goes silent after it has answered: a loopback port the system picked, passing
// every connection on to a real server's socket until it stalls, from then on holding each
// connection open and passing nothing either way (a forwarded display whose far end hung, a
// server that has stopped). It stalls when asked, or when a client first sends a request of a
// given kind: at a window's making, the server has answered the client's set-up and everything
// the client asked before.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeXServer.h"

namespace fyqtest {

class StallingXProxy {
public:
    // The X request that opens a window.
    static constexpr int kCreateWindow = 1;

    // In front of the X server of that number (":12" has 12); stalling at the first request of that
    // major opcode when one is given (0: only when asked).
    StallingXProxy(const std::string& display, int stallAtRequest = 0)
        : target_("/tmp/.X11-unix/X" + display.substr(display.rfind(':') + 1)), stallAt_(stallAtRequest) {
        listener_ = ListenOnLoopback(port_);
        ok_ = listener_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0;
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~StallingXProxy() {
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    StallingXProxy(const StallingXProxy&) = delete;
    StallingXProxy& operator=(const StallingXProxy&) = delete;

    bool Ok() const { return ok_ && port_ > 6000; }
    // The DISPLAY whose TCP port (6000 + the display's number) is this proxy's.
    std::string Display() const { return LoopbackDisplay(port_); }
    // From now on nothing passes.
    void Stall() { stalled_.store(true); }
    bool Stalled() const { return stalled_.load(); }
    // Waits until it has stalled; false when the deadline came first (a guard, not a measure).
    bool WaitForStall(std::chrono::steady_clock::time_point deadline) const {
        while (!stalled_.load()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    struct Link {
        int client = -1;
        int server = -1;
        std::string fromClient;  // bytes read from the client, not yet passed on
        bool setUp = false;      // the client's set-up has been passed on: requests follow
        bool bigEndian = false;
        bool open = true;
    };

    static void SendAll(int fd, const char* bytes, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
    }

    uint32_t Number(const Link& link, size_t at, size_t size) const {
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<uint8_t>(link.fromClient[at + (link.bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // The client's bytes passed on as far as whole set-ups and requests go, up to a request that
    // stalls the proxy.
    void PassOnFromClient(Link& link) {
        size_t passed = 0;
        for (;;) {
            const size_t left = link.fromClient.size() - passed;
            size_t whole = 0;
            if (!link.setUp) {
                if (left < 12) break;
                link.bigEndian = link.fromClient[passed] == 'B';
                const uint32_t name = Number(link, passed + 6, 2);
                const uint32_t data = Number(link, passed + 8, 2);
                whole = 12 + (name + 3) / 4 * 4 + (data + 3) / 4 * 4;
            } else {
                if (left < 4) break;
                whole = size_t(Number(link, passed + 2, 2)) * 4;
                // A big request gives its length after the head.
                if (whole == 0) {
                    if (left < 8) break;
                    whole = size_t(Number(link, passed + 4, 4)) * 4;
                }
                if (stallAt_ != 0 && static_cast<uint8_t>(link.fromClient[passed]) == stallAt_) stalled_.store(true);
            }
            if (stalled_.load() || whole == 0 || left < whole) break;
            SendAll(link.server, link.fromClient.data() + passed, whole);
            passed += whole;
            link.setUp = true;
        }
        link.fromClient.erase(0, passed);
    }

    int ConnectToServer() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    void Serve() {
        std::vector<Link> links;
        std::vector<int> held;
        for (;;) {
            std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            // Stalled, nothing is read: what the client sends waits, and it hears nothing.
            const bool stalled = stalled_.load();
            if (!stalled) {
                for (const Link& link : links) {
                    watched.push_back({link.client, POLLIN, 0});
                    watched.push_back({link.server, POLLIN, 0});
                }
            }
            if (::poll(watched.data(), watched.size(), 50) < 0) continue;
            if (watched[0].revents != 0) break;
            if (watched[1].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                // A connection taken while stalled is held with the others, and hears nothing.
                if (client >= 0 && stalled) held.push_back(client);
                const int server = client >= 0 && !stalled ? ConnectToServer() : -1;
                if (server >= 0) links.push_back(Link{client, server});
                else if (client >= 0 && !stalled) ::close(client);
            }
            if (stalled) continue;
            for (size_t i = 0; i < links.size() && 2 + 2 * i + 1 < watched.size(); ++i) {
                Link& link = links[i];
                char bytes[65536];
                if (watched[2 + 2 * i].revents != 0) {
                    const ssize_t n = ::read(link.client, bytes, sizeof bytes);
                    if (n <= 0) link.open = false;
                    else {
                        link.fromClient.append(bytes, static_cast<size_t>(n));
                        PassOnFromClient(link);
                    }
                }
                if (link.open && watched[2 + 2 * i + 1].revents != 0) {
                    const ssize_t n = ::read(link.server, bytes, sizeof bytes);
                    if (n <= 0) link.open = false;
                    else SendAll(link.client, bytes, static_cast<size_t>(n));
                }
            }
            std::vector<Link> kept;
            for (Link& link : links) {
                if (link.open) {
                    kept.push_back(link);
                    continue;
                }
                ::close(link.client);
                ::close(link.server);
            }
            links = std::move(kept);
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
        for (const int fd : held) ::close(fd);
    }

    std::string target_;
    int stallAt_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

}  // namespace fyqtest

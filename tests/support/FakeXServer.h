// An X server of the test's own as far as a client's first knock, on a loopback port the system
// picked: each connection's twelve-byte knock is answered with the next of the answers given (the
// last one for every later connection), then the connection is closed or held open until the
// client goes or the server is let go. What a real server never does (say nothing, forge its
// lengths, refuse with any bytes it likes) is what it is for.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fyqtest {

// A socket listening on a loopback port the system picked, and that port; -1 when none could be had.
inline int ListenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener, 8) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
        return listener;
    }
    if (listener >= 0) ::close(listener);
    return -1;
}

// The DISPLAY whose TCP port (6000 + the display's number) is that one.
inline std::string LoopbackDisplay(int port) { return "127.0.0.1:" + std::to_string(port - 6000); }

class FakeXServer {
public:
    struct Answer {
        std::string bytes;  // none: the knock is never answered
        bool closeAfter = false;
    };

    explicit FakeXServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        if (answers_.empty()) answers_.push_back(Answer{});
        listener_ = ListenOnLoopback(port_);
        ok_ = listener_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0;
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~FakeXServer() {
        LetGo();
        if (thread_.joinable()) thread_.join();
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    // The DISPLAY whose TCP port (6000 + the display's number) is this server's.
    std::string Display() const { return LoopbackDisplay(port_); }
    bool Ok() const { return ok_ && port_ > 6000; }
    // The knocks heard so far.
    int Knocks() const { return knocks_.load(); }
    // Waits until that many knocks came; false when the deadline came first (a guard, not a measure).
    bool WaitForKnocks(int count, std::chrono::steady_clock::time_point deadline) const {
        while (knocks_.load() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Every connection closed, and none taken any more: a client waiting on it hears the end.
    void LetGo() {
        if (wake_[1] >= 0 && !lettingGo_.exchange(true)) (void)!::write(wake_[1], "x", 1);
    }

private:
    struct Client {
        int fd;
        std::string knock;
        bool answered = false;
    };

    void Serve() {
        std::vector<Client> clients;
        for (;;) {
            std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Client& c : clients) watched.push_back({c.fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0) continue;
            if (watched[0].revents != 0) break;
            if (watched[1].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) clients.push_back(Client{fd, {}});
            }
            std::vector<Client> kept;
            for (size_t i = 0; i < clients.size(); ++i) {
                Client& c = clients[i];
                const short events = i + 2 < watched.size() ? watched[i + 2].revents : 0;
                bool open = true;
                if (events != 0) {
                    char bytes[512];
                    const ssize_t n = ::read(c.fd, bytes, c.answered ? sizeof bytes : 12 - c.knock.size());
                    if (n <= 0) open = false;
                    else if (!c.answered) c.knock.append(bytes, static_cast<size_t>(n));
                }
                if (open && !c.answered && c.knock.size() == 12) {
                    c.answered = true;
                    const int index = knocks_.fetch_add(1);
                    const Answer& answer = answers_[std::min<size_t>(static_cast<size_t>(index), answers_.size() - 1)];
                    size_t sent = 0;
                    while (sent < answer.bytes.size()) {
                        const ssize_t n = ::send(c.fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
                        if (n <= 0) break;
                        sent += static_cast<size_t>(n);
                    }
                    if (answer.closeAfter) open = false;
                }
                if (open) kept.push_back(c);
                else ::close(c.fd);
            }
            clients = std::move(kept);
        }
        for (const Client& c : clients) ::close(c.fd);
        ::close(listener_);
        listener_ = -1;
    }

    std::vector<Answer> answers_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    bool ok_ = false;
    std::atomic<int> knocks_{0};
    std::atomic<bool> lettingGo_{false};
    std::thread thread_;
};

// The head of a failed set-up (protocol 11.0) with its reason, padded to whole words.
inline std::string XRefusal(const std::string& reason) {
    const size_t words = (reason.size() + 3) / 4;
    return std::string{'\0', static_cast<char>(reason.size()), 11, 0, 0, 0, static_cast<char>(words & 0xFF),
                       static_cast<char>(words >> 8)} +
           reason + std::string(words * 4 - reason.size(), '\0');
}

// The head of a set-up that asks the client to authenticate further, its reason the rest.
inline std::string XAuthenticate(const std::string& reason) {
    const size_t words = (reason.size() + 3) / 4;
    return std::string{2, 0, 0, 0, 0, 0, static_cast<char>(words & 0xFF), static_cast<char>(words >> 8)} + reason +
           std::string(words * 4 - reason.size(), '\0');
}

// The head of a set-up that lets the client in (the rest is never read by the game's knock).
inline std::string XAccepted() { return std::string{1, 0, 11, 0, 0, 0, 0, 0}; }

}  // namespace fyqtest

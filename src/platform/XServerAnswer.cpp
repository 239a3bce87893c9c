#include "platform/XServerAnswer.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {
namespace {

constexpr int kWaitMs = 3000;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Connects within the wait; the socket stays non-blocking.
bool ConnectWithin(Fd& s, int family, int type, int protocol, const sockaddr* address, socklen_t length) {
    s.fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (s.fd < 0) return false;
    if (::connect(s.fd, address, length) == 0) return true;
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    pollfd ready{s.fd, POLLOUT, 0};
    if (::poll(&ready, 1, kWaitMs) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool ConnectLocal(Fd& s, const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The abstract name first, as the X library tries it, then the file.
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (path.size() + offset >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        Fd attempt;
        if (ConnectWithin(attempt, AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<sockaddr*>(&address), length)) {
            s.fd = attempt.fd;
            attempt.fd = -1;
            return true;
        }
    }
    return false;
}

bool ConnectTcp(Fd& s, const std::string& host, const std::string& number) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
        Fd attempt;
        if (ConnectWithin(attempt, a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen)) {
            s.fd = attempt.fd;
            attempt.fd = -1;
            connected = true;
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

// Reads exactly size bytes before the deadline.
bool ReadAll(int fd, uint8_t* bytes, size_t size, std::chrono::steady_clock::time_point until) {
    size_t got = 0;
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

XServerAnswer AskXServer(const std::string& display, std::string& reason) {
    reason.clear();
    // [protocol/][host]:number[.screen]
    std::string rest = display;
    std::string protocol;
    if (const size_t slash = rest.find('/'); slash != std::string::npos && rest.find(':') > slash) {
        protocol = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return XServerAnswer::kNone;
    const std::string host = rest.substr(0, colon);
    std::string number = rest.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
        return XServerAnswer::kNone;
    Fd s;
    const bool local = protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"));
    if (!(local ? ConnectLocal(s, number) : ConnectTcp(s, host, number))) return XServerAnswer::kNone;

    // The connection set-up of the X protocol 11.0, little-endian, with no credentials.
    const uint8_t hello[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (::send(s.fd, hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) return XServerAnswer::kNone;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    uint8_t head[8];
    // A server that says nothing in time still answered the knock.
    if (!ReadAll(s.fd, head, sizeof head, until)) return XServerAnswer::kRefused;
    if (head[0] == 1) return XServerAnswer::kAccepted;
    // Failed: the reason's length is in the head; asked to authenticate: the reason is the rest.
    const size_t extra = static_cast<size_t>(head[6] | (head[7] << 8)) * 4;
    const size_t length = head[0] == 0 ? std::min<size_t>(head[1], extra) : extra;
    std::string text(length, '\0');
    if (length > 0 && ReadAll(s.fd, reinterpret_cast<uint8_t*>(text.data()), length, until)) {
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        reason = text;
    }
    return XServerAnswer::kRefused;
}

}  // namespace plat

/*
 * Wraps loopback TCP sockets so that each descriptor has one owner. A listener takes a port the
 * system picks, waits for a peer and hands the accepted connection on as a stream; a stream can be
 * moved but not copied, and closes what it holds when destroyed. A descriptor of -1 means not
 * open.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plat::net {

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        // Overwriting the old descriptor without closing it would leak it.
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TcpStream::~TcpStream() { Close(); }

TcpStream TcpStream::ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return TcpStream();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return TcpStream();
    }
    return TcpStream(fd);
}

int64_t TcpStream::Receive(void* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    ssize_t n;
    do {
        n = ::recv(fd_, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool TcpStream::WaitReadable(int timeoutMs) {
    // With no socket there is nothing to wait for: Receive answers -1 at once.
    if (fd_ < 0) return true;
    pollfd entry{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // Only a timeout gives 0; an error counts as readable, so that Receive is called and reports
    // it.
    return ready != 0;
}

int64_t TcpStream::Send(const void* data, std::size_t size) {
    if (fd_ < 0) return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a vanished peer into -1 rather than a SIGPIPE. Fewer bytes than size
        // may be taken, so the caller must look at the count.
        n = ::send(fd_, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void TcpStream::ShutdownSend() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TcpListener::~TcpListener() { Close(); }

bool TcpListener::Listen(int backlog) {
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the choice back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    port_ = ntohs(address.sin_port);
    return true;
}

bool TcpListener::WaitForConnection(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0;
}

TcpStream TcpListener::Accept() {
    if (fd_ < 0) return TcpStream();
    // A failed accept gives -1, which makes a stream that is not open.
    return TcpStream(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

void TcpListener::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace plat::net

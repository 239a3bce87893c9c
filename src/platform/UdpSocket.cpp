/*
 * Sends and receives IPv4 datagrams on a non-blocking socket, with an eventfd beside it that
 * carries the stop signal. Open leaves both descriptors made or neither. A receiving thread sleeps
 * in WaitReadable, which polls the two together, then takes one datagram with ReceiveFrom, which
 * does not sleep. Close changes the descriptors without a lock, so no other thread may be inside a
 * call while it, Open or the destructor runs.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace plat::net {

namespace {

// The reset to -1 makes a second call do nothing; closing the old number again could hit a
// descriptor opened since.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

sockaddr_in ToSockAddr(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(uint16_t port, UdpOpenStep& failedStep, int& errorNumber) {
    Close();
    failedStep = UdpOpenStep::None;
    errorNumber = 0;
    const auto fail = [&](UdpOpenStep step) {
        // Taken before Close, whose own system calls may overwrite errno.
        errorNumber = errno;
        failedStep = step;
        Close();
        return false;
    };
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) return fail(UdpOpenStep::Socket);
    // No SO_REUSEADDR: a port another socket holds must stay refused.
    sockaddr_in address = ToSockAddr(INADDR_ANY, port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(UdpOpenStep::Bind);
    port_ = port;
    socklen_t length = sizeof address;
    // With port 0 the system has picked one, and only this call tells which; if it fails, port_
    // keeps the number asked for.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    // The counter starts at zero, so poll does not see it as readable until Stop writes.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return fail(UdpOpenStep::Watch);
    return true;
}

void UdpSocket::Close() {
    CloseFd(fd_);
    CloseFd(stopFd_);
    port_ = 0;
}

int64_t UdpSocket::SendTo(uint32_t ip, uint16_t port, const void* data, std::size_t size) {
    if (fd_ < 0) return -1;
    const sockaddr_in address = ToSockAddr(ip, port);
    ssize_t sent;
    do {
        sent = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// length, ip and port describe a sender only when the result is Datagram. An empty datagram is
// still one: it gives Datagram with length 0, not Empty.
UdpRead UdpSocket::ReceiveFrom(void* buffer, std::size_t capacity, std::size_t& length, uint32_t& ip, uint16_t& port) {
    length = 0;
    if (fd_ < 0) return UdpRead::Failed;
    sockaddr_in address{};
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got;
    do {
        got = ::recvmsg(fd_, &message, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return UdpRead::Empty;
        if (errno == ECONNREFUSED || errno == ECONNRESET || errno == ENETRESET || errno == EMSGSIZE) return UdpRead::Skipped;
        return UdpRead::Failed;
    }
    // The system cuts a datagram that does not fit without an error: it is not one we can read.
    if ((message.msg_flags & MSG_TRUNC) != 0) return UdpRead::Skipped;
    length = static_cast<std::size_t>(got);
    ip = ntohl(address.sin_addr.s_addr);
    port = ntohs(address.sin_port);
    return UdpRead::Datagram;
}

bool UdpSocket::WaitReadable() {
    if (fd_ < 0 || stopFd_ < 0) return false;
    pollfd watched[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The stop signal is looked at first, so it wins over datagrams still waiting.
        if (ready < 0 || watched[0].revents != 0) return false;
        // A pending socket error is read (and so cleared) like a datagram.
        return (watched[1].revents & (POLLIN | POLLERR)) != 0;
    }
}

// Nothing reads the eventfd, so one write leaves it readable and later waits end at once too,
// until Open makes a new one.
void UdpSocket::Stop() {
    if (stopFd_ < 0) return;
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(stopFd_, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

}  // namespace plat::net

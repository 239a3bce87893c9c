// Loopback ports nobody answers on, held for the object's life.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/TestText.h"

namespace fyqtest {

// A socket bound to the port and never listening (TCP) or never read (UDP): TCP connections are
// refused, datagrams go unanswered, and the system gives the port to no other socket while it is
// held. A port only closed again may go to the next listener a test opens, which would then answer
// where nobody should; a fixed port may have anything on it.
template <int SocketType>
class HeldLoopbackPort {
public:
    HeldLoopbackPort() {
        fd_ = ::socket(AF_INET, SocketType | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~HeldLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

    // 0 when no port could be had.
    int Port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // "http://127.0.0.1:<port>".
    std::string Url() const { return "http://" + Address(); }

private:
    int fd_ = -1;
    int port_ = 0;
};

using ClosedTcpPort = HeldLoopbackPort<SOCK_STREAM>;
using ClosedUdpPort = HeldLoopbackPort<SOCK_DGRAM>;

// One port of each kind held until the test program ends: for addresses that worker threads may
// still be knocking on after the test that named them is over.
inline const ClosedTcpPort& ProgramClosedTcpPort() {
    static const ClosedTcpPort port;
    return port;
}
inline const ClosedUdpPort& ProgramClosedUdpPort() {
    static const ClosedUdpPort port;
    return port;
}

// A server and a rendezvous on this machine that answer nothing, held so until the program ends.
inline CTString ClosedServerUrl() { return Wide(ProgramClosedTcpPort().Url()); }
inline CTString ClosedRendezvous() { return Wide(ProgramClosedUdpPort().Address()); }

}  // namespace fyqtest

// A loopback TCP port nobody listens on, held for the object's life.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fyqtest {

// A socket bound to the port and never listening refuses every connection, and the system gives
// the port to no other socket while it is held. A port only closed again may go to the next
// listener a test opens, which would then answer where nobody should.
class ClosedTcpPort {
public:
    ClosedTcpPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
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
    ~ClosedTcpPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosedTcpPort(const ClosedTcpPort&) = delete;
    ClosedTcpPort& operator=(const ClosedTcpPort&) = delete;

    // 0 when no port could be had.
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace fyqtest

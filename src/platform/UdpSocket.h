// An IPv4 UDP socket bound to any local address, with a stop signal that wakes a thread waiting
// on it. Addresses and ports are in host order; error numbers are errno values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::net {

enum class UdpOpenStep { None, Socket, Bind, Watch };

enum class UdpRead {
    Datagram,  // a whole datagram was read
    Empty,     // nothing waits
    Skipped,   // one datagram was thrown away (too long for the buffer, or a reset)
    Failed,    // any other error
};

class UdpSocket {
public:
    UdpSocket() = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    // Binds the port (0: any free one) without sharing it with other sockets. On failure returns
    // false with the step that failed and errno, and the socket stays closed.
    bool Open(uint16_t port, UdpOpenStep& failedStep, int& errorNumber);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }

    // Bytes handed to the system, or -1.
    int64_t SendTo(uint32_t ip, uint16_t port, const void* data, std::size_t size);
    // Reads one datagram without waiting. A datagram longer than the buffer is skipped whole.
    UdpRead ReceiveFrom(void* buffer, std::size_t capacity, std::size_t& length, uint32_t& ip, uint16_t& port);

    // Waits until a datagram waits (true) or Stop was called (false). For the receiving thread.
    bool WaitReadable();
    // Wakes WaitReadable for good, from any thread.
    void Stop();

private:
    int fd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace plat::net

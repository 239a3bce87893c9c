// TCP on the loopback interface: a listener on 127.0.0.1 with a port the system chooses, and
// the connections it accepts. Used by the self-tests' stand-in servers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::net {

class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(int fd) : fd_(fd) {}
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    // A connection to 127.0.0.1 at the port; not open when nobody listens there.
    static TcpStream ConnectLoopback(uint16_t port);

    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    // Bytes received (0 when the peer closed), or -1 on an error.
    int64_t Receive(void* buffer, std::size_t size);
    // Waits up to timeoutMs for something to receive (bytes, the peer's close or an error); true
    // when Receive would not block.
    bool WaitReadable(int timeoutMs);
    // Bytes sent, or -1 on an error.
    int64_t Send(const void* data, std::size_t size);
    void ShutdownSend();
    void Close();

private:
    int fd_ = -1;
};

class TcpListener {
public:
    TcpListener() = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    // Binds 127.0.0.1 on a port the system chooses and listens; false when any step fails.
    bool Listen(int backlog);
    uint16_t Port() const { return port_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Waits up to timeoutMs for a connection to accept; true when one waits.
    bool WaitForConnection(int timeoutMs);
    TcpStream Accept();
    void Close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace plat::net

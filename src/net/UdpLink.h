// A datagram link over a real UDP socket, with a thread that drains the socket into a bounded
// queue for the window thread to take.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/NetLink.h"
#include "platform/UdpSocket.h"

struct ReceivedDatagram {
    NetAddress from;
    uint32_t receivedAt = 0;
    std::vector<uint8_t> bytes;
};

// The datagrams of one sender waiting to be taken, oldest first.
struct SenderQueue {
    NetAddress from;
    std::deque<ReceivedDatagram> datagrams;
};

class CUdpLink : public INetLink {
public:
    static constexpr std::size_t kQueueLimit = 4096;     // datagrams waiting; the rest are thrown away
    static constexpr int kBurst = 1024;                  // reads per wake-up of the receive thread
    static constexpr std::size_t kReadBuffer = 2048;     // longer datagrams are skipped
    static constexpr std::size_t kSenders = 64;          // senders queued apart; more share a queue

    CUdpLink() = default;
    CUdpLink(const CUdpLink&) = delete;
    CUdpLink& operator=(const CUdpLink&) = delete;
    ~CUdpLink() override;

    // Port 0 takes any free port. On failure fills error and leaves the link closed.
    bool Open(uint16_t port, CTString& error);
    void Close();
    bool IsOpen() const { return socket_.IsOpen(); }

    bool Send(const NetAddress& to, const void* bytes, int length) override;
    int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) override;
    int GetLocalPort() const override { return socket_.Port(); }

    // Datagrams thrown away because the queue was full.
    uint32_t GetOverflowCount();
    std::size_t GetQueuedCount();

    // Open links that counted themselves in the process-wide network start count.
    static int NetworkUsers();

private:
    void ReceiveLoop();
    void Keep(const NetAddress& from, uint32_t receivedAt, const uint8_t* bytes, std::size_t length);

    plat::net::UdpSocket socket_;
    std::thread receiver_;
    std::mutex mutex_;
    // Each sender's datagrams in order, the senders taken in turn: a stranger flooding the port
    // fills its own queue, and when the bound is reached the longest queue gives way.
    std::vector<SenderQueue> senders_;
    std::size_t nextSender_ = 0;
    std::size_t queued_ = 0;
    uint32_t overflow_ = 0;
    bool counted_ = false;
};

// An in-process datagram switch for tests: links register endpoints on one hub, which can lose,
// delay and reorder datagrams, cut paths, and put endpoints behind simulated homes (routers that
// map inner addresses to public ports and filter what comes back in). Single-threaded.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "net/NetLink.h"

struct LoopbackDatagram {
    NetAddress from;  // the source as the receiver sees it
    int32_t dueMs = 0;
    std::vector<uint8_t> bytes;
};

// A first-in, first-out queue that keeps its slots (and their byte buffers) for reuse, so that a
// steady exchange of datagrams allocates nothing.
class LoopbackQueue {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    LoopbackDatagram& front() { return slots_[head_]; }
    LoopbackDatagram& back() { return slots_[Index(count_ - 1)]; }
    LoopbackDatagram& at(std::size_t i) { return slots_[Index(i)]; }
    LoopbackDatagram& push_back();  // a slot at the back, its bytes to be assigned
    void pop_front();

private:
    std::size_t Index(std::size_t i) const { return (head_ + i) % slots_.size(); }

    std::vector<LoopbackDatagram> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

struct LoopbackEndpoint {
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t home = -1;
    LoopbackQueue queue;
};

struct HomeMapping {
    uint32_t innerIp = 0;
    uint16_t innerPort = 0;
    NetAddress firstDestination;
    uint16_t mappedPort = 0;
    std::vector<NetAddress> contacted;
};

struct SimulatedHome {
    uint32_t publicIp = 0;
    int32_t mappingKind = 0;    // 0: one public port per inner address; else per address and destination
    int32_t filteringKind = 0;  // 0: all in; 1: from IPs sent to; else from addresses and ports sent to
    uint16_t nextMappedPort = 40000;
    std::vector<HomeMapping> mappings;
};

struct LoopbackHub {
    LoopbackHub() = default;
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    std::vector<LoopbackEndpoint> endpoints;
    std::vector<SimulatedHome> homes;
    std::vector<std::pair<uint16_t, uint16_t>> cutPaths;
    double dropProbability = 0;
    double reorderProbability = 0;
    int32_t clockMs = 0;
    // The arrival time a link reports is the datagram's due time only while both are on.
    bool stampArrivals = false;
    bool arrivalStampsAllowed = true;
    int32_t delayMs = 0;
    uint32_t randomState = 1;
    uint32_t sent = 0;
    uint32_t dropped = 0;
    uint32_t undeliverable = 0;
    uint16_t nextAutoPort = 50000;

    int AddHome(uint32_t publicIp, int mappingKind, int filteringKind);
    void SetLoss(double probability, int seed);
    void SetPathCut(uint16_t fromPort, uint16_t toPort, bool cut);
    bool IsPathCut(uint16_t fromPort, uint16_t toPort) const;
    uint32_t GetDroppedCount() const { return dropped; }

    LoopbackEndpoint* FindEndpoint(uint32_t ip, uint16_t port, int32_t home);
    void Deliver(const LoopbackEndpoint& sender, const NetAddress& to, const uint8_t* bytes, int length);
    void Enqueue(LoopbackEndpoint& endpoint, const NetAddress& from, const uint8_t* bytes, int length);
    double Draw();

private:
    HomeMapping& MappingFor(SimulatedHome& home, const LoopbackEndpoint& sender, const NetAddress& to);
    void DeliverIntoHome(SimulatedHome& home, int32_t homeIndex, const NetAddress& from, const NetAddress& to,
                         const uint8_t* bytes, int length);
};

class CLoopbackLink : public INetLink {
public:
    // Port 0 takes the hub's next automatic port.
    CLoopbackLink(LoopbackHub& hub, uint16_t port);
    CLoopbackLink(LoopbackHub& hub, uint32_t ip, uint16_t port, int32_t home);
    CLoopbackLink(const CLoopbackLink&) = delete;
    CLoopbackLink& operator=(const CLoopbackLink&) = delete;
    ~CLoopbackLink() override;

    bool Send(const NetAddress& to, const void* bytes, int length) override;
    int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) override;
    int GetLocalPort() const override { return port_; }

    NetAddress GetAddress() const { return NetAddress{ip_, port_}; }

private:
    LoopbackEndpoint* OwnEndpoint() { return hub_.FindEndpoint(ip_, port_, home_); }

    LoopbackHub& hub_;
    uint32_t ip_;
    uint16_t port_;
    int32_t home_;
};

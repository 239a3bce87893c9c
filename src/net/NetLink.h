// The one interface every multiplayer datagram goes through: a real UDP socket, the in-process
// loopback hub, or a room that reaches its members directly or through the relay.
#pragma once

#include <cstdint>

#include "net/NetAddress.h"

class INetLink {
public:
    virtual ~INetLink() = default;
    // True when the whole datagram was handed on.
    virtual bool Send(const NetAddress& to, const void* bytes, int length) = 0;
    // Bytes copied (0 when nothing waits); a longer datagram is cut to the capacity. The arrival
    // time is in plat::TimeMs milliseconds, or 0 when the link does not know it.
    virtual int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) = 0;
    virtual int GetLocalPort() const = 0;
    // Path kind (2 direct, 3 relayed, 4 no path yet) and round trip of a peer, for links that know.
    virtual bool GetPathInfo(const NetAddress& peer, uint32_t* kind, uint32_t* roundTripMs) const {
        (void)peer, (void)kind, (void)roundTripMs;
        return false;
    }
    // The room member behind an address, or -1.
    virtual int MemberOfAddress(const NetAddress& address) const {
        (void)address;
        return -1;
    }
    virtual int GetOwnMember() const { return -1; }
};

// The most bytes a datagram of the game may hold.
constexpr int kMaxDatagramBytes = 1200;

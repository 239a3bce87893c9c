// A proxy on two real UDP sockets between a host and a client that joined the proxy's address:
// it passes every datagram on and keeps what passed, and a test can send in either one's name -
// to the client as the host, to the host as the client - or hold datagrams back. Switched to
// forging, it adds altered copies and late replays of what passes by itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "net/LockstepWire.h"
#include "net/UdpLink.h"

#include "support/HangGuard.h"

namespace nettest {

enum class Way { ToHost, ToClient };

struct PassedDatagram {
    Way way = Way::ToHost;
    std::vector<uint8_t> bytes;
    uint8_t Type() const { return bytes.size() > 8 ? bytes[8] : 0; }
};

class ForgingProxy {
public:
    CUdpLink towardHost;    // the host as the client sees it
    CUdpLink towardClient;  // the client as the host sees it
    NetAddress host;
    bool forging = false;
    int altered = 0;
    int replayed = 0;
    // Everything passed on, oldest first.
    std::vector<PassedDatagram> passed;
    // Asked of each datagram before it passes; false holds it back for good.
    std::function<bool(const PassedDatagram&)> letThrough;

    // Opens both sockets on free ports, in front of the host on this machine's port.
    void Open(int hostPort) {
        CTString error;
        for (CUdpLink* link : {&towardHost, &towardClient})
            ASSERT_TRUE(link->Open(0, error)) << CTStringA(error).c_str();
        host = NetAddress{kLoopbackIp, static_cast<uint16_t>(hostPort)};
    }
    // Where the client joins.
    NetAddress Front() const { return NetAddress{kLoopbackIp, static_cast<uint16_t>(towardHost.GetLocalPort())}; }

    // Moves what has arrived on.
    void Pump() {
        uint8_t bytes[2048];
        NetAddress from;
        for (int n; (n = towardHost.Receive(&from, bytes, sizeof bytes, nullptr)) > 0;) {
            client_ = from;
            clientKnown_ = true;
            Pass(Way::ToHost, bytes, n);
        }
        for (int n; (n = towardClient.Receive(&from, bytes, sizeof bytes, nullptr)) > 0;)
            if (clientKnown_ && from == host) Pass(Way::ToClient, bytes, n);
    }

    // Moves what arrives on until a datagram of the type has passed that way (the link's socket may
    // be slow to take it on a busy machine), at most for the guard; whether one has.
    bool PumpUntilPassed(Way way, uint8_t type, std::chrono::seconds guard = fyqtest::HangGuard()) {
        const auto until = std::chrono::steady_clock::now() + guard;
        for (Pump(); Count(way, type) == 0 && std::chrono::steady_clock::now() < until; Pump())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count(way, type) > 0;
    }

    // Sends in the host's name (to the client) or in the client's name (to the host).
    void Send(Way way, const std::vector<uint8_t>& bytes) {
        if (way == Way::ToClient) {
            if (clientKnown_) towardHost.Send(client_, bytes.data(), static_cast<int>(bytes.size()));
        } else {
            towardClient.Send(host, bytes.data(), static_cast<int>(bytes.size()));
        }
    }

    // The newest datagram of the type that passed that way; empty when none did.
    std::vector<uint8_t> Last(Way way, uint8_t type) const {
        for (auto it = passed.rbegin(); it != passed.rend(); ++it)
            if (it->way == way && it->Type() == type) return it->bytes;
        return {};
    }
    int Count(Way way, uint8_t type) const {
        int n = 0;
        for (const PassedDatagram& d : passed) n += d.way == way && d.Type() == type ? 1 : 0;
        return n;
    }

private:
    // What passed one way, the newest last, for the replays of forging.
    struct Recent {
        std::deque<std::vector<uint8_t>> bytes;
        int count = 0;
    };

    void Pass(Way way, const uint8_t* bytes, int length) {
        PassedDatagram datagram{way, std::vector<uint8_t>(bytes, bytes + length)};
        if (letThrough && !letThrough(datagram)) return;
        Send(way, datagram.bytes);
        passed.push_back(datagram);
        if (!forging) return;
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> changed = datagram.bytes;
            for (int k = 1 + static_cast<int>(random_() % 3); k > 0; --k) {
                uint8_t& b = changed[random_() % changed.size()];
                b = static_cast<uint8_t>(b + 1 + random_() % 255);
            }
            Send(way, changed);
            ++altered;
        }
        // Every fourth datagram, word for word the one that passed 40 datagrams before it.
        Recent& recent = way == Way::ToHost ? toHost_ : toClient_;
        recent.bytes.push_back(datagram.bytes);
        if (recent.bytes.size() > 40) {
            if (++recent.count % 4 == 0) {
                Send(way, recent.bytes.front());
                ++replayed;
            }
            recent.bytes.pop_front();
        }
    }

    NetAddress client_;
    bool clientKnown_ = false;
    std::mt19937 random_{20261214};
    Recent toHost_, toClient_;
};

}  // namespace nettest

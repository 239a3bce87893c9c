// Where the server's rendezvous service listens: asked over HTTPS on a worker thread, or taken
// from the --rendezvous text; the window thread polls the answer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TString.h"
#include "net/NetAddress.h"

constexpr uint16_t kRendezvousDefaultPort = 8480;

// A host name's first IPv4 address (host order); false when it has none.
using HostResolver = std::function<bool(const std::string& host, uint32_t& ip)>;
HostResolver SystemResolver();

// The resolver's answer, unless the cancel flag is set first: the look-up runs on a thread of its
// own, so a slow name server never holds whoever waits on the caller. Without a flag, here.
bool ResolveUnlessCancelled(const HostResolver& resolve, const std::string& host, uint32_t& ip,
                            const std::atomic<uint8_t>* cancel);

// "host:port", "host" (port 8480) or ":port" (127.0.0.1), resolved by the system's resolver.
bool ParseServerAddress(const CTString& text, NetAddress* out, CTString& error);
// The same through the given resolver, given up when the cancel flag is set.
bool ParseServerAddress(const CTString& text, NetAddress* out, CTString& error, const HostResolver& resolve,
                        const std::atomic<uint8_t>* cancel);

// The address texts of the server's answer to /api/v1/rendezvous: the strings of its "udp" array.
std::vector<CTString> RendezvousAddressTexts(const std::string& answer);

// The server's base address with every trailing "/" removed, then the path.
CTString ServicePath(const CTString& base, const WCHAR* path);

class CRendezvousLookup {
public:
    struct State {
        std::atomic<uint8_t> done{0};
        std::atomic<uint8_t> cancel{0};
        std::mutex lock;
        std::vector<NetAddress> addresses;
        CTString error;
        HostResolver resolve;
    };

    // The resolver the next Start uses; empty: the system's.
    HostResolver resolver;

    CRendezvousLookup() = default;
    CRendezvousLookup(const CRendezvousLookup&) = delete;
    CRendezvousLookup& operator=(const CRendezvousLookup&) = delete;
    ~CRendezvousLookup() { Stop(); }

    void Start(const CTString& server, const CTString& override);
    void Stop();
    bool IsDone() const { return state && state->done.load() != 0; }
    bool HasAddresses() const;
    std::vector<NetAddress> GetAddresses() const;
    CTString GetError() const;

private:
    std::shared_ptr<State> state;
    std::thread worker;
};

// The worker's whole job, on the calling thread.
void RendezvousWorker(const CTString& server, const CTString& override, CRendezvousLookup::State& state);

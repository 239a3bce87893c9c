/*
 * Passes datagrams between links in one process by queueing them at the receiver's endpoint. Send
 * hands a datagram to Deliver, which translates the source address if the sender sits in a home,
 * finds the receiver (through DeliverIntoHome when the target is a home's public address) and ends
 * in Enqueue, where loss, delay and reordering apply. Receive takes it out once the hub's clock
 * has reached its due time. Links look their endpoint up by address, port and home at each call,
 * because the endpoints lie in a vector and move when others come or go.
 */
#include "net/LoopbackHub.h"

#include <algorithm>
#include <cstring>

// The slot returned may still hold an earlier datagram, so the caller must overwrite each of its
// fields. The reference lasts until the queue next grows.
LoopbackDatagram& LoopbackQueue::push_back() {
    if (count_ == slots_.size()) {
        // Grow, keeping the oldest first at slot 0.
        std::vector<LoopbackDatagram> grown(std::max<std::size_t>(8, slots_.size() * 2));
        // Swapping moves the byte buffers over with their capacity instead of copying them. On the
        // first growth count_ is 0, so Index, which divides by the slot count, is not reached
        // while there are no slots.
        for (std::size_t i = 0; i < count_; ++i) std::swap(grown[i], slots_[Index(i)]);
        slots_.swap(grown);
        head_ = 0;
    }
    ++count_;
    return back();
}

// The slot is left as it is, buffer included, and push_back comes round to it later.
void LoopbackQueue::pop_front() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % slots_.size();
    --count_;
}

int LoopbackHub::AddHome(uint32_t publicIp, int mappingKind, int filteringKind) {
    SimulatedHome& home = homes.emplace_back();
    home.publicIp = publicIp;
    home.mappingKind = mappingKind;
    home.filteringKind = filteringKind;
    return static_cast<int>(homes.size()) - 1;
}

// The seed restarts the sequence behind Draw, so the same traffic after the same seed meets the
// same losses.
void LoopbackHub::SetLoss(double probability, int seed) {
    dropProbability = probability;
    randomState = static_cast<uint32_t>(seed);
}

// A cut works in one direction, so cutting both ways takes two calls. A pair is listed at most
// once, which is why a single erase opens the path again however often it was cut.
void LoopbackHub::SetPathCut(uint16_t fromPort, uint16_t toPort, bool cut) {
    const auto pair = std::make_pair(fromPort, toPort);
    const auto found = std::find(cutPaths.begin(), cutPaths.end(), pair);
    if (cut && found == cutPaths.end()) cutPaths.push_back(pair);
    if (!cut && found != cutPaths.end()) cutPaths.erase(found);
}

bool LoopbackHub::IsPathCut(uint16_t fromPort, uint16_t toPort) const {
    return std::find(cutPaths.begin(), cutPaths.end(), std::make_pair(fromPort, toPort)) != cutPaths.end();
}

// The product wraps at 32 bits and bits 16 to 30 make the result, from 0 to 32767/32768. State 1
// becomes 2745024, whose upper part is 41, giving about 0.00125. As 1 is not reached, a
// probability of 1 drops each datagram.
double LoopbackHub::Draw() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<double>((randomState >> 16) & 0x7FFFu) / 32768.0;
}

LoopbackEndpoint* LoopbackHub::FindEndpoint(uint32_t ip, uint16_t port, int32_t home) {
    for (LoopbackEndpoint& endpoint : endpoints)
        if (endpoint.ip == ip && endpoint.port == port && endpoint.home == home) return &endpoint;
    return nullptr;
}

// With mappingKind 0 a sender keeps one public port for all destinations; otherwise each new
// destination opens another, 40000 first and then 40001. The reference lasts until the home gains
// another mapping.
HomeMapping& LoopbackHub::MappingFor(SimulatedHome& home, const LoopbackEndpoint& sender, const NetAddress& to) {
    for (HomeMapping& mapping : home.mappings)
        if (mapping.innerIp == sender.ip && mapping.innerPort == sender.port &&
            (home.mappingKind == 0 || mapping.firstDestination == to))
            return mapping;
    HomeMapping& mapping = home.mappings.emplace_back();
    mapping.innerIp = sender.ip;
    mapping.innerPort = sender.port;
    mapping.firstDestination = to;
    mapping.mappedPort = home.nextMappedPort++;
    return mapping;
}

void LoopbackHub::DeliverIntoHome(SimulatedHome& home, int32_t homeIndex, const NetAddress& from, const NetAddress& to,
                                  const uint8_t* bytes, int length) {
    HomeMapping* mapping = nullptr;
    for (HomeMapping& candidate : home.mappings)
        if (candidate.mappedPort == to.port) {
            mapping = &candidate;
            break;
        }
    if (!mapping) {
        ++undeliverable;
        return;
    }
    // Kind 0 admits all sources. Otherwise the source must be in the mapping's contacted list,
    // where kind 1 compares the IP alone and other kinds the port too.
    bool admitted = home.filteringKind == 0;
    for (const NetAddress& contacted : mapping->contacted)
        if (contacted.ip == from.ip && (home.filteringKind == 1 || contacted.port == from.port)) admitted = true;
    // The mapping can outlive the inner endpoint, so the endpoint is looked up afresh and may be
    // gone.
    LoopbackEndpoint* inner = admitted ? FindEndpoint(mapping->innerIp, mapping->innerPort, homeIndex) : nullptr;
    if (!inner) {
        ++undeliverable;
        return;
    }
    Enqueue(*inner, from, bytes, length);
}

void LoopbackHub::Deliver(const LoopbackEndpoint& sender, const NetAddress& to, const uint8_t* bytes, int length) {
    NetAddress from{sender.ip, sender.port};
    if (sender.home >= 0 && sender.home < static_cast<int32_t>(homes.size())) {
        // Two endpoints of one home reach each other by their inner addresses, with no mapping
        // made and the source unchanged.
        if (LoopbackEndpoint* neighbour = FindEndpoint(to.ip, to.port, sender.home)) {
            Enqueue(*neighbour, from, bytes, length);
            return;
        }
        SimulatedHome& home = homes[static_cast<std::size_t>(sender.home)];
        // A home does not turn datagrams for its own public address back inside; they count as
        // undeliverable.
        if (to.ip == home.publicIp) {
            ++undeliverable;
            return;
        }
        HomeMapping& mapping = MappingFor(home, sender, to);
        // The destination is noted before anyone is known to be there: even a datagram that
        // arrives nowhere lets later replies from that address in.
        if (std::find(mapping.contacted.begin(), mapping.contacted.end(), to) == mapping.contacted.end())
            mapping.contacted.push_back(to);
        from = NetAddress{home.publicIp, mapping.mappedPort};
    }
    for (std::size_t g = 0; g < homes.size(); ++g)
        if (homes[g].publicIp == to.ip) {
            DeliverIntoHome(homes[g], static_cast<int32_t>(g), from, to, bytes, length);
            return;
        }
    if (LoopbackEndpoint* endpoint = FindEndpoint(to.ip, to.port, -1))
        Enqueue(*endpoint, from, bytes, length);
    else
        ++undeliverable;
}

void LoopbackHub::Enqueue(LoopbackEndpoint& endpoint, const NetAddress& from, const uint8_t* bytes, int length) {
    // A number is drawn only when loss is switched on, so a run without loss leaves the random
    // sequence where it was.
    if (dropProbability > 0 && dropProbability > Draw()) {
        ++dropped;
        return;
    }
    LoopbackDatagram& datagram = endpoint.queue.push_back();
    datagram.from = from;
    // The due time is fixed here; changing delayMs later does not move datagrams already queued.
    datagram.dueMs = clockMs + delayMs;
    datagram.bytes.assign(bytes, bytes + length);
    LoopbackQueue& queue = endpoint.queue;
    if (reorderProbability > 0 && queue.size() > 1 && reorderProbability > Draw())
        std::swap(queue.at(queue.size() - 1), queue.at(queue.size() - 2));
}

CLoopbackLink::CLoopbackLink(LoopbackHub& hub, uint16_t port) : CLoopbackLink(hub, kLoopbackIp, port, -1) {}

// Port 0 is replaced while port_ is set, so the endpoint must be registered with port_ and not
// with the argument.
CLoopbackLink::CLoopbackLink(LoopbackHub& hub, uint32_t ip, uint16_t port, int32_t home)
    : hub_(hub), ip_(ip), port_(port == 0 ? hub.nextAutoPort++ : port), home_(home) {
    LoopbackEndpoint& endpoint = hub_.endpoints.emplace_back();
    endpoint.ip = ip_;
    endpoint.port = port_;
    endpoint.home = home_;
}

CLoopbackLink::~CLoopbackLink() {
    auto& endpoints = hub_.endpoints;
    for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
        if (it->ip == ip_ && it->port == port_ && it->home == home_) {
            endpoints.erase(it);
            return;
        }
}

// True does not mean delivered: a datagram that is cut, lost or undeliverable still counts as sent
// and shows only in the hub's counters.
bool CLoopbackLink::Send(const NetAddress& to, const void* bytes, int length) {
    if (!bytes || length < 1 || length > kMaxDatagramBytes) return false;
    LoopbackEndpoint* own = OwnEndpoint();
    if (!own) return false;
    ++hub_.sent;
    if (hub_.IsPathCut(port_, to.port)) {
        ++hub_.dropped;
        return true;
    }
    hub_.Deliver(*own, to, static_cast<const uint8_t*>(bytes), length);
    return true;
}

int CLoopbackLink::Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) {
    LoopbackEndpoint* own = OwnEndpoint();
    if (!own || !buffer || capacity <= 0) return 0;
    // An empty datagram (only a test can queue one) would read as "nothing waits": drop it here.
    while (!own->queue.empty() && own->queue.front().bytes.empty()) own->queue.pop_front();
    if (own->queue.empty()) return 0;
    LoopbackDatagram& oldest = own->queue.front();
    // Due 1050 against clock 1000 leaves 50, so nothing is returned yet. Only the front is
    // examined, so a datagram behind it waits even if its own time has come.
    if (static_cast<int32_t>(static_cast<uint32_t>(oldest.dueMs) - static_cast<uint32_t>(hub_.clockMs)) > 0) return 0;
    const int copied = std::min(static_cast<int>(oldest.bytes.size()), capacity);
    std::memcpy(buffer, oldest.bytes.data(), static_cast<std::size_t>(copied));
    if (from) *from = oldest.from;
    if (receivedAt) *receivedAt = hub_.stampArrivals && hub_.arrivalStampsAllowed ? static_cast<uint32_t>(oldest.dueMs) : 0;
    // The whole datagram goes, so bytes beyond the capacity are lost. This must follow the
    // copying, which reads from the slot.
    own->queue.pop_front();
    return copied;
}

/*
 * Runs a thread that drains a UDP socket into one queue per sender, so that callers can take
 * datagrams without waiting on the network. Open starts the thread, ReceiveLoop reads and
 * time-stamps, Keep files the datagram, and Receive hands them out sender by sender. Both threads
 * share the queues, their total and the turn marker under mutex_, while Send goes straight to the
 * socket without it.
 */
#include "net/UdpLink.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"

namespace {

// The network needs no start-up here; the count is kept so that the last link to close is known.
int g_networkUsers = 0;

}  // namespace

CUdpLink::~CUdpLink() { Close(); }

int CUdpLink::NetworkUsers() { return g_networkUsers; }

bool CUdpLink::Open(uint16_t port, CTString& error) {
    // Assigning to receiver_ while it still holds a running thread would end the program, so a
    // reopened link is shut down first.
    Close();
    ++g_networkUsers;
    counted_ = true;
    plat::net::UdpOpenStep failedStep;
    int errorNumber = 0;
    if (!socket_.Open(port, failedStep, errorNumber)) {
        switch (failedStep) {
        case plat::net::UdpOpenStep::Socket:
            error.Format(u"No UDP socket (error %d)", errorNumber);
            break;
        case plat::net::UdpOpenStep::Bind:
            error.Format(u"Port %u could not be opened (error %d)", static_cast<unsigned>(port), errorNumber);
            break;
        default:
            error.Format(u"The socket on port %u could not be watched (error %d)", static_cast<unsigned>(port),
                         errorNumber);
            break;
        }
        // Also takes back the count raised above; the thread has not started, so nothing is
        // joined.
        Close();
        return false;
    }
    receiver_ = std::thread([this] { ReceiveLoop(); });
    return true;
}

void CUdpLink::Close() {
    if (receiver_.joinable()) {
        // Stop comes first so that the wait in ReceiveLoop can end; after the join nobody is
        // reading the socket or calling Keep while both are torn down.
        socket_.Stop();
        receiver_.join();
    }
    socket_.Close();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        senders_.clear();
        nextSender_ = queued_ = 0;
    }
    // The flag lets Close run twice, as Open and the destructor may cause, and still lower the
    // count once per Open.
    if (counted_) {
        counted_ = false;
        --g_networkUsers;
    }
}

void CUdpLink::ReceiveLoop() {
    uint8_t buffer[kReadBuffer];
    while (socket_.WaitReadable()) {
        for (int i = 0; i < kBurst; ++i) {
            std::size_t length = 0;
            NetAddress from;
            const plat::net::UdpRead got = socket_.ReceiveFrom(buffer, sizeof buffer, length, from.ip, from.port);
            if (got == plat::net::UdpRead::Skipped) continue;
            if (got != plat::net::UdpRead::Datagram) break;
            // Nothing to hand on, and 0 bytes would read as "nothing waits" to the taker.
            if (length == 0) continue;
            Keep(from, plat::TimeMs(), buffer, length);
        }
    }
}

void CUdpLink::Keep(const NetAddress& from, uint32_t receivedAt, const uint8_t* bytes, std::size_t length) {
    std::lock_guard<std::mutex> hold(mutex_);
    SenderQueue* own = nullptr;
    SenderQueue* idle = nullptr;
    for (SenderQueue& sender : senders_) {
        if (sender.from == from) own = &sender;
        if (!idle && sender.datagrams.empty()) idle = &sender;
    }
    if (!own && senders_.size() < kSenders) {
        own = &senders_.emplace_back();
        own->from = from;
    } else if (!own && idle) {
        own = idle;
        own->from = from;
    } else if (!own) {
        // Every slot is busy, so the sender shares one picked from its address: ip 1 and port 100
        // give 2654435861 % 64 = 21.
        own = &senders_[(from.ip * 2654435761u + from.port) % senders_.size()];
    }
    if (queued_ >= kQueueLimit) {
        // Starting from own with a strict comparison means a tie drops the new datagram; otherwise
        // the longest queue loses its newest one and the total stays at the limit.
        SenderQueue* longest = own;
        for (SenderQueue& sender : senders_)
            if (sender.datagrams.size() > longest->datagrams.size()) longest = &sender;
        ++overflow_;
        if (longest == own) return;
        longest->datagrams.pop_back();
        --queued_;
    }
    ReceivedDatagram& datagram = own->datagrams.emplace_back();
    datagram.from = from;
    datagram.receivedAt = receivedAt;
    datagram.bytes.assign(bytes, bytes + length);
    ++queued_;
}

bool CUdpLink::Send(const NetAddress& to, const void* bytes, int length) {
    if (!socket_.IsOpen() || !bytes || length < 1 || length > kMaxDatagramBytes) return false;
    return socket_.SendTo(to.ip, to.port, bytes, static_cast<std::size_t>(length)) == length;
}

int CUdpLink::Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) {
    if (!socket_.IsOpen() || !buffer || capacity <= 0) return 0;
    std::lock_guard<std::mutex> hold(mutex_);
    // Tries each queue at most once per call. With three datagrams from A and one from B, starting
    // at A, the order is A, B, A, A.
    for (std::size_t tried = 0; queued_ > 0 && tried < senders_.size(); ++tried) {
        SenderQueue& sender = senders_[nextSender_ % senders_.size()];
        nextSender_ = (nextSender_ + 1) % senders_.size();
        if (sender.datagrams.empty()) continue;
        const ReceivedDatagram& oldest = sender.datagrams.front();
        // Bytes beyond capacity are lost, because the datagram is popped whole.
        const int copied = std::min(static_cast<int>(oldest.bytes.size()), capacity);
        std::memcpy(buffer, oldest.bytes.data(), static_cast<std::size_t>(copied));
        if (from) *from = oldest.from;
        if (receivedAt) *receivedAt = oldest.receivedAt;
        sender.datagrams.pop_front();
        --queued_;
        return copied;
    }
    return 0;
}

uint32_t CUdpLink::GetOverflowCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return overflow_;
}

std::size_t CUdpLink::GetQueuedCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return queued_;
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/UdpLink.h"
#include "platform/Clock.h"

#include "support/HangGuard.h"

namespace {

// Waits for a datagram on the link; 0 when none came within the hang guard.
int ReceiveWithin(CUdpLink& link, NetAddress* from, void* buffer, int capacity, uint32_t* at = nullptr) {
    int got = 0;
    fyqtest::WaitUntil([&] { return (got = link.Receive(from, buffer, capacity, at)) > 0; },
                       std::chrono::milliseconds(1));
    return std::max(got, 0);
}

NetAddress Local(const CUdpLink& link) { return NetAddress{kLoopbackIp, static_cast<uint16_t>(link.GetLocalPort())}; }

struct OpenPair : ::testing::Test {
    void SetUp() override {
        CTString error;
        ASSERT_TRUE(a.Open(0, error)) << CTStringA(error).c_str();
        ASSERT_TRUE(b.Open(0, error)) << CTStringA(error).c_str();
    }
    CUdpLink a, b;
};

TEST_F(OpenPair, PortZeroTakesAFreePort) {
    EXPECT_NE(a.GetLocalPort(), 0);
    EXPECT_NE(a.GetLocalPort(), b.GetLocalPort());
}

TEST_F(OpenPair, ADatagramArrivesOnceWithItsSenderAndArrivalTime) {
    const uint32_t before = plat::TimeMs();
    ASSERT_TRUE(a.Send(Local(b), "ping", 4));
    NetAddress from;
    uint32_t at = 0;
    char buffer[16] = {};
    ASSERT_EQ(ReceiveWithin(b, &from, buffer, sizeof buffer, &at), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.ip, kLoopbackIp);
    EXPECT_EQ(from.port, a.GetLocalPort());
    EXPECT_NE(at, 0u);
    EXPECT_LE(static_cast<int32_t>(before - at), 0);
    plat::SleepMs(20);
    EXPECT_EQ(b.Receive(&from, buffer, sizeof buffer, &at), 0) << "received once";
}

TEST_F(OpenPair, SendsOnlyOneToTwelveHundredBytes) {
    std::vector<uint8_t> bytes(1201, 0x5A);
    EXPECT_TRUE(a.Send(Local(b), bytes.data(), 1200));
    EXPECT_FALSE(a.Send(Local(b), bytes.data(), 1201));
    EXPECT_FALSE(a.Send(Local(b), bytes.data(), 0));
    std::vector<uint8_t> got(2048);
    EXPECT_EQ(ReceiveWithin(b, nullptr, got.data(), static_cast<int>(got.size())), 1200);
}

TEST_F(OpenPair, AShortBufferTakesThePrefixAndDropsTheRest) {
    ASSERT_TRUE(a.Send(Local(b), "abcdefgh", 8));
    ASSERT_TRUE(a.Send(Local(b), "xy", 2));
    char buffer[3] = {};
    ASSERT_EQ(ReceiveWithin(b, nullptr, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    char next[8] = {};
    ASSERT_EQ(ReceiveWithin(b, nullptr, next, 8), 2) << "the rest of the long one is gone";
    EXPECT_EQ(std::string(next, 2), "xy");
}

// A raw socket can send what the game's links refuse to: a datagram bigger than the read buffer.
void SendRaw(uint16_t port, const void* data, std::size_t size) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    EXPECT_EQ(::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), static_cast<ssize_t>(size));
    ::close(fd);
}

TEST_F(OpenPair, ADatagramLargerThanTheReadBufferIsSkipped) {
    std::vector<uint8_t> huge(CUdpLink::kReadBuffer + 1, 0xEE);
    SendRaw(static_cast<uint16_t>(b.GetLocalPort()), huge.data(), huge.size());
    std::vector<uint8_t> exact(CUdpLink::kReadBuffer, 0x11);
    SendRaw(static_cast<uint16_t>(b.GetLocalPort()), exact.data(), exact.size());
    ASSERT_TRUE(a.Send(Local(b), "after", 5));
    std::vector<uint8_t> got(4096);
    ASSERT_EQ(ReceiveWithin(b, nullptr, got.data(), static_cast<int>(got.size())),
              static_cast<int>(CUdpLink::kReadBuffer));
    EXPECT_EQ(got[0], 0x11);
    ASSERT_EQ(ReceiveWithin(b, nullptr, got.data(), static_cast<int>(got.size())), 5);
    EXPECT_EQ(std::memcmp(got.data(), "after", 5), 0);
}

TEST_F(OpenPair, EmptyDatagramsAreDroppedWhereTheyArrive) {
    // Zero bytes would read as "nothing waits" and hold back whatever came after them.
    for (int i = 0; i < 200; ++i) SendRaw(static_cast<uint16_t>(b.GetLocalPort()), "", 0);
    ASSERT_TRUE(a.Send(Local(b), "real", 4));
    fyqtest::WaitUntil([&] { return b.GetQueuedCount() != 0; }, std::chrono::milliseconds(1));
    char buffer[8] = {};
    ASSERT_EQ(b.Receive(nullptr, buffer, sizeof buffer, nullptr), 4) << "the first datagram taken is the real one";
    EXPECT_EQ(std::string(buffer, 4), "real");
    EXPECT_EQ(b.GetQueuedCount(), 0u);
    EXPECT_EQ(b.GetOverflowCount(), 0u) << "dropped, not counted as overflow";
}

TEST_F(OpenPair, AFloodBeyondTheQueueIsDroppedAndCounted) {
    // The kernel's own buffer may drop some on the way; the flood goes on until the queue is full
    // and has thrown some away, and what is kept never grows past the bound.
    int sent = 0;
    std::size_t mostQueued = 0;
    while (b.GetOverflowCount() < 100 && sent < 200000) {
        for (int i = 0; i < 128; ++i, ++sent) ASSERT_TRUE(a.Send(Local(b), &sent, sizeof sent));
        plat::SleepMs(1);  // lets the receive thread keep up with the socket
        mostQueued = std::max(mostQueued, b.GetQueuedCount());
    }
    EXPECT_GE(b.GetOverflowCount(), 100u);
    EXPECT_EQ(b.GetQueuedCount(), CUdpLink::kQueueLimit);
    EXPECT_LE(mostQueued, CUdpLink::kQueueLimit);
    // First in, first out: the oldest kept is the first that arrived, and the order holds.
    int previous = -1, got = -1, outOfOrder = 0;
    for (std::size_t i = 0; i < CUdpLink::kQueueLimit; ++i) {
        ASSERT_EQ(b.Receive(nullptr, &got, sizeof got, nullptr), static_cast<int>(sizeof got));
        if (got <= previous) ++outOfOrder;
        previous = got;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(OpenPair, ASenderFloodingThePortDoesNotStarveAnother) {
    CUdpLink peer;
    CTString error;
    ASSERT_TRUE(peer.Open(0, error));
    // The stranger fills the whole queue and goes on.
    int sent = 0;
    while (b.GetOverflowCount() < 100 && sent < 200000) {
        for (int i = 0; i < 128; ++i, ++sent) ASSERT_TRUE(a.Send(Local(b), &sent, sizeof sent));
        plat::SleepMs(1);
    }
    ASSERT_EQ(b.GetQueuedCount(), CUdpLink::kQueueLimit);
    // On a busy machine the socket's own buffer can still hold the flood's tail, and a full one
    // drops the real datagram before the link ever sees it: let the receive thread catch up.
    uint32_t overflowBefore = b.GetOverflowCount();
    for (int quiet = 0, i = 0; quiet < 100 && i < 10000; ++i) {
        plat::SleepMs(1);
        const uint32_t now = b.GetOverflowCount();
        quiet = now == overflowBefore ? quiet + 1 : 0;
        overflowBefore = now;
    }
    ASSERT_TRUE(peer.Send(Local(b), "real", 4));
    fyqtest::WaitUntil([&] { return b.GetOverflowCount() != overflowBefore; }, std::chrono::milliseconds(1));
    ASSERT_NE(b.GetOverflowCount(), overflowBefore) << "the real datagram reached the link";
    EXPECT_EQ(b.GetQueuedCount(), CUdpLink::kQueueLimit) << "the stranger's newest gave way";
    // Senders are taken in turn: the real one is among the first two.
    NetAddress from;
    char buffer[8] = {};
    int taken = 0;
    bool heard = false;
    for (; taken < 2 && !heard; ++taken) {
        const int n = b.Receive(&from, buffer, sizeof buffer, nullptr);
        heard = n == 4 && from.port == peer.GetLocalPort() && std::string(buffer, 4) == "real";
    }
    EXPECT_TRUE(heard);
    // And the stranger's own datagrams still come in the order they were sent.
    int previous = -1, got = -1, outOfOrder = 0;
    while (b.Receive(&from, &got, sizeof got, nullptr) == static_cast<int>(sizeof got)) {
        if (got <= previous) ++outOfOrder;
        previous = got;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST(UdpLink, APortAnotherSocketHoldsFailsWithTheSystemErrorNumber) {
    CUdpLink holder, second;
    CTString error;
    ASSERT_TRUE(holder.Open(0, error));
    const uint16_t port = static_cast<uint16_t>(holder.GetLocalPort());
    EXPECT_FALSE(second.Open(port, error));
    CTString expected;
    expected.Format(u"Port %u could not be opened (error %d)", static_cast<unsigned>(port), EADDRINUSE);
    EXPECT_EQ(error, expected);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetLocalPort(), 0);
    EXPECT_FALSE(second.Send(Local(holder), "x", 1));
}

TEST(UdpLink, TheNetworkStaysCountedUntilTheLastLinkCloses) {
    const int before = CUdpLink::NetworkUsers();
    {
        CUdpLink one, two;
        CTString error;
        ASSERT_TRUE(one.Open(0, error));
        ASSERT_TRUE(two.Open(0, error));
        EXPECT_EQ(CUdpLink::NetworkUsers(), before + 2);
        one.Close();
        one.Close();  // safe twice
        EXPECT_EQ(CUdpLink::NetworkUsers(), before + 1);
        ASSERT_TRUE(one.Open(0, error));  // and it can reopen
        EXPECT_NE(one.GetLocalPort(), 0);
    }
    EXPECT_EQ(CUdpLink::NetworkUsers(), before);
}

TEST(UdpLink, ClosingStopsTheReceiveThreadPromptlyAndEmptiesTheQueue) {
    CUdpLink sender, link;
    CTString error;
    ASSERT_TRUE(sender.Open(0, error));
    ASSERT_TRUE(link.Open(0, error));
    ASSERT_TRUE(sender.Send(Local(link), "q", 1));
    fyqtest::WaitUntil([&] { return link.GetQueuedCount() != 0; }, std::chrono::milliseconds(1));
    ASSERT_EQ(link.GetQueuedCount(), 1u);
    link.Close();  // would hang here if the waiting thread were not woken
    EXPECT_EQ(link.GetQueuedCount(), 0u);
    char buffer[4];
    EXPECT_EQ(link.Receive(nullptr, buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(link.GetLocalPort(), 0);
}

}  // namespace

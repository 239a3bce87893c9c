// A host and a client on two real UDP sockets on 127.0.0.1 while a stranger floods the host's
// port with empty datagrams: the round must run on as if nobody were there.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/LockstepPair.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"

#include "support/HangGuard.h"

namespace {

using nettest::StandInWorld;

class HostUnderFlood : public ::testing::Test {
protected:
    void SetUp() override {
        CTString error;
        ASSERT_TRUE(hostUdp.Open(0, error)) << CTStringA(error).c_str();
        ASSERT_TRUE(clientUdp.Open(0, error)) << CTStringA(error).c_str();
        host.SetBuildStamp(1, 1, 0, 0);
        client.SetBuildStamp(1, 1, 0, 0);
        host.SetCountdown(0);
        host.Host(2, nettest::kPack, nettest::kLevel, 4242, false, plat::TimeMs());
        client.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostUdp.GetLocalPort())}, plat::TimeMs());
        fyqtest::WaitUntil([&] {
            if (client.GetState() == CLockstep::kStarted) return true;
            host.Tick(plat::TimeMs());
            if (host.CanStart(plat::TimeMs())) host.StartRound(plat::TimeMs());
            client.Tick(plat::TimeMs());
            if (client.HasLevel() && !client.IsReady()) client.SetReady(true);
            plat::SleepMs(1);
            return false;
        }, std::chrono::milliseconds(0));
        ASSERT_EQ(client.GetState(), CLockstep::kStarted) << "the lobby never agreed a round";
        host.Attach(&hostWorld.world, hostWorld.roster);
        client.Attach(&clientWorld.world, clientWorld.roster);
    }
    void TearDown() override { StopFlood(); }

    // Frames (a tick and at most one step each, 1 ms apart) until both worlds reach the step, or
    // the hang guard runs out.
    void FlyTo(uint32_t step) {
        fyqtest::WaitUntil([&] {
            if (hostWorld.world.stepCount >= step && clientWorld.world.stepCount >= step) return true;
            host.Tick(plat::TimeMs());
            if (hostWorld.world.stepCount < step) hostWorld.TryStep(host);
            client.Tick(plat::TimeMs());
            if (clientWorld.world.stepCount < step) clientWorld.TryStep(client);
            return false;
        }, std::chrono::milliseconds(1));
    }

    void StartFlood() {
        flooding = true;
        flooder = std::thread([this] {
            plat::net::UdpSocket stranger;
            plat::net::UdpOpenStep step;
            int error = 0;
            if (!stranger.Open(0, step, error)) return;
            const uint16_t port = static_cast<uint16_t>(hostUdp.GetLocalPort());
            for (int i = 0; flooding && i < 2000000; ++i) {
                if (stranger.SendTo(kLoopbackIp, port, "", 0) == 0) ++floodSent;
            }
        });
        fyqtest::WaitUntil([&] { return floodSent >= 3000; }, std::chrono::milliseconds(1));
    }
    void StopFlood() {
        flooding = false;
        if (flooder.joinable()) flooder.join();
    }

    CUdpLink hostUdp, clientUdp;
    CLockstep host{&hostUdp}, client{&clientUdp};
    StandInWorld hostWorld, clientWorld;
    std::thread flooder;
    std::atomic<bool> flooding{false};
    std::atomic<int> floodSent{0};
};

// The link drops each empty datagram where it arrives (its own test pins that): the round flies
// on under the flood with nobody dropped. How many frames it takes is the machine's to say.
TEST_F(HostUnderFlood, EmptyDatagramsNeverHoldBackThePeersSteps) {
    FlyTo(60);
    ASSERT_EQ(hostWorld.world.stepCount, 60u);
    StartFlood();
    FlyTo(120);
    StopFlood();
    EXPECT_EQ(hostWorld.world.stepCount, 120u);
    EXPECT_EQ(clientWorld.world.stepCount, 120u);
    EXPECT_GE(floodSent, 3000);
    EXPECT_FALSE(host.HasQuitter());
    EXPECT_EQ(client.GetState(), CLockstep::kPlaying);
    host.Detach(&hostWorld.world, hostWorld.roster);
    client.Detach(&clientWorld.world, clientWorld.roster);
}

}  // namespace

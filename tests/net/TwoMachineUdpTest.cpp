// Two whole machines in one process: two sessions, each with its own world of the first built-in
// level, talking through two real UDP sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "support/FirstLevelFrame.h"
#include "support/HangGuard.h"
#include "support/TwoMachinesOverUdp.h"
#include "net/Lockstep.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Loses a share of what it sends, the same share on every run.
class LossyLink : public INetLink {
public:
    LossyLink(INetLink& inner, double share) : loss(share), inner_(inner) {}
    bool Send(const NetAddress& to, const void* bytes, int length) override {
        state_ = state_ * 214013u + 2531011u;
        if (static_cast<double>((state_ >> 16) & 0x7FFF) / 32768.0 < loss) {
            ++lost;
            return true;
        }
        return inner_.Send(to, bytes, length);
    }
    int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* at) override {
        return inner_.Receive(from, buffer, capacity, at);
    }
    int GetLocalPort() const override { return inner_.GetLocalPort(); }
    int lost = 0;
    double loss;

private:
    INetLink& inner_;
    uint32_t state_ = 7;
};

uint8_t HostScript(uint32_t s) { return s < 60 ? 4 : s < 140 ? 6 : s < 200 ? 1 : 4; }
uint8_t ClientScript(uint32_t s) { return s < 40 ? 1 : s < 160 ? 4 : 6; }

// Holds the world at the flight's last step: a frame that catches up after a wait may take two
// steps, and both machines must end on the same one for their hashes to agree.
struct StepLimit : IStepGate {
    IStepGate* session = nullptr;
    uint32_t limit = 0;
    int32_t MayStep(uint32_t step) override { return step < limit && session->MayStep(step); }
};

struct Machine {
    World world;
    RunRoster roster;
    uint32_t seed = 0;
    StepLimit stepLimit;

    void StopAt(uint32_t steps) {
        stepLimit.session = world.gate;
        stepLimit.limit = steps;
        world.SetStepGate(&stepLimit);
    }
};

class TwoMachinesOverUdp : public test_support::TwoMachinesOverUdpTest {
protected:
    // Lobby, round and a flight of the given steps; the flight's result on both machines.
    // Lossy links, when given, are made honest for the goodbye so that its outcome is certain.
    void Fly(INetLink& hostLink, INetLink& clientLink, uint32_t steps, LossyLink* lossyA = nullptr,
             LossyLink* lossyB = nullptr) {
        CLockstep host(&hostLink), client(&clientLink);
        host.SetBuildStamp(1, 1, 0, 0);
        client.SetBuildStamp(1, 1, 0, 0);
        host.SetPlayerName(u"Idrel");
        client.SetPlayerName(u"Oru");
        host.SetCountdown(0);
        host.Host(2, u"pack-id", u"level-id", 4242, false, plat::TimeMs());
        client.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, plat::TimeMs());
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
        EXPECT_EQ(client.GetSeed(), host.GetSeed());
        Machine hostMachine, clientMachine;
        Build(hostMachine, host, 0);
        Build(clientMachine, client, 1);
        hostMachine.StopAt(steps);
        clientMachine.StopAt(steps);
        for (int i = 0; i < 60000; ++i) {
            if (hostMachine.world.GetStep() >= steps && clientMachine.world.GetStep() >= steps) break;
            host.Tick(plat::TimeMs());
            if (hostMachine.world.GetStep() < steps) Advance(hostMachine, host, HostScript(hostMachine.world.GetStep()));
            client.Tick(plat::TimeMs());
            if (clientMachine.world.GetStep() < steps)
                Advance(clientMachine, client, ClientScript(clientMachine.world.GetStep()));
            if (i % 4 == 3) plat::SleepMs(1);
        }
        EXPECT_EQ(hostMachine.world.GetStep(), steps);
        EXPECT_EQ(clientMachine.world.GetStep(), steps);
        EXPECT_EQ(hostMachine.world.Hash(hostMachine.seed), clientMachine.world.Hash(clientMachine.seed));
        EXPECT_LT(host.GetDesyncStep(), 0);
        EXPECT_LT(client.GetDesyncStep(), 0);
        // The client leaves; the host hears it and ends too.
        for (LossyLink* lossy : {lossyA, lossyB})
            if (lossy) lossy->loss = 0;
        client.Detach(&clientMachine.world, clientMachine.roster);
        client.LeaveSession();
        fyqtest::WaitUntil([&] {
            if (host.HasQuitter()) return true;
            host.Tick(plat::TimeMs());
            plat::SleepMs(1);
            return false;
        }, std::chrono::milliseconds(0));
        EXPECT_EQ(host.GetQuitter(), 1);
        EXPECT_EQ(host.GetStatusText(plat::TimeMs()), u"PLAYER 2 LEFT");
        host.Detach(&hostMachine.world, hostMachine.roster);
        host.LeaveSession();
        EXPECT_EQ(host.GetState(), CLockstep::kEnded);
        hostMachine.world.Clear();
        clientMachine.world.Clear();
    }
};

TEST_F(TwoMachinesOverUdp, FlyOneWorldStepForStep) { Fly(hostUdp, clientUdp, 300); }

TEST_F(TwoMachinesOverUdp, StillAgreeAndEndWhenATenthOfDatagramsAreLost) {
    LossyLink hostSide(hostUdp, 0.1), clientSide(clientUdp, 0.1);
    Fly(hostSide, clientSide, 300, &hostSide, &clientSide);
    EXPECT_GT(hostSide.lost + clientSide.lost, 0);
}

}  // namespace

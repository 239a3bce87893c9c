// Two whole machines on real UDP sockets with a proxy between them that passes every datagram
// on and, in the sender's name, adds altered copies and late replays of it: whatever makes the
// two worlds differ is found by both machines, and nothing else is.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "net/ForgingProxy.h"
#include "net/Lockstep.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "support/FirstLevelFrame.h"
#include "support/HangGuard.h"
#include "support/TwoMachinesOverUdp.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace forging_proxy {

// Inputs that change every few steps, so that inputs moved to other steps fly another flight.
uint8_t Script(uint32_t step, uint32_t salt) {
    static constexpr uint8_t kInputs[] = {0, 1, 2, 4, 5, 6};
    return kInputs[(((step / 5) ^ salt) * 2654435761u >> 16) % 6];
}

struct Machine {
    World world;
    RunRoster roster;
    uint32_t seed = 0;
    // The world's hash after each call that moved it on, by the step it stood at. A call may run
    // two steps when the one before was held back, so the two machines need not stop at one step.
    std::map<uint32_t, uint32_t> hashes;
};

class ForgedDatagramsOverUdp : public test_support::TwoMachinesOverUdpTest {
protected:
    void SetUp() override {
        TwoMachinesOverUdpTest::SetUp();
        if (HasFatalFailure()) return;
        proxy.Open(hostUdp.GetLocalPort());
    }

    // Moves the machine on and keeps the hash of where it stands.
    void Advance(Machine& machine, CLockstep& session, uint8_t input) {
        TwoMachinesOverUdpTest::Advance(machine, session, input);
        machine.hashes[machine.world.GetStep()] = machine.world.Hash(machine.seed);
    }

    nettest::ForgingProxy proxy;
};

TEST_F(ForgedDatagramsOverUdp, WorldsThatComeApartAreFoundOnBothMachines) {
    CLockstep host(&hostUdp), client(&clientUdp);
    host.SetBuildStamp(1, 1, 0, 0);
    client.SetBuildStamp(1, 1, 0, 0);
    host.SetCountdown(0);
    host.Host(2, u"pack-id", u"level-id", 4242, false, plat::TimeMs());
    client.Join(proxy.Front(), plat::TimeMs());
    fyqtest::WaitUntil([&] {
        if (client.GetState() == CLockstep::kStarted) return true;
        host.Tick(plat::TimeMs());
        if (host.CanStart(plat::TimeMs())) host.StartRound(plat::TimeMs());
        proxy.Pump();
        client.Tick(plat::TimeMs());
        if (client.HasLevel() && !client.IsReady()) client.SetReady(true);
        proxy.Pump();
        plat::SleepMs(1);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(client.GetState(), CLockstep::kStarted) << "the lobby never agreed a round";
    Machine hostMachine, clientMachine;
    Build(hostMachine, host, 0);
    Build(clientMachine, client, 1);
    // Forgeries for the first 400 steps; then long enough for the checks of what they did.
    constexpr uint32_t kForgedSteps = 400, kSteps = 560;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t hostStep = hostMachine.world.GetStep(), clientStep = clientMachine.world.GetStep();
        if (hostStep >= kSteps && clientStep >= kSteps) break;
        proxy.forging = hostStep < kForgedSteps || clientStep < kForgedSteps;
        host.Tick(plat::TimeMs());
        if (hostStep < kSteps) Advance(hostMachine, host, Script(hostStep, 0));
        proxy.Pump();
        client.Tick(plat::TimeMs());
        if (clientStep < kSteps) Advance(clientMachine, client, Script(clientStep, 7));
        proxy.Pump();
        if (i % 4 == 3) plat::SleepMs(1);
    }
    ASSERT_GE(hostMachine.world.GetStep(), kSteps);
    ASSERT_GE(clientMachine.world.GetStep(), kSteps);
    EXPECT_GT(proxy.altered, 2000);
    EXPECT_GT(proxy.replayed, 100);
    // Apart when the two worlds differ at any step both stood at.
    bool apart = false;
    for (const auto& [step, hash] : hostMachine.hashes) {
        const auto other = clientMachine.hashes.find(step);
        if (other != clientMachine.hashes.end() && other->second != hash) apart = true;
    }
    std::printf("       %d altered copies, %d replays; the worlds %s; out of sync at %d and %d\n", proxy.altered,
                proxy.replayed, apart ? "came apart" : "stayed one", host.GetDesyncStep(), client.GetDesyncStep());
    EXPECT_EQ(host.GetDesyncStep() >= 0, apart) << "host: " << CTStringA(host.GetStatusText(plat::TimeMs())).c_str();
    EXPECT_EQ(client.GetDesyncStep() >= 0, apart)
        << "client: " << CTStringA(client.GetStatusText(plat::TimeMs())).c_str();
    if (apart) {
        EXPECT_EQ(CTStringA(host.GetStatusText(plat::TimeMs())).c_str(), std::string("OUT OF SYNC WITH PLAYER 2 AT STEP ") +
                                                                          std::to_string(host.GetDesyncStep()));
        EXPECT_EQ(CTStringA(client.GetStatusText(plat::TimeMs())).c_str(),
                  std::string("OUT OF SYNC WITH PLAYER 1 AT STEP ") + std::to_string(client.GetDesyncStep()));
    }
    host.Detach(&hostMachine.world, hostMachine.roster);
    client.Detach(&clientMachine.world, clientMachine.roster);
    hostMachine.world.Clear();
    clientMachine.world.Clear();
}

}  // namespace forging_proxy

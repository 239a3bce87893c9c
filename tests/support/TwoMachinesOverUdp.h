// Two machines in one test over loopback UDP: the first built-in level loaded, each machine's
// world built from its session's seed and moved on with the run seed it left, so the two worlds
// never share the process's seed.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "net/Lockstep.h"
#include "net/UdpLink.h"
#include "support/FirstLevelFrame.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace test_support {

class TwoMachinesOverUdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ClearShapeCache();
        savedOutput = SetWorldSoundOutput(nullptr);
        LoadFirstBuiltInLevel(catalogue);
        ASSERT_TRUE(catalogue);
        CTString error;
        ASSERT_TRUE(hostUdp.Open(0, error)) << CTStringA(error).c_str();
        ASSERT_TRUE(clientUdp.Open(0, error)) << CTStringA(error).c_str();
    }
    void TearDown() override {
        g_LevelField().Release();
        ClearShapeCache();
        g_AtlasPlane().Release();
        SetWorldSoundOutput(savedOutput);
    }

    // Machine: a world, its roster and the run seed it carries (seed).
    template <class Machine>
    void Build(Machine& machine, CLockstep& session, int localSeat) {
        const uint32_t saved = RunSeed();
        RunSeed() = session.GetSeed();
        ASSERT_EQ(BuildRunWorld(&machine.world, catalogue.get(), 2, machine.roster), 2);
        machine.seed = RunSeed();
        RunSeed() = saved;
        machine.roster.SetLocalSeat(localSeat);
        session.Attach(&machine.world, machine.roster);
    }
    template <class Machine>
    void Advance(Machine& machine, CLockstep& session, uint8_t input) {
        session.SetLocalInput(input);
        const uint32_t saved = RunSeed();
        RunSeed() = machine.seed;
        machine.world.Advance(kStepMs, catalogue.get(), g_AtlasPlane().edges.data());
        machine.seed = RunSeed();
        RunSeed() = saved;
    }

    std::unique_ptr<Catalogue> catalogue;
    IWorldSoundOutput* savedOutput = nullptr;
    CUdpLink hostUdp, clientUdp;
};

}  // namespace test_support

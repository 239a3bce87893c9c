/*
 * Lets two worlds live in one process by putting each machine's own seed into the shared run seed
 * while it builds or steps, and takes a pair of sessions from lobby to start.
 */
#include "diagnostics/LockstepTestMachines.h"

#include "diagnostics/SelfTestFixtures.h"

void LockstepTestMachine::Build(Catalogue* catalogue, CLockstep& session, uint32_t worldSeed, int32_t localSeat) {
    const uint32_t saved = RunSeed();
    RunSeed() = worldSeed;
    world.ResetClock();
    BuildRunWorld(&world, catalogue, 2, roster);
    roster.SetLocalSeat(localSeat);
    // The seed is read back after the build because building may draw from it; the first Advance
    // carries on from there.
    seed = RunSeed();
    RunSeed() = saved;
    session.Attach(&world, roster);
}

void LockstepTestMachine::Advance(Catalogue* catalogue) {
    const uint32_t saved = RunSeed();
    RunSeed() = seed;
    world.Advance(kStepMs, catalogue, PlaneMask());
    seed = RunSeed();
    RunSeed() = saved;
}

bool PumpUntilStarted(CLockstep& host, CLockstep& client, uint32_t& clock) {
    // At most 200 passes, so a start that fails returns false instead of hanging.
    for (int i = 0; i < 200 && client.GetState() != CLockstep::kStarted; ++i) {
        clock += 10;
        host.Tick(clock);
        if (host.CanStart(clock)) host.StartRound(clock);
        client.Tick(clock);
        if (client.HasLevel() && !client.IsReady()) client.SetReady(true);
    }
    return host.GetState() == CLockstep::kStarted && client.GetState() == CLockstep::kStarted;
}

void TickBoth(CLockstep& a, CLockstep& b, uint32_t& clock, int times) {
    for (int i = 0; i < times; ++i) {
        clock += 10;
        a.Tick(clock);
        b.Tick(clock);
    }
}

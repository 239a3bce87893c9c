// What the lockstep self-test's two machines share: a world and roster per machine with its own
// copy of the world seed, and the lobby driven on the test clock until a round is agreed.
#pragma once

#include <cstdint>
#include <memory>

#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "world/World.h"

class Catalogue;

struct LockstepTestMachine {
    World world;
    RunRoster roster;
    uint32_t seed = 0;  // this world's copy of the world seed

    // Builds the two-seat world with the given seed and attaches the session to it.
    void Build(Catalogue* catalogue, CLockstep& session, uint32_t worldSeed, int32_t localSeat);
    // One 8 ms frame with this world's seed in place.
    void Advance(Catalogue* catalogue);
    uint32_t Hash() { return world.Hash(seed); }
    void Detach(CLockstep& session) { session.Detach(&world, roster); }
};

// A host on port 7777 of a fresh hub and a client on its next automatic port; the sessions go
// before their links, the links before the hub.
struct LockstepTestPair {
    std::unique_ptr<LoopbackHub> hub = std::make_unique<LoopbackHub>();
    std::unique_ptr<CLoopbackLink> hostLink = std::make_unique<CLoopbackLink>(*hub, 7777);
    std::unique_ptr<CLoopbackLink> clientLink = std::make_unique<CLoopbackLink>(*hub, 0);
    std::unique_ptr<CLockstep> host = std::make_unique<CLockstep>(hostLink.get());
    std::unique_ptr<CLockstep> client = std::make_unique<CLockstep>(clientLink.get());
};

// The host's player name.
inline const CTString kHostName = u"Idrel";

// Ticks of 10 ms: the first session, then the second.
void TickBoth(CLockstep& a, CLockstep& b, uint32_t& clock, int times);

// At most 200 lobby ticks of 10 ms: the host starts as soon as it may, the client gets ready once
// it has a level. True when both sessions agreed a round (state 2).
bool PumpUntilStarted(CLockstep& host, CLockstep& client, uint32_t& clock);

// Test 30: packets, the step gate, the world hash, delays, the lobby, pause, two-machine runs and
// a datagram over real UDP.
void RunLockstepTest();
// Its second half, on the level and field the first half set up (catalogue null: level missing).
void RunLockstepPauseAndRuns(Catalogue* catalogue, uint32_t& clock);
void RunLockstepUdpCheck();

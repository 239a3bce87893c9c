// The game's main loop driven as the flow tests drive it: a pass a 16 ms frame later on the fixed
// clock, keys posted as the window's, the delivering pilot at the controls of the run in play,
// and the ship's exhaust counted in a world.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/MainLoop.h"
#include "app/RunRoster.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "support/DeliveringPilot.h"
#include "world/SmallSprite.h"
#include "world/World.h"

namespace fyqtest {

// One pass of the loop a 16 ms frame later.
inline void LoopPass() {
    int exitCode = 0;
    plat::AdvanceFixedClock(16 * 1000000LL);
    ASSERT_TRUE(MainLoopPass(exitCode));
}

// A key pressed, and the passes that take it in.
inline void PressKey(int32_t vk, int32_t passes = 2) {
    plat::PostKeyDown(vk);
    for (int32_t i = 0; i < passes; ++i) ASSERT_NO_FATAL_FAILURE(LoopPass());
}

// The pilot the loop's input script asks (SetLoopInputScript(LoopPilotScript)).
inline DeliveringPilot& LoopPilot() {
    static DeliveringPilot pilot;
    return pilot;
}
// A pilot put at the controls of an earlier run holds sprites that run has freed: it flies nothing
// until put at the controls of this one.
inline uint8_t LoopPilotScript(uint32_t) {
    DeliveringPilot& pilot = LoopPilot();
    if (pilot.ship != g_RunRoster.LocalShip() || pilot.drum != g_RunRoster.LocalTowedObject()) return 0;
    return pilot.Next();
}

// A fresh pilot at the controls of the local ship and its drum of the run in play.
inline void PilotTheRunInPlay() {
    LoopPilot() = DeliveringPilot();
    LoopPilot().ship = g_RunRoster.LocalShip();
    LoopPilot().drum = g_RunRoster.LocalTowedObject();
}

// The ships' exhaust particles in a world now.
inline int32_t ExhaustParticles(World& world) {
    int32_t n = 0;
    for (CLinkedListObject* o = world.lists[kListSmall].GetHead(); o; o = o->next) {
        const auto* particle = dynamic_cast<const CSmallSprite*>(o);
        n += particle && particle->damped ? 1 : 0;
    }
    return n;
}

}  // namespace fyqtest

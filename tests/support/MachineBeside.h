// Another machine beside the game in a test of its loop: a session on a UDP socket of its own and
// the world it flies once a round starts, moved on pass by pass with the game's loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "net/Lockstep.h"
#include "net/NetplaySession.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "support/HangGuard.h"
#include "support/TestText.h"

namespace fyqtest {

struct MachineBeside {
    CUdpLink link;
    std::unique_ptr<CLockstep> session;
    LockstepTestMachine machine;
    bool flying = false;
    // Called after the game's pass and after this machine's: whatever carries datagrams between
    // the two (nothing when they talk straight to each other).
    std::function<void()> carry;

    // A session of this build under the name, on a fresh socket.
    void Open(const char16_t* name) {
        CTString error;
        ASSERT_TRUE(link.Open(0, error)) << Narrow(error);
        session = std::make_unique<CLockstep>(&link);
        const BuildVersionInfo& build = BuildVersion();
        session->SetBuildStamp(build.major, build.minor, build.build, build.revision);
        session->SetPlayerName(name);
    }
    // Flies the round its session has started, from the seat.
    void Fly(int32_t seat) {
        machine.Build(&TheCatalogue(), *session, session->GetSeed(), seat);
        flying = true;
    }
    void Land() {
        if (flying) machine.Detach(*session);
        flying = false;
    }
    void Close() {
        Land();
        session.reset();
        link.Close();
        machine.world.Clear();
    }
    uint32_t Step() { return machine.world.GetStep(); }

    // One pass of the game's loop and one frame of this machine, whose front end stops its world
    // while its session says the round is paused.
    void Pass() {
        int exitCode = 0;
        ASSERT_TRUE(MainLoopPass(exitCode));
        if (carry) carry();
        session->Tick(plat::TimeMs());
        if (flying && !session->IsPaused()) machine.Advance(&TheCatalogue());
        if (carry) carry();
        plat::SleepMs(1);
    }
    // Passes until done() holds: false when the hang guard ran out first, or a pass failed.
    template <typename Done>
    bool PassUntil(Done done) {
        const bool held = WaitUntil([&] {
            Pass();
            return ::testing::Test::HasFatalFailure() || done();
        }, std::chrono::milliseconds(0));
        return held && !::testing::Test::HasFatalFailure();
    }
};

// A test of the game's loop with another machine beside it: the flow, the session and the
// catalogue fresh, no input from the player unless a test gives some, and all of it tidied after.
template <class Base = ::testing::Test>
struct LoopWithMachineBeside : Base {
    MachineBeside other;

    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        ReloadCatalogue();
        SetLoopInputScript(NoInput);
    }
    void TearDown() override {
        other.Close();
        if (InPlay) CloseLevel(kStateMainMenu);
        EndNetplay();
        SetLoopInputScript(nullptr);
        ResetFrontEndFlow();
    }
    static uint8_t NoInput(uint32_t) { return 0; }

    void Pass() { other.Pass(); }
    template <typename Done>
    bool PassUntil(Done done) {
        return other.PassUntil(done);
    }
};

}  // namespace fyqtest

// A run flown together by this game and a second machine on its own UDP socket of this machine:
// Esc here pauses the world on both and the pause screen shows here, saying who paused; Resume
// starts both again; a pause from the other machine stops this one too; and the pause screen's
// Leave level ends this player's part, which the other machine hears of. The game is tried as the
// host and as a member.
#include <gtest/gtest.h>

#include <memory>

#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplaySession.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "screens/SlabMenuScreen.h"
#include "support/TestText.h"
#include "ui/InputMapping.h"
#include "world/World.h"

namespace pause_together {

constexpr int32_t kVkEscape = 27;

struct PauseTogether : ::testing::TestWithParam<bool> {
    CUdpLink otherLink;
    std::unique_ptr<CLockstep> other;
    LockstepTestMachine otherMachine;
    bool otherFlying = false;

    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        ReloadCatalogue();
        SetLoopInputScript(NoInput);
    }
    void TearDown() override {
        if (otherFlying) otherMachine.Detach(*other);
        other.reset();
        otherLink.Close();
        if (InPlay) CloseLevel(kStateMainMenu);
        EndNetplay();
        SetLoopInputScript(nullptr);
        ResetFrontEndFlow();
        otherMachine.world.Clear();
    }
    static uint8_t NoInput(uint32_t) { return 0; }

    // One pass of the game's loop and one frame of the other machine, whose front end stops its
    // world while its session says the round is paused.
    void Pass() {
        int exitCode = 0;
        ASSERT_TRUE(MainLoopPass(exitCode));
        other->Tick(plat::TimeMs());
        if (otherFlying && !other->IsPaused()) otherMachine.Advance(&TheCatalogue());
        plat::SleepMs(1);
    }
    template <typename Done>
    bool PassUntil(Done done, int passes = 4000) {
        for (int i = 0; i < passes; ++i) {
            Pass();
            if (done()) return true;
        }
        return false;
    }
    uint32_t OtherStep() { return otherMachine.world.GetStep(); }

    // The game and the other machine in one round of the first built-in level, both flying.
    void FlyTogether(bool gameHosts) {
        CTString error;
        ASSERT_TRUE(otherLink.Open(0, error)) << Narrow(error);
        other = std::make_unique<CLockstep>(&otherLink);
        const BuildVersionInfo& build = BuildVersion();
        other->SetBuildStamp(build.major, build.minor, build.build, build.revision);
        other->SetPlayerName(u"Oru");
        CLevelObject* level = FindLevelByNumber(1);
        ASSERT_NE(level, nullptr);
        if (gameHosts) {
            ASSERT_TRUE(HostGame(level, 2, 0, false, error)) << Narrow(error);
            SetFrontEndState(kStateLobby);
            other->Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
            ASSERT_TRUE(PassUntil([this] {
                if (other->HasLevel() && !other->IsReady()) other->SetReady(true);
                CLockstep* session = NetplaySession();
                return session && session->CanStart(plat::TimeMs()) && session->StartRound(plat::TimeMs());
            })) << "the round never started";
        } else {
            other->Host(2, TheCatalogue().PackAt(level->pack).id, level->id, 77, false, plat::TimeMs());
            other->SetLevel(TheCatalogue().PackAt(level->pack).id, level->id, LevelEntryHash(level),
                            TheCatalogue().PackDigest(level->pack));
            ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(otherLink.GetLocalPort())}, error));
            SetFrontEndState(kStateLobby);
            ASSERT_TRUE(PassUntil([this] {
                CLockstep* session = NetplaySession();
                if (session && session->HasLevel() && !session->IsReady()) session->SetReady(true);
                return other->CanStart(plat::TimeMs()) && other->StartRound(plat::TimeMs());
            })) << "the round never started";
        }
        ASSERT_TRUE(PassUntil([this] { return FrontEndState == kStateFlying && other->GetState() == CLockstep::kStarted; }));
        otherMachine.Build(&TheCatalogue(), *other, other->GetSeed(), gameHosts ? 1 : 0);
        otherFlying = true;
        ASSERT_TRUE(PassUntil([this] { return g_World.GetStep() > 60 && OtherStep() > 60; })) << "the run never flew";
    }

    // Both worlds stand still for many passes.
    void ExpectBothStandStill(const char* what) {
        const uint32_t here = g_World.GetStep(), there = OtherStep();
        for (int i = 0; i < 150; ++i) Pass();
        EXPECT_EQ(g_World.GetStep(), here) << what << ": this world ran on";
        EXPECT_EQ(OtherStep(), there) << what << ": the other machine's world ran on";
        EXPECT_EQ(RunPaused, 1) << what << ": the run here was resumed";
        EXPECT_EQ(CurrentScreen(), &PauseMenuScreen) << what;
    }
    // Both worlds move on again.
    void ExpectBothRun(const char* what) {
        const uint32_t here = g_World.GetStep(), there = OtherStep();
        EXPECT_TRUE(PassUntil([&] { return g_World.GetStep() > here + 40 && OtherStep() > there + 40; }))
            << what << ": here " << here << " to " << g_World.GetStep() << ", there " << there << " to " << OtherStep();
        EXPECT_EQ(RunPaused, 0) << what;
        EXPECT_EQ(CurrentScreen(), nullptr) << what << ": nothing is shown over the run";
    }
    void Choose(int32_t item) {
        ASSERT_TRUE(PauseMenuScreen.Focus(item));
        HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionAccept));
    }
};

TEST_P(PauseTogether, EitherSidePausesBothAndLeaveLevelEndsThisPlayersPart) {
    const bool gameHosts = GetParam();
    ASSERT_NO_FATAL_FAILURE(FlyTogether(gameHosts));
    const int ownSeat = NetplaySession()->GetOwnSeat();

    // Esc here: the pause screen shows here, and the other machine hears of it at once.
    plat::PostKeyDown(kVkEscape);
    Pass();
    EXPECT_EQ(RunPaused, 1);
    EXPECT_EQ(CurrentScreen(), &PauseMenuScreen);
    EXPECT_TRUE(NetplaySession()->IsPaused()) << "the round is paused for everybody";
    ASSERT_TRUE(PassUntil([this] { return other->IsPaused(); }, 500)) << "the other machine was never told";
    EXPECT_EQ(other->GetPauseWord(), ownSeat) << "named as the one who paused";
    EXPECT_EQ(Narrow(PauseMenuScreen.notice), "Paused by you: anyone can resume");
    ExpectBothStandStill("paused here");

    // Resume on the pause screen starts both.
    Choose(14);
    EXPECT_FALSE(NetplaySession()->IsPaused());
    ExpectBothRun("resumed here");
    EXPECT_FALSE(other->IsPaused());

    // The other machine pauses: this run stops with the pause screen over it, and resumes with it.
    other->SetPaused(true);
    ASSERT_TRUE(PassUntil([] { return RunPaused == 1; }, 500)) << "the other machine's pause never stopped this run";
    EXPECT_EQ(Narrow(PauseMenuScreen.notice), "Paused by Oru: anyone can resume");
    ExpectBothStandStill("paused there");
    other->SetPaused(false);
    ExpectBothRun("resumed there");

    // Leave level on the pause screen: this player's part ends and the other machine is told.
    plat::PostKeyDown(kVkEscape);
    Pass();
    ASSERT_EQ(CurrentScreen(), &PauseMenuScreen);
    ASSERT_TRUE(PassUntil([this] { return other->IsPaused(); }, 500));
    Choose(16);
    EXPECT_EQ(InPlay, 0);
    EXPECT_EQ(FrontEndState, kStateLobby) << "back in the session's lobby";
    ASSERT_TRUE(NetplaySessionExists());
    EXPECT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);
    ASSERT_TRUE(PassUntil([this] { return other->HasQuitter(); }, 1000)) << "the other machine was never told";
    EXPECT_EQ(other->GetQuitter(), ownSeat);
    EXPECT_TRUE(other->HasRunEnded()) << "told the player quit the run";
    EXPECT_FALSE(other->IsPaused()) << "the other machine's run is not held paused for a player who is gone";
}

INSTANTIATE_TEST_SUITE_P(Roles, PauseTogether, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Hosting" : "Joined"; });

}  // namespace pause_together

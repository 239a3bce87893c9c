// A run flown together by this game and a second machine on its own UDP socket of this machine:
// Esc here pauses the world on both and the pause screen shows here, saying who paused; Resume
// starts both again; a pause from the other machine stops this one too, naming a machine without a
// name by its seat counted from 1; and the pause screen's
// Leave level ends this player's part, which the other machine hears of. Every machine flies the
// detail the host announced, and the player's own setting is theirs again after the round. The
// game is tried as the host and as a member.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "content/Catalogue.h"
#include "diagnostics/LockstepTestMachines.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "net/LockstepWire.h"
#include "net/NetplaySession.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "screens/SlabMenuScreen.h"
#include "support/HangGuard.h"
#include "support/LoopDriving.h"
#include "support/MachineBeside.h"
#include "support/TestText.h"
#include "ui/InputMapping.h"
#include "world/ShipSprite.h"
#include "world/World.h"

namespace pause_together {

constexpr int32_t kVkEscape = 27;

struct PauseTogether : fyqtest::LoopWithMachineBeside<::testing::TestWithParam<bool>> {
    bool otherAnnouncesLowDetail = false;  // the detail the other machine hosts with
    CTString otherName = u"Oru";           // the name the other machine gives; empty none
    std::function<void()> inLobby;         // what the player does once the session is open

    static uint8_t Thrust(uint32_t) { return 4; }
    uint32_t OtherStep() { return other.Step(); }

    // The game and the other machine in one round of the first built-in level, both flying.
    void FlyTogether(bool gameHosts) {
        CTString error;
        ASSERT_NO_FATAL_FAILURE(other.Open(otherName.c_str()));
        CLevelObject* level = FindLevelByNumber(1);
        ASSERT_NE(level, nullptr);
        if (gameHosts) {
            ASSERT_TRUE(HostGame(level, 2, 0, false, error)) << Narrow(error);
            SetFrontEndState(kStateLobby);
            if (inLobby) inLobby();
            other.session->Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())},
                                plat::TimeMs());
            ASSERT_TRUE(PassUntil([this] {
                if (other.session->HasLevel() && !other.session->IsReady()) other.session->SetReady(true);
                CLockstep* session = NetplaySession();
                return session && session->CanStart(plat::TimeMs()) && session->StartRound(plat::TimeMs());
            })) << "the round never started";
        } else {
            other.session->Host(2, TheCatalogue().PackAt(level->pack).id, level->id, 77, otherAnnouncesLowDetail,
                                plat::TimeMs());
            other.session->SetLevel(TheCatalogue().PackAt(level->pack).id, level->id, LevelEntryHash(level),
                                    TheCatalogue().PackDigest(level->pack));
            ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(other.link.GetLocalPort())}, error));
            SetFrontEndState(kStateLobby);
            if (inLobby) inLobby();
            ASSERT_TRUE(PassUntil([this] {
                CLockstep* session = NetplaySession();
                if (session && session->HasLevel() && !session->IsReady()) session->SetReady(true);
                return other.session->CanStart(plat::TimeMs()) && other.session->StartRound(plat::TimeMs());
            })) << "the round never started";
        }
        ASSERT_TRUE(PassUntil(
            [this] { return FrontEndState == kStateFlying && other.session->GetState() == CLockstep::kStarted; }));
        other.Fly(gameHosts ? 1 : 0);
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
    ASSERT_TRUE(PassUntil([this] { return other.session->IsPaused(); })) << "the other machine was never told";
    EXPECT_EQ(other.session->GetPauseWord(), ownSeat) << "named as the one who paused";
    EXPECT_EQ(Narrow(PauseMenuScreen.notice), "Paused by you: anyone can resume");
    ExpectBothStandStill("paused here");

    // Resume on the pause screen starts both.
    Choose(14);
    EXPECT_FALSE(NetplaySession()->IsPaused());
    ExpectBothRun("resumed here");
    EXPECT_FALSE(other.session->IsPaused());

    // The other machine pauses: this run stops with the pause screen over it, and resumes with it.
    other.session->SetPaused(true);
    ASSERT_TRUE(PassUntil([] { return RunPaused == 1; })) << "the other machine's pause never stopped this run";
    EXPECT_EQ(Narrow(PauseMenuScreen.notice), "Paused by Oru: anyone can resume");
    ExpectBothStandStill("paused there");
    other.session->SetPaused(false);
    ExpectBothRun("resumed there");

    // Leave level on the pause screen: this player's part ends and the other machine is told.
    plat::PostKeyDown(kVkEscape);
    Pass();
    ASSERT_EQ(CurrentScreen(), &PauseMenuScreen);
    ASSERT_TRUE(PassUntil([this] { return other.session->IsPaused(); }));
    Choose(16);
    EXPECT_EQ(InPlay, 0);
    EXPECT_EQ(FrontEndState, kStateLobby) << "back in the session's lobby";
    ASSERT_TRUE(NetplaySessionExists());
    EXPECT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);
    ASSERT_TRUE(PassUntil([this] { return other.session->HasQuitter(); })) << "the other machine was never told";
    EXPECT_EQ(other.session->GetQuitter(), ownSeat);
    EXPECT_TRUE(other.session->HasRunEnded()) << "told the player quit the run";
    EXPECT_FALSE(other.session->IsPaused()) << "the other machine's run is not held paused for a player who is gone";
}

// The pause screen's line on Leave level holds for either role from the other side: when the
// other machine, host or member, leaves the level from its pause, the run here ends as well (its
// banner naming the player who quit) and this game is back in the session's lobby.
TEST_P(PauseTogether, WhoeverLeavesTheLevelEndsTheRunForEveryone) {
    const bool gameHosts = GetParam();
    ASSERT_NO_FATAL_FAILURE(FlyTogether(gameHosts));
    other.session->SetPaused(true);
    ASSERT_TRUE(PassUntil([] { return RunPaused == 1; })) << "the other machine's pause never stopped this run";
    EXPECT_EQ(Narrow(PauseMenuScreen.tagline), "Leave level ends the run for everyone");
    other.Land();
    other.session->BackToLobby(true);
    bool banner = false;
    ASSERT_TRUE(PassUntil([&banner] {
        banner = banner || FrontEndState == kStateBanner;
        return FrontEndState == kStateLobby;
    })) << "the run here went on: state " << FrontEndState;
    EXPECT_TRUE(banner) << "the end of the run was never shown";
    EXPECT_EQ(InPlay, 0);
    ASSERT_TRUE(NetplaySessionExists());
    EXPECT_EQ(NetplaySession()->GetState(), CLockstep::kLobby);
}

// Low detail announced by the host (this game, which hosted with its setting on and turned it
// off in the lobby through the window menu's Options, or the other machine): this game's
// thrusting ship throws no exhaust, and after Leave level the player's setting is theirs again.
TEST_P(PauseTogether, TheHostsLowDetailIsFlownHereAndThePlayersOwnSettingComesBack) {
    const bool gameHosts = GetParam();
    const int32_t saved = g_Settings.lowDetail;
    const int32_t savedSwitch = LowDetail;
    const int32_t own = 0;
    g_Settings.lowDetail = gameHosts ? 1 : own;
    inLobby = [] { g_Settings.lowDetail = 0; };
    otherAnnouncesLowDetail = true;
    SetLoopInputScript(Thrust);
    ASSERT_NO_FATAL_FAILURE(FlyTogether(gameHosts));
    EXPECT_TRUE(NetplaySession()->GetLowDetail());
    EXPECT_EQ(LowDetail, 1) << "the round does not fly the host's detail";
    int32_t most = 0;
    ASSERT_TRUE(PassUntil([&] {
        most = std::max(most, fyqtest::ExhaustParticles(g_World));
        return g_World.GetStep() > 200;
    }));
    EXPECT_EQ(most, 0) << "a low-detail round threw exhaust here";

    plat::PostKeyDown(kVkEscape);
    Pass();
    ASSERT_EQ(CurrentScreen(), &PauseMenuScreen);
    Choose(16);
    EXPECT_EQ(FrontEndState, kStateLobby);
    EXPECT_EQ(g_Settings.lowDetail, own) << "the player's own detail did not come back";
    g_Settings.lowDetail = saved;
    LowDetail = savedSwitch;
}

// A machine that gives no name is named by its seat, counted from 1 as the players count them: the
// host's seat is player 1.
TEST_P(PauseTogether, APauseByAMachineWithNoNameNamesItsSeatCountedFromOne) {
    const bool gameHosts = GetParam();
    otherName = CTString();
    ASSERT_NO_FATAL_FAILURE(FlyTogether(gameHosts));
    ASSERT_TRUE(NetplaySession()->GetSeatName(other.session->GetOwnSeat()).IsEmpty()) << "the other machine has a name here";
    other.session->SetPaused(true);
    ASSERT_TRUE(PassUntil([] { return RunPaused == 1; })) << "the other machine's pause never stopped this run";
    EXPECT_EQ(Narrow(PauseMenuScreen.notice),
              gameHosts ? "Paused by player 2: anyone can resume" : "Paused by player 1: anyone can resume");
    other.session->SetPaused(false);
    ExpectBothRun("resumed there");
}

INSTANTIATE_TEST_SUITE_P(Roles, PauseTogether, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Hosting" : "Joined"; });

// The game joined to the other machine's round loses it without the host leaving: the host drops
// the game after its silence and goes on to its lobby, or the host says nothing more at all. The
// game's run ends and the multiplayer menu says which, not that the host left.
struct LostHost : PauseTogether {
    // Only the other machine ticks until it has let the game's seat go: the game is silent.
    void GameFallsSilent() {
        fyqtest::WaitUntil([&] {
            if (other.session->HasQuitter()) return true;
            other.session->Tick(plat::TimeMs());
            plat::SleepMs(1);
            return false;
        }, std::chrono::milliseconds(0));
        ASSERT_TRUE(other.session->HasQuitter()) << "the host never dropped the silent game";
    }
};

TEST_P(LostHost, TheMenuSaysWhetherThisMachineWasDroppedOrHeardNothingMore) {
    const struct {
        const char* what;
        bool dropped;  // the game fell silent and the host dropped it; else the host falls silent
        const char* notice;
    } cases[] = {
        {"dropped", true, "The host dropped this machine, which had fallen silent"},
        {"host silent", false, "This machine lost the game: nothing more came from the host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(FlyTogether(false));
        if (c.dropped) {
            ASSERT_NO_FATAL_FAILURE(GameFallsSilent());
            other.Land();
            other.session->BackToLobby(false);
            ASSERT_EQ(other.session->GetState(), CLockstep::kLobby);
        } else {
            other.Land();
            other.link.Close();  // gone without a word
        }
        ASSERT_TRUE(PassUntil([] { return FrontEndState == kStateMultiplayer; })) << "the run never ended here";
        EXPECT_EQ(Narrow(MultiplayerNotice), c.notice);
        EXPECT_EQ(Narrow(MultiplayerMenuScreen.notice), c.notice);
        EXPECT_FALSE(NetplaySessionExists());
        if (c.dropped) {
            EXPECT_EQ(other.session->GetState(), CLockstep::kLobby) << "the host is still in its lobby";
        }
        other.Close();
        MultiplayerNotice = CTString();
    }
}

// A LEAVE naming this machine's own seat is the host's word that it dropped this machine, and the
// host's alone: the same datagram from a stranger's socket changes nothing, while from the host's
// socket it ends this machine's part as a drop.
TEST_P(LostHost, ALeaveNamingThisMachinesSeatIsHeardFromTheHostAlone) {
    ASSERT_NO_FATAL_FAILURE(FlyTogether(false));
    CLockstep* session = NetplaySession();
    ASSERT_NE(session, nullptr);
    const NetAddress game{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())};
    const auto leave = [session] {
        LockstepHeader header;
        header.session = session->GetSession();
        header.type = kLockstepLeave;
        header.seat = static_cast<uint8_t>(session->GetOwnSeat());
        header.sentAt = plat::TimeMs();
        std::vector<uint8_t> bytes(kLockstepHeaderBytes);
        WriteLockstepHeader(bytes.data(), header);
        return bytes;
    };
    CUdpLink stranger;
    CTString error;
    ASSERT_TRUE(stranger.Open(0, error)) << Narrow(error);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes = leave();
        ASSERT_TRUE(stranger.Send(game, bytes.data(), static_cast<int>(bytes.size())));
    }
    const uint32_t here = g_World.GetStep();
    ASSERT_TRUE(PassUntil([here] { return g_World.GetStep() > here + 100; })) << "the run stopped here";
    EXPECT_EQ(FrontEndState, kStateFlying);
    EXPECT_EQ(session->GetState(), CLockstep::kPlaying) << "a stranger's word ended the run";
    EXPECT_EQ(session->GetEndCause(), CLockstep::kEndNone);
    EXPECT_TRUE(MultiplayerNotice.IsEmpty()) << Narrow(MultiplayerNotice);

    // The same words from the host's socket are the host's.
    const std::vector<uint8_t> bytes = leave();
    ASSERT_TRUE(other.link.Send(game, bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(PassUntil([] { return FrontEndState == kStateMultiplayer; })) << "the host's own word was not heard";
    EXPECT_EQ(Narrow(MultiplayerNotice), "The host dropped this machine, which had fallen silent");
    MultiplayerNotice = CTString();
}

INSTANTIATE_TEST_SUITE_P(Member, LostHost, ::testing::Values(false));

}  // namespace pause_together

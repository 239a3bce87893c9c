// A member seated in a lobby whose host goes without a word: a host of the game's own in a process
// of its own, killed, and a host that stops answering for a while and then answers again. The
// lobby says that nothing comes from the host once a peer would count as gone, and the member may
// wait on or leave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "FlowTestSupport.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/LobbyScreen.h"
#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/TestText.h"

namespace silent_host_test {

// The built levels are this machine's: the host's level is one of them.
struct SilentHost : ::testing::Test {
    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
    }
    // A host on this machine's loopback, on the fixed clock (TearDown lets the clock go).
    static void HostOnLoopback(CUdpLink& link, CLockstep& host) {
        plat::SetFixedClock(true);
        CTString error;
        ASSERT_TRUE(link.Open(0, error)) << plat::Utf16ToUtf8(error.c_str());
        StampThisBuild(host);
        host.SetPlayerName(u"Bea");
        host.Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
    }
    void TearDown() override {
        EndNetplay();
        plat::SetFixedClock(false);
        TheCatalogue().Reload({});
        ResetFrontEndFlow();
    }
};

// Another machine of this build, as the game's own would be.
void StampThisBuild(CLockstep& machine) {
    const BuildVersionInfo& build = BuildVersion();
    machine.SetBuildStamp(build.major, build.minor, build.build, build.revision);
}

// The lobby's note that nothing comes from the host, "" when there is none.
std::string SilenceNote() {
    for (const std::u16string& note : LobbyScreen.notes)
        if (note.rfind(u"Nothing has come from the host", 0) == 0) return Narrow(note);
    return "";
}

// The game's own lobby as a member, its clock moving only when the test says: the time the
// session takes until the lobby first says that nothing comes from the host (0 when it never
// does within a minute). other() is a pass of whatever else runs beside it.
template <typename Other>
uint32_t TimeUntilTheHostIsSaidSilent(Other other) {
    const uint32_t from = plat::TimeMs();
    while (plat::TimeMs() - from < 60000) {
        plat::AdvanceFixedClock(250 * 1000000LL);
        other();
        NetplayStatusTick();
        if (!SilenceNote().empty()) return plat::TimeMs() - from;
    }
    return 0;
}

// A host of the game's own in a process of its own: it hosts on this network as the multiplayer
// menu does, says its port, and keeps its lobby until it is killed (or two minutes pass).
TEST(SilentHostChild, DISABLED_HostsUntilKilled) {
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 2, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    std::printf("PORT %d\n", Netplay().udp.GetLocalPort());
    std::fflush(stdout);
    for (int i = 0; i < 60000; ++i) {
        NetplayStatusTick();
        plat::SleepMs(2);
    }
    _exit(0);
}

// The host's process is killed while this machine waits in its lobby, seated: the lobby says
// that nothing comes from the host once a peer would count as gone, and keeps saying how long;
// the member may wait on (the session and the seats stay) or leave.
TEST_F(SilentHost, AMemberWhoseHostIsKilledIsToldNothingComesAndMayWaitOrLeave) {
    const std::string folder = fyqtest::MakeScratchFolder("killed-host");
    const pid_t child = fyqtest::StartChild(folder, fyqtest::ThisTestProgram(),
                                            fyqtest::OneDisabledTest("SilentHostChild.DISABLED_HostsUntilKilled"));
    struct Reaped {
        pid_t pid;
        ~Reaped() {
            if (pid > 0) fyqtest::KillChild(pid);
        }
    } reaped{child};
    int port = 0;
    fyqtest::WaitUntil([&] {
        if (!(port == 0 && fyqtest::ChildRuns(child))) return true;
        const std::string out = fyqtest::ReadAll(folder + "/out.txt");
        if (const size_t at = out.find("PORT "); at != std::string::npos && out.find('\n', at) != std::string::npos)
            port = std::atoi(out.c_str() + at + 5);
        else plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_NE(port, 0) << "the host never said its port: " << fyqtest::ReadAll(folder + "/err.txt");

    CTString error;
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(port)}, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    fyqtest::WaitUntil([&] {
        if (LobbyScreen.seatLines.size() == 2) return true;
        NetplayStatusTick();
        plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(LobbyScreen.seatLines.size(), 2u) << "this machine was never seated";
    EXPECT_EQ(SilenceNote(), "") << "the host answers";

    plat::SetFixedClock(true);
    fyqtest::KillChild(child);
    reaped.pid = 0;
    const uint32_t told = TimeUntilTheHostIsSaidSilent([] {});
    plat::SetFixedClock(false);
    ASSERT_NE(told, 0u) << "the lobby never said the host had fallen silent";
    // Heard last at most a JOIN's interval before the kill.
    EXPECT_GT(told, CLockstep::kSilenceMs - CLockstep::kJoinIntervalMs) << "said before a peer counts as gone";
    EXPECT_EQ(SilenceNote().rfind("Nothing has come from the host for ", 0), 0u);
    EXPECT_NE(SilenceNote().find(" seconds. Wait for it, or leave."), std::string::npos) << SilenceNote();

    // The member waits on, as long as it likes: the session and the seats stay.
    EXPECT_EQ(FrontEndState, kStateLobby);
    EXPECT_TRUE(NetplaySessionExists());
    EXPECT_EQ(LobbyScreen.seatLines.size(), 2u);
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready - waiting for a level");

    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_FALSE(NetplaySessionExists());
    EXPECT_FALSE(Netplay().udp.IsOpen()) << "nothing is left running";
}

// A host that stops answering for a while (its machine held up, its window dragged) and then
// answers again: the note comes, and goes once the host is heard again; the member's Ready
// reaches the host after all.
TEST_F(SilentHost, AHostHeardAgainTakesTheNoteAway) {
    CTString error;
    CUdpLink hostLink;
    CLockstep host(&hostLink);
    ASSERT_NO_FATAL_FAILURE(HostOnLoopback(hostLink, host));
    CLevelObject* level = static_cast<CLevelObject*>(TheCatalogue().levels.GetHead());
    ASSERT_NE(level, nullptr);
    host.SetLevel(TheCatalogue().PackAt(level->pack).id, level->id, LevelEntryHash(level), std::string());
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
    SetFrontEndState(kStateLobby);
    // 50 ms more on the clock, and a moment of the real one for the datagrams on their way.
    const auto pass = [&host] {
        plat::AdvanceFixedClock(50 * 1000000LL);
        host.Tick(plat::TimeMs());
        NetplayStatusTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 400 && LobbyScreen.startLabel != u"Ready"; ++i) pass();
    ASSERT_EQ(Narrow(LobbyScreen.startLabel), "Ready") << "this machine was never seated with the level";
    EXPECT_EQ(SilenceNote(), "");

    // The host stops: nothing it does reaches this machine.
    const uint32_t told = TimeUntilTheHostIsSaidSilent([] {});
    ASSERT_NE(told, 0u) << "the lobby never said the host had fallen silent";
    EXPECT_GT(told, CLockstep::kSilenceMs - CLockstep::kJoinIntervalMs);
    // Getting ready while the host says nothing is kept for when it answers.
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyStart));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Not ready");

    for (int i = 0; i < 400 && (!SilenceNote().empty() || !host.IsSeatReady(1)); ++i) pass();
    EXPECT_EQ(SilenceNote(), "") << "the host is heard again";
    EXPECT_TRUE(host.IsSeatReady(1)) << "the member's Ready reached the host";
    EXPECT_EQ(FrontEndState, kStateLobby);
    host.LeaveSession();
}

// The note's seconds are the whole seconds gone by since the host was last heard, as the lobby
// is built on the game's own ticks: never a second the silence has not yet reached.
TEST_F(SilentHost, TheNoteGivesTheWholeSecondsGoneBy) {
    CTString error;
    CUdpLink hostLink;
    CLockstep host(&hostLink);
    ASSERT_NO_FATAL_FAILURE(HostOnLoopback(hostLink, host));
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
    SetFrontEndState(kStateLobby);
    for (int i = 0; i < 400 && LobbyScreen.seatLines.size() != 2; ++i) {
        plat::AdvanceFixedClock(50 * 1000000LL);
        host.Tick(plat::TimeMs());
        NetplayStatusTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(LobbyScreen.seatLines.size(), 2u) << "this machine was never seated";
    ASSERT_NE(TimeUntilTheHostIsSaidSilent([] {}), 0u) << "the lobby never said the host had fallen silent";

    // Steps that are no divisor of a second: the lobby is built at silences between two whole
    // seconds as well as on them.
    int builtBetweenSeconds = 0;
    for (int step = 0; step < 60; ++step) {
        const uint32_t buildsBefore = LobbyStamp().builds;
        plat::AdvanceFixedClock(70 * 1000000LL);
        NetplayStatusTick();
        if (LobbyStamp().builds == buildsBefore) continue;
        const uint32_t silent = NetplaySession()->GetHostSilence();
        const std::string note = SilenceNote();
        const std::string head = "Nothing has come from the host for ";
        ASSERT_EQ(note.rfind(head, 0), 0u) << note;
        const uint32_t shown = static_cast<uint32_t>(std::strtoul(note.c_str() + head.size(), nullptr, 10));
        EXPECT_LE(shown * 1000, silent) << note << " after " << silent << " ms of silence";
        EXPECT_GT((shown + 1) * 1000, silent) << note << " after " << silent << " ms of silence";
        if (silent % 1000 != 0) ++builtBetweenSeconds;
    }
    EXPECT_GT(builtBetweenSeconds, 0) << "the lobby was never built between two whole seconds of silence";
    host.LeaveSession();
}

}  // namespace silent_host_test

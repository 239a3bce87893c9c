// Two real game processes on this machine fly one level together: one started with --host, the
// other with --join, each with a hidden window and per-user folders of its own. The host's pilot
// flies the first built-in level to its finish while the other player holds still; both must end
// on the same step with the same world hashes, and the finisher keeps the run while the beaten
// player keeps nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GhostRecorder.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "frontend/AppFrontEnd.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "support/ForwardingFrontEnd.h"
#include "support/DeliveringPilot.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "world/World.h"

namespace {

fyqtest::DeliveringPilot g_hostPilot;
bool g_hosting = false;

// The host's pilot decides once a step, from the world that step left, and hands the session its
// input at once: the session takes each step's own input as the world asks for that step, so the
// flight is the same however many steps a loaded machine runs in one frame. Decided once a frame,
// a slow machine steered too coarsely to ever reach the pad, and the level's 999.9 s ran on.
class StepPilot : public IStepListener {
public:
    void OnStep(World*) override {
        if (!g_hostPilot.ship) {
            g_hostPilot.ship = g_RunRoster.LocalShip();
            g_hostPilot.drum = g_RunRoster.LocalTowedObject();
        }
        input = g_hostPilot.Next();
        if (CLockstep* session = NetplaySession()) session->SetLocalInput(input);
    }
    uint8_t input = 0;
};
StepPilot g_stepPilot;

uint8_t SideScript(uint32_t) {
    if (!g_hosting) return 0;
    g_World.AddStepListener(&g_stepPilot);
    return g_stepPilot.input;
}

// The real front end, with a player who gets ready (or starts once everyone is) in the lobby and
// who reports the run and quits once it is over, or once the game is back in its menus without
// the session (the host left, or went silent): there is nothing more to wait for then.
class PlayerFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit PlayerFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void SetState(int32_t state) override {
        std::printf("STATE %d\n", state);
        if (state == kStateBanner && !reported_) Report();
        real_.SetState(state);
        if (state == kStateLobby) inLobby_ = true;
        if (reported_ && (state == kStateResult || state == kStateLobby || state == kStateMultiplayer)) plat::PostQuit(0);
        else QuitWhenSessionGone(state);
    }
    void Tick() override {
        real_.Tick();
        CLockstep* session = NetplaySession();
        if (!session || FrontEndState != kStateLobby || session->GetState() != CLockstep::kLobby) return;
        if (session->IsHost()) {
            // The pilot steers by what it sees: a fixed short input delay keeps its steering the
            // same however slow a loaded machine makes the lobby's round trip.
            session->SetInputDelay(4);
            if (session->CanStart(plat::TimeMs())) session->StartRound(plat::TimeMs());
        } else if (session->GetSeatCount() >= 2 && !session->IsReady()) {
            session->SetReady(true);
        }
    }
    uint8_t PadGameBits() const override { return 0; }
    void ShowNotice(int32_t state, const CTString& text) override {
        std::printf("NOTICE %s\n", CTStringA(text).c_str());
        real_.ShowNotice(state, text);
        QuitWhenSessionGone(state);
    }

private:
    // Back in the menus after the lobby, with the session ended: the game shows why and waits for
    // the player, so the side ends here with what it saw.
    void QuitWhenSessionGone(int32_t state) {
        if (!inLobby_ || NetplaySession() != nullptr) return;
        if (state == kStateMultiplayer || state == kStateMainMenu) plat::PostQuit(0);
    }
    void Report() {
        reported_ = true;
        std::printf("FINISH %d HASHES", g_RunRoster.FinishStep());
        for (uint32_t hash : g_GhostRecorder.ghost.hashes) std::printf(" %08x", hash);
        std::printf("\nRESULT finished %d beaten %d\n", LastRun.finished, LastRun.beaten);
        std::fflush(stdout);
    }
    bool reported_ = false;
    bool inLobby_ = false;
};

// One side of the game, in a child process the parent test starts.
TEST(TwoGamesChild, DISABLED_PlaysItsSide) {
    const char* role = std::getenv("FYQ_TWO_ROLE");
    const char* port = std::getenv("FYQ_TWO_PORT");
    ASSERT_TRUE(role && port) << "started by TwoGames.OneLevelFlownTogether only";
    g_hosting = std::string(role) == "host";
    // Line by line: a side killed at the deadline still shows how far it came.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static PlayerFrontEnd player(FrontEnd());
    SetFrontEnd(&player);
    SetLoopInputScript(SideScript);
    std::vector<std::string> args = {"quorvane", "--data", FYQ_BUILD_DIR, "--quiet"};
    if (g_hosting) args.insert(args.end(), {"--host", port, "--level", "rock-garden", "--players", "2"});
    else args.insert(args.end(), {"--join", std::string(":") + port});
    const int code = fyqtest::RunTheGame(args);
    // The game has shut down with its window; this test program's other globals would free their
    // GL objects after that context is gone, so the side ends here with its verdict.
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

struct Side {
    pid_t pid = -1;
    std::string out;
    std::string folder;
};

Side StartSide(const std::string& role, int port, const std::string& scratch) {
    Side side;
    side.folder = scratch + "/" + role;
    std::filesystem::create_directories(side.folder + "/data");
    std::filesystem::create_directories(side.folder + "/cfg");
    side.out = side.folder + "/out.txt";
    // The session's own log says where a stalled round stopped.
    side.pid = fyqtest::StartChild(side.folder, fyqtest::ThisTestProgram(),
                                   fyqtest::OneDisabledTest("TwoGamesChild.DISABLED_PlaysItsSide"),
                                   {{"FYQ_TWO_ROLE", role},
                                    {"FYQ_TWO_PORT", std::to_string(port)},
                                    {"FYQ_NETLOG", side.folder + "/net.log"}});
    return side;
}

using fyqtest::ReadAll;

// The FINISH line: the finish step and the world hashes up to it.
bool ReadFinish(const std::string& out, int& finish, std::vector<std::string>& hashes) {
    const size_t at = out.find("FINISH ");
    if (at == std::string::npos) return false;
    std::istringstream line(out.substr(at + 7, out.find('\n', at) - at - 7));
    std::string word;
    line >> finish >> word;
    while (line >> word) hashes.push_back(word);
    if (finish >= 0) hashes.resize(std::min<size_t>(hashes.size(), static_cast<size_t>(finish / 32)));
    return true;
}

// Whether a UDP socket on this machine is bound to the port (the kernel's tables of them).
bool UdpPortBound(int port) {
    const std::string local = ":" + plat::FormatA("%04X", static_cast<unsigned>(port));
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string slot, address;
            words >> slot >> address;
            if (address.size() > local.size() && address.compare(address.size() - local.size(), local.size(), local) == 0)
                return true;
        }
    }
    return false;
}

int FreeUdpPort() {
    CUdpLink probe;
    CTString error;
    if (!probe.Open(0, error)) return 0;
    return probe.GetLocalPort();
}

TEST(TwoGames, OneLevelFlownTogetherEndsOnTheSameStepOnBothMachines) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const char* tmp = std::getenv("FYQ_TEST_TMP");
    const std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/two-games-" + std::to_string(getpid());
    std::filesystem::remove_all(scratch);
    const int port = FreeUdpPort();
    ASSERT_NE(port, 0);
    const Side host = StartSide("host", port, scratch);
    // The member knocks once the host listens.
    fyqtest::WaitUntil([&] { return UdpPortBound(port) || !fyqtest::ChildRuns(host.pid); });
    const Side member = StartSide("member", port, scratch);
    // A sanitizer build beside other tests takes over four minutes; a stalled round never ends: a
    // whole flight of two games is given twice the hang guard. The two fly in step, so once one
    // side has ended the other has only its banner and its way out left: it is given the hang
    // guard for them, and the test decides then.
    int hostExit = -1, memberExit = -1;
    fyqtest::WaitBothChildren(host.pid, hostExit, member.pid, memberExit,
                              fyqtest::HangGuardEnd() + fyqtest::HangGuard(), fyqtest::HangGuard());
    const std::string hostOut = ReadAll(host.out), memberOut = ReadAll(member.out);
    EXPECT_EQ(hostExit, 0) << hostOut << ReadAll(host.folder + "/err.txt") << ReadAll(host.folder + "/net.log");
    EXPECT_EQ(memberExit, 0) << memberOut << ReadAll(member.folder + "/err.txt") << ReadAll(member.folder + "/net.log");
    int hostFinish = -1, memberFinish = -2;
    std::vector<std::string> hostHashes, memberHashes;
    ASSERT_TRUE(ReadFinish(hostOut, hostFinish, hostHashes)) << hostOut << ReadAll(host.folder + "/net.log");
    ASSERT_TRUE(ReadFinish(memberOut, memberFinish, memberHashes)) << memberOut << ReadAll(member.folder + "/net.log");
    EXPECT_GT(hostFinish, 0);
    EXPECT_EQ(hostFinish, memberFinish) << "both machines end on the same step";
    EXPECT_FALSE(hostHashes.empty());
    EXPECT_EQ(hostHashes, memberHashes) << "and the same worlds on the way";
    const auto keptRuns = [](const std::filesystem::path& ghosts) {
        int runs = 0;
        if (std::filesystem::exists(ghosts))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(ghosts)) runs += entry.is_regular_file();
        return runs;
    };
    const std::filesystem::path hostGhosts = std::filesystem::path(host.folder) / "data" / "FYQ" / "ghosts";
    const std::filesystem::path memberGhosts = std::filesystem::path(member.folder) / "data" / "FYQ" / "ghosts";
    EXPECT_EQ(keptRuns(hostGhosts), 1) << "the finisher keeps the run under " << hostGhosts;
    // The race was lost on the other machine: nothing of it is kept there.
    EXPECT_EQ(keptRuns(memberGhosts), 0) << "the beaten player keeps no run under " << memberGhosts;
    EXPECT_NE(hostOut.find("RESULT finished 1 beaten 0"), std::string::npos)
        << hostOut << ReadAll(host.folder + "/net.log");
    EXPECT_NE(memberOut.find("RESULT finished 0 beaten 1"), std::string::npos)
        << memberOut << ReadAll(member.folder + "/net.log");
    std::filesystem::remove_all(scratch);
}

}  // namespace

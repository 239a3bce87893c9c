// The game itself, started with runs left in its outbox by an earlier game and a registered name:
// it sends them to the world tables (a loopback server) without a run finishing first.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "platform/Text.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ScratchRoot.h"

namespace {

// Plants an identity file and one waiting run on disk, starts the built game against a loopback
// HTTP server, then polls the outbox from the test process until it is empty. Whatever the game
// should find must be written before Start. The struct owns the scratch root and the child, so an
// assertion that returns early still cleans up both.
struct GameAtStart {
    std::filesystem::path root = test_support::MakeScratchRoot("queued-at-start");
    std::filesystem::path folder = root / "data" / "FYQ";
    pid_t pid = -1;
    // The child goes first, so that it is not still writing in the folder as it is removed.
    ~GameAtStart() {
        Stop();
        SetOutboxRoot(CTString());
        test_support::RemoveScratchRoot(root);
    }
    void Start(const std::string& server) {
        pid = fyqtest::StartChild(root.string(), fyqtest::BuiltGame(), {"--data", FYQ_BUILD_DIR, "--server", server});
    }
    // The test calls this and the destructor calls it again: the pid of -1 makes the second call
    // do nothing.
    void Stop() {
        if (pid <= 0) return;
        fyqtest::KillChild(pid);
        pid = -1;
    }
    // With WNOHANG, waitpid gives 0 while the child has yet to end.
    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

TEST(QueuedRunsAtStart, GoToTheWorldTablesWithoutARunFinishing) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    TestHttpServer server;
    const ByteVector challenge(32, 3);
    server.SetRoute("/api/v1/players/challenge", 200,
                    "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
    server.SetRoute("/api/v1/scores", 202, "{\"outcome\":\"waiting\",\"ms\":2408}");
    ASSERT_TRUE(server.Start());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port());

    GameAtStart game;
    std::filesystem::create_directories(game.folder);
    // What an earlier game left: this machine's key and name at the server, and a run waiting.
    Identity identity;
    identity.path = CTString(plat::Utf8ToUtf16((game.folder / "identity.json").string()));
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(identity.key, error)) << plat::Utf16ToUtf8(error.View());
    // The name is filed under the same URL that the game is given as --server.
    identity.SetServer(CTString(plat::Utf8ToUtf16(url)), kTestScorePlayer, CTString(u"Kit"));
    ASSERT_TRUE(SaveIdentityFile(identity, error)) << plat::Utf16ToUtf8(error.View());
    // Set before the run is queued, as queueing and counting here both work on this folder.
    SetOutboxRoot(CTString(plat::Utf8ToUtf16((game.folder / "outbox").string())));
    Ghost run;
    MakeTestGhost(run, CTString(u"core"), CTString(kTestScorePack), RepeatedId('c'), 300, 301, 1);
    ASSERT_TRUE(QueueRunInOutbox(run, nullptr, nullptr, nullptr));
    // With nothing queued, the wait below would end at once.
    ASSERT_EQ(CountQueuedRuns(), 1u);

    game.Start(url);
    const auto deadline = fyqtest::HangGuardEnd();
    while (CountQueuedRuns() > 0 && game.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Read before Stop, which sets pid to -1 and would make this false every time.
    const bool running = game.Running();
    game.Stop();
    EXPECT_TRUE(running) << "the game ended before it sent anything";
    std::string method;
    // An empty outbox alone would not show that the run was sent.
    EXPECT_TRUE(server.LastRequest("/api/v1/scores", &method, nullptr)) << "the run never reached the server";
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(CountQueuedRuns(), 0u) << "the run is still waiting";
}

}  // namespace

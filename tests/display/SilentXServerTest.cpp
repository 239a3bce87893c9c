// An X server that takes the game's connection and never answers (a forwarded display whose far
// end hung): the built game does not wait for it for ever. It gives the server a while, then says
// it did not answer and ends with a failure; a quit signal while it waits ends it a few seconds
// later (the server does not answer meanwhile), whether it waits on its own knock or on the X
// library's.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/FakeXServer.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"

namespace silent_x_server {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SilentXServer : ::testing::Test {
    std::string folder;
    pid_t game = -1;

    void SetUp() override { folder = fyqtest::MakeScratchFolder("silent-x"); }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The game started at that display, with no credentials for it, and these words besides.
    void StartAt(const std::string& display, const std::vector<std::string>& words = {}) {
        std::vector<std::string> args = {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + display,
                                         "XAUTHORITY=" + folder + "/no-credentials", fyqtest::BuiltGame(), "--data",
                                         FYQ_BUILD_DIR};
        args.insert(args.end(), words.begin(), words.end());
        game = fyqtest::StartChild(folder, "/usr/bin/env", args);
    }
    // Its exit code; -1 when it was still there at the guard (a guard against a hang, not a measure)
    // or ended by a signal.
    int Ended() {
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        game = -1;
        return code;
    }
    std::string Err() const { return fyqtest::ReadAll(folder + "/err.txt"); }
};

TEST_F(SilentXServer, TheGameSaysItDidNotAnswerAndEnds) {
    fyqtest::FakeXServer server({{"", false}});
    ASSERT_TRUE(server.Ok());
    StartAt(server.Display());
    EXPECT_EQ(Ended(), 1) << Err();
    EXPECT_NE(Err().find("No display could be opened: the X server at DISPLAY \"" + server.Display() +
                         "\" did not answer in 15 seconds"),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("Could not open main window"), std::string::npos) << Err();
    // Nothing knocked again after the game gave up: a message box would wait as long again.
    EXPECT_EQ(server.Knocks(), 1);
}

// A replay that is not there is said in a box before the window opens: the box's own process
// would knock at the server through the X library and wait for ever. It meets the game's knock
// instead, and its words are said on the error output; the window's start asks no second time.
TEST_F(SilentXServer, TheStartUpBoxMeetsTheSameKnockAndItsWordsAreSaid) {
    fyqtest::FakeXServer server({{"", false}});
    ASSERT_TRUE(server.Ok());
    StartAt(server.Display(), {"--replay", "/missing.fyqghost"});
    EXPECT_EQ(Ended(), 1) << Err();
    EXPECT_NE(Err().find("Quorvane: "), std::string::npos) << "the box's words were not said:\n" << Err();
    EXPECT_NE(Err().find("/missing.fyqghost"), std::string::npos) << Err();
    EXPECT_NE(Err().find("No display could be opened: the X server at DISPLAY \"" + server.Display() +
                         "\" did not answer in 15 seconds"),
              std::string::npos)
        << Err();
    EXPECT_EQ(server.Knocks(), 1);
}

TEST_F(SilentXServer, AQuitSignalWhileItWaitsEndsTheGame) {
    const struct {
        const char* what;
        std::vector<fyqtest::FakeXServer::Answer> answers;
        int knocks;  // heard when the game waits
        int signal;
    } cases[] = {
        {"SIGTERM while the game's own knock waits", {{"", false}}, 1, SIGTERM},
        {"SIGINT while the game's own knock waits", {{"", false}}, 1, SIGINT},
        // The server lets the game's knock in, then says nothing to the X library's.
        {"SIGTERM while the X library's knock waits", {{fyqtest::XAccepted(), true}, {"", false}}, 2, SIGTERM},
        {"SIGINT while the X library's knock waits", {{fyqtest::XAccepted(), true}, {"", false}}, 2, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fyqtest::FakeXServer server(c.answers);
        ASSERT_TRUE(server.Ok());
        StartAt(server.Display());
        ASSERT_TRUE(server.WaitForKnocks(c.knocks, fyqtest::HangGuardEnd())) << Err();
        kill(game, c.signal);
        // Counted and left for a loop that is not running yet, it would leave the game waiting for
        // ever on the X library's knock, and until its own wait ends on the game's.
        EXPECT_EQ(Ended(), 1) << Err();
        EXPECT_NE(Err().find("Asked to quit while waiting for the X server at DISPLAY \"" + server.Display() +
                             "\" to answer: the game ends"),
                  std::string::npos)
            << Err();
        EXPECT_EQ(Err().find("did not answer"), std::string::npos) << Err();
    }
}

}  // namespace silent_x_server

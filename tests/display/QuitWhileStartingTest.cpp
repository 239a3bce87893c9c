// A quit signal while the built game starts, on a machine busy with other work (processes that
// never rest beside it, an X server that answers all along but late): the game takes it as a
// quit, ends with 0 and says nothing that did not happen (no display that did not answer or
// refused, no hold-up, no window that could not be opened). An X server that really stops still
// ends the game, saying so, after a quit. A server that resets as its last client leaves is never
// left without one under the start, and a quit that came before a start-up box is taken as a quit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/BusyBeside.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ManagedDisplay.h"

namespace quit_while_starting {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Points of the start the test sees from outside, in the order the game comes to them.
enum class When {
    kCatchesQuits,  // it has taken SIGINT and SIGTERM as its own
    kAtTheDisplay,  // it has knocked at the X server (a socket of its own is open)
    kMenuDrawn,     // its first main menu frame is drawn
};

// Whether the child is the game yet: between its fork and its exec it is a copy of this test
// process, with this process's handlers and open sockets, and a signal sent then never reaches the
// game. Once exec'd it stays so, so what is read of it after this is the game's.
bool IsTheGame(pid_t game) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(game) + "/exe", error);
    return !error && fs::equivalent(exe, fyqtest::BuiltGame(), error);
}

// Whether the game's status says it catches both signals.
bool CatchesQuits(pid_t game) {
    std::ifstream status("/proc/" + std::to_string(game) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (caught >> (SIGINT - 1) & 1) != 0 && (caught >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
}

bool HasASocket(pid_t game) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(game) + "/fd", error)) {
        std::error_code unread;
        if (fs::read_symlink(entry.path(), unread).string().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

struct QuitWhileStarting : ::testing::Test {
    std::string folder;
    fyqtest::ManagedDisplay display;
    pid_t game = -1;

    struct sigaction intBefore {}, termBefore {};

    void SetUp() override {
        // Run with other tests in one process, this one may catch quits itself (a library an
        // earlier test started leaves its handlers): the game's child copy then catches them too
        // until its exec, and a quit sent then is lost. Caught here, every run meets that.
        struct sigaction noted {};
        noted.sa_handler = [](int) {};
        sigemptyset(&noted.sa_mask);
        sigaction(SIGINT, &noted, &intBefore);
        sigaction(SIGTERM, &noted, &termBefore);
        folder = fyqtest::MakeScratchFolder("quit-while-starting");
        std::string why;
        ASSERT_TRUE(display.StartBare(why)) << why;
    }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
        display.StopBoth();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        sigaction(SIGINT, &intBefore, nullptr);
        sigaction(SIGTERM, &termBefore, nullptr);
    }
    std::string Mark() const { return folder + "/menu-drawn"; }
    void Start(const std::vector<std::string>& words) {
        std::vector<std::string> args = {"--data", FYQ_BUILD_DIR};
        args.insert(args.end(), words.begin(), words.end());
        game = fyqtest::StartChild(folder, fyqtest::BuiltGame(), args,
                                   {{"DISPLAY", display.display},
                                    {"HOME", folder},
                                    {"XDG_CACHE_HOME", folder + "/cache"},
                                    {"FYQ_STARTUP_MARK", Mark()}});
    }
    bool Reached(When when) const {
        if (!IsTheGame(game)) return false;
        switch (when) {
        case When::kCatchesQuits: return CatchesQuits(game);
        case When::kAtTheDisplay: return HasASocket(game);
        case When::kMenuDrawn: return fs::exists(Mark()) && fs::file_size(Mark()) > 0;
        }
        return false;
    }
    // Waits for the game to come to that point (a guard against a hang, long enough for a start on
    // a busy machine); false when it ended first or did not come to it.
    bool WaitFor(When when) {
        const auto guard = fyqtest::HangGuardEnd();
        while (Clock::now() < guard) {
            if (!fyqtest::ChildRuns(game)) return false;
            if (Reached(when)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Its exit code; -1 when it was still there at the guard (not a measure) or ended by a signal.
    int Ended() {
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        game = -1;
        return code;
    }
    std::string Err() const { return fyqtest::ReadAll(folder + "/err.txt"); }
};

// What a quit at a start that went well must never say.
const char* const kUntrue[] = {"Asked to quit",      "held up",  "did not answer", "refused",
                               "cannot be reached", "No display", "Could not open",  "Failed at"};

TEST_F(QuitWhileStarting, BesideBusyProcessesEndsWithNoughtAndSaysNothingUntrue) {
    const fyqtest::BusyBeside busy(2);
    const struct {
        const char* what;
        When when;
        int signal;
        std::vector<std::string> words;
    } cases[] = {
        {"SIGTERM as soon as it catches quits", When::kCatchesQuits, SIGTERM, {}},
        {"SIGINT as soon as it catches quits, a level asked for", When::kCatchesQuits, SIGINT, {"--level", "rock-garden"}},
        {"SIGTERM at the display", When::kAtTheDisplay, SIGTERM, {}},
        {"SIGINT at the display, a level asked for", When::kAtTheDisplay, SIGINT, {"--level", "rock-garden"}},
        {"SIGTERM at the first menu frame", When::kMenuDrawn, SIGTERM, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Mark());
        Start(c.words);
        ASSERT_TRUE(WaitFor(c.when)) << "the game ended or did not come to the point:\n" << Err();
        kill(game, c.signal);
        EXPECT_EQ(Ended(), 0) << Err();
        for (const char* untrue : kUntrue) EXPECT_EQ(Err().find(untrue), std::string::npos) << untrue << ":\n" << Err();
    }
}

// Whether the server had no client at some point between its first client's connection and the
// last client's going, by its audit ("client N connected ...", "client N disconnected"): a server
// started without -noreset resets there, and turns away whoever knocks meanwhile.
bool HadNoClientBetween(const std::string& audit, std::string& where) {
    std::set<std::string> open;
    bool emptied = false;
    std::istringstream lines(audit);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(": client ");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 9));
        std::string number, what;
        words >> number >> what;
        if (what == "connected") {
            if (emptied) {
                where = line;
                return true;
            }
            open.insert(number);
        } else if (what == "disconnected" && open.erase(number) == 1 && open.empty()) {
            emptied = true;
        }
    }
    return false;
}

// An X server that resets as its last client leaves (started without -noreset, as a bare Xvfb is),
// the game started on it beside busy processes: the game's own first knock stays until SDL's video
// has its connection, so the server never resets under the start, and the game comes to its menu
// with its display and ends with 0 at a quit.
TEST_F(QuitWhileStarting, AServerThatResetsAsItsLastClientLeavesIsNotLeftUnderTheStart) {
    const fyqtest::BusyBeside busy(2);
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        display.StopBoth();
        display.serverArgs = {"-audit", "4"};
        display.serverOutput = folder + "/server.txt";
        std::string why;
        ASSERT_TRUE(display.StartBare(why)) << why;
        fs::remove(Mark());
        Start({});
        ASSERT_TRUE(WaitFor(When::kMenuDrawn)) << "the game ended or did not come to its menu:\n" << Err();
        kill(game, SIGTERM);
        EXPECT_EQ(Ended(), 0) << Err();
        for (const char* untrue : kUntrue) EXPECT_EQ(Err().find(untrue), std::string::npos) << untrue << ":\n" << Err();
        // All the server said is in its file once it has ended.
        display.StopBoth();
        const std::string audit = fyqtest::ReadAll(folder + "/server.txt");
        ASSERT_NE(audit.find(" connected"), std::string::npos) << "the server kept no audit of its clients:\n" << audit;
        std::string where;
        EXPECT_FALSE(HadNoClientBetween(audit, where)) << "the server had no client before " << where << ":\n" << audit;
    }
}

// A quit that came before the start-up box (a replay that is not there) would open: no box waits
// for the player, who is told its words on the error output, and the game ends as a quit ends it.
// The game is started after a process of the test's (--after): it waits for that one's end before
// it reads its settings and the replay, and the quit comes while it waits.
TEST_F(QuitWhileStarting, AQuitBeforeTheStartUpBoxIsTakenAsAQuit) {
    const fyqtest::BusyBeside busy(2);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const pid_t before = fork();
        if (before == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) pause();
        }
        ASSERT_GT(before, 0);
        Start({"--after", std::to_string(before), "--replay", folder + "/missing.fyqghost"});
        const bool caught = WaitFor(When::kCatchesQuits);
        if (caught) kill(game, signal);
        kill(before, SIGKILL);
        waitpid(before, nullptr, 0);
        ASSERT_TRUE(caught) << "the game ended or did not come to the point:\n" << Err();
        EXPECT_EQ(Ended(), 0) << "the box waited for the player, or the game ended otherwise:\n" << Err();
        const std::string err = Err();
        EXPECT_NE(err.find("missing.fyqghost"), std::string::npos) << "the box's words were not told:\n" << err;
        for (const char* untrue : kUntrue) EXPECT_EQ(err.find(untrue), std::string::npos) << untrue << ":\n" << err;
    }
}

// The X server stopped (as SIGSTOP stops it) and a quit after it: the game does not wait on it
// for ever, and says why it ends with 1. Beside busy processes, a stopped server is still told from
// a slow one.
TEST_F(QuitWhileStarting, AStoppedXServerStillEndsTheGameAfterAQuit) {
    const fyqtest::BusyBeside busy(2);
    const struct {
        const char* what;
        When when;
    } cases[] = {
        {"stopped as the game comes to the display", When::kAtTheDisplay},
        {"stopped at the first menu frame", When::kMenuDrawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Mark());
        std::string why;
        if (display.Server() <= 0) {
            ASSERT_TRUE(display.StartBare(why)) << why;
        }
        Start({});
        ASSERT_TRUE(WaitFor(c.when)) << "the game ended or did not come to the point:\n" << Err();
        kill(display.Server(), SIGSTOP);
        kill(game, SIGTERM);
        EXPECT_EQ(Ended(), 1) << "the game waited on the stopped server, or ended otherwise:\n" << Err();
        const std::string err = Err();
        EXPECT_TRUE(err.find("Asked to quit, and the game was held up for 3 seconds") != std::string::npos ||
                    err.find("Asked to quit while waiting for the X server at DISPLAY \"" + display.display +
                             "\" to answer") != std::string::npos)
            << err;
        // Let go before the next case (stopping sends SIGCONT too).
        display.StopBoth();
    }
}

}  // namespace quit_while_starting

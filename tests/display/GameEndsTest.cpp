// How the built game ends when the player does not close it: its display server goes away under
// it (the player logs out, the server ends or dies), or it is sent SIGINT (Ctrl+C in the terminal
// it was started from) or SIGTERM, even while its display server holds it in a silence. Either way
// it ends, and keeps what a quit keeps: the settings and their score table, written once as it
// ends (saving empties the game's own copy: a second save would write the emptied one over the
// first). A capture, which keeps nothing, ends at the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"
#include "support/ManagerClose.h"
#include "support/NamedPipe.h"
#include "support/StallingXProxy.h"
#include "app/Entry.h"
#include "platform/Events.h"

namespace game_ends {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game's fifth start: the settings it keeps count its starts, and write the count as it ends.
constexpr int kStartsBefore = 5;
constexpr const char* kName = "Kestrel";

// Counts the times a file in a folder is written in whole (the game writes beside it and renames).
class WritesOf {
public:
    WritesOf(const fs::path& folder, std::string name) : name_(std::move(name)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WritesOf() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // Those heard so far.
    int Count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) ++count_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    std::string name_;
    int fd_ = -1;
    int count_ = 0;
};

struct GameEnds : ::testing::Test {
    fs::path folder;
    fs::path settings;
    fyqtest::ManagedDisplay display;
    pid_t game = -1;

    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("game-ends");
        settings = folder / "cfg" / "FYQ" / "settings.json";
        std::string why;
        ASSERT_TRUE(display.StartBare(why)) << why;
    }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
        display.StopBoth();
    }
    std::string Err() const { return fyqtest::ReadAll((folder / "err.txt").string()); }
    nlohmann::json Kept() const {
        std::ifstream in(settings);
        return nlohmann::json::parse(in, nullptr, false);
    }
    int StartsKept() const {
        const nlohmann::json saved = Kept();
        return saved.is_object() ? saved.value("Number_Executions", -1) : -1;
    }
    std::string NameKept() const {
        const nlohmann::json saved = Kept();
        return saved.is_object() ? saved.value("User_Name", std::string("(none)")) : "(unreadable)";
    }
    // The game started on the display, waited for until its main menu is drawn: the built game, or
    // the program and its words given.
    void Start(const std::vector<std::pair<std::string, std::string>>& more = {},
               const std::string& program = fyqtest::BuiltGame(),
               const std::vector<std::string>& words = {"--data", FYQ_BUILD_DIR}) {
        StartProgramAt(display.display, program, words, more);
        const fs::path mark = folder / "menu-drawn";
        ASSERT_TRUE(WaitFor([&] { return fs::exists(mark); })) << "the game never drew its main menu:\n" << Err();
    }
    // The built game started at a display with these words besides, not waited for.
    void StartAt(const std::string& at, const std::vector<std::string>& words,
                 const std::vector<std::pair<std::string, std::string>>& more = {}) {
        std::vector<std::string> args = {"--data", FYQ_BUILD_DIR};
        args.insert(args.end(), words.begin(), words.end());
        StartProgramAt(at, fyqtest::BuiltGame(), args, more);
    }
    void StartProgramAt(const std::string& at, const std::string& program, const std::vector<std::string>& words,
                        const std::vector<std::pair<std::string, std::string>>& more) {
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "{\"Number_Executions\": " << kStartsBefore << ", \"User_Name\": \"" << kName
                                << "\"}";
        const fs::path mark = folder / "menu-drawn";
        fs::remove(mark);
        std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", at},
                                                                {"SDL_VIDEODRIVER", "x11"},
                                                                {"HOME", folder.string()},
                                                                {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                                {"FYQ_STARTUP_MARK", mark.string()}};
        env.insert(env.end(), more.begin(), more.end());
        game = fyqtest::StartChild(folder.string(), program, words, env);
    }
    // Waits until what is waited for holds, or the game has ended (a guard against a hang, not a
    // measure); whether it holds.
    template <typename Holds>
    bool WaitFor(Holds holds) const {
        const auto guard = fyqtest::HangGuardEnd();
        while (!holds() && fyqtest::ChildRuns(game) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return holds();
    }
    // Its exit code; -1 when it was still there at the guard (a guard against a hang, not a measure)
    // or ended by a signal.
    int Ended() {
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        game = -1;
        return code;
    }
};

TEST_F(GameEnds, WhenItsDisplayServerGoesAwayKeepingWhatAQuitKeeps) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "the server asked to end" : "the server killed");
        if (signal == SIGKILL) {
            std::string why;
            ASSERT_TRUE(display.StartBare(why)) << why;
        }
        ASSERT_NO_FATAL_FAILURE(Start());
        WritesOf saves(settings.parent_path(), settings.filename().string());
        ASSERT_TRUE(saves.Ok());
        display.EndServer(signal);
        EXPECT_EQ(Ended(), 1) << "the game did not end by itself, or crashed:\n" << Err();
        EXPECT_NE(Err().find("went away"), std::string::npos) << Err();
        EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
        EXPECT_EQ(NameKept(), kName) << Err();
        EXPECT_EQ(saves.Count(), 1) << "the settings were not written once as the game ended";
    }
}

// What the game keeps as its display goes can hang where no player sees it: here the frame log,
// pointed at a pipe no one reads and that is full. The settings are kept first, and the game still
// ends, saying it could not keep the rest.
TEST_F(GameEnds, WhenKeepingHangsAfterItsDisplayWentAway) {
    const fs::path pipe = folder / "frames";
    ASSERT_TRUE(fyqtest::MakeNamedPipe(pipe));
    // Both ends held here: the game's opening it for writing does not wait, nor do these writes.
    const int held = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_NO_FATAL_FAILURE(Start({{"FYQ_FRAMELOG", pipe.string()}}));
    // The game has the log open once its first frame is drawn; the test waits to see it.
    const auto opened = [&] {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(game) + "/fd", error))
            if (fs::read_symlink(fd.path(), error) == pipe) return true;
        return false;
    };
    const auto guard = fyqtest::HangGuardEnd();
    while (!opened() && fyqtest::ChildRuns(game) && Clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(opened()) << "the game never opened its frame log:\n" << Err();
    // Full: whatever the game writes now waits for a reader.
    const std::string block(PIPE_BUF, 'x');
    while (::write(held, block.data(), block.size()) > 0) {
    }
    WritesOf saves(settings.parent_path(), settings.filename().string());
    ASSERT_TRUE(saves.Ok());
    display.EndServer(SIGKILL);
    EXPECT_EQ(Ended(), 1) << "the game did not end by itself:\n" << Err();
    EXPECT_NE(Err().find("went away"), std::string::npos) << Err();
    EXPECT_NE(Err().find("took too long"), std::string::npos) << Err();
    EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
    EXPECT_EQ(NameKept(), kName) << Err();
    EXPECT_EQ(saves.Count(), 1);
    ::close(held);
}

// Started from a terminal, or by a shell as a job in the background (which leaves it with SIGINT
// ignored), on its main menu.
TEST_F(GameEnds, OnSigintOrSigtermAsAQuitDoes) {
    const struct {
        const char* name;
        int signal;
        bool startedIgnoringSigint;
    } cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGINT to a job started in the background", SIGINT, true},
        {"SIGTERM", SIGTERM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the child starts with, it has from this process.
        struct sigaction before {};
        if (c.startedIgnoringSigint) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGINT, &ignore, &before);
        }
        Start();
        if (c.startedIgnoringSigint) sigaction(SIGINT, &before, nullptr);
        if (HasFatalFailure()) return;
        WritesOf saves(settings.parent_path(), settings.filename().string());
        ASSERT_TRUE(saves.Ok());
        kill(game, c.signal);
        EXPECT_EQ(Ended(), 0) << "the game did not end as a quit ends it:\n" << Err();
        EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
        EXPECT_EQ(NameKept(), kName) << Err();
        EXPECT_EQ(saves.Count(), 1) << "the settings were not written once as the game ended";
    }
}

// The display goes away once the game's exit has saved, and the X library hears of it in what the
// exit does after (a late use of the display; here the event pump): the game keeps what a quit
// keeps without the display, as it does whenever the display goes, and that keeping must not save
// the settings again, emptied by the save before. The parent ends the display server when told the
// exit has saved, and says when it is gone.
void LoseTheDisplayAfterTheExitsSave() {
    const fs::path saved = std::getenv("FYQ_ENDS_SAVED");
    const fs::path gone = std::getenv("FYQ_ENDS_GONE");
    std::ofstream(saved) << "saved";
    const auto guard = fyqtest::HangGuardEnd();
    while (!fs::exists(gone) && Clock::now() < guard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The connection's loss ends the process in here, with code 1.
    plat::Msg message;
    fyqtest::WaitUntil([&] {
        plat::PeekEvent(message);
        return false;
    });
    std::fputs("the display's loss was never heard\n", stderr);
    std::fflush(stderr);
    _exit(2);
}

TEST(GameEndsChild, DISABLED_LosesItsDisplayAfterItsExitHasSaved) {
    ASSERT_NE(std::getenv("FYQ_ENDS_GONE"), nullptr) << "started by the GameEnds tests only";
    ConnectTheGame();
    // Before the game's own: run at exit after its save, where the game's earliest objects go.
    std::atexit(LoseTheDisplayAfterTheExitsSave);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR});
    std::fflush(stdout);
    std::exit(code);
}

TEST_F(GameEnds, WhenItsDisplayGoesAwayAfterItsQuitHasSavedNothingIsSavedAgain) {
    const fs::path saved = folder / "exit-saved";
    const fs::path gone = folder / "display-gone";
    ASSERT_NO_FATAL_FAILURE(Start({{"FYQ_ENDS_SAVED", saved.string()}, {"FYQ_ENDS_GONE", gone.string()}},
                                  fyqtest::ThisTestProgram(),
                                  fyqtest::OneDisabledTest("GameEndsChild.DISABLED_LosesItsDisplayAfterItsExitHasSaved")));
    WritesOf saves(settings.parent_path(), settings.filename().string());
    ASSERT_TRUE(saves.Ok());
    kill(game, SIGTERM);
    const auto guard = fyqtest::HangGuardEnd();
    while (!fs::exists(saved) && fyqtest::ChildRuns(game) && Clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(saved)) << "the game's exit never came:\n" << Err();
    EXPECT_EQ(saves.Count(), 1) << "the quit did not save the settings once";
    display.EndServer(SIGKILL);
    std::ofstream(gone) << "gone";
    EXPECT_EQ(Ended(), 1) << "the game did not end as a lost display ends it:\n" << Err();
    EXPECT_NE(Err().find("went away"), std::string::npos) << Err();
    EXPECT_EQ(StartsKept(), kStartsBefore + 1) << Err();
    EXPECT_EQ(NameKept(), kName) << Err();
    EXPECT_EQ(saves.Count(), 1) << "the settings were saved again after the quit's save";
}

// A library's work at exit that waits without end, as a graphics driver's does when it joins its
// cache writer, which runs at the lowest priority and on a busy machine may not get its turn.
void HeldUpAtExit() {
    int ends[2];
    if (::pipe(ends) == 0) {
        char byte = 0;
        (void)!::read(ends[0], &byte, 1);
    }
}

TEST(GameEndsChild, DISABLED_IsHeldUpByALibraryAtExit) {
    const char* registered = std::getenv("FYQ_ENDS_REGISTERED");
    const char* menu = std::getenv("FYQ_STARTUP_MARK");
    ASSERT_TRUE(registered != nullptr && menu != nullptr) << "started by the GameEnds tests only";
    ConnectTheGame();
    // Registered once the main menu is drawn, as a driver registers its own once the window is made:
    // it runs at exit before the handlers the game registered as it started.
    std::thread([registered = std::string(registered), menu = std::string(menu)] {
        while (!fs::exists(menu)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::atexit(HeldUpAtExit);
        std::ofstream(registered) << "registered";
    }).detach();
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR});
    std::fflush(stdout);
    std::exit(code);
}

// A quit, and then the libraries' own work at exit is held up: the game has kept what a quit keeps
// before that work began, and ends a few seconds later with the code a quit gives, not as a game
// held up before it could keep anything.
TEST_F(GameEnds, OnAQuitWhoseLibrariesWorkAtExitIsHeldUp) {
    const fs::path registered = folder / "held-at-exit";
    ASSERT_NO_FATAL_FAILURE(Start({{"FYQ_ENDS_REGISTERED", registered.string()}}, fyqtest::ThisTestProgram(),
                                  fyqtest::OneDisabledTest("GameEndsChild.DISABLED_IsHeldUpByALibraryAtExit")));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(registered); })) << Err();
    WritesOf saves(settings.parent_path(), settings.filename().string());
    ASSERT_TRUE(saves.Ok());
    kill(game, SIGTERM);
    EXPECT_EQ(Ended(), 0) << "the game did not end as a quit ends it:\n" << Err();
    EXPECT_NE(Err().find("the system's own work at exit was held up after a quit"), std::string::npos) << Err();
    EXPECT_EQ(Err().find("without coming to it"), std::string::npos) << Err();
    EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
    EXPECT_EQ(NameKept(), kName) << Err();
    EXPECT_EQ(saves.Count(), 1) << "the settings were not written once as the game ended";
}

// Its X server has answered the game and then goes silent (a forwarded display whose far end hung,
// a server that stopped), as the window is made, on the main menu or with a level flying: the game
// waits in the X library for an answer that never comes, where its loop cannot take a quit. A quit
// signal still ends it, a few seconds later, keeping the settings, and saying why.
TEST_F(GameEnds, OnAQuitSignalWhileItsXServerHoldsItInSilence) {
    enum class When { kWindowMade, kMainMenu, kFlying };
    const struct {
        const char* what;
        When when;
        int signal;
    } cases[] = {
        // The GL's first look at the display makes a window of its own, before the game's.
        {"as the window is made, SIGTERM", When::kWindowMade, SIGTERM},
        {"on the main menu, SIGINT", When::kMainMenu, SIGINT},
        {"with a level flying, SIGTERM", When::kFlying, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fyqtest::StallingXProxy server(display.display,
                                       c.when == When::kWindowMade ? fyqtest::StallingXProxy::kCreateWindow : 0);
        ASSERT_TRUE(server.Ok());
        // The level's text is written as it is loaded for flying.
        const fs::path dump = folder / "dump";
        const fs::path loaded = dump.string() + ".level.txt";
        fs::remove(loaded);
        if (c.when == When::kFlying)
            StartAt(server.Display(), {"--level", "rock-garden"}, {{"FYQ_DUMP_COLLISION", dump.string()}});
        else StartAt(server.Display(), {});
        if (c.when == When::kWindowMade) {
            ASSERT_TRUE(server.WaitForStall(fyqtest::HangGuardEnd())) << Err();
        } else {
            // Drawn, or loaded and flying: from now on the server says nothing.
            const fs::path drawn = c.when == When::kFlying ? loaded : folder / "menu-drawn";
            ASSERT_TRUE(WaitFor([&] { return fs::exists(drawn); })) << Err();
            server.Stall();
        }
        kill(game, c.signal);
        int status = 0;
        const bool ended = fyqtest::WaitChildEnded(game, fyqtest::HangGuardEnd(), status);
        EXPECT_TRUE(ended) << "the game waited on the silent server:\n" << Err();
        if (!ended) fyqtest::KillChild(game);
        game = -1;
        if (!ended) continue;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Err();
        EXPECT_NE(Err().find("Asked to quit, and the game was held up for 3 seconds without coming to it"),
                  std::string::npos)
            << Err();
        EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
        EXPECT_EQ(NameKept(), kName) << Err();
    }
}

// A capture keeps nothing: a quit signal ends it on whatever step it is, with no picture.
TEST_F(GameEnds, InACaptureAtAQuitSignalWhateverStepItIsOn) {
    const fs::path picture = folder / "picture.ppm";
    StartAt(display.display,
            {"--capture", picture.string(), "--level", "rock-garden", "--size", "777x555", "--steps", "1000000000"});
    // The window at the picture's size: the steps come next.
    ASSERT_TRUE(WaitFor([&] {
        return fyqtest::OnDisplay(display.display, "xwininfo -root -tree").find(" 777x555+") != std::string::npos;
    })) << Err();
    kill(game, SIGTERM);
    int status = 0;
    ASSERT_TRUE(fyqtest::WaitChildEnded(game, fyqtest::HangGuardEnd(), status))
        << "the capture went on stepping:\n" << Err();
    game = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << Err();
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace game_ends

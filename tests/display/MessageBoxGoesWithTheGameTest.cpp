// The game's message boxes, shown by the built game on a display of the test's own under openbox:
// the start-up box (a replay that is not there) and the one a level that cannot be flown brings up
// in the game (its collision map cannot be had: the largest room a level may have, 128 x 128 cells,
// whose map takes 128 MiB, flown by a game let no more private memory than it holds on its menu
// and 64 MiB more). Whatever ends the game while one is up (a quit
// signal, the game's window closed through the manager) ends it without waiting for OK, and the
// box, which the toolkit draws from a process of its own, goes with it: neither its window nor its
// processes are left behind. A box the player closes lets the game go on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"
#include "support/ManagerClose.h"
#include "support/ScratchPack.h"

// AddressSanitizer's allocator ends a process whose operator new finds no memory, where the game
// would throw and show its box: the in-game box is tried on the plain build only.
#if defined(__SANITIZE_ADDRESS__)
#define MESSAGE_BOX_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESSAGE_BOX_TEST_UNDER_ASAN 1
#endif
#endif
#if MESSAGE_BOX_TEST_UNDER_ASAN
#define SKIP_WHERE_MEMORY_RUNNING_OUT_ENDS_THE_GAME() \
    GTEST_SKIP() << "under AddressSanitizer a process that runs out of memory is ended, not thrown to"
#else
#define SKIP_WHERE_MEMORY_RUNNING_OUT_ENDS_THE_GAME() (void)0
#endif

namespace message_box {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fyqtest::ManagerClose;

// How the game is ended while the box is up.
enum class Quit { kSigterm, kSigint, kFrameButton, kAltF4, kAsked };

std::string QuitName(Quit quit) {
    switch (quit) {
        case Quit::kSigterm: return "SIGTERM";
        case Quit::kSigint: return "SIGINT";
        case Quit::kFrameButton: return "the frame's close button";
        case Quit::kAltF4: return "Alt+F4";
        case Quit::kAsked: return "wmctrl -c";
    }
    return "";
}

// The processes that descend from pid now.
std::set<pid_t> Descendants(pid_t pid) {
    std::set<pid_t> found;
    std::vector<pid_t> todo{pid};
    while (!todo.empty()) {
        const pid_t parent = todo.back();
        todo.pop_back();
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
            std::istringstream children(fyqtest::ReadAll((task.path() / "children").string()));
            for (pid_t child = 0; children >> child;)
                if (found.insert(child).second) todo.push_back(child);
        }
    }
    return found;
}

// Whether the process still runs (a zombie waiting for its parent has ended).
bool Runs(pid_t pid) {
    const std::string stat = fyqtest::ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

struct MessageBoxGoesWithTheGame : ::testing::Test {
    fs::path folder;
    fs::path data;
    fyqtest::ManagedDisplay display;
    pid_t game = -1;
    std::set<pid_t> boxProcesses;

    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("message-box");
        data = folder / "game-data";
        ASSERT_TRUE(fyqtest::OnPath("xdotool") && fyqtest::OnPath("wmctrl"))
            << "xdotool or wmctrl is not installed (scripts/install-deps installs them)";
        std::string why;
        ASSERT_TRUE(display.Start(folder, why)) << why;
        // The largest room: flown without the memory for its collision map, it brings up the
        // in-game box.
        ASSERT_TRUE(fyqtest::MakeScratchPack(
            data / "packs" / "huge", fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
            "3c8e1f52-9a4d-4b7e-8f60-5d2c7a9e1b34",
            {{"huge-room", fyqtest::RoomLevel("huge-room", 128, 128, {},
                                               R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [700, 480]})")}}));
    }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
        for (const pid_t box : boxProcesses) kill(box, SIGKILL);
        display.StopBoth();
    }
    std::string Err() const { return fyqtest::ReadAll((folder / "err.txt").string()); }

    void Start(const std::vector<std::string>& words) {
        game = fyqtest::StartChild(folder.string(), fyqtest::BuiltGame(), words, Environment());
    }
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"DISPLAY", display.display},
                {"SDL_VIDEODRIVER", "x11"},
                {"HOME", folder.string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"FYQ_STARTUP_MARK", (folder / "menu-drawn").string()}};
    }
    // The game flying the largest room with no more private memory (the kernel's data limit) than
    // it holds once its menu is drawn and 64 MiB more: too little for the room's collision map.
    void StartWithoutMemoryForTheMap() {
        const fs::path mark = folder / "menu-drawn";
        Start({"--data", data.string()});
        const auto guard = fyqtest::HangGuardEnd();
        while (!fs::exists(mark) && fyqtest::ChildRuns(game) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(mark)) << "the game never drew its menu:\n" << Err();
        std::istringstream status(fyqtest::ReadAll("/proc/" + std::to_string(game) + "/status"));
        long dataKb = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmData:", 0) == 0) dataKb = std::stol(line.substr(7));
        fyqtest::KillChild(game);
        game = -1;
        fs::remove(mark);
        ASSERT_GT(dataKb, 0);
        const std::string limit = std::to_string(dataKb + 64 * 1024);
        game = fyqtest::StartChild(folder.string(), "/bin/sh",
                                   {"-c", "ulimit -d " + limit + " && exec \"$0\" \"$@\"", fyqtest::BuiltGame(), "--data",
                                    data.string(), "--level", "huge-room"},
                                   Environment());
    }
    // The windows called "Quorvane" with no class: the box's (the game's own has its class).
    std::vector<std::string> BoxWindows() const {
        std::istringstream tree(fyqtest::OnDisplay(display.display, "xwininfo -root -tree"));
        std::vector<std::string> boxes;
        for (std::string line; std::getline(tree, line);) {
            std::istringstream words(line);
            std::string id, rest;
            words >> id;
            std::getline(words, rest);
            if (rest.rfind(" \"Quorvane\": ()", 0) == 0) boxes.push_back(id);
        }
        return boxes;
    }
    // Waits until the box is shown; the processes the game has then are the box's.
    void WaitForTheBox() {
        const auto guard = fyqtest::HangGuardEnd();
        while (BoxWindows().empty() && fyqtest::ChildRuns(game) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(BoxWindows().empty()) << "the box never came:\n" << Err();
        boxProcesses = Descendants(game);
        ASSERT_FALSE(boxProcesses.empty()) << "the box has no process of the game's";
    }
    void EndTheGame(Quit quit) {
        if (quit == Quit::kSigterm || quit == Quit::kSigint) {
            kill(game, quit == Quit::kSigterm ? SIGTERM : SIGINT);
            return;
        }
        const std::string window = fyqtest::FramedWindowOf(display.display, game);
        ASSERT_FALSE(window.empty()) << "the manager never framed the game's window";
        const ManagerClose how = quit == Quit::kFrameButton ? ManagerClose::kFrameButton
                                 : quit == Quit::kAltF4     ? ManagerClose::kAltF4
                                                            : ManagerClose::kAsked;
        std::string why;
        ASSERT_TRUE(fyqtest::CloseThroughManager(display.display, window, how, why)) << why;
    }
    // Whether the game ended (by itself or by the signal) within the guard; its status.
    bool Ended(int& status) {
        if (!fyqtest::WaitChildEnded(game, fyqtest::HangGuardEnd(), status)) return false;
        game = -1;
        return true;
    }
    // Nothing of the box is left: its window and its processes are gone (waited for: the system
    // takes them down after the game).
    void ExpectTheBoxGone() {
        const auto guard = fyqtest::HangGuardEnd();
        const auto anyRuns = [&] { return std::any_of(boxProcesses.begin(), boxProcesses.end(), Runs); };
        while ((!BoxWindows().empty() || anyRuns()) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(BoxWindows().empty()) << "the box is still on the screen";
        EXPECT_FALSE(anyRuns()) << "the box's processes are still there";
    }
};

// --replay with a ghost that is not there: the start-up box says so before the window opens.
TEST_F(MessageBoxGoesWithTheGame, TheStartUpBoxGoesWithTheGameAQuitSignalEnds) {
    for (const Quit quit : {Quit::kSigterm, Quit::kSigint}) {
        SCOPED_TRACE(QuitName(quit));
        Start({"--data", FYQ_BUILD_DIR, "--replay", "/missing.fyqghost"});
        ASSERT_NO_FATAL_FAILURE(WaitForTheBox());
        EndTheGame(quit);
        int status = 0;
        EXPECT_TRUE(Ended(status)) << "the game waited for the box's OK:\n" << Err();
        ExpectTheBoxGone();
        boxProcesses.clear();
    }
}

// A level that cannot be flown, named on the command line: the box comes up over the game's window.
TEST_F(MessageBoxGoesWithTheGame, TheBoxInTheGameEndsWithAQuitAsTheGameDoes) {
    SKIP_WHERE_MEMORY_RUNNING_OUT_ENDS_THE_GAME();
    for (const Quit quit : {Quit::kSigterm, Quit::kSigint, Quit::kFrameButton, Quit::kAltF4, Quit::kAsked}) {
        SCOPED_TRACE(QuitName(quit));
        ASSERT_NO_FATAL_FAILURE(StartWithoutMemoryForTheMap());
        ASSERT_NO_FATAL_FAILURE(WaitForTheBox());
        ASSERT_NO_FATAL_FAILURE(EndTheGame(quit));
        int status = 0;
        ASSERT_TRUE(Ended(status)) << "the game waited for the box's OK:\n" << Err();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not ended as a quit ends it:\n" << Err();
        ExpectTheBoxGone();
        boxProcesses.clear();
    }
}

// The player reads the box and presses its button: the game goes on to its menu.
TEST_F(MessageBoxGoesWithTheGame, ABoxThePlayerClosesLetsTheGameGoOn) {
    SKIP_WHERE_MEMORY_RUNNING_OUT_ENDS_THE_GAME();
    ASSERT_NO_FATAL_FAILURE(StartWithoutMemoryForTheMap());
    ASSERT_NO_FATAL_FAILURE(WaitForTheBox());
    const fs::path mark = folder / "menu-drawn";
    EXPECT_FALSE(fs::exists(mark)) << "the menu was drawn while the box was up";
    const std::string box = BoxWindows().front();
    EXPECT_EQ(std::system((fyqtest::GuardedOn(display.display, "xdotool windowactivate --sync " + box) +
                           " key Return > /dev/null 2>&1")
                              .c_str()),
              0);
    const auto guard = fyqtest::HangGuardEnd();
    while (!fs::exists(mark) && fyqtest::ChildRuns(game) && Clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(mark)) << "the game did not go on to its menu:\n" << Err();
    ExpectTheBoxGone();
    kill(game, SIGTERM);
    int status = 0;
    ASSERT_TRUE(Ended(status)) << Err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
}

}  // namespace message_box

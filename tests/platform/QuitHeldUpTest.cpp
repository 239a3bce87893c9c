// A quit signal while the main thread is held up where its loop cannot take it (a step that never
// ends, an answer that never comes): the process still ends, keeping what can be kept from another
// thread, and says why. A main loop that keeps coming round is left to take the quit in its own
// time, and so is the game's own keeping as it ends, unless a quit comes while that hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Scratch.h"
#include "platform/Process.h"
#include "support/FileBytes.h"
#include "support/HangGuard.h"

namespace quit_held_up {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void Mark(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

// What the child keeps when its main thread is held up: a file, written from the watching thread.
void KeepAFile() { Mark(Env("FYQ_TEST_FOLDER") + "/kept"); }

// Longer than a held-up main thread is given.
constexpr int64_t kLongerMs = 4000;

int64_t OwnCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

// Works for longer than a held-up thread is given, counted in its own processor time: on a busy
// machine it takes longer still.
void WorkLong() {
    volatile uint64_t worked = 0;
    for (const int64_t start = OwnCpuMs(); OwnCpuMs() - start < kLongerMs;) worked = worked + 1;
}

// A process of its own at the far end of a local socket that the main thread then waits on: it
// works long before it answers, or stops (as a display server stopped with SIGSTOP) and never
// does. Its id is left in the folder for the test to end it. The socket the main thread reads.
int WaitedOnPeer(const std::string& folder, bool stops) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/peer.sock", folder.c_str());
    // Listening in a process of its own, so that the socket's peer is that process.
    const pid_t peer = fork();
    if (peer == 0) {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0)
            _exit(1);
        const int client = accept(listener, nullptr, nullptr);
        if (stops) raise(SIGSTOP);
        WorkLong();
        (void)!write(client, "a", 1);
        _exit(0);
    }
    std::FILE* file = std::fopen((folder + "/peer").c_str(), "w");
    if (file != nullptr) {
        std::fprintf(file, "%d\n", static_cast<int>(peer));
        std::fclose(file);
    }
    // Once it listens (a guard against a peer that never does, not a measure).
    const auto guard = fyqtest::HangGuardEnd();
    for (;;) {
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
        if (s >= 0) close(s);
        if (Clock::now() > guard) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The quit taken as the loop comes round again, the game's way out and its end.
[[noreturn]] void TakeTheQuitAndEnd(const std::string& folder) {
    while (plat::QuitSignalsCaught() == 0) {
        plat::MainLoopComesRound();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    plat::MainLoopComesRound();
    plat::MainThreadOnItsWayOut();
    EXPECT_TRUE(plat::KeepsAsTheGameEnds());
    Mark(folder + "/outlived");
    std::fflush(nullptr);
    _exit(0);
}

// The child: quit signals caught, its loop come round once, then held up as FYQ_TEST_HELD_UP says.
TEST(QuitHeldUpChild, DISABLED_IsHeldUpAfterItsStart) {
    const std::string folder = Env("FYQ_TEST_FOLDER");
    const std::string how = Env("FYQ_TEST_HELD_UP");
    plat::CatchQuitSignals();
    plat::KeepWhenHeldUp(KeepAFile);
    plat::MainLoopComesRound();
    if (how == "keeping") plat::KeepsAsTheGameEnds();
    if (how == "way-out") plat::MainThreadOnItsWayOut();
    if (how == "end-kept") {
        // The game kept all it keeps and ends with 3: then a library's work at exit waits without
        // end (a driver's cache writer that never gets its turn on a busy machine).
        plat::MainThreadOnItsWayOut();
        EXPECT_TRUE(plat::KeepsAsTheGameEnds());
        plat::GameEndKept(3);
    }
    // Those that wait on what is at work say they are ready as they begin to wait.
    const bool waitsOnWork = how == "working-peer" || how == "stopped-peer" || how == "working-thread";
    if (!waitsOnWork) Mark(folder + "/ready");
    if (how == "step") {
        // A step that never ends.
        volatile uint64_t spun = 0;
        for (;;) spun = spun + 1;
    }
    if (how == "answer" || how == "way-out" || how == "keeping" || how == "end-kept") {
        // An answer that never comes, on the way there or on the way out (or, claimed as the game
        // ends, keeping that never ends).
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        char byte = 0;
        (void)!read(ends[0], &byte, 1);
    }
    if (how == "working-peer" || how == "stopped-peer") {
        // It waits on another process's answer: one at work (a display server on a busy machine),
        // or one stopped.
        const int s = WaitedOnPeer(folder, how == "stopped-peer");
        ASSERT_GE(s, 0);
        Mark(folder + "/ready");
        char byte = 0;
        ASSERT_EQ(read(s, &byte, 1), 1);
        TakeTheQuitAndEnd(folder);
    }
    if (how == "working-thread") {
        // It waits on a worker of its own at work (the start's fonts, made beside the window).
        std::future<void> worked = std::async(std::launch::async, WorkLong);
        Mark(folder + "/ready");
        worked.get();
        TakeTheQuitAndEnd(folder);
    }
    if (how == "slow-frame") {
        // A busy machine: three threads that never rest share the main thread's one processor, and
        // the frame the quit comes in costs 1.5 s of the main thread's own time, some six of the
        // clock's. Its loop comes round then, and it ends by itself.
        cpu_set_t one;
        CPU_ZERO(&one);
        cpu_set_t mine;
        ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < 3; ++i) {
            busy.emplace_back([&stop] {
                volatile uint64_t spun = 0;
                while (!stop.load(std::memory_order_relaxed)) spun = spun + 1;
            });
        }
        while (plat::QuitSignalsCaught() == 0) {
            plat::MainLoopComesRound();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto ownMs = [] {
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            return int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
        };
        volatile uint64_t worked = 0;
        for (const int64_t start = ownMs(); ownMs() - start < 1500;) worked = worked + 1;
        plat::MainLoopComesRound();
        stop.store(true);
        for (std::thread& t : busy) t.join();
        plat::MainThreadOnItsWayOut();
        EXPECT_TRUE(plat::KeepsAsTheGameEnds());
        Mark(folder + "/outlived");
        std::fflush(nullptr);
        _exit(0);
    }
    if (how == "comes-round") {
        // Each longer than a held-up thread is given: the loop comes round while it waits for what
        // a quit waits for (a name's answer); then it sets out on the game's end and works its way
        // out slowly (a busy machine); then the game keeps what it keeps as it ends (a large
        // settings file on a slow disk); and it ends by itself.
        const auto longer = std::chrono::milliseconds(3500);
        Clock::time_point asked{};
        for (;;) {
            plat::MainLoopComesRound();
            if (plat::QuitSignalsCaught() > 0 && asked == Clock::time_point{}) asked = Clock::now();
            if (asked != Clock::time_point{} && Clock::now() - asked > longer) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        plat::MainThreadOnItsWayOut();
        volatile uint64_t worked = 0;
        for (const auto out = Clock::now(); Clock::now() - out < longer;) worked = worked + 1;
        EXPECT_TRUE(plat::KeepsAsTheGameEnds());
        std::this_thread::sleep_for(longer);
        Mark(folder + "/outlived");
        std::fflush(nullptr);
        _exit(0);
    }
}

struct ChildEnd {
    int code = -1;  // -1: killed at the guard, or ended by a signal
    std::string err;
};

// The child started held up as asked, sent SIGTERM once it is ready, and waited for (a guard
// against a hang, not a measure).
ChildEnd HeldUp(const std::string& folder, const std::string& how) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    if (child == 0) {
        setenv("FYQ_TEST_FOLDER", folder.c_str(), 1);
        setenv("FYQ_TEST_HELD_UP", how.c_str(), 1);
        std::freopen((folder + "/err.txt").c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execl(self.c_str(), self.c_str(), "--gtest_filter=QuitHeldUpChild.DISABLED_IsHeldUpAfterItsStart",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildEnd run;
    // Its held-up seconds are the ones the machine gives it: at a load of many times the
    // processors, a minute of the clock may hold only a few of them.
    const auto guard = Clock::now() + 2 * fyqtest::HangGuard();
    int status = 0;
    bool signalled = false;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > guard) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        if (!signalled && fs::exists(folder + "/ready")) {
            kill(child, SIGTERM);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.err = fyqtest::ReadAll(folder + "/err.txt");
    // A peer it waited on (stopped, it would stay so) is let go.
    const std::string peer = fyqtest::ReadAll(folder + "/peer");
    if (!peer.empty() && std::atoi(peer.c_str()) > 0) {
        kill(std::atoi(peer.c_str()), SIGKILL);
        kill(std::atoi(peer.c_str()), SIGCONT);
    }
    return run;
}

TEST(QuitHeldUp, TheProcessEndsKeepingWhatCanBeKeptFromAnotherThread) {
    // A peer process that was stopped holds the main thread still as much as an answer that never
    // comes.
    for (const char* how : {"step", "answer", "way-out", "stopped-peer"}) {
        SCOPED_TRACE(how);
        fyqtest::Scratch scratch;
        const ChildEnd run = HeldUp(scratch.Path(), how);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("Asked to quit, and the game was held up for 3 seconds without coming to it"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(fs::exists(scratch.Path() + "/kept")) << "nothing was kept:\n" << run.err;
    }
}

// The quit waits with the loop coming round, the way out is slow, and so is the keeping as the game
// ends: none of them is cut short.
TEST(QuitHeldUp, ALoopThatComesRoundASlowWayOutAndTheKeepingAsTheGameEndsTakeTheTimeTheyNeed) {
    fyqtest::Scratch scratch;
    const ChildEnd run = HeldUp(scratch.Path(), "comes-round");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(scratch.Path() + "/outlived")) << "ended from outside:\n" << run.err;
    EXPECT_FALSE(fs::exists(scratch.Path() + "/kept")) << run.err;
}

// The frame the quit comes in runs long only because the machine is busy: the time the main thread
// waits its turn for the processor is not the game's, and the loop that comes round takes the quit.
TEST(QuitHeldUp, AFrameSlowedByABusyMachineIsNotHeldUp) {
    fyqtest::Scratch scratch;
    const ChildEnd run = HeldUp(scratch.Path(), "slow-frame");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(scratch.Path() + "/outlived")) << "ended from outside:\n" << run.err;
    EXPECT_FALSE(fs::exists(scratch.Path() + "/kept")) << run.err;
}

// The main thread waits longer than a held-up one is given on what is at work meanwhile: another
// process (a display server on a busy machine) or a worker of its own. That is the machine's
// pace, not a hold-up: the answer comes, the loop comes round and takes the quit.
TEST(QuitHeldUp, AWaitOnWhatIsAtWorkIsNotHeldUp) {
    for (const char* how : {"working-peer", "working-thread"}) {
        SCOPED_TRACE(how);
        fyqtest::Scratch scratch;
        const ChildEnd run = HeldUp(scratch.Path(), how);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(fs::exists(scratch.Path() + "/outlived")) << "ended from outside:\n" << run.err;
        EXPECT_FALSE(fs::exists(scratch.Path() + "/kept")) << run.err;
    }
}

// The game keeps what it keeps as it ends, and that hangs (a lock, a file that takes no more): a
// quit that comes then ends it within a few seconds, without keeping anything a second time from
// another thread.
TEST(QuitHeldUp, AQuitWhileTheKeepingAsTheGameEndsHangsEndsIt) {
    fyqtest::Scratch scratch;
    const ChildEnd run = HeldUp(scratch.Path(), "keeping");
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("Keeping what the game keeps as it ends took too long"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.Path() + "/kept")) << "kept twice:\n" << run.err;
}

// All the game keeps is kept and its code is set, and then the system's own work at exit hangs: a
// quit ends it a few seconds later with the game's code, keeping nothing again.
TEST(QuitHeldUp, AQuitOnceAllIsKeptEndsWithTheGamesOwnCode) {
    fyqtest::Scratch scratch;
    const ChildEnd run = HeldUp(scratch.Path(), "end-kept");
    EXPECT_EQ(run.code, 3) << run.err;
    EXPECT_NE(run.err.find("the system's own work at exit was held up after a quit"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.Path() + "/kept")) << "kept twice:\n" << run.err;
}

}  // namespace quit_held_up

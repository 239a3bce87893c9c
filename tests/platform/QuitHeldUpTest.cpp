// A quit signal while the main thread is held up where its loop cannot take it (a step that never
// ends, an answer that never comes): the process still ends, keeping what can be kept from another
// thread, and says why. A main loop that keeps coming round is left to take the quit in its own
// time, and so is the game's own keeping as it ends, unless a quit comes while that hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Scratch.h"
#include "platform/Process.h"
#include "support/FileBytes.h"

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

// The child: quit signals caught, its loop come round once, then held up as FYQ_TEST_HELD_UP says.
TEST(QuitHeldUpChild, DISABLED_IsHeldUpAfterItsStart) {
    const std::string folder = Env("FYQ_TEST_FOLDER");
    const std::string how = Env("FYQ_TEST_HELD_UP");
    plat::CatchQuitSignals(KeepAFile);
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
    Mark(folder + "/ready");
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
    const auto guard = Clock::now() + std::chrono::seconds(60);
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
    return run;
}

TEST(QuitHeldUp, TheProcessEndsKeepingWhatCanBeKeptFromAnotherThread) {
    for (const char* how : {"step", "answer", "way-out"}) {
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

// The game in a child process: the parent starts a program (the built game, or this test program
// re-entered in one of its disabled tests) with the per-user folders of a scratch folder and its
// output in files there; the re-entered test starts the game as its own entry does.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Entry.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Process.h"

namespace fyqtest {

// The game this build made.
inline std::string BuiltGame() { return std::string(FYQ_BUILD_DIR) + "/quorvane"; }

// This test program, to be started again on one of its disabled tests.
inline std::string ThisTestProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

inline std::vector<std::string> OneDisabledTest(const std::string& name) {
    return {"--gtest_filter=" + name, "--gtest_also_run_disabled_tests"};
}

// Starts program with args in a child process: XDG_DATA_HOME and XDG_CONFIG_HOME in folder,
// no sound card, then the given variables; standard output and error to folder/out.txt and
// folder/err.txt. The child's id.
inline pid_t StartChild(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/cfg").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::freopen((folder + "/out.txt").c_str(), "w", stdout);
    std::freopen((folder + "/err.txt").c_str(), "w", stderr);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

inline void KillChild(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Whether the child has not ended yet; one that has is left for WaitChild to hear how it ended.
inline bool ChildRuns(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits for the child to end, at most until the deadline (a guard against a hang, not a measure):
// its exit code, or -1 when it was killed there or did not exit.
inline int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            KillChild(pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child already waited for elsewhere says nothing of how it ended.
    if (ended != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the child to end, at most until the deadline (a guard against a hang, not a measure):
// true, with its status as waitpid gives it, when it ended; one still running is left so.
inline bool WaitChildEnded(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits for two children that depend on each other (two sides of one session): each until the
// deadline, and once either has ended, the other only for the grace that is left it to end too.
// Their exit codes, -1 for one killed at its deadline.
inline void WaitBothChildren(pid_t first, int& firstExit, pid_t second, int& secondExit,
                             std::chrono::steady_clock::time_point deadline, std::chrono::seconds grace) {
    pid_t pids[2] = {first, second};
    int* exits[2] = {&firstExit, &secondExit};
    bool done[2] = {false, false};
    while (!done[0] || !done[1]) {
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            if (done[i] || waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
            done[i] = true;
            *exits[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            deadline = std::min(deadline, std::chrono::steady_clock::now() + grace);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            for (int i = 0; i < 2; ++i) {
                if (done[i]) continue;
                KillChild(pids[i]);
                *exits[i] = -1;
                done[i] = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// In the child: the game's start-up and loop with these command-line words (the program's name
// first); its exit code, with what it printed flushed.
inline int RunTheGame(const std::vector<std::string>& words) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    kept = words;
    args.clear();
    for (std::string& word : kept) args.push_back(word.data());
    plat::SetArgs(static_cast<int>(args.size()), args.data());
    const int code = wWinMain(nullptr);
    std::fflush(stdout);
    return code;
}

}  // namespace fyqtest

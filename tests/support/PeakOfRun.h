// The built game run as a child to its end, and the most memory it held on the way: the kernel's
// count of the child's peak resident set (wait4's ru_maxrss), its own and no other process's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"

extern char** environ;

namespace fyqtest {

struct PeakRun {
    bool started = false;
    bool killedAtGuard = false;
    int status = 0;
    int64_t peakKb = -1;
    std::string err;  // its standard error
};

// Runs args (args[0] the program) with these variables put before the process's own, its
// standard error in errPath; killed when it outlives guardSeconds (a guard, never a measure).
inline PeakRun RunForPeak(const std::vector<std::string>& args, const std::vector<std::string>& variables,
                          const std::string& errPath, int guardSeconds = 300) {
    std::vector<std::string> env = variables;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<std::string> words = args;
    std::vector<char*> argv, envp;
    for (std::string& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    PeakRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    run.started = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    struct rusage usage {};
    while (wait4(pid, &run.status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > until && !run.killedAtGuard) {
            run.killedAtGuard = true;
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.peakKb = usage.ru_maxrss;
    run.err = ReadAll(errPath);
    return run;
}

}  // namespace fyqtest

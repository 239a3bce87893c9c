// The built game run as a child to its end, and the most memory it held on the way: the kernel's
// count of the child's peak resident set (wait4's ru_maxrss), its own and no other process's.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"
#include "support/HangGuard.h"
#include "support/SpawnQuiet.h"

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
                          const std::string& errPath, int guardSeconds = HangGuardSeconds()) {
    std::vector<std::string> env = variables;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    PeakRun run;
    int error = 0;
    const pid_t pid = SpawnQuiet(args, env, errPath, error);
    if (pid == 0) return run;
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

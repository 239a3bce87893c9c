// The benchmarks' child processes: a program started with its output thrown away and some
// variables added to this process's environment, and the processor time a running child has used.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fyqbench {

// Starts args[0] with args; the variables of extraEnv win over this process's. 0 when it could
// not be started.
inline pid_t SpawnQuiet(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    // The first of a name is the one the child reads.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<std::string> words = args;
    std::vector<char*> envp, argv;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (std::string& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// The processor time a running child has used so far, every thread of it (those that ended too),
// in ms; -1 when it cannot be read.
inline double ChildCpuMs(pid_t pid) {
    clockid_t cpuClock;
    timespec used{};
    if (clock_getcpuclockid(pid, &cpuClock) != 0 || clock_gettime(cpuClock, &used) != 0) return -1.0;
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

// Waits, up to limit after started, for the child to write something into the file mark: the ms
// from started, or -1 when the time ran out or the child ended first (ended is set then, and the
// child is collected).
inline double WaitForMark(pid_t pid, const std::string& mark, std::chrono::steady_clock::time_point started,
                          std::chrono::seconds limit, bool& ended) {
    ended = false;
    struct stat st;
    while (std::chrono::steady_clock::now() - started < limit) {
        if (::stat(mark.c_str(), &st) == 0 && st.st_size > 0)
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            return -1.0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return -1.0;
}

}  // namespace fyqbench

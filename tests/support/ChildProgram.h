// A build of the game run as a child process with the built data folder and the per-user
// folders of a scratch folder; what it printed and how it ended.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/HangGuard.h"

namespace fyqtest {

struct ChildRun {
    int exitCode = -1;
    bool killedAtGuard = false;  // still running when the guard ran out
    std::string out;  // standard output
    std::string err;  // standard error
};

namespace detail {

inline std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

}  // namespace detail

// One variable of the environment the children inherit, set (or, given null, left as it is) for
// as long as this lives, then put back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value == nullptr) return;
        const char* was = std::getenv(name);
        had_ = was != nullptr;
        if (had_) was_ = was;
        set_ = true;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (!set_) return;
        if (had_) ::setenv(name_.c_str(), was_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string was_;
    bool had_ = false;
    bool set_ = false;
};

// A child that runs far longer than any test needs is killed, so that a hang fails its test
// instead of holding the whole run: the hang guard, never a measure of speed.
constexpr int kChildGuardSeconds = FYQ_HANG_GUARD_SECONDS;

// Runs program (the built game or a copy of it) with --data naming the build folder, or another
// data folder; the environment is this process's with the per-user folders moved into scratch.
inline ChildRun RunProgram(const std::string& program, const std::string& scratch, const std::vector<std::string>& args,
                           int guardSeconds = kChildGuardSeconds, const std::string& dataFolder = FYQ_BUILD_DIR) {
    std::string command = "XDG_DATA_HOME=" + detail::Quoted(scratch + "/data") + " XDG_CONFIG_HOME=" +
                          detail::Quoted(scratch + "/cfg") + " SDL_AUDIODRIVER=dummy timeout -s KILL " +
                          std::to_string(guardSeconds) + " " + detail::Quoted(program) + " --data " +
                          detail::Quoted(dataFolder);
    for (const std::string& arg : args) command += " " + detail::Quoted(arg);
    command += " >" + detail::Quoted(scratch + "/out.txt") + " 2>" + detail::Quoted(scratch + "/err.txt");
    ChildRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // timeout(1) answers 128 + 9 for a child it had to kill.
    run.killedAtGuard = run.exitCode == 137;
    run.out = ReadAll(scratch + "/out.txt");
    run.err = ReadAll(scratch + "/err.txt");
    return run;
}

// What follows head on the first line of a child's output that starts with it; "(no <head>line)"
// when none does.
inline std::string LineStarting(const std::string& out, const std::string& head) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
    return "(no " + head + "line)";
}

}  // namespace fyqtest

// The built game started as a player starts it, in a process of its own with the variables given
// in place of this process's own, and closed as a window is closed once its first main menu frame
// is drawn: the whole of a start and a quit, with the settings saved at exit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/HangGuard.h"
#include "support/ProcessMemory.h"
#include "support/SpawnQuiet.h"

extern char** environ;

namespace fyqtest {

struct Started {
    bool drew = false;       // the first main menu frame was drawn
    bool endedEarly = false;  // it ended before that
    int status = 0;          // as waitpid gave it
    // The game's memory when its first main menu frame was drawn, in KiB, from /proc: the most it
    // had held until then (VmHWM) and what it held (VmRSS); -1 when not read.
    int64_t peakKb = -1;
    int64_t residentKb = -1;
};

inline std::string HowItEnded(int status) {
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// Starts the game with these variables in place of the process's own, waits for the mark its first
// main menu frame writes (up to the hang guard: long enough for the sanitizer build on a busy
// machine), then closes it as a window is closed.
inline Started StartTheGame(const std::vector<std::string>& variables, const std::filesystem::path& mark,
                            const std::filesystem::path& log) {
    std::vector<std::string> env = variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // The driver's cache as a player's machine has it.
        bool replaced = name == "MESA_SHADER_CACHE_DISABLE" || name == "MESA_GLSL_CACHE_DISABLE" ||
                        name == "MESA_SHADER_CACHE_DIR" || name == "MESA_GLSL_CACHE_DIR";
        for (const std::string& v : variables) replaced = replaced || v.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    const std::string program = std::string(FYQ_BUILD_DIR) + "/quorvane";
    Started started;
    int spawned = 0;
    const pid_t pid = SpawnQuiet({program, "--data", FYQ_BUILD_DIR}, env, log.string(), spawned);
    EXPECT_EQ(spawned, 0) << "the game could not be started: " << std::strerror(spawned);
    if (spawned != 0) return started;
    WaitUntil([&] {
        struct stat st;
        started.drew = ::stat(mark.c_str(), &st) == 0 && st.st_size > 0;
        started.endedEarly = !started.drew && waitpid(pid, &started.status, WNOHANG) == pid;
        return started.drew || started.endedEarly;
    }, std::chrono::milliseconds(5));
    if (started.endedEarly) return started;
    if (started.drew) {
        started.peakKb = ProcessStatusKb(pid, "VmHWM");
        started.residentKb = ProcessStatusKb(pid, "VmRSS");
    }
    ::kill(pid, SIGTERM);
    waitpid(pid, &started.status, 0);
    return started;
}

// The same with the per-user folders (and HOME, and the caches) of a home folder given, no sound
// card, and the mark written in the home folder; what it said goes to log.
inline Started StartTheGameIn(const std::filesystem::path& home, const std::filesystem::path& log) {
    const std::filesystem::path mark = home / "first-menu-mark.txt";
    std::filesystem::remove(mark);
    return StartTheGame({"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                         "XDG_CONFIG_HOME=" + (home / "cfg").string(), "XDG_DATA_HOME=" + (home / "data").string(),
                         "SDL_AUDIODRIVER=dummy", "FYQ_STARTUP_MARK=" + mark.string()},
                        mark, log);
}

}  // namespace fyqtest

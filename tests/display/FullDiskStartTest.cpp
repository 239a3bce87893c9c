// The built game started as a player starts it, on a disk with no room left (a full tmpfs holds
// the home, cache, settings and data folders): it opens its window and draws its main menu, and
// tells the player that their settings cannot be saved, rather than dying inside the GL driver,
// whose shader cache would be mapped in the full cache folder.
#include <gtest/gtest.h>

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

#include "support/AppTestSupport.h"
#include "support/TmpfsFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Started {
    bool drew = false;       // the first main menu frame was drawn
    bool endedEarly = false;  // it ended before that
    int status = 0;          // as waitpid gave it
};

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// Starts the game with these variables in place of the process's own, waits (up to 60 s) for the
// mark its first main menu frame writes, then closes it as a window is closed.
Started StartTheGame(const std::vector<std::string>& variables, const fs::path& mark, const fs::path& log) {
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
    std::vector<std::string> args = {program, "--data", FYQ_BUILD_DIR};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Started started;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "the game could not be started: " << std::strerror(spawned);
    if (spawned != 0) return started;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        struct stat st;
        if (::stat(mark.c_str(), &st) == 0 && st.st_size > 0) {
            started.drew = true;
            break;
        }
        if (waitpid(pid, &started.status, WNOHANG) == pid) {
            started.endedEarly = true;
            return started;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGTERM);
    waitpid(pid, &started.status, 0);
    return started;
}

TEST(FullDisk, TheGameStartsAndSaysItsSettingsCannotBeSaved) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("full-disk");
    test_support::TmpfsFolder disk(scratch, "disk", 512);
    ASSERT_TMPFS_MOUNTED(disk);
    const fs::path home = disk.Path();
    for (const char* folder : {"cache", "cfg", "data"}) fs::create_directories(home / folder);
    disk.Fill();
    const fs::path mark = scratch / "mark.txt";
    const fs::path log = scratch / "err.txt";

    const Started run = StartTheGame({"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                                      "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                      "XDG_DATA_HOME=" + (home / "data").string(), "SDL_AUDIODRIVER=dummy",
                                      "FYQ_STARTUP_MARK=" + mark.string()},
                                     mark, log);
    const std::string said = fyqtest::ReadAll(log.string());
    EXPECT_FALSE(run.endedEarly) << "the game " << HowItEnded(run.status) << " before its first menu; it said:\n"
                                 << said;
    EXPECT_TRUE(run.drew) << "no main menu was drawn within a minute";
    EXPECT_TRUE(WIFEXITED(run.status)) << HowItEnded(run.status);
    EXPECT_NE(said.find("Your settings could not be saved: the disk is full."), std::string::npos) << said;
    EXPECT_NE(said.find("shader cache is off"), std::string::npos) << said;
}

}  // namespace

// An X server of the test's own, with or without openbox managing it: the window tests drive the
// game on it as a player's desktop has it, a manager that frames windows, shows them in full
// screen and gives the focus to a window that opens (so the game's can be left for another one),
// or a bare server where nothing does. The manager can die and start again under the game.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"
#include "support/HangGuard.h"

namespace fyqtest {

// Whether a program of this name is on the PATH.
inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Both stopped when this goes.
class ManagedDisplay {
public:
    explicit ManagedDisplay(std::string screen = "1600x1000x24") : screen_(std::move(screen)) {}
    ~ManagedDisplay() { StopBoth(); }
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;
    void StopBoth() {
        Stop(manager_);
        Stop(server_);
    }
    // The server and openbox on it; false with the reason when either could not be started.
    bool Start(const std::filesystem::path& folder, std::string& why) {
        if (!OnPath("openbox")) {
            why = "openbox is not installed (scripts/install-deps installs it)";
            return false;
        }
        return StartServer(why) && StartManager(folder, why);
    }
    // The server alone, with no manager.
    bool StartBare(std::string& why) { return StartServer(why); }
    // openbox (again), once it manages the screen; false with the reason when it does not.
    bool StartManager(const std::filesystem::path& folder, std::string& why) {
        const std::filesystem::path ready = folder / "openbox-ready";
        std::filesystem::remove(ready);
        manager_ = fork();
        if (manager_ == 0) {
            // Its configuration and caches in the scratch folder, never the user's.
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", folder.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder / "cfg").c_str(), 1);
            setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
            setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            std::freopen((folder / "openbox.txt").c_str(), "w", stdout);
            std::freopen((folder / "openbox.txt").c_str(), "a", stderr);
            const std::string startup = "touch '" + ready.string() + "'";
            execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // openbox runs its start-up command once it manages the screen.
        bool ended = false;
        const bool managing = WaitUntil([&] {
            int status = 0;
            ended = waitpid(manager_, &status, WNOHANG) == manager_;
            return ended || std::filesystem::exists(ready);
        }, std::chrono::milliseconds(20));
        if (ended) {
            manager_ = -1;
            why = "openbox ended at start: " + ReadAll((folder / "openbox.txt").string());
            return false;
        }
        if (!managing) {
            why = "openbox did not start managing the display within " + std::to_string(HangGuardSeconds()) + " s";
            return false;
        }
        return true;
    }
    // The manager killed, as a crash ends it: it puts nothing back.
    void KillManager() {
        if (manager_ <= 0) return;
        kill(manager_, SIGKILL);
        waitpid(manager_, nullptr, 0);
        manager_ = -1;
    }
    // The server ended under what runs on it: asked to end (SIGTERM, as at a logout) or killed
    // (SIGKILL, as a crash ends it).
    void EndServer(int signal) {
        if (server_ <= 0) return;
        kill(server_, signal);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
    // The screen's size and depth for the next start of the server.
    void Resize(std::string screen) { screen_ = std::move(screen); }
    std::string display;
    // Other words for the server at its next start, in place of -noreset ("-auth" and a file: it lets
    // in only clients that bring a credential the file holds, which a server that never resets does
    // not ask for).
    std::vector<std::string> serverArgs;
    // Where the server's own output goes at its next start (its audit of clients, when serverArgs
    // asks for one); nowhere when empty.
    std::string serverOutput;
    pid_t Manager() const { return manager_; }
    pid_t Server() const { return server_; }

private:
    bool StartServer(std::string& why) {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) {
            why = "no pipe for the X server's display number";
            return false;
        }
        server_ = fork();
        if (server_ == 0) {
            close(numberPipe[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            const int output = serverOutput.empty() ? -1 : open(serverOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(output >= 0 ? output : devNull, 2);
            const std::string fd = std::to_string(numberPipe[1]);
            std::vector<std::string> words{"Xvfb", "-displayfd", fd, "-screen", "0", screen_, "-nolisten", "tcp"};
            if (serverArgs.empty()) words.push_back("-noreset");
            words.insert(words.end(), serverArgs.begin(), serverArgs.end());
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(numberPipe[1]);
        // The server picks a free display and writes its number once it listens: the hang guard
        // against a server that never does (on a busy machine one took 15 s).
        std::string number;
        pollfd wait{numberPipe[0], POLLIN, 0};
        char c = 0;
        const int guardMs = HangGuardSeconds() * 1000;
        while (poll(&wait, 1, guardMs) == 1 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
        close(numberPipe[0]);
        if (number.empty()) {
            why = "the X server gave no display number within " + std::to_string(HangGuardSeconds()) + " s";
            return false;
        }
        display = ":" + number;
        return true;
    }
    static void Stop(pid_t& pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // One stopped (as a busy machine holds it) ends only once let run.
        kill(pid, SIGCONT);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string screen_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

}  // namespace fyqtest

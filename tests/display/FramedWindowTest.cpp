// The game under a window manager that draws a frame round its window (openbox, on an X server of
// the test's own): started three times with nothing changed between, and switched to full screen
// and back twice, the window keeps its size and place, and the size kept in the settings is the
// size the window is made at. The frame comes from the manager after the window is shown, so a
// size that counted it would grow by it at every start and every return from full screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"

namespace framed_window {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkF11 = 122;

// Whether a program of this name is on the PATH.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// An X server of its own with openbox managing it, both stopped when this goes.
class ManagedDisplay {
public:
    ~ManagedDisplay() { StopBoth(); }
    void StopBoth() {
        Stop(manager_);
        Stop(server_);
    }
    // False with the reason when either could not be started.
    bool Start(const fs::path& folder, std::string& why) {
        if (!OnPath("openbox")) {
            why = "openbox is not installed (scripts/install-deps installs it)";
            return false;
        }
        if (!StartServer(why)) return false;
        const fs::path ready = folder / "openbox-ready";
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
        const Clock::time_point guard = Clock::now() + std::chrono::seconds(30);
        while (!fs::exists(ready)) {
            int status = 0;
            if (waitpid(manager_, &status, WNOHANG) == manager_) {
                manager_ = -1;
                why = "openbox ended at start: " + fyqtest::ReadAll((folder / "openbox.txt").string());
                return false;
            }
            if (Clock::now() > guard) {
                why = "openbox did not start managing the display";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string display;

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
            dup2(devNull, 2);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        // The server picks a free display and writes its number once it listens.
        std::string number;
        pollfd wait{numberPipe[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
        close(numberPipe[0]);
        if (number.empty()) {
            why = "the X server gave no display number";
            return false;
        }
        display = ":" + number;
        return true;
    }
    static void Stop(pid_t& pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

// In the child: the real front end, watched each frame. Once the manager has framed the window
// (and the game has put it back, after full screen), it prints the window's inside size; then F11,
// as the player presses it, until the window fills the display, and F11 again until it is back in
// its frame, as often as FYQ_FULL_SCREEN_TRIPS says; then the window is closed as its close button
// closes it. Where the window stands is read from what the game keeps when it closes.
class WatchingFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit WatchingFrontEnd(IFrontEnd& real, int32_t trips) : ForwardingFrontEnd(real), trips_(trips) {}
    void Tick() override {
        real_.Tick();
        plat::Window* window = GameWindow();
        if (window == nullptr || done_) return;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window->FrameBorders(left, top, right, bottom);
        int32_t width = 0, height = 0;
        window->ClientSize(width, height);
        plat::ScreenRect display;
        if (!window->DisplayBounds(display)) return;
        const bool filling = width == display.width && height == display.height;
        if (askedFull_) {
            if (!IsFullScreen() || !filling) return;
            askedFull_ = false;
            plat::PostKeyDown(kVkF11);
            return;
        }
        // In its frame, at a size of its own: at the start, or back from full screen.
        if (IsFullScreen() || g_ViewHost.framing || top <= 0 || filling || !window->FrameSettled()) return;
        std::printf("%s %d %d\n", started_ ? "BACK" : "START", width, height);
        std::fflush(stdout);
        started_ = true;
        if (trips_-- > 0) {
            askedFull_ = true;
            plat::PostKeyDown(kVkF11);
            return;
        }
        done_ = true;
        plat::PostClose();
    }

private:
    int32_t trips_;
    bool started_ = false;
    bool askedFull_ = false;
    bool done_ = false;
};

TEST(FramedWindowChild, DISABLED_StartsTheGame) {
    const char* trips = std::getenv("FYQ_FULL_SCREEN_TRIPS");
    ASSERT_NE(trips, nullptr) << "started by the FramedWindow tests only";
    ConnectTheGame();
    static WatchingFrontEnd watched(FrontEnd(), std::atoi(trips));
    SetFrontEnd(&watched);
    // No server answers: the background checks fail at once, as on a machine without a network.
    const int code = fyqtest::RunTheGame(
        {"quorvane", "--data", FYQ_BUILD_DIR, "--server", plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    // Ended as the game ends: the settings are saved on the way out.
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

struct Placement {
    int32_t width = -1, height = -1, x = -1, y = -1;
};

// The sizes of the lines the child printed that begin with the word ("START w h").
std::vector<Placement> Lines(const std::string& out, const std::string& head) {
    std::vector<Placement> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head + " ", 0) != 0) continue;
        Placement p;
        std::istringstream(line.substr(head.size())) >> p.width >> p.height;
        found.push_back(p);
    }
    return found;
}

// The size and place the settings keep.
Placement Saved(const fs::path& settings) {
    Placement p;
    const nlohmann::json json = nlohmann::json::parse(fyqtest::ReadAll(settings.string()), nullptr, false);
    if (!json.is_object()) return p;
    p.width = json.value("Window_Width", -1);
    p.height = json.value("Window_Height", -1);
    p.x = json.value("Window_X", -1);
    p.y = json.value("Window_Y", -1);
    return p;
}

struct FramedWindow : ::testing::Test {
    fs::path folder;
    ManagedDisplay display;
    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("framed-window");
        std::string why;
        ASSERT_TRUE(display.Start(folder, why)) << why;
    }
    void TearDown() override {
        display.StopBoth();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The game started once on the managed display; what it printed.
    std::string Start(int32_t trips) {
        const pid_t child = fyqtest::StartChild(
            folder.string(), fyqtest::ThisTestProgram(),
            fyqtest::OneDisabledTest("FramedWindowChild.DISABLED_StartsTheGame"),
            {{"DISPLAY", display.display},
             {"SDL_VIDEODRIVER", "x11"},
             {"FYQ_FULL_SCREEN_TRIPS", std::to_string(trips)},
             {"XDG_CACHE_HOME", (folder / "cache").string()},
             {"TMPDIR", (folder / "tmp").string()}});
        fs::create_directories(folder / "tmp");
        const int code = fyqtest::WaitChild(child, Clock::now() + std::chrono::seconds(120));
        const std::string out = fyqtest::ReadAll((folder / "out.txt").string());
        EXPECT_EQ(code, 0) << "the game did not close as asked:\n"
                           << out << fyqtest::ReadAll((folder / "err.txt").string());
        return out;
    }
};

TEST_F(FramedWindow, StartsAndFullScreenRoundTripsLeaveTheWindowItsSizeAndPlace) {
    const fs::path settings = folder / "cfg" / "FYQ" / "settings.json";
    // A fresh machine's window, the smallest the game opens where its settings put it; and one
    // the player made larger and moved.
    const struct {
        const char* kept;  // the settings before the first start, none when empty
        Placement window;
    } cases[] = {{"", {640, 480, 100, 100}},
                 {R"({"Window_Width": 800, "Window_Height": 600, "Window_X": 300, "Window_Y": 200})",
                  {800, 600, 300, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        fs::remove_all(folder / "cfg");
        if (*c.kept != 0) {
            fs::create_directories(settings.parent_path());
            std::ofstream(settings) << c.kept << "\n";
        }
        const Placement& first = c.window;
        for (int32_t start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const int32_t trips = start == 3 ? 2 : 0;
            const std::string out = Start(trips);
            const std::vector<Placement> started = Lines(out, "START");
            ASSERT_EQ(started.size(), 1u) << out;
            EXPECT_EQ(started[0].width, first.width) << "the window grew at the start";
            EXPECT_EQ(started[0].height, first.height) << "the window grew at the start";
            const std::vector<Placement> back = Lines(out, "BACK");
            ASSERT_EQ(back.size(), size_t(trips)) << out;
            for (const Placement& b : back) {
                EXPECT_EQ(b.width, first.width) << "back from full screen at another size";
                EXPECT_EQ(b.height, first.height) << "back from full screen at another size";
            }
            // What is kept is the size the window is made at the next start, and where it was.
            const Placement saved = Saved(settings);
            EXPECT_EQ(saved.width, first.width) << "the settings keep another size";
            EXPECT_EQ(saved.height, first.height) << "the settings keep another size";
            EXPECT_EQ(saved.x, first.x) << "the window moved";
            EXPECT_EQ(saved.y, first.y) << "the window moved";
        }
    }
}

}  // namespace framed_window

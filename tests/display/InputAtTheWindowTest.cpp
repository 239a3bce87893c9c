// What reaches the game's window that the player did not do just then: a pointer resting where
// the window opens, a key held in another window as the game's window takes the focus, and the
// full-screen key held down and repeating. Each through the real game in a process of its own, on
// an X server of the test's own under a window manager, the keys and the pointer the X server's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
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
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainWindow.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"
#include "ui/UIKit.h"
#include "ui/UIScreen.h"

namespace input_at_the_window {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkF9 = 120;
constexpr int32_t kVkF11 = 122;

std::string Env(const char* name) { return std::getenv(name) != nullptr ? std::getenv(name) : ""; }

// The child's game, looked at as its loop goes round; what happens to it is FYQ_CASE's:
//   "rest"  the pointer rests at FYQ_POINTER (x y on the screen) as the window opens there; once
//           the main menu is shown, F11 takes the window to full screen and back FYQ_TRIPS
//           times, each waited for, and Enter is pressed;
//   "held"  another program's window takes the focus, Enter goes down there and is held while
//           the game's window is made the active one again; once the held key's repeats reach
//           the game it is let go, then pressed again;
//   "hold"  FYQ_KEY (xdotool's name: "F11", "alt+Return") is held down in the game's window
//           until the window has had FYQ_REPEATS repeats of it, then let go.
// Lines: UNDER (the main menu row under the pointer), FOCUS (the row focused as the main menu
// takes Enter), HELD (the state as the held key's repeats reach the game), STATE (the state the game
// went to from the main menu), SWITCHES (how often full screen was switched, once all settled),
// LATE (something awaited never came within the hang guard).
class WatchingFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit WatchingFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) { case_ = Env("FYQ_CASE"); }
    void Tick() override {
        real_.Tick();
        Watch();
    }
    // The row Enter acts on, as the main menu takes it.
    void KeyDown(int32_t key) override {
        if (key == kVkReturn && FrontEndState == kStateMainMenu) Say("FOCUS " + std::to_string(Focused()));
        real_.KeyDown(key);
    }
    // F9, pressed after the held key's release, is the test's own: once the game has taken it,
    // it has taken every press of the held key before it and the release, however far behind the
    // X server the game runs.
    bool BindingKey(int32_t key, bool repeat) override {
        if (key != kVkF9) return real_.BindingKey(key, repeat);
        markerTaken_ = true;
        return true;
    }
    // A window in the background draws no frames: it is looked at as the loop goes round.
    void PollPad() override {
        real_.PollPad();
        Watch();
    }

private:
    static void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    // xdotool on the game's display, its words after the program's name.
    static void Xdotool(const std::string& words) {
        if (std::system(("xdotool " + words + " > /dev/null").c_str()) != 0) Say("LATE xdotool " + words + " failed");
    }
    // The game's window, in a shell's words.
    static std::string OwnWindow() { return "$(xdotool search --pid " + std::to_string(getpid()) + " | head -n 1)"; }
    // Another program on the game's display, its output to the file; ended as the game closes.
    void Start(const std::vector<std::string>& words, const std::string& out) {
        const pid_t pid = fork();
        if (pid != 0) {
            others_.push_back(pid);
            return;
        }
        std::freopen(out.c_str(), "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    static bool Settled() {
        return !g_ViewHost.enteringFullscreen && !g_ViewHost.framing && !g_ViewHost.placing &&
               !g_ViewHost.fittingFrame;
    }
    // The main menu shown in the window the manager has framed, the window settled where the game
    // put it.
    static bool MenuShown(const plat::Window& window) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window.FrameBorders(left, top, right, bottom);
        plat::ScreenRect placed;
        return FrontEndState == kStateMainMenu && CurrentScreen() != nullptr && Settled() && top > 0 &&
               window.PlacedInside(placed) && WindowActive != 0;
    }
    static int32_t Focused() {
        const CUIWidget* widget = CurrentScreen() != nullptr ? CurrentScreen()->FocusedWidget() : nullptr;
        return widget != nullptr ? widget->id : 0;
    }
    // The main menu row at FYQ_POINTER, 0 for none.
    static int32_t RowUnderThePointer(const plat::Window& window) {
        int32_t x = 0, y = 0;
        std::istringstream(Env("FYQ_POINTER")) >> x >> y;
        plat::ScreenRect inside;
        window.PlacedInside(inside);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window.FrameBorders(left, top, right, bottom);
        const double scale = UILayoutScale(inside.width, inside.height);
        const int32_t index = CurrentScreen()->HitTest((x - inside.x - left) / scale, (y - inside.y - top) / scale);
        const CUIWidget* widget = CurrentScreen()->WidgetAt(index);
        return widget != nullptr ? widget->id : 0;
    }
    // How many presses of the held key (the first and its repeats) the window has had.
    int32_t PressesHeard() const {
        const std::string key = Env("FYQ_KEY");
        const std::string name = key.substr(key.rfind('+') + 1);
        std::istringstream events(fyqtest::ReadAll(heard_));
        int32_t presses = 0;
        bool press = false;
        for (std::string line; std::getline(events, line);) {
            if (line.rfind("Key", 0) == 0) press = line.rfind("KeyPress", 0) == 0;
            else if (press && line.find(", " + name + ")") != std::string::npos) ++presses;
        }
        return presses;
    }
    void Next() {
        ++step_;
        since_ = plat::TimeMs();
    }
    void Close() {
        done_ = true;
        for (const pid_t other : others_) {
            kill(other, SIGTERM);
            waitpid(other, nullptr, 0);
        }
        plat::PostClose();
    }
    void Watch() {
        plat::Window* window = GameWindow();
        if (window == nullptr || done_) return;
        if (IsFullScreen() != fullScreen_) {
            fullScreen_ = IsFullScreen();
            ++switches_;
        }
        if (plat::TimeMs() - since_ > fyqtest::HangGuardMs()) {
            Say("LATE at step " + std::to_string(step_));
            return Close();
        }
        if (step_ == 0) {
            if (!MenuShown(*window)) return;
            fullScreen_ = IsFullScreen();
            switches_ = 0;
            Next();
        }
        if (case_ == "rest") return Rest(*window);
        if (case_ == "held") return Held();
        if (case_ == "hold") return Hold();
        Say("LATE no such case: " + case_);
        Close();
    }
    void Rest(const plat::Window& window) {
        plat::ScreenRect placed, display;
        const bool shown = Settled() && window.PlacedInside(placed) && window.DisplayBounds(display);
        switch (step_) {
            case 1:
                Say("UNDER " + std::to_string(RowUnderThePointer(window)));
                start_ = placed;
                Next();
                return;
            case 2:
                if (trips_ < std::atoi(Env("FYQ_TRIPS").c_str())) {
                    Xdotool("key F11");
                    Next();
                    return;
                }
                // As the player presses it, to the window with the focus.
                Xdotool("key Return");
                step_ = 5;
                return;
            case 3:
                if (!IsFullScreen() || !shown || placed.width != display.width || placed.height != display.height) return;
                Xdotool("key F11");
                Next();
                return;
            case 4:
                if (IsFullScreen() || !shown || !(placed == start_)) return;
                ++trips_;
                step_ = 2;
                return;
            case 5:
                return SayWhereEnterWent();
        }
    }
    // Once Enter has taken the game from the main menu, where to (Quit ends the game, and nothing
    // more is said).
    void SayWhereEnterWent() {
        if (FrontEndState == kStateMainMenu) return;
        Say("STATE " + std::to_string(FrontEndState));
        Close();
    }
    void Held() {
        switch (step_) {
            case 1:
                // xmessage takes no key: Enter held there does nothing.
                Start({"xmessage", "-geometry", "+40+40", "another program"}, "/dev/null");
                Next();
                return;
            case 2:
                if (WindowActive != 0) return;
                Xdotool("keydown Return");
                Xdotool("windowactivate " + OwnWindow());
                Next();
                return;
            case 3:
                // The held key repeats into the window now: the game has heard it.
                if (WindowActive == 0 || !plat::IsKeyDown(kVkReturn)) return;
                Xdotool("key F9");
                Next();
                return;
            case 4:
                // Whatever of Return came before F9 has been taken.
                if (!markerTaken_) return;
                Say("HELD " + std::to_string(FrontEndState));
                Xdotool("keyup Return");
                Next();
                return;
            case 5:
                if (plat::IsKeyDown(kVkReturn)) return;
                Xdotool("key Return");
                Next();
                return;
            case 6:
                return SayWhereEnterWent();
        }
    }
    void Hold() {
        const std::string key = Env("FYQ_KEY");
        switch (step_) {
            case 1:
                // Another client hears the window's keys as the game does, and says so at once.
                heard_ = Env("FYQ_HEARD");
                Start({"sh", "-c", "exec xev -id " + OwnWindow() + " -event keyboard"}, heard_);
                Xdotool("keydown " + key);
                Next();
                return;
            case 2:
                if (PressesHeard() < 1 + std::atoi(Env("FYQ_REPEATS").c_str())) return;
                Xdotool("keyup " + key + " key F9");
                Next();
                return;
            case 3:
                if (!markerTaken_ || !Settled()) return;
                Say("SWITCHES " + std::to_string(switches_));
                return Close();
        }
    }

    std::string case_;
    int32_t step_ = 0;
    uint32_t since_ = plat::TimeMs();
    bool done_ = false;
    bool fullScreen_ = false;
    int32_t switches_ = 0;
    std::vector<pid_t> others_;
    plat::ScreenRect start_;
    int32_t trips_ = 0;
    std::string heard_;
    bool markerTaken_ = false;
};

TEST(InputAtTheWindowChild, DISABLED_StartsTheGame) {
    ASSERT_FALSE(Env("FYQ_CASE").empty()) << "started by the InputAtTheWindow tests only";
    ConnectTheGame();
    static WatchingFrontEnd watched(FrontEnd());
    SetFrontEnd(&watched);
    // No server answers: the background checks fail at once, as on a machine without a network.
    const int code = fyqtest::RunTheGame(
        {"quorvane", "--data", FYQ_BUILD_DIR, "--server", plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The lines the child printed that begin with the word, without it.
std::vector<std::string> Lines(const std::string& out, const std::string& head) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head + " ", 0) == 0) found.push_back(line.substr(head.size() + 1));
    return found;
}

struct InputAtTheWindow : ::testing::Test {
    fs::path folder;
    fyqtest::ManagedDisplay display;
    void SetUp() override {
        ASSERT_TRUE(fyqtest::OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";
        folder = fyqtest::MakeScratchFolder("input-at-the-window");
        std::string why;
        ASSERT_TRUE(display.Start(folder, why)) << why;
        // The smallest window, where the player last left it.
        fs::create_directories(folder / "cfg" / "FYQ");
        std::ofstream(folder / "cfg" / "FYQ" / "settings.json")
            << R"({"Window_Width": 640, "Window_Height": 480, "Window_X": 100, "Window_Y": 100, "Full_Screen": 0})"
            << "\n";
    }
    void TearDown() override {
        display.StopBoth();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // xdotool on the test's display.
    bool Xdotool(const std::string& words) const {
        return std::system(("DISPLAY=" + display.display + " xdotool " + words).c_str()) == 0;
    }
    // The game played through FYQ_CASE's case; what it printed once it ended.
    std::string Play(const std::string& which, std::vector<std::pair<std::string, std::string>> more = {}) {
        fs::create_directories(folder / "tmp");
        std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", display.display},
                                                                {"SDL_VIDEODRIVER", "x11"},
                                                                {"FYQ_CASE", which},
                                                                {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                                {"TMPDIR", (folder / "tmp").string()}};
        env.insert(env.end(), more.begin(), more.end());
        const pid_t child =
            fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                fyqtest::OneDisabledTest("InputAtTheWindowChild.DISABLED_StartsTheGame"), env);
        const int code = fyqtest::WaitChild(child, fyqtest::HangGuardEnd() + fyqtest::HangGuard());
        const std::string out = fyqtest::ReadAll((folder / "out.txt").string());
        EXPECT_EQ(code, 0) << "the game did not end as it should:\n" << out << fyqtest::ReadAll((folder / "err.txt").string());
        EXPECT_TRUE(Lines(out, "LATE").empty()) << out;
        return out;
    }
};

constexpr int32_t kPlay = 2;
constexpr int32_t kOptions = 3;
constexpr int32_t kAbout = 5;
constexpr int32_t kQuit = 19;

// The pointer left where the window will open, over a row below the first: the player's first
// Enter acts on the first row, as the menu opened, also once the window has been to full screen
// and back under the pointer.
TEST_F(InputAtTheWindow, APointerRestingWhereTheWindowOpensKeepsTheFocusOnTheFirstRow) {
    const struct {
        int32_t x, y;  // on the screen; the window's inside is at 101 120, framed
        int32_t row;
        int32_t trips;
    } cases[] = {{160, 505, kQuit, 0}, {160, 468, kAbout, 0}, {300, 433, kOptions, 0}, {160, 505, kQuit, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.trips > 0 ? ", after full screen and back" : ""));
        ASSERT_TRUE(Xdotool("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y)));
        const std::string out = Play("rest", {{"FYQ_POINTER", std::to_string(c.x) + " " + std::to_string(c.y)},
                                              {"FYQ_TRIPS", std::to_string(c.trips)}});
        ASSERT_EQ(Lines(out, "UNDER"), std::vector<std::string>{std::to_string(c.row)})
            << "the pointer is not where the test put it:\n" << out;
        EXPECT_EQ(Lines(out, "FOCUS"), std::vector<std::string>{std::to_string(kPlay)})
            << "the focus followed a pointer the player never moved:\n" << out;
        EXPECT_EQ(Lines(out, "STATE"), std::vector<std::string>{std::to_string(kStateLevelSelect)}) << out;
    }
}

// Enter held down in another program's window while the game's is made the active one: its
// repeats do nothing; let go and pressed again, it plays.
TEST_F(InputAtTheWindow, AKeyHeldAsTheWindowTakesTheFocusDoesNothingUntilPressedAgain) {
    ASSERT_TRUE(fyqtest::OnPath("xmessage")) << "xmessage is not installed (scripts/install-deps installs it)";
    const std::string out = Play("held");
    EXPECT_EQ(Lines(out, "HELD"), std::vector<std::string>{std::to_string(kStateMainMenu)}) << "the held key acted:\n" << out;
    EXPECT_EQ(Lines(out, "STATE"), std::vector<std::string>{std::to_string(kStateLevelSelect)}) << out;
}

// The full-screen key held down until the X server has repeated it: one switch, and the game
// keeps full screen.
TEST_F(InputAtTheWindow, HoldingTheFullScreenKeySwitchesOnce) {
    ASSERT_TRUE(fyqtest::OnPath("xev")) << "xev is not installed (scripts/install-deps installs it)";
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        const std::string out =
            Play("hold", {{"FYQ_KEY", key}, {"FYQ_REPEATS", "4"}, {"FYQ_HEARD", (folder / "heard.txt").string()}});
        EXPECT_EQ(Lines(out, "SWITCHES"), std::vector<std::string>{"1"}) << out;
        const nlohmann::json saved = nlohmann::json::parse(
            fyqtest::ReadAll((folder / "cfg" / "FYQ" / "settings.json").string()), nullptr, false);
        EXPECT_EQ(saved.value("Full_Screen", -1), 1) << out;
        // The next key starts windowed again.
        std::ofstream(folder / "cfg" / "FYQ" / "settings.json")
            << R"({"Window_Width": 640, "Window_Height": 480, "Window_X": 100, "Window_Y": 100, "Full_Screen": 0})"
            << "\n";
    }
}

}  // namespace input_at_the_window

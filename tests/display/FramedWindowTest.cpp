// The game under a window manager that draws a frame round its window (openbox, on an X server of
// the test's own): started three times with nothing changed between, and switched to full screen
// and back, slowly and quickly, the window keeps its size and place, and the size kept in the
// settings is the size the window is made at. The frame comes from the manager after the window is
// shown, so a size that counted it would grow by it at every start and every return from full
// screen. A manager on a busy machine carries out a switch late and in pieces: what it shows
// between is neither the player's size nor the game's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
#include "app/MainWindow.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Clock.h"
#include "platform/Events.h"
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
#include "world/World.h"

namespace framed_window {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkF11 = 122;
constexpr int32_t kVkReturn = 13;

using fyqtest::ManagedDisplay;

// A window manager on a machine that has other work: stopped for 10 ms at a time and let run for
// half a millisecond of the processor between, so it answers late, and what it does for one
// request is seen in pieces. Let run for good when this goes.
class BusyManager {
public:
    explicit BusyManager(pid_t manager) : manager_(manager) {
        if (manager_ > 0) thread_ = std::thread([this] { Run(); });
    }
    ~BusyManager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (manager_ > 0) kill(manager_, SIGCONT);
    }
    BusyManager(const BusyManager&) = delete;
    BusyManager& operator=(const BusyManager&) = delete;

private:
    void Run() {
        while (!stop_) {
            kill(manager_, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const uint64_t ran = RanNs();
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(20);
            kill(manager_, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            // On a machine busy already, half a millisecond may pass without the manager being given
            // the processor at all: while it wants it, it is let run until it has had its share.
            while (!stop_ && Clock::now() < until && WantsTheProcessor() && RanNs() - ran < 500000)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // The time the manager has spent on a processor, in nanoseconds.
    uint64_t RanNs() const {
        uint64_t ns = 0;
        std::ifstream(("/proc/" + std::to_string(manager_) + "/schedstat").c_str()) >> ns;
        return ns;
    }
    // Whether it is ready to run (not waiting for something to do).
    bool WantsTheProcessor() const {
        const std::string stat = fyqtest::ReadAll("/proc/" + std::to_string(manager_) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R';
    }
    pid_t manager_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A window's inside size and its frame's corner; or a size and place the settings keep.
struct Placement {
    int32_t width = -1, height = -1, x = -1, y = -1;
    bool operator==(const Placement&) const = default;
};

std::string Words(const Placement& p) {
    return std::to_string(p.width) + " " + std::to_string(p.height) + " " + std::to_string(p.x) + " " +
           std::to_string(p.y);
}

Placement FromWords(const std::string& words) {
    Placement p;
    std::istringstream(words) >> p.width >> p.height >> p.x >> p.y;
    return p;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// In the child: the real front end, watched each frame, in the menus and in a flown level, with
// the player's hands on the keys. The window is first waited for where the test says it belongs
// (START), then switched to full screen and back FYQ_TRIPS times: with FYQ_PACE empty each press
// waits until the window has switched, and each return until the window is back (BACK); else the
// presses come that many frames apart (the list taken in turn), and only the last return is waited
// for. FYQ_KEYS "both" makes every other press Alt+Enter. With FYQ_RESIZE the player drags the
// window to that size half a second after the first return. The window is held a second where it is, then
// closed as its close button closes it. At every frame the size and place the game would keep if
// it closed now is watched: any but the player's is said (KEPT); a window that does not get where
// it belongs within the hang guard of the last thing asked of it is said (LATE, with the step it was at: a
// guard against a window that never comes, long enough for the sanitizer build on a busy
// machine, where 20 s were seen to pass), and
// one that leaves it (MOVED). A run that pauses itself
// after a frame of a second or more (a machine busy enough stalls one) is said (PAUSED) and
// resumed, as the player would, so that the watching goes on; a game that draws nothing for 30 s
// is said (STILL) and the child ends there, rather than waiting for the parent's deadline.
class WatchingFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit WatchingFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {
        trips_ = std::atoi(Env("FYQ_TRIPS").c_str());
        std::istringstream pace(Env("FYQ_PACE"));
        for (int32_t frames = 0; pace >> frames;) pace_.push_back(frames);
        bothKeys_ = Env("FYQ_KEYS") == "both";
        window_ = FromWords(Env("FYQ_WINDOW"));
        kept_ = FromWords(Env("FYQ_KEPT"));
        std::istringstream(Env("FYQ_RESIZE")) >> resize_.width >> resize_.height;
    }
    void Tick() override {
        real_.Tick();
        Watch();
    }
    IUIOverlay* UpdateHud() override {
        IUIOverlay* hud = real_.UpdateHud();
        Watch();
        return hud;
    }
    void Pause() override {
        real_.Pause();
        if (RunPaused == 0) return;
        std::printf("PAUSED at step %u\n", static_cast<unsigned>(g_World.GetStep()));
        std::fflush(stdout);
        real_.Resume();
    }
    // Ends the child, saying what it last saw, when no frame has been watched for the hang guard.
    void WatchForStillness() {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                // The last frame's time is read before the clock: read after, a frame drawn in
                // between would put it ahead of the clock, and the difference would wrap round.
                const uint32_t last = lastFrameMs_.load();
                if (plat::TimeMs() - last < kStillMs) continue;
                std::printf("STILL for %u s after frame %lld: state %d, in play %d, paused %d, active %d\n",
                            kStillMs / 1000, static_cast<long long>(frame_), FrontEndState, InPlay, RunPaused,
                            WindowActive);
                std::fflush(stdout);
                std::_Exit(3);
            }
        }).detach();
    }

private:
    enum class Step { Start, Trips, Back, Resize, Hold, Done };

    static Placement Shown(const plat::Window& window) {
        const plat::ScreenRect outer = window.OuterRect();
        Placement p;
        window.InsideSize(p.width, p.height);
        p.x = outer.x;
        p.y = outer.y;
        return p;
    }
    // The same with the size the display gives the window, not the one SDL believes in (none
    // while it cannot be read, not wholly on the screen).
    static Placement OnDisplay(const plat::Window& window) {
        Placement p = Shown(window);
        plat::PixelRows pixels;
        if (!window.ReadShownPicture(pixels, p.width, p.height)) p.width = p.height = -1;
        return p;
    }
    // Windowed, in the manager's frame, and where it belongs; its size as the display has it too.
    bool Placed(const plat::Window& window) const {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window.FrameBorders(left, top, right, bottom);
        return !IsFullScreen() && top > 0 && Shown(window) == window_;
    }
    static bool Filling(const plat::Window& window) {
        int32_t width = 0, height = 0;
        window.ClientSize(width, height);
        plat::ScreenRect display;
        return window.DisplayBounds(display) && width == display.width && height == display.height;
    }
    void Say(const std::string& what, const Placement& p) {
        std::printf("%s %s\n", what.c_str(), Words(p).c_str());
        std::fflush(stdout);
    }
    void Press() {
        if (bothKeys_ && presses_ % 2 == 1) {
            plat::Msg key;
            key.id = plat::kMsgSysKeyDown;
            key.vk = kVkReturn;
            key.alt = true;
            MainWndProc(key);
        } else {
            plat::PostKeyDown(kVkF11);
        }
        ++presses_;
    }
    const char* StepName() const {
        switch (step_) {
            case Step::Start: return "start";
            case Step::Trips: return "trips";
            case Step::Back: return "back";
            case Step::Resize: return "resize";
            case Step::Hold: return "hold";
            case Step::Done: return "done";
        }
        return "";
    }
    void GoTo(Step step) {
        step_ = step;
        since_ = plat::TimeMs();
        stepFrame_ = frame_;
    }
    void Watch() {
        plat::Window* window = GameWindow();
        if (window == nullptr || step_ == Step::Done || g_ViewHost.placement == nullptr) return;
        ++frame_;
        lastFrameMs_ = plat::TimeMs();
        const WindowPlacement& k = *g_ViewHost.placement;
        const Placement kept{k.width, k.height, k.x, k.y};
        // Until the game has taken the player's drag, it keeps the size from before.
        if (step_ != Step::Resize && !(kept == kept_) && !(kept == lastKept_)) Say("KEPT", kept);
        lastKept_ = kept;
        if (plat::TimeMs() - since_ > fyqtest::HangGuardMs() && step_ != Step::Hold) {
            Say(std::string("LATE (") + StepName() + ")", OnDisplay(*window));
            step_ = Step::Done;
            plat::PostClose();
            return;
        }
        switch (step_) {
            case Step::Start:
                if (!Placed(*window)) return;
                Say("START", Shown(*window));
                GoTo(trips_ > 0 ? Step::Trips : Step::Hold);
                return;
            case Step::Trips:
                if (pace_.empty()) {
                    // A press to full screen, and one back once it fills the display.
                    if (presses_ % 2 == 0) {
                        Press();
                        since_ = plat::TimeMs();
                    } else if (IsFullScreen() && Filling(*window)) {
                        Press();
                        GoTo(Step::Back);
                    }
                    return;
                }
                if (frame_ < nextPress_) return;
                Press();
                // Each press has its own time to be answered: a slow machine takes longer over the
                // frames between them, not over any one of them.
                since_ = plat::TimeMs();
                nextPress_ = frame_ + pace_[size_t(presses_) % pace_.size()];
                if (presses_ == 2 * trips_) GoTo(Step::Back);
                return;
            case Step::Back:
                // Where SDL believes it is, and the display shows it so.
                if (!Placed(*window) || !(OnDisplay(*window) == window_)) return;
                Say("BACK", OnDisplay(*window));
                if (resize_.width > 0) GoTo(Step::Resize);
                else GoTo(presses_ < 2 * trips_ ? Step::Trips : Step::Hold);
                return;
            case Step::Resize:
                // The player takes half a second to reach for the frame.
                if (frame_ - stepFrame_ < 30) return;
                if (window_.width != resize_.width) {
                    // The player's drag: a resize the game did not ask for.
                    window->PlaceInside(window_.x, window_.y, resize_.width, resize_.height);
                    window_.width = kept_.width = resize_.width;
                    window_.height = kept_.height = resize_.height;
                }
                if (kept == kept_) GoTo(presses_ < 2 * trips_ ? Step::Trips : Step::Hold);
                return;
            case Step::Hold:
                if (!Placed(*window) || (frame_ - stepFrame_ >= 60 && !(OnDisplay(*window) == window_))) {
                    Say("MOVED", OnDisplay(*window));
                    step_ = Step::Done;
                    plat::PostClose();
                    return;
                }
                if (frame_ - stepFrame_ < 60) return;
                step_ = Step::Done;
                plat::PostClose();
                return;
            case Step::Done:
                return;
        }
    }

    int32_t trips_ = 0;
    std::vector<int32_t> pace_;
    bool bothKeys_ = false;
    Placement window_, kept_, lastKept_, resize_;
    Step step_ = Step::Start;
    int32_t presses_ = 0;
    int64_t frame_ = 0;
    int64_t stepFrame_ = 0;
    int64_t nextPress_ = 0;
    uint32_t since_ = plat::TimeMs();
    // Frames come many times a second while the game is up, and for as long as the closing takes.
    static inline const uint32_t kStillMs = fyqtest::HangGuardMs();
    std::atomic<uint32_t> lastFrameMs_{plat::TimeMs()};
};

TEST(FramedWindowChild, DISABLED_StartsTheGame) {
    ASSERT_FALSE(Env("FYQ_WINDOW").empty()) << "started by the FramedWindow tests only";
    ConnectTheGame();
    static WatchingFrontEnd watched(FrontEnd());
    SetFrontEnd(&watched);
    watched.WatchForStillness();
    // No server answers: the background checks fail at once, as on a machine without a network.
    std::vector<std::string> words = {"quorvane", "--data", FYQ_BUILD_DIR, "--server",
                                      plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())};
    if (!Env("FYQ_LEVEL").empty()) words.insert(words.end(), {"--level", Env("FYQ_LEVEL")});
    const int code = fyqtest::RunTheGame(words);
    // Ended as the game ends: the settings are saved on the way out.
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The places in the lines the child printed that begin with the word ("START w h x y").
std::vector<Placement> Lines(const std::string& out, const std::string& head) {
    std::vector<Placement> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head + " ", 0) == 0) found.push_back(FromWords(line.substr(head.size() + 1)));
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

// What the player does in one start of the game.
struct Hands {
    int32_t trips = 0;
    const char* pace = "";  // frames between presses; empty: each waits for the switch before
    const char* keys = "F11";
    const char* level = "";  // flown from the start when named
    Placement resize;        // dragged to after the first return
};

struct FramedWindow : ::testing::Test {
    fs::path folder;
    fs::path settings;
    ManagedDisplay display;
    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("framed-window");
        settings = folder / "cfg" / "FYQ" / "settings.json";
        std::string why;
        ASSERT_TRUE(display.Start(folder, why)) << why;
    }
    void TearDown() override {
        display.StopBoth();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The settings before the first start; none when empty.
    void Keep(const char* kept) {
        fs::remove_all(folder / "cfg");
        if (*kept == 0) return;
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << kept << "\n";
    }
    // The game started once on the managed display, the window expected where `window` says and
    // the settings to keep `kept`; what it printed.
    std::string Start(const Hands& hands, const Placement& window, const Placement& kept) {
        const pid_t child = fyqtest::StartChild(
            folder.string(), fyqtest::ThisTestProgram(),
            fyqtest::OneDisabledTest("FramedWindowChild.DISABLED_StartsTheGame"),
            {{"DISPLAY", display.display},
             {"SDL_VIDEODRIVER", "x11"},
             {"FYQ_TRIPS", std::to_string(hands.trips)},
             {"FYQ_PACE", hands.pace},
             {"FYQ_KEYS", hands.keys},
             {"FYQ_LEVEL", hands.level},
             {"FYQ_WINDOW", Words(window)},
             {"FYQ_KEPT", Words(kept)},
             {"FYQ_RESIZE", hands.resize.width > 0 ? Words(hands.resize) : ""},
             {"XDG_CACHE_HOME", (folder / "cache").string()},
             {"TMPDIR", (folder / "tmp").string()}});
        fs::create_directories(folder / "tmp");
        // The child's own waits are each held to the hang guard: its whole run, twice that.
        const int code = fyqtest::WaitChild(child, fyqtest::HangGuardEnd() + fyqtest::HangGuard());
        const std::string out = fyqtest::ReadAll((folder / "out.txt").string());
        EXPECT_EQ(code, 0) << "the game did not close as asked:\n"
                           << out << fyqtest::ReadAll((folder / "err.txt").string());
        return out;
    }
    // The window came where it belongs at the start and after every return, stayed there, and
    // the game never kept any size or place but the player's, nor wrote another.
    void ExpectHeld(const std::string& out, const Hands& hands, const Placement& window, const Placement& kept) {
        EXPECT_EQ(Lines(out, "START").size(), 1u) << "the window never came where it belongs:\n" << out;
        EXPECT_TRUE(Lines(out, "LATE").empty()) << "the window never came where it belongs:\n" << out;
        EXPECT_TRUE(Lines(out, "MOVED").empty()) << "the window left its place:\n" << out;
        EXPECT_TRUE(Lines(out, "KEPT").empty()) << "the game kept a size or place the player never chose:\n" << out;
        const std::vector<Placement> back = Lines(out, "BACK");
        const size_t returns = hands.trips == 0 ? 0 : (*hands.pace == 0 ? size_t(hands.trips) : 1u);
        EXPECT_EQ(back.size(), returns) << out;
        Placement last = window;
        if (hands.resize.width > 0) last.width = hands.resize.width, last.height = hands.resize.height;
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(Words(back[i]), Words(i == 0 ? window : last)) << "back from full screen elsewhere:\n" << out;
        Placement keptLast = kept;
        if (hands.resize.width > 0) keptLast.width = hands.resize.width, keptLast.height = hands.resize.height;
        EXPECT_EQ(Words(Saved(settings)), Words(keptLast)) << "the settings keep another size or place";
    }
};

TEST_F(FramedWindow, StartsAndFullScreenRoundTripsLeaveTheWindowItsSizeAndPlace) {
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
        Keep(c.kept);
        for (int32_t start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            // What is kept is the size the window is made at the next start, and where it was.
            Hands hands;
            hands.trips = start == 3 ? 2 : 0;
            ExpectHeld(Start(hands, c.window, c.window), hands, c.window, c.window);
        }
    }
}

TEST_F(FramedWindow, QuickRoundTripsOnABusyMachineGiveBackTheSizeAndPlaceAndKeepOnlyThePlayers) {
    // The manager answers late and in pieces all through. Presses a second apart, then quick
    // ones and double presses (a few frames apart) with F11 and Alt+Enter in turn, then quick
    // ones while a level narrower than the window the player chose is flown (the window is as
    // wide as the level, the settings keep the player's width), then a drag between two returns.
    const char* small = R"({"Window_Width": 640, "Window_Height": 480, "Window_X": 100, "Window_Y": 100})";
    const char* wide = R"({"Window_Width": 1580, "Window_Height": 900, "Window_X": 5, "Window_Y": 40})";
    const struct {
        const char* name;
        const char* kept;
        Hands hands;
        Placement window, keeps;
    } cases[] = {
        {"a second apart", small, {3, "60"}, {640, 480, 100, 100}, {640, 480, 100, 100}},
        {"quick and double", small, {6, "18 2 30 1 6 40 3 12", "both"}, {640, 480, 100, 100}, {640, 480, 100, 100}},
        {"a level flown", wide, {4, "24 3 12", "F11", "canyon"}, {1536, 900, 5, 40}, {1580, 900, 5, 40}},
        {"a drag between", small, {2, "", "F11", "", {900, 700}}, {640, 480, 100, 100}, {640, 480, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keep(c.kept);
        BusyManager busy(display.Manager());
        ExpectHeld(Start(c.hands, c.window, c.keeps), c.hands, c.window, c.keeps);
    }
}

}  // namespace framed_window

// The game's window as a player's desktop treats it: full screen on an X server with no window
// manager, a manager that dies under a full-screen game and comes back, one too busy to answer
// the player's presses, one that ends, a pointer resting in the window while it changes size, a
// place kept near the display's edge, a full-screen start on a level narrower than the player's
// window, the window destroyed by another program, and no display at all. Each through the real
// game in a process of its own.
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
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainWindow.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "screens/OptionsScreen.h"
#include "support/AppTestSupport.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/StartedGame.h"
#include "support/ManagedDisplay.h"
#include "ui/UIKit.h"

namespace players_window {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkF11 = 122;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkPageDown = 34;
constexpr int32_t kVkUp = 38;
constexpr int32_t kVkDown = 40;

// A word the test hands the child; empty when not given.
std::string Env(const char* name) { return std::getenv(name) != nullptr ? std::getenv(name) : ""; }

// The child's game, looked at after each of its frames; what the player does in it is FYQ_CASE's:
//   "cover"   full screen (F11, or Alt+Enter with FYQ_KEYS "alt") and back;
//   "dies"    full screen, the manager killed, back, and the manager started again by the test;
//   "pointer" the pointer at rest in the window, the focus on Options' "Full screen", full screen and back;
//   "edge"    the window waited for in its frame (said UNFRAMED once it is shown and settled
//             with none, for a manager the test starts after the game);
//   "script"  FYQ_SCRIPT's words in turn, each waiting for what it says before the next:
//             "stop" and "go" stop the manager (a machine too busy to let it run) and let it run
//             again, "end" ends it as it is asked to end (not killed), "f11" is a press (taken
//             before the next look), "full" waits until the window fills the display, "back"
//             until it is windowed where FYQ_PLACE says (the frame's corner and the inside's
//             size), "move" moves the window 40 right and 30 down (as the manager's keys or
//             another program move it) and waits until the game keeps the new place, "settled"
//             waits until the window is as the game says it is and says which (STATE full or
//             windowed), "gone" has another program destroy the window once the display server
//             has carried out all the game asked of it (the game is then left to end by itself),
//             "f11-gone-f11" queues two presses at once and destroys the window between them: after
//             the game has taken the first, before it takes the second (from there on the window is
//             looked at on every pass of the loop). At every look the place and size the game
//             would keep if it closed now is held against FYQ_KEPT (x y w h): any other is said
//             (KEPT).
// Lines: START (the window shown where the game put it: outer x y w h, inside w h), FULL (the
// display shows the window at that size), BACK (where it came back to), GONE (the manager was
// killed), FOCUS (the Options' focus left the switch), DESTROYED (the display server has the window
// no more), LATE (something awaited never came within the hang guard: a guard against a window
// that never comes, never a measure; on a busy machine a start alone was seen to take 83 s).
class WatchingFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit WatchingFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {
        case_ = Env("FYQ_CASE");
        altEnter_ = Env("FYQ_KEYS") == "alt";
        std::istringstream words(Env("FYQ_SCRIPT"));
        for (std::string word; words >> word;) script_.push_back(word);
        std::istringstream(Env("FYQ_PLACE")) >> place_.x >> place_.y >> place_.width >> place_.height;
        std::istringstream(Env("FYQ_KEPT")) >> kept_.x >> kept_.y >> kept_.width >> kept_.height;
    }
    void Tick() override {
        real_.Tick();
        Watch();
    }
    void MouseMove(int32_t x, int32_t y) override {
        real_.MouseMove(x, y);
        pointerHeard_ = true;
    }
    // A window in the background draws no frames (the game waits for the system's events), nor
    // does a paused run tick a screen (a busy machine's stalled frame pauses it): it is looked at
    // as the loop goes round.
    void PollPad() override {
        real_.PollPad();
        if (WindowActive == 0 || (InPlay != 0 && RunPaused != 0) || everyPass_) Watch();
    }
    // A level flown shows no screen: the window is looked at as its frames are drawn.
    IUIOverlay* UpdateHud() override {
        IUIOverlay* hud = real_.UpdateHud();
        Watch();
        return hud;
    }

private:
    static void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    static std::string Rect(const plat::ScreenRect& r) {
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height);
    }
    void Press(int32_t vk) {
        plat::Msg key;
        key.vk = vk;
        if (vk == kVkF11 && altEnter_) {
            key.id = plat::kMsgSysKeyDown;
            key.vk = kVkReturn;
            key.alt = true;
            MainWndProc(key);
            return;
        }
        plat::PostKeyDown(vk);
    }
    // Where the window is and how large, as the display server has it.
    static bool OnDisplay(const plat::Window& window, plat::ScreenRect& placed) {
        plat::PixelRows pixels;
        int32_t width = 0, height = 0;
        if (!window.PlacedInside(placed) || !window.ReadShownPicture(pixels, width, height)) return false;
        return width == placed.width && height == placed.height;
    }
    static bool Settled() {
        return !g_ViewHost.enteringFullscreen && !g_ViewHost.framing && !g_ViewHost.placing &&
               !g_ViewHost.fittingFrame;
    }
    static bool Filling(const plat::Window& window) {
        plat::ScreenRect placed, display;
        return IsFullScreen() && Settled() && OnDisplay(window, placed) && window.DisplayBounds(display) &&
               placed.width == display.width && placed.height == display.height;
    }
    // Windowed, settled, and shown where it was at the start.
    bool Back(const plat::Window& window) const {
        plat::ScreenRect placed;
        return !IsFullScreen() && Settled() && OnDisplay(window, placed) && placed == start_;
    }
    static bool Framed(const plat::Window& window) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window.FrameBorders(left, top, right, bottom);
        return top > 0;
    }
    static int32_t FocusedOption() {
        return OptionsScreen.FocusedWidget() != nullptr ? OptionsScreen.FocusedWidget()->id : 0;
    }
    // The pointer rested where "Low detail" will be once the window fills the display (where the
    // player happened to leave it), and the focus put back on "Full screen" with the keys.
    static void RestPointer(const plat::Window& window) {
        const CUIWidget* widget = OptionsScreen.WidgetById(kOptionLowDetail);
        plat::ScreenRect display;
        window.DisplayBounds(display);
        const double scale = UILayoutScale(display.width, display.height);
        const UIRect r = OptionsScreen.DisplayRect(*widget);
        plat::ScreenRect inside;
        window.PlacedInside(inside);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        window.FrameBorders(left, top, right, bottom);
        const int32_t x = inside.x + left + UIRound((r.x + r.w / 2) * scale);
        const int32_t y = inside.y + top + UIRound((r.y + r.h / 2) * scale);
        const std::string move = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
        pointerHeard_ = false;
        if (std::system(move.c_str()) != 0) Say("LATE xdotool could not move the pointer");
    }
    bool Late() const { return plat::TimeMs() - since_ > fyqtest::HangGuardMs(); }
    void Next() {
        ++step_;
        since_ = plat::TimeMs();
        stepFrame_ = frame_;
    }
    void Close() {
        done_ = true;
        plat::PostClose();
    }
    void Watch() {
        plat::Window* window = GameWindow();
        if (window == nullptr || done_) return;
        ++frame_;
        if (Late()) {
            plat::ScreenRect placed;
            window->PlacedInside(placed);
            Say("LATE at step " + std::to_string(step_) + ": " + Rect(placed) + (IsFullScreen() ? " full" : ""));
            Close();
            return;
        }
        if (case_ == "pointer" && pointerRested_ && FocusedOption() != kOptionFullScreen && !focusSaid_) {
            Say("FOCUS " + std::to_string(FocusedOption()));
            focusSaid_ = true;
        }
        if (case_ == "script") WatchKept();
        if (step_ == 0) {
            // Shown, framed where a manager frames it (filling the display in full screen), and
            // where the game puts it.
            plat::ScreenRect placed;
            if (!Settled() || !OnDisplay(*window, placed)) return;
            if (case_ == "edge" && !unframedSaid_ && !Framed(*window)) {
                Say("UNFRAMED");
                unframedSaid_ = true;
            }
            if (IsFullScreen() ? !Filling(*window) : Env("FYQ_FRAMED") == "1" && !Framed(*window)) return;
            start_ = place_.width > 0 ? place_ : placed;
            int32_t width = 0, height = 0;
            window->InsideSize(width, height);
            Say("START " + Rect(window->OuterRect()) + " " + std::to_string(width) + " " + std::to_string(height));
            Next();
            return;
        }
        if (case_ == "edge") return Close();
        if (case_ == "script") return Script(*window);
        if (case_ == "pointer" && step_ < 5) return OpenTheSwitch(*window);
        const int32_t at = case_ == "pointer" ? step_ - 5 : step_ - 1;
        switch (at) {
            case 0:
                Press(kVkF11);
                Next();
                return;
            case 1:
                if (!managerKilled_) {
                    if (!Filling(*window)) return;
                    Say("FULL " + std::to_string(window->OuterRect().width) + " " +
                        std::to_string(window->OuterRect().height));
                    if (case_ == "dies") {
                        kill(pid_t(std::atoi(Env("FYQ_MANAGER").c_str())), SIGKILL);
                        Say("GONE");
                        managerKilled_ = true;
                    }
                }
                // The press comes once the display server has let the killed manager go: pressed
                // while it still stands, it is the dying manager that is asked to take it.
                if (managerKilled_ && window->ManagerShowsFullScreen()) return;
                Press(kVkF11);
                Next();
                return;
            case 2: {
                plat::ScreenRect placed;
                if (!(case_ == "dies" ? !IsFullScreen() && Settled() && OnDisplay(*window, placed) : Back(*window)))
                    return;
                window->PlacedInside(placed);
                Say("BACK " + Rect(placed));
                Next();
                return;
            }
            case 3:
                // A manager started again frames the window as it is now, windowed.
                if (case_ == "dies" && !(Framed(*window) && Settled())) return;
                if (frame_ - stepFrame_ < 60) return;
                Close();
                return;
        }
    }
    // The place and size the game would keep if it closed now.
    static plat::ScreenRect Kept() {
        const WindowPlacement& k = *g_ViewHost.placement;
        return plat::ScreenRect{k.x, k.y, k.width, k.height};
    }
    void WatchKept() {
        const plat::ScreenRect kept = Kept();
        // While the game takes the player's drag, it keeps the place from before.
        if (!(kept == kept_) && !(moving_ && kept == keptBefore_) && !(kept == saidKept_)) Say("KEPT " + Rect(kept));
        saidKept_ = kept;
    }
    void Script(plat::Window& window) {
        if (word_ >= script_.size()) return Close();
        const std::string& word = script_[word_];
        const pid_t manager = pid_t(std::atoi(Env("FYQ_MANAGER").c_str()));
        if (word == "stop" || word == "go" || word == "end") {
            kill(manager, word == "stop" ? SIGSTOP : word == "go" ? SIGCONT : SIGTERM);
        } else if (word == "f11") {
            Press(kVkF11);
        } else if (word == "full") {
            if (!Filling(window)) return;
            Say("FULL " + std::to_string(window.OuterRect().width) + " " + std::to_string(window.OuterRect().height));
        } else if (word == "back") {
            plat::ScreenRect placed;
            if (!Back(window)) return;
            window.PlacedInside(placed);
            Say("BACK " + Rect(placed));
        } else if (word == "move") {
            if (!moving_) {
                moving_ = true;
                keptBefore_ = kept_;
                // Moved as the player moves it (by the manager's keys, or another program): a move
                // the game did not ask for, the frame's corner put there.
                start_.x += 40, start_.y += 30, kept_.x += 40, kept_.y += 30;
                const std::string move =
                    "xdotool windowmove " + OwnWindow() + " " + std::to_string(start_.x) + " " + std::to_string(start_.y);
                if (std::system(move.c_str()) != 0) Say("LATE xdotool could not move the window");
                return;
            }
            if (!(Kept() == kept_) || !Back(window)) return;
            moving_ = false;
        } else if (word == "gone") {
            return Destroy(window);
        } else if (word == "f11-gone-f11") {
            if (!everyPass_) {
                everyPass_ = true;
                firstWants_ = !IsFullScreen();
                Press(kVkF11);
                Press(kVkF11);
                return;
            }
            // A pass of the loop takes one message: the first press is taken, the second not yet.
            if (IsFullScreen() != firstWants_) return;
            return Destroy(window);
        } else if (word == "settled") {
            if (!Settled()) return;
            if (!(IsFullScreen() ? Filling(window) : Back(window))) return;
            Say(std::string("STATE ") + (IsFullScreen() ? "full" : "windowed"));
        } else {
            Say("LATE no such word: " + word);
            return Close();
        }
        ++word_;
        since_ = plat::TimeMs();
    }
    // The game's window, in a shell's words.
    static std::string OwnWindow() { return "$(xdotool search --pid " + std::to_string(getpid()) + " | head -n 1)"; }
    // Another program destroys the window after the display server has carried out what the game
    // asked of it before (the answer to a question comes after it), and the game goes on once the
    // server has the window no more. The game is left to itself from there: it ends as a close does.
    void Destroy(const plat::Window& window) {
        done_ = true;
        plat::ScreenRect placed;
        window.PlacedInside(placed);
        const std::string close = "xdotool windowclose " + OwnWindow();
        if (std::system(close.c_str()) != 0) {
            Say("LATE xdotool could not destroy the window");
            return Close();
        }
        while (window.PlacedInside(placed)) {
            if (Late()) {
                Say("LATE the window was never destroyed");
                return Close();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Say("DESTROYED");
    }
    // Options, its Video tab, the focus on "Full screen" and the pointer resting on it.
    void OpenTheSwitch(const plat::Window& window) {
        switch (step_) {
            case 1:
                if (FrontEndState != kStateMainMenu || CurrentScreen() == nullptr || !CurrentScreen()->Focus(2)) return;
                for (int32_t i = 0; i < 3; ++i) Press(kVkDown);
                Press(kVkReturn);
                Next();
                return;
            case 2:
                if (FrontEndState != kStateOptions) return;
                if (OptionsScreen.Tab() != 1) {
                    if (plat::TimeMs() - pressedMs_ > 250) Press(kVkPageDown), pressedMs_ = plat::TimeMs();
                    return;
                }
                Next();
                return;
            case 3:
                if (FocusedOption() != kOptionFullScreen) {
                    if (plat::TimeMs() - pressedMs_ > 250) Press(kVkDown), pressedMs_ = plat::TimeMs();
                    return;
                }
                RestPointer(window);
                Next();
                return;
            case 4:
                // The pointer's arrival has been heard (it may have taken the focus: given back).
                if (!pointerHeard_) return;
                if (FocusedOption() != kOptionFullScreen) {
                    if (plat::TimeMs() - pressedMs_ > 250) Press(kVkUp), pressedMs_ = plat::TimeMs();
                    return;
                }
                pointerRested_ = true;
                Next();
                return;
        }
    }

    std::string case_;
    bool altEnter_ = false;
    int32_t step_ = 0;
    int64_t frame_ = 0, stepFrame_ = 0;
    uint32_t since_ = plat::TimeMs();
    uint32_t pressedMs_ = 0;
    plat::ScreenRect start_;
    bool pointerRested_ = false;
    static inline bool pointerHeard_ = false;
    bool focusSaid_ = false;
    bool done_ = false;
    std::vector<std::string> script_;
    size_t word_ = 0;
    plat::ScreenRect place_, kept_, keptBefore_, saidKept_;
    bool moving_ = false;
    bool everyPass_ = false;
    bool firstWants_ = false;  // full screen, as the first of two presses asks
    bool managerKilled_ = false;
    bool unframedSaid_ = false;
};

TEST(PlayersWindowChild, DISABLED_StartsTheGame) {
    ASSERT_FALSE(Env("FYQ_CASE").empty()) << "started by the PlayersWindow tests only";
    ConnectTheGame();
    static WatchingFrontEnd watched(FrontEnd());
    SetFrontEnd(&watched);
    // No server answers: the background checks fail at once, as on a machine without a network.
    std::vector<std::string> words = {"quorvane", "--data", FYQ_BUILD_DIR, "--server",
                                      plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())};
    if (!Env("FYQ_LEVEL").empty()) words.insert(words.end(), {"--level", Env("FYQ_LEVEL")});
    const int code = fyqtest::RunTheGame(words);
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The lines the child printed that begin with the word, without it.
std::vector<std::string> Lines(const std::string& out, const std::string& head) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head + " ", 0) == 0 || line == head) found.push_back(line.substr(std::min(line.size(), head.size() + 1)));
    return found;
}

std::vector<int32_t> Numbers(const std::string& words) {
    std::vector<int32_t> numbers;
    std::istringstream in(words);
    for (int32_t n = 0; in >> n;) numbers.push_back(n);
    return numbers;
}

nlohmann::json Saved(const fs::path& settings) {
    return nlohmann::json::parse(fyqtest::ReadAll(settings.string()), nullptr, false);
}

struct PlayersWindow : ::testing::Test {
    fs::path folder;
    fs::path settings;
    fyqtest::ManagedDisplay display;
    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("players-window");
        settings = folder / "cfg" / "FYQ" / "settings.json";
    }
    void TearDown() override {
        display.StopBoth();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void StartDisplay(bool managed) {
        std::string why;
        ASSERT_TRUE(managed ? display.Start(folder, why) : display.StartBare(why)) << why;
    }
    void Keep(const std::string& kept) {
        fs::remove_all(folder / "cfg");
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << kept << "\n";
    }
    pid_t Begin(const std::string& which, bool framed, const std::string& keys = "F11",
                std::vector<std::pair<std::string, std::string>> more = {}) {
        fs::create_directories(folder / "tmp");
        std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", display.display},
                                                                {"SDL_VIDEODRIVER", "x11"},
                                                                {"FYQ_CASE", which},
                                                                {"FYQ_KEYS", keys},
                                                                {"FYQ_FRAMED", framed ? "1" : "0"},
                                                                {"FYQ_MANAGER", std::to_string(display.Manager())},
                                                                {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                                {"TMPDIR", (folder / "tmp").string()}};
        env.insert(env.end(), more.begin(), more.end());
        return fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                   fyqtest::OneDisabledTest("PlayersWindowChild.DISABLED_StartsTheGame"), env);
    }
    // The game started on the managed display playing FYQ_SCRIPT's words; what it printed once closed.
    std::string Play(const std::string& script, const std::string& place, const std::string& kept,
                     const std::string& level = "", bool framed = true) {
        return End(Begin("script", framed, "F11",
                         {{"FYQ_SCRIPT", script}, {"FYQ_PLACE", place}, {"FYQ_KEPT", kept}, {"FYQ_LEVEL", level}}));
    }
    // What the child printed once it ended (closed as asked: exit 0).
    std::string End(pid_t child) {
        int status = 0;
        // The child's own steps are each held to the hang guard and say LATE: twice that here.
        const bool ended = fyqtest::WaitChildEnded(child, fyqtest::HangGuardEnd() + fyqtest::HangGuard(), status);
        if (!ended) fyqtest::KillChild(child);
        const std::string out = fyqtest::ReadAll((folder / "out.txt").string());
        // How it ended is said: a game that died by a signal leaves no words of its own.
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the game did not close as asked (" << (ended ? fyqtest::HowItEnded(status) : "still running at the hang guard")
            << "):\n"
            << out << fyqtest::ReadAll((folder / "err.txt").string());
        EXPECT_TRUE(Lines(out, "LATE").empty()) << out;
        return out;
    }
};

constexpr const char* kPlayersPlace =
    R"({"Window_Width": 800, "Window_Height": 600, "Window_X": 300, "Window_Y": 200, "Full_Screen": 0})";

TEST_F(PlayersWindow, FullScreenWithoutAManagerCoversTheDisplayAndGivesThePlaceBack) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay(false));
    for (const char* keys : {"F11", "alt"}) {
        SCOPED_TRACE(keys);
        Keep(kPlayersPlace);
        const std::string out = End(Begin("cover", false, keys));
        ASSERT_EQ(Lines(out, "FULL").size(), 1u) << "full screen never covered the display:\n" << out;
        EXPECT_EQ(Lines(out, "FULL")[0], "1600 1000") << out;
        ASSERT_EQ(Lines(out, "BACK").size(), 1u) << out;
        EXPECT_EQ(Lines(out, "BACK")[0], "300 200 800 600") << out;
        const nlohmann::json saved = Saved(settings);
        EXPECT_EQ(saved.value("Full_Screen", -1), 0);
        EXPECT_EQ(saved.value("Window_Width", -1), 800);
        EXPECT_EQ(saved.value("Window_Height", -1), 600);
        EXPECT_EQ(saved.value("Window_X", -1), 300);
        EXPECT_EQ(saved.value("Window_Y", -1), 200);
    }
}

TEST_F(PlayersWindow, AManagerThatDiesUnderFullScreenAndComesBackLeavesThePlayersSizeAndPlace) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay(true));
    Keep(kPlayersPlace);
    const pid_t child = Begin("dies", true);
    // The manager starts again once the game is back from full screen without it.
    fyqtest::WaitUntil([&] {
        return !Lines(fyqtest::ReadAll((folder / "out.txt").string()), "BACK").empty() || !fyqtest::ChildRuns(child);
    }, std::chrono::milliseconds(20));
    std::string why;
    EXPECT_TRUE(display.StartManager(folder, why)) << why;
    const std::string out = End(child);
    ASSERT_EQ(Lines(out, "GONE").size(), 1u) << out;
    const nlohmann::json saved = Saved(settings);
    EXPECT_EQ(saved.value("Full_Screen", -1), 0) << out;
    EXPECT_EQ(saved.value("Window_Width", -1), 800) << out;
    EXPECT_EQ(saved.value("Window_Height", -1), 600) << out;
    // Framed again by the manager, the window's corner may stand off by its frame, never at the display's.
    EXPECT_NEAR(saved.value("Window_X", -1), 300, 30) << out;
    EXPECT_NEAR(saved.value("Window_Y", -1), 200, 30) << out;
}

TEST_F(PlayersWindow, APointerRestingInTheWindowKeepsTheFocusThroughFullScreenAndBack) {
    // The smallest window on a laptop's display: the switch's place in the window lies on "Low
    // detail" once the window fills the display.
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under a manager" : "no manager");
        display.Resize("1280x800x24");
        ASSERT_NO_FATAL_FAILURE(StartDisplay(managed));
        Keep(R"({"Window_Width": 640, "Window_Height": 480, "Window_X": 100, "Window_Y": 100})");
        const std::string out = End(Begin("pointer", managed));
        EXPECT_EQ(Lines(out, "FULL").size(), 1u) << out;
        EXPECT_EQ(Lines(out, "BACK").size(), 1u) << out;
        EXPECT_TRUE(Lines(out, "FOCUS").empty()) << "the focus followed a pointer the player never moved:\n" << out;
        display.StopBoth();
    }
}

// The frame comes as the window is shown, or after the game has put the window on the display
// with none: a manager too busy to frame it before the game stops waiting (as on a loaded
// machine), or one started after the game.
TEST_F(PlayersWindow, AWindowKeptNearTheDisplaysEdgeStartsWhollyOnItInItsFrame) {
    for (const bool framedLate : {false, true}) {
        SCOPED_TRACE(framedLate ? "framed after the game put it on the display" : "framed as it is shown");
        ASSERT_NO_FATAL_FAILURE(StartDisplay(!framedLate));
        // The inside would fit above the bottom; the frame round it would not.
        Keep(R"({"Window_Width": 800, "Window_Height": 520, "Window_X": 101, "Window_Y": 480})");
        const pid_t child = Begin("edge", true);
        if (framedLate) {
            fyqtest::WaitUntil([&] {
                return !Lines(fyqtest::ReadAll((folder / "out.txt").string()), "UNFRAMED").empty() ||
                       !fyqtest::ChildRuns(child);
            }, std::chrono::milliseconds(20));
            std::string why;
            EXPECT_TRUE(display.StartManager(folder, why)) << why;
        }
        const std::string out = End(child);
        ASSERT_EQ(Lines(out, "START").size(), 1u) << out;
        const std::vector<int32_t> start = Numbers(Lines(out, "START")[0]);
        ASSERT_EQ(start.size(), 6u) << out;
        EXPECT_GE(start[1], 0) << out;
        EXPECT_LE(start[1] + start[3], 1000) << "the frame runs off the bottom of the display:\n" << out;
        EXPECT_EQ(start[4], 800) << out;
        EXPECT_EQ(start[5], 520) << out;
        display.StopBoth();
    }
}

// A manager too busy to answer while the player presses: every press counts, and the window ends
// as the last one asked, in full screen or at the player's place.
TEST_F(PlayersWindow, PressesWhileTheManagerCannotAnswerEachCount) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay(true));
    const struct {
        const char* script;
        const char* shown;  // STATE at the end
        int32_t fullScreen;
    } cases[] = {
        {"stop f11 f11 f11 go settled", "full", 1},
        {"stop f11 f11 go settled", "windowed", 0},
        {"f11 full stop f11 f11 f11 go settled", "windowed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Keep(kPlayersPlace);
        const std::string out = Play(c.script, "300 200 800 600", "300 200 800 600");
        EXPECT_EQ(Lines(out, "STATE"), std::vector<std::string>{c.shown}) << out;
        EXPECT_TRUE(Lines(out, "KEPT").empty()) << "the game kept a place the player never chose:\n" << out;
        const nlohmann::json saved = Saved(settings);
        EXPECT_EQ(saved.value("Full_Screen", -1), c.fullScreen) << out;
        EXPECT_EQ(saved.value("Window_Width", -1), 800) << out;
        EXPECT_EQ(saved.value("Window_Height", -1), 600) << out;
    }
}

// A game started in full screen on a level narrower than the player's window: back from full
// screen the window is as wide as the level, and what is kept is still the player's width, after
// a move too.
TEST_F(PlayersWindow, LeavingAFullScreenStartOnANarrowLevelKeepsThePlayersWidth) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay(true));
    Keep(R"({"Window_Width": 1580, "Window_Height": 900, "Window_X": 5, "Window_Y": 40, "Full_Screen": 1})");
    const std::string out = Play("f11 back move", "5 40 1536 900", "5 40 1580 900", "canyon");
    EXPECT_EQ(Lines(out, "BACK"), std::vector<std::string>{"5 40 1536 900"}) << out;
    EXPECT_TRUE(Lines(out, "KEPT").empty()) << "the game kept a size the player never chose:\n" << out;
    const nlohmann::json saved = Saved(settings);
    EXPECT_EQ(saved.value("Full_Screen", -1), 0) << out;
    EXPECT_EQ(saved.value("Window_Width", -1), 1580) << out;
    EXPECT_EQ(saved.value("Window_Height", -1), 900) << out;
    EXPECT_EQ(saved.value("Window_X", -1), 45) << out;
    EXPECT_EQ(saved.value("Window_Y", -1), 70) << out;
}

// A manager asked to end (not killed) gives a full-screen window back its place before: the game,
// still in full screen as the player chose, covers the display itself, as where no manager runs.
TEST_F(PlayersWindow, AManagerThatEndsUnderFullScreenLeavesTheGameFullScreen) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay(true));
    Keep(kPlayersPlace);
    const std::string out = Play("f11 full end settled", "300 200 800 600", "300 200 800 600");
    EXPECT_EQ(Lines(out, "STATE"), std::vector<std::string>{"full"}) << out;
    EXPECT_TRUE(Lines(out, "KEPT").empty()) << out;
    const nlohmann::json saved = Saved(settings);
    EXPECT_EQ(saved.value("Full_Screen", -1), 1) << out;
    EXPECT_EQ(saved.value("Window_Width", -1), 800) << out;
    EXPECT_EQ(saved.value("Window_X", -1), 300) << out;
}

// The built game, closed by another program that destroys its window.
TEST_F(PlayersWindow, AWindowDestroyedFromOutsideEndsTheGameAsACloseDoes) {
    ASSERT_TRUE(fyqtest::OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";
    ASSERT_NO_FATAL_FAILURE(StartDisplay(false));
    Keep(kPlayersPlace);
    for (const bool fullRoundTrip : {false, true}) {
        SCOPED_TRACE(fullRoundTrip ? "after full screen and back" : "as it started");
        const fs::path mark = folder / "started";
        fs::remove(mark);
        const pid_t game = fyqtest::StartChild(
            folder.string(), fyqtest::BuiltGame(),
            {"--data", FYQ_BUILD_DIR, "--server", plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())},
            {{"DISPLAY", display.display},
             {"SDL_VIDEODRIVER", "x11"},
             {"XDG_CACHE_HOME", (folder / "cache").string()},
             {"FYQ_STARTUP_MARK", mark.string()}});
        const std::string onDisplay =
            "DISPLAY=" + display.display + " timeout " + std::to_string(fyqtest::HangGuardSeconds()) + " xdotool ";
        // Once the main menu is drawn: a window destroyed while the toolkit is still making it
        // ends the game with the server's refusal (the toolkit waits on the window it is making).
        ASSERT_TRUE(fyqtest::WaitUntil([&] { return fs::exists(mark); }, std::chrono::milliseconds(20)))
            << "the game never drew its main menu";
        if (fullRoundTrip) {
            // The game's own keys, sent to its window.
            for (int i = 0; i < 2; ++i)
                std::system((onDisplay + "search --class quorvane key --window %@ F11 > /dev/null").c_str());
        }
        // What the game keeps, it writes as it closes.
        fs::remove(settings);
        ASSERT_EQ(std::system((onDisplay + "search --class quorvane windowclose > /dev/null").c_str()), 0);
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        const std::string err = fyqtest::ReadAll((folder / "err.txt").string());
        EXPECT_EQ(code, 0) << err;
        EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
        EXPECT_EQ(Saved(settings).value("Window_Width", -1), 800) << "the settings were not saved:\n" << err;
    }
}

// Another program destroys the window on its way to or from full screen, the player's presses
// queued: the game keeps the player's own size and place, never the display's, and full screen as
// the player last asked.
TEST_F(PlayersWindow, AWindowDestroyedAroundFullScreenKeepsThePlayersSizeAndPlace) {
    ASSERT_TRUE(fyqtest::OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";
    ASSERT_NO_FATAL_FAILURE(StartDisplay(false));
    const struct {
        const char* script;
        int32_t fullScreen;
    } cases[] = {
        {"f11-gone-f11", 0},
        {"f11 full f11-gone-f11", 1},
        {"f11 full gone", 1},
        {"f11 full f11 back gone", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Keep(kPlayersPlace);
        const std::string out = Play(c.script, "300 200 800 600", "300 200 800 600", "", false);
        ASSERT_EQ(Lines(out, "DESTROYED").size(), 1u) << out;
        EXPECT_TRUE(Lines(out, "KEPT").empty()) << "the game kept a place the player never chose:\n" << out;
        const nlohmann::json saved = Saved(settings);
        EXPECT_EQ(saved.value("Full_Screen", -1), c.fullScreen) << out;
        EXPECT_EQ(saved.value("Window_Width", -1), 800) << out;
        EXPECT_EQ(saved.value("Window_Height", -1), 600) << out;
        EXPECT_EQ(saved.value("Window_X", -1), 300) << out;
        EXPECT_EQ(saved.value("Window_Y", -1), 200) << out;
    }
}

// No display: the built game says so, and why, and ends at once with a failure.
TEST(NoDisplay, TheGameSaysWhyAndEndsWithAFailure) {
    const std::string folder = fyqtest::MakeScratchFolder("no-display");
    // A display number no server holds.
    int32_t number = 5900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    const std::string none = ":" + std::to_string(number);
    const struct {
        const char* name;
        std::vector<std::string> env;  // run through env(1): -u to unset, NAME=value to set
        const char* cause;
    } cases[] = {
        {"unset", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"}, "DISPLAY is not set"},
        {"no server", {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + none}, "cannot be reached"},
        {"x11 asked for", {"-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "DISPLAY=" + none}, "cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.env;
        args.push_back(fyqtest::BuiltGame());
        args.insert(args.end(), {"--data", FYQ_BUILD_DIR});
        const pid_t game = fyqtest::StartChild(folder, "/usr/bin/env", args);
        // A game that went on unseen is ended here, and the test fails.
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        const std::string err = fyqtest::ReadAll(folder + "/err.txt");
        EXPECT_NE(code, 0) << err;
        EXPECT_NE(code, -1) << "the game ran on with no display:\n" << err;
        EXPECT_NE(err.find("No display could be opened"), std::string::npos) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        EXPECT_NE(err.find("Could not open main window"), std::string::npos) << err;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace players_window

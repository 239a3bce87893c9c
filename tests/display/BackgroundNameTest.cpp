// A name registered while the game's window is in the background: under a window manager, the
// player sends the name and turns to another program's window before the server answers. The
// answer is taken and the name kept in identity.json while the window stays in the background;
// and a quit that comes while the answer is still on its way waits for it, with the window up
// saying so, so that the name the server now holds for this key is kept; a second quit does not
// wait. The quit is a signal, or the window closed through the manager as the player closes it.
// The name on its way stays the game's whatever the player does meanwhile with the keys: Back to
// Multiplayer and the name screen opened again, Host online, or a close from another screen. The
// game runs in a child process with folders of its own, at a loopback server whose answer to the
// registration waits until the test lets it go. The name goes only once the test says so: what
// takes a loaded machine long (finding the window the manager framed) is done before, so that the
// steps the name's answer waits through are the player's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainWindow.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "online/RawServer.h"
#include "platform/TcpSocket.h"
#include "platform/Window.h"
#include "platform/Text.h"
#include "screens/FieldScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GatedNameServer.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/DrawnWords.h"
#include "support/ManagedDisplay.h"
#include "support/ManagerClose.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace background_name {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkBack = 8;
constexpr int32_t kVkEnter = 13;
constexpr const char* kPlayer = "0123456789abcdef";
constexpr const char* kName = "Robin";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the window shows while a quit waits for the name's answer.
constexpr char16_t kWaitLine[] = u"Waiting for the server to keep your name - close again to quit";

// The player in the child: on the main menu, once the test has made the file FYQ_SEND_NAME names,
// Multiplayer's online name, the name typed and sent (ASKED). What the window goes through is
// printed: the focus lost (INACTIVE), a frame drawn with the focus back (ACTIVE), a frame of the
// window, still shown, saying the quit waits for the answer (WAITING), the window closing
// (CLOSING) with the answer still on its way (LET GO).
// Once the name is asked for, every change of what the window shows is said too: "AT state |
// focused id | the name screen's accept label | its status | its error".
class NamingHands : public fyqtest::ForwardingFrontEnd {
public:
    explicit NamingHands(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        if (asked_) SayWhereItIs();
        if (!toldWaiting_ && SaysWaitLine()) {
            toldWaiting_ = true;
            // Keys do nothing while the quit waits: the strip offers none.
            if (PromptStripOffersKeys()) Say("KEYS OFFERED");
            Say("WAITING");
        }
        if (inactive_ && WindowActive && !toldActive_) {
            toldActive_ = true;
            Say("ACTIVE");
        }
        if (asked_ || FrontEndState != kStateMainMenu || !fs::exists(Env("FYQ_SEND_NAME"))) return;
        asked_ = true;
        SetFrontEndState(kStateMultiplayer);
        if (!MultiplayerMenuScreen.Focus(33)) return Say("NO NAME ITEM");
        HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
        if (FrontEndState != kStateOnlineName) return Say("NO NAME SCREEN");
        CFieldScreen& screen = OnlineNameScreen;
        screen.Focus(kFieldWidget);
        if (!screen.IsEditing()) HandleScreenOutcome(&screen, screen.Act(kActionAccept));
        for (int i = 0; i < 40; ++i) HandleScreenOutcome(&screen, screen.KeyDown(kVkBack));
        for (const char c : std::string(kName)) HandleScreenOutcome(&screen, screen.Char(static_cast<char16_t>(c)));
        HandleScreenOutcome(&screen, screen.KeyDown(kVkEnter));
        screen.Focus(kFieldAccept);
        HandleScreenOutcome(&screen, screen.Act(kActionAccept));
        Say(screen.acceptLabel == u"Asking the server" ? "ASKED" : "NOT ASKED " + plat::Utf16ToUtf8(screen.error));
    }
    void ReleaseHeldInput() override {
        real_.ReleaseHeldInput();
        if (!WindowActive && !inactive_) {
            inactive_ = true;
            Say("INACTIVE");
        }
    }
    void WindowClosing() override {
        Say("CLOSING");
        real_.WindowClosing();
    }
    void FinishBackgroundWork() override {
        if (real_.WorkToFinishAtQuit()) Say("LET GO");
        real_.FinishBackgroundWork();
    }

private:
    void SayWhereItIs() {
        const CUIScreen* screen = CurrentScreen();
        const CUIWidget* focused = screen != nullptr ? screen->FocusedWidget() : nullptr;
        std::string line = "AT " + std::to_string(FrontEndState) + " | " + std::to_string(focused ? focused->id : 0);
        if (FrontEndState == kStateOnlineName) {
            line += " | " + plat::Utf16ToUtf8(OnlineNameScreen.acceptLabel) + " | " +
                    plat::Utf16ToUtf8(OnlineNameScreen.status) + " | " + plat::Utf16ToUtf8(OnlineNameScreen.error);
        }
        if (line == lastAt_) return;
        lastAt_ = line;
        Say(line);
    }
    // The frame just drawn: the name screen in the window, shown, with the line.
    static bool SaysWaitLine() {
        plat::Window* window = GameWindow();
        if (window == nullptr || window->IsHidden() || FrontEnd().Screen() != &OnlineNameScreen) return false;
        int32_t width = 0, height = 0;
        window->ClientSize(width, height);
        CUIRecordSink sink;
        OnlineNameScreen.Render(UIKit(sink, PixelRect{0, 0, width, height}));
        return test_support::SaysInOrder(test_support::DrawnWords(sink.Records()), kWaitLine);
    }
    static bool PromptStripOffersKeys() {
        CUIRecordSink sink;
        OnlineNameScreen.Render(UIKit(sink, PixelRect{0, 0, 1280, 720}));
        const std::u16string words = test_support::DrawnWords(sink.Records());
        return test_support::SaysInOrder(words, u"ESC") || test_support::SaysInOrder(words, u"ENTER");
    }
    static void Say(const std::string& what) {
        std::printf("%s\n", what.c_str());
        std::fflush(stdout);
    }
    bool asked_ = false;
    bool inactive_ = false;
    bool toldActive_ = false;
    bool toldWaiting_ = false;
    std::string lastAt_;
};

TEST(BackgroundNameChild, DISABLED_SendsANameAndWaits) {
    ASSERT_FALSE(Env("FYQ_NAME_SERVER").empty()) << "started by the BackgroundName tests only";
    ConnectTheGame();
    static NamingHands hands(FrontEnd());
    SetFrontEnd(&hands);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--server", Env("FYQ_NAME_SERVER")});
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The name identity.json keeps for the server; "(none)" without one.
std::string NameKept(const fs::path& identity, const std::string& server) {
    if (!fs::exists(identity)) return "(no file)";
    Identity read;
    CTString error;
    if (!ReadIdentityFile(read, CTString(std::u16string_view(plat::Utf8ToUtf16(identity.string()))), error))
        return plat::Utf16ToUtf8(error.View());
    const IdentityServer* entry = read.FindServer(CTString(std::u16string_view(plat::Utf8ToUtf16(server))));
    return entry ? plat::Utf16ToUtf8(entry->name.View()) + " " + entry->player : std::string("(none)");
}

struct BackgroundName : ::testing::Test {
    fs::path folder;
    fs::path identity;
    fyqtest::ManagedDisplay display;
    fyqtest::GatedNameServer server{kPlayer, kName};
    pid_t game = -1;
    pid_t other = -1;

    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("background-name");
        identity = folder / "data" / "FYQ" / "identity.json";
        std::string why;
        if (!fyqtest::OnPath("xmessage")) GTEST_SKIP() << "xmessage is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(display.Start(folder, why)) << why;
        game = fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                   fyqtest::OneDisabledTest("BackgroundNameChild.DISABLED_SendsANameAndWaits"),
                                   {{"DISPLAY", display.display},
                                    {"FYQ_NAME_SERVER", server.Base()},
                                    {"FYQ_SEND_NAME", (folder / "send-the-name").string()}});
    }
    void TearDown() override {
        server.LetTheAnswerGo();
        if (game > 0) fyqtest::KillChild(game);
        if (other > 0) {
            kill(other, SIGTERM);
            waitpid(other, nullptr, 0);
        }
        display.StopBoth();
    }
    std::string Out() const { return fyqtest::ReadAll((folder / "out.txt").string()); }
    // What the child said and logged, and whether the game gave up asking for the name.
    std::string Story() const {
        return Out() + fyqtest::ReadAll((folder / "err.txt").string()) +
               (server.GaveUp() ? "(the game gave up its request for the name)\n" : "");
    }
    bool Said(const std::string& line) const { return ("\n" + Out()).find("\n" + line + "\n") != std::string::npos; }
    // Waits until the child has said the line (or ended, or the guard ran out).
    bool WaitFor(const std::string& line) {
        bool ended = false;
        fyqtest::WaitUntil([&] {
            ended = waitpid(game, nullptr, WNOHANG) == game;
            return ended || Said(line);
        });
        return Said(line);
    }
    // The name sent, and on its way: the server has it and has not answered, and the window shows
    // it asked for (so that the next change of what the window shows is the test's doing).
    void SendTheName() {
        std::ofstream(folder / "send-the-name").put('\n');
        ASSERT_TRUE(WaitFor("ASKED")) << Story();
        ASSERT_TRUE(fyqtest::WaitUntil([&] { return server.Asked(); }, std::chrono::milliseconds(5)))
            << "the registration never reached the server";
        ASSERT_TRUE(WaitUntilShown([](const Shown& shown) { return shown.accept == "Asking the server"; }))
            << "the window never showed the name asked for:\n" << Story();
    }
    // Then another program's window opened: the manager gives it the focus.
    void SendTheNameAndTurnAway() {
        ASSERT_NO_FATAL_FAILURE(SendTheName());
        other = fork();
        if (other == 0) {
            setenv("DISPLAY", display.display.c_str(), 1);
            std::freopen("/dev/null", "w", stderr);
            execlp("xmessage", "xmessage", "-geometry", "+40+40", "another program", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(WaitFor("INACTIVE")) << "the game's window never lost the focus:\n" << Out();
    }
    // What the window showed last, from the child's latest "AT" line.
    struct Shown {
        int state = -1;
        int focus = 0;
        std::string accept, status, error;
    };
    Shown Last() const {
        const std::string out = "\n" + Out();
        const size_t at = out.rfind("\nAT ");
        Shown shown;
        if (at == std::string::npos) return shown;
        std::vector<std::string> fields;
        std::string rest = out.substr(at + 4, out.find('\n', at + 1) - at - 4);
        for (size_t bar; (bar = rest.find(" | ")) != std::string::npos; rest = rest.substr(bar + 3))
            fields.push_back(rest.substr(0, bar));
        fields.push_back(rest);
        fields.resize(5);
        shown.state = std::atoi(fields[0].c_str());
        shown.focus = std::atoi(fields[1].c_str());
        shown.accept = fields[2];
        shown.status = fields[3];
        shown.error = fields[4];
        return shown;
    }
    size_t ShownCount() const {
        const std::string out = "\n" + Out();
        size_t count = 0;
        for (size_t at = out.find("\nAT "); at != std::string::npos; at = out.find("\nAT ", at + 1)) ++count;
        return count;
    }
    // Waits until what the window shows holds (or the child ended, or the guard ran out).
    template <typename Holds>
    bool WaitUntilShown(Holds holds) {
        fyqtest::WaitUntil([&] { return holds(Last()) || !fyqtest::ChildRuns(game); });
        return holds(Last());
    }
    // The game's window, once the manager has framed it.
    std::string window;
    void FindTheWindow() {
        ASSERT_TRUE(fyqtest::OnPath("xdotool") && fyqtest::OnPath("wmctrl"))
            << "xdotool or wmctrl is not installed (scripts/install-deps installs them)";
        window = fyqtest::FramedWindowOf(display.display, game);
        ASSERT_FALSE(window.empty()) << "the manager never framed the game's window:\n" << Story();
    }
    // The game's window takes the keys the X server is given, as the window the player uses does.
    void TakeTheKeys() {
        ASSERT_NO_FATAL_FAILURE(FindTheWindow());
        ASSERT_EQ(std::system((fyqtest::GuardedOn(display.display, "xdotool windowactivate --sync " + window) +
                               " > /dev/null 2>&1").c_str()),
                  0);
    }
    // A key pressed on the X server, as the player presses it; then what the window shows changes.
    void Press(const std::string& key) {
        const size_t before = ShownCount();
        ASSERT_EQ(std::system((fyqtest::GuardedOn(display.display, "xdotool key --clearmodifiers " + key) +
                               " > /dev/null 2>&1").c_str()),
                  0);
        ASSERT_TRUE(WaitUntilShown([&](const Shown&) { return ShownCount() > before; }))
            << key << " changed nothing on the screen:\n" << Out();
    }
    // Escape, until the window shows the state.
    void BackTo(int state) {
        for (int i = 0; i < 3 && Last().state != state; ++i) ASSERT_NO_FATAL_FAILURE(Press("Escape"));
        ASSERT_EQ(Last().state, state) << Out();
    }
    // The focus taken down the menu shown to the item, and Enter on it.
    void Choose(int item) {
        for (int i = 0; i < 16 && Last().focus != item; ++i) ASSERT_NO_FATAL_FAILURE(Press("Down"));
        ASSERT_EQ(Last().focus, item) << Out();
        ASSERT_EQ(std::system((fyqtest::GuardedOn(display.display, "xdotool key Return") + " > /dev/null 2>&1").c_str()),
                  0);
    }
    // The window found before closed through the manager as the player closes it.
    void CloseThroughTheManager(fyqtest::ManagerClose how) {
        ASSERT_FALSE(window.empty()) << "the test closes a window it has not found";
        std::string why;
        ASSERT_TRUE(fyqtest::CloseThroughManager(display.display, window, how, why)) << why << "\n" << Story();
    }
    // The child's exit code once it has ended by itself.
    int Ended() {
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        game = -1;
        return code;
    }
    // One close while the answer is on its way: the game waits for it with the window up saying
    // so, and ends with the name the server registered kept.
    void OneCloseWaitsAndKeepsTheName() {
        ASSERT_TRUE(WaitFor("WAITING")) << "one close did not wait for the name's answer:\n" << Story();
        server.LetTheAnswerGo();
        EXPECT_EQ(Ended(), 0) << Story();
        EXPECT_TRUE(server.Answered());
        EXPECT_FALSE(Said("LET GO")) << "the window closed with the answer still on its way:\n" << Out();
        EXPECT_EQ(NameKept(identity, server.Base()), std::string(kName) + " " + kPlayer)
            << "the name the server registered for this key is lost";
    }
    // Quit as the window's close does; the child's exit code.
    int Quit() {
        kill(game, SIGTERM);
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        game = -1;
        return code;
    }
};

TEST_F(BackgroundName, TheAnswerComingWhileTheWindowIsInTheBackgroundIsKeptThereAndAfterTheQuit) {
    ASSERT_NO_FATAL_FAILURE(SendTheNameAndTurnAway());
    server.LetTheAnswerGo();
    const std::string kept = std::string(kName) + " " + kPlayer;
    // The file is waited for, not the loop: a game that takes the answer only with the focus back
    // never writes it, and the guard ends the wait.
    const auto guard = fyqtest::HangGuardEnd();
    while (NameKept(identity, server.Base()) != kept && Clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(NameKept(identity, server.Base()), kept) << "the answer waited for the focus to come back:\n" << Out();
    EXPECT_FALSE(Said("ACTIVE")) << "the window came back to the front meanwhile:\n" << Out();
    EXPECT_EQ(Quit(), 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
    EXPECT_EQ(NameKept(identity, server.Base()), kept) << "the name the server holds was lost at the quit";
}

TEST_F(BackgroundName, AQuitWhileTheAnswerIsOnItsWayWaitsForItAndKeepsTheName) {
    ASSERT_NO_FATAL_FAILURE(SendTheNameAndTurnAway());
    kill(game, SIGTERM);
    ASSERT_TRUE(WaitFor("WAITING")) << Out();
    // The server registers the name only now, while the game is on its way out.
    server.LetTheAnswerGo();
    const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
    game = -1;
    EXPECT_EQ(code, 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
    EXPECT_TRUE(server.Answered());
    EXPECT_EQ(NameKept(identity, server.Base()), std::string(kName) + " " + kPlayer)
        << "the name the server registered for this key is lost";
}

// The server never answers: the quit waits with the window up, saying what for, and a second quit
// (here SIGTERM) ends the game there and then, as a quit ends it, without the answer.
TEST_F(BackgroundName, AQuitWaitingForTheAnswerSaysSoAndASecondQuitEndsItAtOnce) {
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    kill(game, SIGTERM);
    ASSERT_TRUE(WaitFor("WAITING")) << "the window did not say what the quit waits for:\n" << Out();
    EXPECT_FALSE(Said("CLOSING")) << Out();
    EXPECT_FALSE(Said("KEYS OFFERED")) << "the prompt strip offers keys that do nothing while the quit waits:\n" << Out();
    kill(game, SIGTERM);
    const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
    game = -1;
    EXPECT_EQ(code, 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
    EXPECT_TRUE(Said("CLOSING")) << Out();
    EXPECT_TRUE(Said("LET GO")) << "the game waited for an answer after the second quit:\n" << Out();
    EXPECT_FALSE(server.Answered());
    EXPECT_EQ(NameKept(identity, server.Base()), "(none)");
}

// The player closes the window through the manager: one gesture is one close, whatever the
// system carries it in, so the quit waits for the answer and keeps the name.
struct ClosedThroughTheManager : BackgroundName, ::testing::WithParamInterface<fyqtest::ManagerClose> {
    void Close() { CloseThroughTheManager(GetParam()); }
};

TEST_P(ClosedThroughTheManager, OneCloseWaitsForTheAnswerAndKeepsTheName) {
    ASSERT_NO_FATAL_FAILURE(FindTheWindow());
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_NO_FATAL_FAILURE(OneCloseWaitsAndKeepsTheName());
}

// Closed again the same way while the quit waits: the game ends there and then, without the answer.
TEST_P(ClosedThroughTheManager, ASecondCloseEndsTheGameAtOnce) {
    ASSERT_NO_FATAL_FAILURE(FindTheWindow());
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_TRUE(WaitFor("WAITING")) << "one close did not wait for the name's answer:\n" << Story();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Ended(), 0) << Story();
    EXPECT_TRUE(Said("LET GO")) << "the game waited for an answer after the second close:\n" << Story();
    EXPECT_FALSE(server.Answered());
    EXPECT_EQ(NameKept(identity, server.Base()), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Gestures, ClosedThroughTheManager,
                         ::testing::Values(fyqtest::ManagerClose::kFrameButton, fyqtest::ManagerClose::kAltF4,
                                           fyqtest::ManagerClose::kAsked),
                         [](const auto& info) { return std::string(fyqtest::CloseName(info.param)); });

constexpr int kNameItem = 33;
constexpr int kHostOnlineItem = 25;
constexpr int kQuitItem = 19;

// The name sent, Back to Multiplayer, and an item chosen there that opens the name screen: it
// shows the name still on its way, not a Register that would send it again. Then the answer comes.
struct ChosenWhileTheNameIsOnItsWay : BackgroundName {
    void ChooseAndLetTheAnswerGo(int item) {
        ASSERT_NO_FATAL_FAILURE(TakeTheKeys());
        ASSERT_NO_FATAL_FAILURE(SendTheName());
        ASSERT_NO_FATAL_FAILURE(BackTo(kStateMultiplayer));
        ASSERT_NO_FATAL_FAILURE(Choose(item));
        ASSERT_TRUE(WaitUntilShown([](const Shown& shown) { return shown.state == kStateOnlineName; })) << Out();
        EXPECT_EQ(Last().accept, "Asking the server") << "the name on its way was dropped:\n" << Out();
        server.LetTheAnswerGo();
    }
    // The name kept once, and kept through the quit.
    void KeptOnce() {
        EXPECT_EQ(NameKept(identity, server.Base()), std::string(kName) + " " + kPlayer);
        EXPECT_EQ(Quit(), 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
        EXPECT_EQ(NameKept(identity, server.Base()), std::string(kName) + " " + kPlayer);
        EXPECT_EQ(server.Registrations(), 1);
    }
};

// "Your name online" chosen again: the answer reaches the screen and is kept.
TEST_F(ChosenWhileTheNameIsOnItsWay, TheNameScreenOpenedAgainTakesTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(ChooseAndLetTheAnswerGo(kNameItem));
    EXPECT_TRUE(WaitUntilShown([](const Shown& shown) { return shown.status == "Registered as Robin"; }))
        << "the answer never reached the screen:\n" << Out();
    KeptOnce();
}

// Host online: the name screen waits for the name with the action, which goes on once it stands.
TEST_F(ChosenWhileTheNameIsOnItsWay, HostOnlineGoesOnOnceTheNameStands) {
    ASSERT_NO_FATAL_FAILURE(ChooseAndLetTheAnswerGo(kHostOnlineItem));
    EXPECT_TRUE(WaitUntilShown([](const Shown& shown) { return shown.state != kStateOnlineName; }))
        << "hosting did not go on once the name stood:\n" << Out();
    KeptOnce();
}

// One close from a screen other than the name screen, the name on its way: the quit waits for
// its answer and keeps the name.
enum class CloseWay { kSignal, kManager, kQuitItem };
struct CloseFrom {
    const char* name;
    int screen;  // the front end's state the close comes from
    CloseWay way;
    fyqtest::ManagerClose gesture;
};

void PrintTo(const CloseFrom& from, std::ostream* out) { *out << from.name; }

struct ClosedFromAnotherScreen : BackgroundName, ::testing::WithParamInterface<CloseFrom> {};

TEST_P(ClosedFromAnotherScreen, OneCloseWaitsForTheAnswerAndKeepsTheName) {
    const CloseFrom& from = GetParam();
    ASSERT_NO_FATAL_FAILURE(TakeTheKeys());
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    ASSERT_NO_FATAL_FAILURE(BackTo(from.screen));
    switch (from.way) {
        case CloseWay::kSignal: kill(game, SIGTERM); break;
        case CloseWay::kManager: ASSERT_NO_FATAL_FAILURE(CloseThroughTheManager(from.gesture)); break;
        case CloseWay::kQuitItem: ASSERT_NO_FATAL_FAILURE(Choose(kQuitItem)); break;
    }
    ASSERT_NO_FATAL_FAILURE(OneCloseWaitsAndKeepsTheName());
    EXPECT_EQ(server.Registrations(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ClosedFromAnotherScreen,
    ::testing::Values(CloseFrom{"MultiplayerSignal", kStateMultiplayer, CloseWay::kSignal, {}},
                      CloseFrom{"MultiplayerFrameButton", kStateMultiplayer, CloseWay::kManager,
                                fyqtest::ManagerClose::kFrameButton},
                      CloseFrom{"MultiplayerAltF4", kStateMultiplayer, CloseWay::kManager, fyqtest::ManagerClose::kAltF4},
                      CloseFrom{"MultiplayerAskedOfTheManager", kStateMultiplayer, CloseWay::kManager,
                                fyqtest::ManagerClose::kAsked},
                      CloseFrom{"MainMenuQuit", kStateMainMenu, CloseWay::kQuitItem, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace background_name

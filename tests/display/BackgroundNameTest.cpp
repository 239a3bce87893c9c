// A name registered while the game's window is in the background: under a window manager, the
// player sends the name and turns to another program's window before the server answers. The
// answer is taken and the name kept in identity.json while the window stays in the background;
// and a quit that comes while the answer is still on its way waits for it, with the window up
// saying so, so that the name the server now holds for this key is kept; a second quit does not
// wait. The quit is a signal, or the window closed through the manager as the player closes it. The game runs in a child process with folders of its own, at a loopback server whose
// answer to the registration waits until the test lets it go.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "support/GameChild.h"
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

// The player in the child: on the main menu, Multiplayer's online name, the name typed and sent
// (ASKED). What the window goes through is printed: the focus lost (INACTIVE), a frame drawn
// with the focus back (ACTIVE), a frame of the window, still shown, saying the quit waits for the
// answer (WAITING), the window closing (CLOSING) with the answer still on its way (LET GO).
class NamingHands : public fyqtest::ForwardingFrontEnd {
public:
    explicit NamingHands(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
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
        if (asked_ || FrontEndState != kStateMainMenu) return;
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
};

TEST(BackgroundNameChild, DISABLED_SendsANameAndWaits) {
    ASSERT_FALSE(Env("FYQ_NAME_SERVER").empty()) << "started by the BackgroundName tests only";
    ConnectTheGame();
    static NamingHands hands(FrontEnd());
    SetFrontEnd(&hands);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--server", Env("FYQ_NAME_SERVER")});
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The online server's registration: the challenge at once, the registration's answer only once
// the test lets it go (or the server stops). Everything else is not here.
class GatedServer {
public:
    GatedServer() {
        EXPECT_TRUE(listener_.Listen(16));
        thread_ = std::thread([this] { Serve(); });
    }
    ~GatedServer() {
        stop_ = true;
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()); }
    void LetTheAnswerGo() { open_ = true; }
    // The registration has come (its answer held or sent).
    bool Asked() const { return asked_; }
    bool Answered() const { return answered_; }

private:
    void Serve() {
        while (!stop_) {
            if (!listener_.WaitForConnection(20)) continue;
            plat::net::TcpStream connection = listener_.Accept();
            std::string request = fyqtest::ReceiveHead(connection);
            const size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            // The body is read whole before the answer, so that closing never cuts the answer off.
            size_t length = 0;
            if (const size_t at = request.find("Content-Length: "); at != std::string::npos && at < end)
                length = std::stoul(request.substr(at + 16));
            char buffer[4096];
            while (request.size() < end + 4 + length) {
                const int64_t n = connection.Receive(buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            std::string reply = fyqtest::Reply(404, "{}");
            if (request.find(" /api/v1/players/challenge ") < request.find("\r\n")) {
                const ByteVector challenge(32, 0x5A);
                reply = fyqtest::Reply(200, "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
            } else if (request.rfind("POST /api/v1/players ", 0) == 0) {
                asked_ = true;
                while (!open_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                reply = fyqtest::Reply(201, std::string("{\"player\":\"") + kPlayer + "\",\"name\":\"" + kName + "\"}");
                answered_ = true;
            }
            connection.Send(reply.data(), reply.size());
            connection.ShutdownSend();
        }
    }
    plat::net::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> asked_{false};
    std::atomic<bool> answered_{false};
};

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
    GatedServer server;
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
                                   {{"DISPLAY", display.display}, {"FYQ_NAME_SERVER", server.Base()}});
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
    bool Said(const std::string& line) const { return ("\n" + Out()).find("\n" + line + "\n") != std::string::npos; }
    // Waits until the child has said the line (or ended, or the guard ran out).
    bool WaitFor(const std::string& line) {
        const auto guard = Clock::now() + std::chrono::seconds(120);
        while (!Said(line)) {
            if (Clock::now() > guard || waitpid(game, nullptr, WNOHANG) == game) return Said(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The name sent, and on its way: the server has it and has not answered.
    void SendTheName() {
        ASSERT_TRUE(WaitFor("ASKED")) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
        const auto guard = Clock::now() + std::chrono::seconds(60);
        while (!server.Asked() && Clock::now() < guard) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(server.Asked()) << "the registration never reached the server";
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
    // Quit as the window's close does; the child's exit code.
    int Quit() {
        kill(game, SIGTERM);
        const int code = fyqtest::WaitChild(game, Clock::now() + std::chrono::seconds(120));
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
    const auto guard = Clock::now() + std::chrono::seconds(60);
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
    const int code = fyqtest::WaitChild(game, Clock::now() + std::chrono::seconds(120));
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
    const int code = fyqtest::WaitChild(game, Clock::now() + std::chrono::seconds(120));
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
    void Close() {
        ASSERT_TRUE(fyqtest::OnPath("xdotool") && fyqtest::OnPath("wmctrl"))
            << "xdotool or wmctrl is not installed (scripts/install-deps installs them)";
        const std::string window = fyqtest::FramedWindowOf(display.display, game);
        ASSERT_FALSE(window.empty()) << "the manager never framed the game's window:\n" << Out();
        std::string why;
        ASSERT_TRUE(fyqtest::CloseThroughManager(display.display, window, GetParam(), why)) << why;
    }
    int Ended() {
        const int code = fyqtest::WaitChild(game, Clock::now() + std::chrono::seconds(120));
        game = -1;
        return code;
    }
};

TEST_P(ClosedThroughTheManager, OneCloseWaitsForTheAnswerAndKeepsTheName) {
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_TRUE(WaitFor("WAITING")) << "one close did not wait for the name's answer:\n" << Out();
    server.LetTheAnswerGo();
    EXPECT_EQ(Ended(), 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
    EXPECT_TRUE(server.Answered());
    EXPECT_FALSE(Said("LET GO")) << "the window closed with the answer still on its way:\n" << Out();
    EXPECT_EQ(NameKept(identity, server.Base()), std::string(kName) + " " + kPlayer)
        << "the name the server registered for this key is lost";
}

// Closed again the same way while the quit waits: the game ends there and then, without the answer.
TEST_P(ClosedThroughTheManager, ASecondCloseEndsTheGameAtOnce) {
    ASSERT_NO_FATAL_FAILURE(SendTheName());
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_TRUE(WaitFor("WAITING")) << "one close did not wait for the name's answer:\n" << Out();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Ended(), 0) << Out() << fyqtest::ReadAll((folder / "err.txt").string());
    EXPECT_TRUE(Said("LET GO")) << "the game waited for an answer after the second close:\n" << Out();
    EXPECT_FALSE(server.Answered());
    EXPECT_EQ(NameKept(identity, server.Base()), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Gestures, ClosedThroughTheManager,
                         ::testing::Values(fyqtest::ManagerClose::kFrameButton, fyqtest::ManagerClose::kAltF4,
                                           fyqtest::ManagerClose::kAsked),
                         [](const auto& info) { return std::string(fyqtest::CloseName(info.param)); });

}  // namespace background_name

// A room hosted online and made private in the lobby, the game quit and started again to host
// once more: the room is still private, at the server and in the lobby's words. Each start is the
// game's own entry in a process of its own, with its window on the test's display, the player's
// settings in a folder both starts share, and the server's rooms played by this test over UDP.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "net/NetplaySession.h"
#include "net/UdpLink.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/LobbyScreen.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"

namespace private_room {

namespace fs = std::filesystem;

constexpr int32_t kVkDown = 40;
constexpr int32_t kVkEnter = 13;

// The real front end, with a player in the lobby who presses the listing's button when the test
// leaves a "press" mark and quits at a "quit" mark. What the lobby says of the room is printed
// each time it changes, up to the server's distance.
class ListingPlayer : public fyqtest::ForwardingFrontEnd {
public:
    ListingPlayer(IFrontEnd& real, fs::path marks) : ForwardingFrontEnd(real), marks_(std::move(marks)) {}
    void Tick() override {
        real_.Tick();
        if (FrontEndState == kStateLobby && !LobbyScreen.code.empty()) {
            std::string said = plat::Utf16ToUtf8(LobbyScreen.subtitle);
            said = said.substr(0, said.find(" Server ")) + " | " + plat::Utf16ToUtf8(LobbyScreen.listingLabel);
            if (said != said_) {
                said_ = said;
                std::printf("LOBBY %s\n", said.c_str());
            }
            // Start waits for somebody, so down from "Choose a level" is the listing's button.
            if (!pressed_ && fs::exists(marks_ / "press")) {
                pressed_ = true;
                plat::PostKeyDown(kVkDown);
                plat::PostKeyDown(kVkEnter);
            }
        }
        // Closing the window is how a player quits.
        if (!quitting_ && fs::exists(marks_ / "quit")) {
            quitting_ = true;
            plat::PostClose();
        }
    }
    void ShowNotice(int32_t state, const CTString& text) override {
        std::printf("NOTICE %s\n", CTStringA(text).c_str());
        real_.ShowNotice(state, text);
    }

private:
    fs::path marks_;
    std::string said_;
    bool pressed_ = false;
    bool quitting_ = false;
};

TEST(PrivateRoomChild, DISABLED_HostsOnline) {
    const char* marks = std::getenv("FYQ_ROOM_MARKS");
    const char* rendezvous = std::getenv("FYQ_ROOM_RENDEZVOUS");
    const char* server = std::getenv("FYQ_ROOM_SERVER");
    ASSERT_TRUE(marks && rendezvous && server) << "started by PrivateRoom only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static ListingPlayer player(FrontEnd(), marks);
    SetFrontEnd(&player);
    // The server of this test registers no names: online play goes on without one.
    Netplay().serverRegistersNoNames = true;
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--server", server, "--rendezvous",
                                          rendezvous, "--host-online"});
    // The game's own exit, whose handler keeps the player's settings.
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// What the server was told of the room while one start of the game hosted it.
struct RoomSeen {
    bool described = false;
    bool listed = false;    // the room was listed at some time
    bool unlisted = false;  // and private at some time
};

std::vector<std::string> LobbyLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LOBBY ", 0) == 0) lines.push_back(line.substr(6));
    return lines;
}

// One start of the game hosting online, its settings in home and its output and marks in start;
// the server is pumped until the game ends. When press is set, the "press" mark is left once the
// room is listed and the lobby has spoken; "quit" once the room is private and the lobby has
// spoken since.
RoomSeen HostOnce(TestRoomServer& server, const fs::path& home, const fs::path& start, bool press, int& exitCode) {
    fs::create_directories(start);
    const std::string rendezvous = ":" + std::to_string(server.link->GetLocalPort());
    const pid_t pid = fyqtest::StartChild(start.string(), fyqtest::ThisTestProgram(),
                                          fyqtest::OneDisabledTest("PrivateRoomChild.DISABLED_HostsOnline"),
                                          {{"XDG_DATA_HOME", (home / "data").string()},
                                           {"XDG_CONFIG_HOME", (home / "cfg").string()},
                                           {"FYQ_ROOM_MARKS", start.string()},
                                           {"FYQ_ROOM_RENDEZVOUS", rendezvous},
                                           {"FYQ_ROOM_SERVER", plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())}});
    RoomSeen seen;
    bool pressed = false, quit = false;
    const auto deadline = fyqtest::HangGuardEnd();
    int status = 0;
    exitCode = -1;
    while (true) {
        server.Pump();
        if (server.rooms.size() == 1 && server.rooms[0].described) {
            const int flags = server.rooms[0].description.flags;
            seen.described = true;
            const bool listed = (flags & kRoomListed) != 0;
            EXPECT_EQ(server.ListRooms().size(), listed ? 1u : 0u);
            seen.listed = seen.listed || listed;
            seen.unlisted = seen.unlisted || !listed;
            const size_t spoken = LobbyLines(fyqtest::ReadAll((start / "out.txt").string())).size();
            if (press && listed && !pressed && spoken > 0) {
                pressed = true;
                std::ofstream(start / "press") << "press";
            }
            if (!listed && !quit && spoken > (press ? 1u : 0u)) {
                quit = true;
                std::ofstream(start / "quit") << "quit";
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fyqtest::KillChild(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen;
}

TEST(PrivateRoom, ARoomMadePrivateIsStillPrivateWhenTheGameStartsAgain) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const char* tmp = std::getenv("FYQ_TEST_TMP");
    const fs::path scratch = fs::path(tmp && *tmp ? tmp : "/tmp") / ("private-room-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const fs::path home = scratch / "home";
    fs::create_directories(home / "data");
    fs::create_directories(home / "cfg");
    CUdpLink serverSocket;
    CTString error;
    ASSERT_TRUE(serverSocket.Open(0, error)) << CTStringA(error).c_str();
    TestRoomServer server;
    server.link = &serverSocket;
    server.randomState = 4242;
    const std::string listed = "Hosted by you, listed for anyone online to find. | Make private";
    const std::string privately = "Hosted by you, private: joined by its code alone. | Make listed";

    // The first start: listed, as a fresh player's setting says; "Make private"; quit.
    int exitCode = -1;
    const RoomSeen first = HostOnce(server, home, scratch / "first", true, exitCode);
    const std::string firstOut = fyqtest::ReadAll((scratch / "first" / "out.txt").string());
    ASSERT_EQ(exitCode, 0) << firstOut << fyqtest::ReadAll((scratch / "first" / "err.txt").string());
    EXPECT_TRUE(first.listed) << "the room was never listed";
    EXPECT_TRUE(first.unlisted) << "the room was never made private";
    EXPECT_EQ(LobbyLines(firstOut), (std::vector<std::string>{listed, privately})) << firstOut;
    JsonDocument settings;
    std::string message;
    const std::string settingsText = fyqtest::ReadAll((home / "cfg" / "FYQ" / "settings.json").string());
    ASSERT_TRUE(ParseJsonText(settingsText, settings, message)) << message;
    EXPECT_EQ(settings.value("List_Rooms", -1), 0) << "the choice was not kept";

    // The host's room went with it.
    const auto roomsGone = fyqtest::HangGuardEnd();
    while (!server.rooms.empty() && std::chrono::steady_clock::now() < roomsGone) {
        server.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(server.rooms.empty()) << "the room outlived the game that hosted it";

    // The second start reads List_Rooms 0 from settings.json: private at the server and in the lobby.
    const RoomSeen second = HostOnce(server, home, scratch / "second", false, exitCode);
    const std::string secondOut = fyqtest::ReadAll((scratch / "second" / "out.txt").string());
    ASSERT_EQ(exitCode, 0) << secondOut << fyqtest::ReadAll((scratch / "second" / "err.txt").string());
    EXPECT_TRUE(second.described) << secondOut;
    EXPECT_FALSE(second.listed) << "the server listed the room";
    EXPECT_EQ(LobbyLines(secondOut), std::vector<std::string>{privately}) << secondOut;
    fs::remove_all(scratch);
}

}  // namespace private_room

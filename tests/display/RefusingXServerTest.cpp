// An X server that answers and turns the game away is not one that cannot be reached: the built
// game says the server refused it, with the server's reason, and ends with a failure. (No server
// at all is the no-display test's.) The reason is the server's to choose: it reaches the terminal
// as text, not as what a terminal acts on, and only once, in the game's own line.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/FakeXServer.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"

namespace refusing_x_server {

namespace fs = std::filesystem;

// A credentials file's entry for every address and the display of that number (any, when empty):
// the cookie's name and its 16 bytes, each field after its length (two bytes, high first).
std::string CookieEntry(const std::string& number = "") {
    const auto field = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
    };
    return std::string("\xFF\xFF", 2) + field("") + field(number) + field("MIT-MAGIC-COOKIE-1") +
           field(std::string(16, 'Z'));
}

// The game started at that display with no credentials for it (and at that Wayland display, when
// one is named); what it wrote to its error output.
std::string StartAt(const std::string& folder, const std::string& display, int& code,
                    const std::string& wayland = "", const std::vector<std::string>& words = {}) {
    std::vector<std::string> args = {"-u", "SDL_VIDEODRIVER", wayland.empty() ? "-u" : "WAYLAND_DISPLAY=" + wayland,
                                     wayland.empty() ? "WAYLAND_DISPLAY" : "XDG_RUNTIME_DIR=" + folder,
                                     "DISPLAY=" + display, "XAUTHORITY=" + folder + "/no-credentials",
                                     fyqtest::BuiltGame(), "--data", FYQ_BUILD_DIR};
    args.insert(args.end(), words.begin(), words.end());
    const pid_t game = fyqtest::StartChild(folder, "/usr/bin/env", args);
    code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
    return fyqtest::ReadAll(folder + "/err.txt");
}

// The display's number in a DISPLAY.
std::string NumberOf(const std::string& display) {
    const std::string number = display.substr(display.rfind(':') + 1);
    return number.substr(0, number.find('.'));
}

// The server, letting in only a client that brings the cookie of CookieEntry(); false with why
// when it could not be started.
bool StartWithCookie(fyqtest::ManagedDisplay& server, const std::string& folder, std::string& why) {
    if (!fyqtest::WriteBytes(folder + "/server-auth", CookieEntry())) {
        why = "the server's credentials could not be written";
        return false;
    }
    server.serverArgs = {"-auth", folder + "/server-auth"};
    return server.StartBare(why);
}

TEST(RefusingXServer, TheGameSaysTheServerRefusedIt) {
    const std::string folder = fyqtest::MakeScratchFolder("refusing-x");
    fyqtest::ManagedDisplay server("640x480x24");
    // The game is not given the cookie.
    std::string why;
    ASSERT_TRUE(StartWithCookie(server, folder, why)) << why;

    int code = 0;
    const std::string err = StartAt(folder, server.display, code);
    EXPECT_NE(code, 0) << err;
    EXPECT_NE(code, -1) << "the game ran on with no display:\n" << err;
    EXPECT_NE(err.find("No display could be opened: the X server at DISPLAY \"" + server.display +
                       "\" refused the connection: "),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("cannot be reached"), std::string::npos) << err;

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The game's own knock brings no credentials, and a server that asks for them turns it away: that
// says nothing of the X library's, which brings what the player's credentials file holds for the
// display. Such a game is let in and plays; one whose file holds nothing for this display is not.
TEST(RefusingXServer, CredentialsForTheDisplayAreBroughtAndLetIn) {
    const std::string folder = fyqtest::MakeScratchFolder("refusing-x-cookie");
    fyqtest::ManagedDisplay server("640x480x24");
    std::string why;
    ASSERT_TRUE(StartWithCookie(server, folder, why)) << why;
    const std::string number = NumberOf(server.display);
    const struct {
        const char* what;
        std::string credentials;
        bool letIn;
    } cases[] = {
        {"a cookie for every display", CookieEntry(), true},
        {"a cookie for this display's number", CookieEntry(number), true},
        {"a cookie for another display only", CookieEntry(number + "0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fyqtest::WriteBytes(folder + "/credentials", c.credentials));
        const fs::path mark = fs::path(folder) / "menu-drawn";
        fs::remove(mark);
        const pid_t game = fyqtest::StartChild(
            folder, "/usr/bin/env",
            {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + server.display,
             "XAUTHORITY=" + folder + "/credentials", "FYQ_STARTUP_MARK=" + mark.string(), fyqtest::BuiltGame(),
             "--data", FYQ_BUILD_DIR});
        const auto guard = fyqtest::HangGuardEnd();
        while (!fs::exists(mark) && fyqtest::ChildRuns(game) && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fs::exists(mark)) kill(game, SIGTERM);
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        const std::string err = fyqtest::ReadAll(folder + "/err.txt");
        EXPECT_EQ(fs::exists(mark), c.letIn) << err;
        EXPECT_EQ(code, c.letIn ? 0 : 1) << err;
        EXPECT_EQ(err.find("refused the connection") != std::string::npos, !c.letIn) << err;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Whether the text holds a byte a terminal acts on (every control but the line's end, and DEL).
bool HoldsControls(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    }
    return false;
}

size_t LongestLine(const std::string& text) {
    std::istringstream lines(text);
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    return longest;
}

TEST(RefusingXServer, TheServersReasonReachesTheTerminalAsTextAndOnce) {
    const std::string folder = fyqtest::MakeScratchFolder("refusing-x-reason");
    // A title change, a screen clear, a colour, a carriage return and two backspaces.
    const std::string tricks = "\x1B]0;PWNED\x07\x1B[2J\x1B[31mred\r\b\b turned away";
    const std::string shown = "\\x1B]0;PWNED\\x07\\x1B[2J\\x1B[31mred\\x0D\\x08\\x08 turned away";
    std::string quarterMegabyte;
    while (quarterMegabyte.size() + 4 <= 262140) quarterMegabyte += "\x1B[2J";
    const struct {
        const char* what;
        std::string answer;
        std::string raw;      // what must not reach the terminal as it came
        std::string said;     // the start of the reason as the game says it
        std::string wayland;  // a Wayland display named too (none here): SDL tries it, not X again
        std::vector<std::string> words;  // more words for the game
    } cases[] = {
        {"a refusal whose reason works on the terminal", fyqtest::XRefusal(tricks), "\x1B]0;PWNED", shown, "", {}},
        {"a quarter-megabyte reason asking for more credentials", fyqtest::XAuthenticate(quarterMegabyte),
         "\x1B[2J", "\\x1B[2J\\x1B[2J\\x1B[2J", "", {}},
        {"a Wayland display named beside it", fyqtest::XRefusal(tricks), "\x1B]0;PWNED",
         shown + ", nor the Wayland display \"fyq-no-wayland\"", "fyq-no-wayland", {}},
        // The start-up box comes first, from a process of its own, in which the X library would
        // knock again and print the reason as it came; the replay's name, said too, is text.
        {"a start-up box before the window", fyqtest::XRefusal(tricks), "\x1B]0;PWNED", shown, "",
         {"--replay", "/missing\x1B[2J.fyqghost"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fyqtest::FakeXServer server({{c.answer, false}});
        ASSERT_TRUE(server.Ok());
        int code = 0;
        const std::string err = StartAt(folder, server.Display(), code, c.wayland, c.words);
        EXPECT_EQ(code, 1) << err;
        EXPECT_NE(err.find("No display could be opened: the X server at DISPLAY \"" + server.Display() +
                           "\" refused the connection: " + c.said),
                  std::string::npos)
            << err;
        EXPECT_FALSE(HoldsControls(err)) << err;
        EXPECT_EQ(err.find(c.raw), std::string::npos) << err;
        // The game's line and a few hundred bytes of the reason, written out.
        EXPECT_LT(LongestLine(err), 1200u) << err.size() << " bytes said";
        // Only the game knocked: neither the X library nor a message box went on to print the
        // reason as it came, or to be turned away again.
        EXPECT_EQ(server.Knocks(), 1);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// With credentials that may be the display's, the game lets the X library knock, in the start-up
// box's own process too, and the X library writes a refusing server's reason out as it came: what
// the box's process writes reaches the terminal as the game's lines, as text.
TEST(RefusingXServer, WhatTheBoxsProcessWritesReachesTheTerminalAsText) {
    const std::string folder = fyqtest::MakeScratchFolder("refusing-x-box");
    ASSERT_TRUE(fyqtest::WriteBytes(folder + "/credentials", CookieEntry()));
    // The game's own knock and its window's are turned away plainly; the box's, with tricks.
    const std::string plainly = fyqtest::XRefusal("plainly turned away");
    fyqtest::FakeXServer server({{plainly, false}, {fyqtest::XRefusal("\x1B]0;PWNED\x07\x1B[2J turned away"), false},
                                 {plainly, false}});
    ASSERT_TRUE(server.Ok());
    const pid_t game = fyqtest::StartChild(
        folder, "/usr/bin/env",
        {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + server.Display(),
         "XAUTHORITY=" + folder + "/credentials", fyqtest::BuiltGame(), "--data", FYQ_BUILD_DIR, "--replay",
         "/missing.fyqghost"});
    const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
    const std::string err = fyqtest::ReadAll(folder + "/err.txt");
    EXPECT_EQ(code, 1) << err;
    EXPECT_GE(server.Knocks(), 2) << "the box's process never knocked:\n" << err;
    EXPECT_NE(err.find("\\x1B]0;PWNED\\x07\\x1B[2J turned away"), std::string::npos) << err;
    EXPECT_FALSE(HoldsControls(err)) << err;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace refusing_x_server

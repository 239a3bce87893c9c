// An X server that answers and turns the game away is not one that cannot be reached: the built
// game says the server refused it, with the server's reason, and ends with a failure. (No server
// at all is the no-display test's.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ManagedDisplay.h"

namespace refusing_x_server {

namespace fs = std::filesystem;

// A credentials file's entry for any display: the cookie's name and its 16 bytes, each field after
// its length (two bytes, high first).
std::string CookieEntry() {
    const auto field = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
    };
    return std::string("\xFF\xFF", 2) + field("") + field("") + field("MIT-MAGIC-COOKIE-1") + field(std::string(16, 'Z'));
}

// The game started at that display, with no credentials for it; what it wrote to its error output.
std::string StartAt(const std::string& folder, const std::string& display, int& code) {
    const pid_t game = fyqtest::StartChild(folder, "/usr/bin/env",
                                           {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + display,
                                            "XAUTHORITY=" + folder + "/no-credentials", fyqtest::BuiltGame(), "--data",
                                            FYQ_BUILD_DIR});
    code = fyqtest::WaitChild(game, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    return fyqtest::ReadAll(folder + "/err.txt");
}

TEST(RefusingXServer, TheGameSaysTheServerRefusedIt) {
    const std::string folder = fyqtest::MakeScratchFolder("refusing-x");
    fyqtest::ManagedDisplay server("640x480x24");
    // The server lets in only a client that brings this cookie, which the game is not given.
    ASSERT_TRUE(fyqtest::WriteBytes(folder + "/server-auth", CookieEntry()));
    server.serverArgs = {"-auth", folder + "/server-auth"};
    std::string why;
    ASSERT_TRUE(server.StartBare(why)) << why;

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

}  // namespace refusing_x_server

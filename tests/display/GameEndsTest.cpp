// How the built game ends when the player does not close it: its display server goes away under
// it (the player logs out, the server ends or dies), or it is sent SIGINT (Ctrl+C in the terminal
// it was started from) or SIGTERM. Either way it ends, and keeps what a quit keeps: the settings
// and their score table, written as it ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ManagedDisplay.h"

namespace game_ends {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game's fifth start: the settings it keeps count its starts, and write the count as it ends.
constexpr int kStartsBefore = 5;

struct GameEnds : ::testing::Test {
    fs::path folder;
    fs::path settings;
    fyqtest::ManagedDisplay display;
    pid_t game = -1;

    void SetUp() override {
        folder = fyqtest::MakeScratchFolder("game-ends");
        settings = folder / "cfg" / "FYQ" / "settings.json";
        std::string why;
        ASSERT_TRUE(display.StartBare(why)) << why;
    }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
        display.StopBoth();
    }
    std::string Err() const { return fyqtest::ReadAll((folder / "err.txt").string()); }
    int StartsKept() const {
        std::ifstream in(settings);
        const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
        return saved.is_object() ? saved.value("Number_Executions", -1) : -1;
    }
    // The game started on the display, waited for until its main menu is drawn.
    void Start() {
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "{\"Number_Executions\": " << kStartsBefore << "}";
        const fs::path mark = folder / "menu-drawn";
        fs::remove(mark);
        game = fyqtest::StartChild(folder.string(), fyqtest::BuiltGame(), {"--data", FYQ_BUILD_DIR},
                                   {{"DISPLAY", display.display},
                                    {"SDL_VIDEODRIVER", "x11"},
                                    {"HOME", folder.string()},
                                    {"XDG_CACHE_HOME", (folder / "cache").string()},
                                    {"FYQ_STARTUP_MARK", mark.string()}});
        const auto guard = Clock::now() + std::chrono::seconds(120);
        while (!fs::exists(mark) && fyqtest::ChildRuns(game) && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(mark)) << "the game never drew its main menu:\n" << Err();
    }
    // Its exit code; -1 when it was still there at the guard (a guard against a hang, not a measure)
    // or ended by a signal.
    int Ended() {
        const int code = fyqtest::WaitChild(game, Clock::now() + std::chrono::seconds(60));
        game = -1;
        return code;
    }
};

TEST_F(GameEnds, WhenItsDisplayServerGoesAwayKeepingWhatAQuitKeeps) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "the server asked to end" : "the server killed");
        if (signal == SIGKILL) {
            std::string why;
            ASSERT_TRUE(display.StartBare(why)) << why;
        }
        ASSERT_NO_FATAL_FAILURE(Start());
        display.EndServer(signal);
        EXPECT_EQ(Ended(), 1) << "the game did not end by itself, or crashed:\n" << Err();
        EXPECT_NE(Err().find("went away"), std::string::npos) << Err();
        EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
    }
}

// Started from a terminal, or by a shell as a job in the background (which leaves it with SIGINT
// ignored), on its main menu.
TEST_F(GameEnds, OnSigintOrSigtermAsAQuitDoes) {
    const struct {
        const char* name;
        int signal;
        bool startedIgnoringSigint;
    } cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGINT to a job started in the background", SIGINT, true},
        {"SIGTERM", SIGTERM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the child starts with, it has from this process.
        struct sigaction before {};
        if (c.startedIgnoringSigint) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGINT, &ignore, &before);
        }
        Start();
        if (c.startedIgnoringSigint) sigaction(SIGINT, &before, nullptr);
        if (HasFatalFailure()) return;
        kill(game, c.signal);
        EXPECT_EQ(Ended(), 0) << "the game did not end as a quit ends it:\n" << Err();
        EXPECT_EQ(StartsKept(), kStartsBefore + 1) << "the settings were not kept:\n" << Err();
    }
}

}  // namespace game_ends

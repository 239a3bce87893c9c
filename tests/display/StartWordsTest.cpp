// The game started as a player or an update starts it, in a child process with per-user folders
// of its own: what the first screens say. A build started by an update says so on the main menu;
// a score table that could not be read is told of on the main menu for as long as the player is
// there to read it, and still when a level started from the command line is left; and such a
// level can be restarted from the pause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/MainLoop.h"
#include "foundation/BuildVersion.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "app/RunRoster.h"
#include "screens/LevelSelectScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/ForwardingFrontEnd.h"
#include "support/AppTestSupport.h"
#include "support/ClosedPort.h"
#include "support/DeliveringPilot.h"
#include "support/GameChild.h"

namespace {

// Menu frames drawn before the main menu is read: the background polls have run many times by then.
constexpr int32_t kMenuFramesRead = 120;

// The real front end, watched: it prints what the main menu says once many frames have passed,
// or whether the pause menu offers Restart, and then quits. With FYQ_START_LEAVE set it leaves
// the level from the pause menu instead, by its keys, and reads the menu it comes back to. With
// FYQ_START_FINISH set a pilot flies the level to its end (out of any pause the run gives itself);
// the result is left by its keys and what the level select says is printed once many frames have
// passed.
class WatchedFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit WatchedFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        if (FrontEndState == kStateResult && !resultLeft_) {
            resultLeft_ = true;
            plat::PostKeyDown(13);  // keeps the name typed for the run
            plat::PostKeyDown(13);  // Done
        }
        if (FrontEndState == kStateLevelSelect && ++selectFrames_ == kMenuFramesRead) {
            std::printf("SELECT %s\n", plat::Utf16ToUtf8(LevelSelectScreen.notice).c_str());
            plat::PostQuit(0);
        }
        if (FrontEndState != kStateMainMenu || ++menuFrames_ != kMenuFramesRead) return;
        std::printf("NOTICE %s\n", CTStringA(MainMenuScreen.notice).c_str());
        plat::PostQuit(0);
    }
    uint8_t PadGameBits() const override { return 0; }
    void Pause() override {
        real_.Pause();
        if (!RunPaused) return;
        if (std::getenv("FYQ_START_FINISH")) {
            // On a busy machine the run pauses itself after a stalled frame: it is flown on.
            plat::PostKeyDown(27);
            return;
        }
        if (std::getenv("FYQ_START_LEAVE")) {
            // Down to "Leave level", the last of four, and Enter.
            for (int i = 0; i < 3; ++i) plat::PostKeyDown(40);
            plat::PostKeyDown(13);
            return;
        }
        for (const SlabMenuItem& item : PauseMenuScreen.items)
            if (item.id == 15) std::printf("RESTART %d\n", item.enabled ? 1 : 0);
        plat::PostQuit(0);
    }

private:
    int32_t menuFrames_ = 0;
    int32_t selectFrames_ = 0;
    bool resultLeft_ = false;
};

// A flown level is paused once it has flown a little, as a player presses Esc, and again while it
// still flies: on a busy machine the run may pause itself after a stalled frame just as Esc is on
// its way, and that Esc then takes it out of the pause again.
uint8_t PauseSoon(uint32_t step) {
    if (step >= 60 && step % 30 == 0) plat::PostKeyDown(27);
    return 0;
}

fyqtest::DeliveringPilot g_pilot;

// The level flown to its finish, paused once on the way as a stalled frame on a busy machine
// pauses it.
uint8_t FlyToTheFinish(uint32_t step) {
    static bool paused = false;
    if (!paused && step >= 120) {
        paused = true;
        plat::PostKeyDown(27);
    }
    if (!g_pilot.ship) {
        g_pilot.ship = g_RunRoster.LocalShip();
        g_pilot.drum = g_RunRoster.LocalTowedObject();
    }
    return g_pilot.Next();
}

// The game in a child process, started with the words FYQ_START_WORDS holds (one a line).
TEST(StartWordsChild, DISABLED_StartsTheGame) {
    const char* words = std::getenv("FYQ_START_WORDS");
    ASSERT_TRUE(words) << "started by the StartWords tests only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static WatchedFrontEnd watched(FrontEnd());
    SetFrontEnd(&watched);
    SetLoopInputScript(std::getenv("FYQ_START_FINISH") ? FlyToTheFinish : PauseSoon);
    std::vector<std::string> storage = {"quorvane", "--data", FYQ_BUILD_DIR};
    std::istringstream lines(words);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) storage.push_back(line);
    const int code = fyqtest::RunTheGame(storage);
    // As the two-games test does: the game's window is gone with its GL context.
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// Runs the game with these words in a fresh scratch folder (prepared by the caller when given);
// what it printed.
std::string StartGame(const std::string& scratch, const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& w : words) joined += w + "\n";
    // No server answers: the background checks fail at once, as on a machine without a network.
    joined += "--server\n" + plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View()) + "\n";
    ::setenv("FYQ_START_WORDS", joined.c_str(), 1);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch, fyqtest::OneDisabledTest("StartWordsChild.DISABLED_StartsTheGame"));
    ::unsetenv("FYQ_START_WORDS");
    EXPECT_FALSE(run.killedAtGuard) << "the game never got as far as the test reads:\n" << run.out << run.err;
    return run.out;
}


TEST(StartWords, ABuildStartedByAnUpdateSaysFromWhichVersionOnTheMainMenu) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const std::string scratch = fyqtest::MakeScratchFolder("start-updated");
    const std::string out = StartGame(scratch, {"--quiet", "--updated", "0.9.2"});
    const std::string version = plat::Utf16ToUtf8(FormatVersion(BuildVersion()).View());
    EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "), "Updated to " + version + " from 0.9.2") << out;
}

TEST(StartWords, AScoreTableThatCouldNotBeReadIsToldOfOnTheMainMenuUntilThePlayerLeavesIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const std::string scratch = fyqtest::MakeScratchFolder("start-unreadable-scores");
    std::filesystem::create_directories(scratch + "/data/FYQ");
    std::ofstream(scratch + "/data/FYQ/scores.json") << "{ this is not a score table";
    const std::string out = StartGame(scratch, {});
    EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "),
              "Your score table could not be read; it was kept as scores.json.unreadable and a new one was started.")
        << out;
}

// The level flies at once, before any frame of the main menu: the notice waits for the menu the
// player comes back to.
TEST(StartWords, AScoreTableThatCouldNotBeReadIsToldOfWhenALevelStartedFromTheCommandLineIsLeft) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const std::string scratch = fyqtest::MakeScratchFolder("start-level-unreadable-scores");
    std::filesystem::create_directories(scratch + "/data/FYQ");
    std::ofstream(scratch + "/data/FYQ/scores.json") << "{ this is not a score table";
    ::setenv("FYQ_START_LEAVE", "1", 1);
    const std::string out = StartGame(scratch, {"--quiet", "--level", "rock-garden"});
    ::unsetenv("FYQ_START_LEAVE");
    EXPECT_EQ(fyqtest::LineStarting(out, "RESTART "), "(no RESTART line)") << "the level was not left: " << out;
    EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "),
              "Your score table could not be read; it was kept as scores.json.unreadable and a new one was started.")
        << out;
}

// Flown to its end, the level's result leads to the level select: the notice is read there.
TEST(StartWords, AScoreTableThatCouldNotBeReadIsToldOfOnTheLevelSelectAfterALevelStartedFromTheCommandLine) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const std::string scratch = fyqtest::MakeScratchFolder("start-level-finished-unreadable-scores");
    std::filesystem::create_directories(scratch + "/data/FYQ");
    std::ofstream(scratch + "/data/FYQ/scores.json") << "{ this is not a score table";
    ::setenv("FYQ_START_FINISH", "1", 1);
    const std::string out = StartGame(scratch, {"--quiet", "--level", "rock-garden"});
    ::unsetenv("FYQ_START_FINISH");
    EXPECT_EQ(fyqtest::LineStarting(out, "SELECT "),
              "Your score table could not be read; it was kept as scores.json.unreadable and a new one was started.")
        << out;
}

TEST(StartWords, ALevelStartedFromTheCommandLineCanBeRestartedFromThePause) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const std::string scratch = fyqtest::MakeScratchFolder("start-level");
    const std::string out = StartGame(scratch, {"--quiet", "--level", "rock-garden"});
    EXPECT_EQ(fyqtest::LineStarting(out, "RESTART "), "1") << out;
}

}  // namespace

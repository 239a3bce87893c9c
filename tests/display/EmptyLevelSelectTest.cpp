// The game started with nothing to play: no pack in its data folder, and a plain file where the
// player's packs folder belongs, so that its own packs cannot be installed there. The level select
// says why it is empty, not only where it looked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/FrontEndHook.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"

namespace {

namespace fs = std::filesystem;

// The real front end: Enter on the main menu ("Play", focused first), then what the level select
// says when it has nothing, and quit.
class LevelSelectReader : public fyqtest::ForwardingFrontEnd {
public:
    explicit LevelSelectReader(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        if (FrontEndState == kStateMainMenu && !played_) {
            played_ = true;
            plat::PostKeyDown(13);
        }
        if (FrontEndState == kStateLevelSelect && !read_) {
            read_ = true;
            std::printf("EMPTY %s\n", plat::Utf16ToUtf8(LevelSelectScreen.emptyText).c_str());
            plat::PostQuit(0);
        }
    }

private:
    bool played_ = false;
    bool read_ = false;
};

// The game in a child process, its data folder the one FYQ_EMPTY_DATA names.
TEST(EmptyLevelSelectChild, DISABLED_OpensTheLevelSelect) {
    const char* data = std::getenv("FYQ_EMPTY_DATA");
    ASSERT_TRUE(data) << "started by the EmptyLevelSelect test only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static LevelSelectReader reader(FrontEnd());
    SetFrontEnd(&reader);
    const int code = fyqtest::RunTheGame(
        {"quorvane", "--data", data, "--server", plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    // As the two-games test does: the game's window is gone with its GL context.
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

TEST(EmptyLevelSelect, SaysWhyTheGamesOwnLevelsAreNotThere) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("empty-select");
    const fs::path data = scratch / "game-data";
    fs::create_directories(data);
    const fs::path packs = scratch / "data" / "FYQ" / "packs";
    fs::create_directories(packs.parent_path());
    std::ofstream(packs) << "not a folder\n";

    ::setenv("FYQ_EMPTY_DATA", data.c_str(), 1);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch.string(),
        fyqtest::OneDisabledTest("EmptyLevelSelectChild.DISABLED_OpensTheLevelSelect"));
    ::unsetenv("FYQ_EMPTY_DATA");
    ASSERT_FALSE(run.killedAtGuard) << "the game never showed its level select:\n" << run.out << run.err;
    const std::string said = fyqtest::LineStarting(run.out, "EMPTY ");
    EXPECT_EQ(said.rfind("Nothing in " + data.string(), 0), 0u) << said;
    const std::string cause = "The built-in levels could not be installed: " +
                              (packs / "levels.fyqpack.part").string() + " could not be created";
    EXPECT_NE(said.find(cause), std::string::npos) << said << "\n" << run.err;
    fs::remove_all(scratch);
}

}  // namespace

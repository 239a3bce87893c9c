// The level behind the menus read on a thread of its own: with a level of 19 MiB of text to stand
// behind the main menu, a key the player presses once the game has set about it is answered while
// the level is still being read, and the level then comes behind the menus. Read on the window
// thread, it held every key for as long as the reading took.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/CostlyPacks.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HookedGameChild.h"

namespace backdrop_reading {

namespace fs = std::filesystem;

// A key no screen does anything with; the reader takes it before the menus do.
constexpr int32_t kProbeKey = 0x7C;  // F13

// The real front end on the main menu: once the game's backdrop log (FYQ_BACKDROP_LOG) says it
// has set about the level behind the menus (reading it, or flying it when it was read at once), a
// key is pressed; when the key is answered, whether the level stands behind yet; once it does,
// which it is; and quit.
class Reader : public fyqtest::ForwardingFrontEnd {
public:
    explicit Reader(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        Watch();
    }
    // A window without the focus draws nothing, but still takes what its workers bring in.
    void PollBackground() override {
        real_.PollBackground();
        Watch();
    }
    void KeyDown(int32_t key) override {
        if (key != kProbeKey) {
            real_.KeyDown(key);
            return;
        }
        std::printf("KEY-ANSWERED behind %d\n", TheBackdrop.active ? 1 : 0);
        answered_ = true;
    }

private:
    void Watch() {
        if (!pressed_ && !fyqtest::ReadAll(std::getenv("FYQ_BACKDROP_LOG")).empty()) {
            pressed_ = true;
            plat::PostKeyDown(kProbeKey);
        }
        if (!answered_ || !TheBackdrop.active || quit_) return;
        quit_ = true;
        std::printf("BEHIND %s\n", plat::Utf16ToUtf8(TheBackdrop.level.View()).c_str());
        plat::PostQuit(0);
    }

    bool pressed_ = false;
    bool answered_ = false;
    bool quit_ = false;
};

// The game in a child process, its data folder the one FYQ_READING_DATA names.
TEST(BackdropReadingChild, DISABLED_WaitsOnTheMainMenu) { fyqtest::RunTheGameWith<Reader>("FYQ_READING_DATA"); }

TEST(BackdropReading, TheMenusAnswerKeysWhileALargeLevelIsReadToStandBehindThem) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("backdrop-reading");
    const fs::path data = scratch / "game-data";
    fs::create_directories(data / "packs");
    ASSERT_TRUE(fyqtest::WriteNotesPack((data / "packs" / "notes.fyqpack").string(), "notes", 2500000,
                                        std::string(FYQ_BUILD_DIR) + "/levels"));
    // The game's own packs are not installed (a file stands where the player's packs folder
    // goes): the level of the notes is the only one, and the one behind the menus.
    fs::create_directories(scratch / "data" / "FYQ");
    std::ofstream(scratch / "data" / "FYQ" / "packs") << "not a folder\n";

    const fs::path log = scratch / "backdrop.log";
    const fyqtest::ScopedEnv data_("FYQ_READING_DATA", data.c_str());
    const fyqtest::ScopedEnv backdropLog("FYQ_BACKDROP_LOG", log.c_str());
    // The guard is against a hang only: under the sanitizers, on four cores with seven busy
    // processes each, the level took more than 120 s to be read, and a loaded machine is slow,
    // not stuck.
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch.string(),
        fyqtest::OneDisabledTest("BackdropReadingChild.DISABLED_WaitsOnTheMainMenu"),
        2 * fyqtest::kChildGuardSeconds);
    ASSERT_FALSE(run.killedAtGuard) << "the level never came behind the menus:\n" << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "KEY-ANSWERED "), "behind 0")
        << "the key was answered only once the level behind the menus was read\n" << run.out << run.err
        << fyqtest::ReadAll(log.string());
    EXPECT_EQ(fyqtest::LineStarting(run.out, "BEHIND "), "notes-corridor") << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    fs::remove_all(scratch);
}

}  // namespace backdrop_reading

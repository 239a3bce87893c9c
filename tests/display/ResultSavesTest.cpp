// What the result screen shows as kept is on the disk while the screen shows it: a name kept with
// Enter, while another copy of the game holds the folders, is kept beside the files at once, and a
// game killed on the screen a moment later loses neither the run's name nor User_Name. A save of
// the run that is refused (every name beside the table taken by copies kept earlier, another copy
// holding its folder) is said on the result screen, with its cause, and leaves no part file
// behind. The game runs in a child process with folders of its own, on a level whose drum a river
// carries home at once; its files are read after it is killed or quits, and after a later start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/MainWindow.h"
#include "foundation/JsonLayer.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/RunOverScreen.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/FolderHolder.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/JsonFile.h"
#include "support/InstantPack.h"
#include "support/StartedGame.h"
#include "support/WindowFrame.h"

namespace result_saves_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVkBack = 8;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkEscape = 27;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The player on the result screen: what it says is printed (SHOWN), then, with FYQ_RESULT_NAME,
// the name rubbed out and that one typed and kept with Enter, and what the screen then shows
// printed (KEPT). With FYQ_RESULT_QUIT the game is then closed; else it stays on the screen. A run
// that paused itself on its way there (a frame that stalled on a busy machine, as the run's save
// waits for the folder another copy holds) is resumed with Esc, as a player resumes it.
class ResultHands : public fyqtest::ForwardingFrontEnd {
public:
    explicit ResultHands(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void PollPad() override {
        real_.PollPad();
        if (InPlay && RunPaused && !resuming_) plat::PostKeyDown(kVkEscape);
        resuming_ = InPlay && RunPaused;
    }
    void Tick() override {
        real_.Tick();
        if (FrontEndState != kStateResult || done_ || shooting_) return;
        const char* name = std::getenv("FYQ_RESULT_NAME");
        if (!shown_) {
            shown_ = true;
            Say("SHOWN [" + plat::Utf16ToUtf8(RunOverScreen.notice) + "]");
            if (name != nullptr) {
                for (size_t n = RunOverScreen.Text().size(); n > 0; --n) Key(kVkBack);
                plat::Msg typed;
                typed.id = plat::kMsgChar;
                typed.text = plat::Utf8ToUtf16(name);
                MainWndProc(typed);
                plat::PostKeyDown(kVkReturn);
                return;
            }
        } else if (RunOverScreen.FocusedIsEditing()) {
            return;
        }
        // The screen as the player sees it, for a person to look at.
        shooting_ = true;
        fyqtest::Shoot(std::getenv("FYQ_RESULT_FOLDER"), std::getenv("FYQ_RESULT_PICTURE"));
        shooting_ = false;
        done_ = true;
        Say("KEPT [" + plat::Utf16ToUtf8(RunOverScreen.Text()) + "] [" + plat::Utf16ToUtf8(RunOverScreen.notice) + "]");
        if (std::getenv("FYQ_RESULT_QUIT")) PostCloseMessage();
    }

private:
    static void Key(int32_t vk) {
        plat::Msg key;
        key.id = plat::kMsgKeyDown;
        key.vk = vk;
        MainWndProc(key);
    }
    bool resuming_ = false;
    bool shown_ = false;
    bool done_ = false;
    bool shooting_ = false;
};

TEST(ResultSavesChild, DISABLED_FinishesALevel) {
    ASSERT_TRUE(std::getenv("FYQ_RESULT_FOLDER")) << "started by the ResultSaves tests only";
    ConnectTheGame();
    static ResultHands hands(FrontEnd());
    SetFrontEnd(&hands);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--level", "tiny", "--server",
                                          plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The names of the level's runs in scores.json.
std::vector<std::string> RunNames(const fs::path& scores) {
    std::vector<std::string> names;
    const JsonDocument table = fyqtest::ReadJsonFile(scores);
    if (table.contains("levels"))
        for (const JsonDocument& entry : table["levels"])
            if (entry.value("id", "") == "tiny" && entry.contains("scores"))
                for (const JsonDocument& run : entry["scores"]) names.push_back(run.value("name", ""));
    return names;
}

struct ResultSaves : ::testing::Test {
    fs::path folder;
    fs::path settings;
    fs::path scores;
    pid_t game = -1;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        folder = fyqtest::MakeScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        settings = folder / "cfg" / "FYQ" / "settings.json";
        scores = folder / "data" / "FYQ" / "scores.json";
        fs::create_directories(settings.parent_path());
        ASSERT_NO_FATAL_FAILURE(fyqtest::PutInstantPack(scores.parent_path() / "packs"));
        ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), "{\"User_Name\": \"Bea\"}\n"));
    }
    void TearDown() override {
        if (game > 0) fyqtest::KillChild(game);
    }
    void StartGame(std::vector<std::pair<std::string, std::string>> env) {
        env.insert(env.end(), {{"FYQ_RESULT_FOLDER", folder.string()}});
        game = fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                   fyqtest::OneDisabledTest("ResultSavesChild.DISABLED_FinishesALevel"), env);
    }
    std::string Out() const { return fyqtest::ReadAll((folder / "out.txt").string()); }
    // The line the child printed that starts with head (waited for while it runs).
    std::string WaitForLine(const std::string& head) {
        const auto guard = fyqtest::HangGuardEnd();
        while (("\n" + Out()).find("\n" + head) == std::string::npos && Clock::now() < guard) {
            if (waitpid(game, nullptr, WNOHANG) == game) {
                game = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fyqtest::LineStarting(Out(), head);
    }
    // The game started and closed again, as a player starts it: its quit writes in what was kept
    // beside the files.
    void StartAndQuitAgain() {
        const fyqtest::Started run = fyqtest::StartTheGameIn(folder, folder / "again.txt");
        ASSERT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << fyqtest::ReadAll((folder / "again.txt").string());
    }
};

// Another copy holds both folders from the start; the name is kept with Enter, and the game is
// killed as soon as the screen shows it kept.
TEST_F(ResultSaves, ANameKeptWithEnterOutlivesAKillWhileAnotherCopyHoldsTheFolders) {
    {
        fyqtest::FolderHolder settingsHeld(plat::Utf8ToUtf16(settings.string()));
        fyqtest::FolderHolder scoresHeld(plat::Utf8ToUtf16(scores.string()));
        ASSERT_TRUE(settingsHeld.Holds() && scoresHeld.Holds());
        StartGame({{"FYQ_RESULT_NAME", "Kit"}, {"FYQ_RESULT_PICTURE", "result-name-kept-beside"}});
        EXPECT_EQ(WaitForLine("KEPT "), "[Kit] []") << Out();
        ASSERT_GT(game, 0) << "the game ended on its own:\n" << Out();
        fyqtest::KillChild(game);
        game = -1;
    }
    ASSERT_NO_FATAL_FAILURE(StartAndQuitAgain());
    EXPECT_EQ(RunNames(scores), std::vector<std::string>{"Kit"}) << "the run's name was lost with the killed game";
    EXPECT_EQ(fyqtest::ReadJsonFile(settings).value("User_Name", "(none)"), "Kit")
        << "User_Name was lost with the killed game";
}

// The same with the folders free: the name is in the files themselves when the screen shows it.
TEST_F(ResultSaves, ANameKeptWithEnterIsInTheFilesWhileTheScreenShowsIt) {
    StartGame({{"FYQ_RESULT_NAME", "Kit"}, {"FYQ_RESULT_PICTURE", "result-name-kept"}});
    EXPECT_EQ(WaitForLine("KEPT "), "[Kit] []") << Out();
    ASSERT_GT(game, 0) << "the game ended on its own:\n" << Out();
    EXPECT_EQ(RunNames(scores), std::vector<std::string>{"Kit"});
    EXPECT_EQ(fyqtest::ReadJsonFile(settings).value("User_Name", "(none)"), "Kit");
}

// Every name beside the table is taken by a copy kept earlier, and another copy holds the table's
// folder: the run cannot be kept anywhere, and the result screen says so.
TEST_F(ResultSaves, ARunThatCannotBeSavedIsSaidOnTheResultWithItsCauseAndLeavesNoPartFile) {
    const fs::path tables = scores.parent_path();
    fs::create_directories(tables);
    for (int n = 1; n <= 999; ++n) {
        const std::string name = n == 1 ? "scores.json.unsaved" : "scores.json.unsaved." + std::to_string(n);
        ASSERT_TRUE(fyqtest::WriteBytes((tables / name).string(), "kept earlier"));
    }
    fyqtest::FolderHolder scoresHeld(plat::Utf8ToUtf16(scores.string()));
    ASSERT_TRUE(scoresHeld.Holds());
    StartGame({{"FYQ_RESULT_QUIT", "1"}, {"FYQ_RESULT_PICTURE", "result-save-refused"}});
    const std::string refused = "Your scores could not be saved: 999 copies kept earlier take every name beside it.";
    EXPECT_EQ(WaitForLine("SHOWN "), "[" + refused + "]") << Out();
    EXPECT_EQ(WaitForLine("KEPT "), "[Bea] [" + refused + "]") << Out();
    if (game > 0) {
        EXPECT_EQ(fyqtest::WaitChild(game, fyqtest::HangGuardEnd()), 0) << Out();
        game = -1;
    }
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(tables)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part") != std::string::npos || name.find(".tmp") != std::string::npos) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "a save that found no free name left its file behind";
    EXPECT_EQ(fyqtest::ReadAll((tables / "scores.json.unsaved.999").string()), "kept earlier");
}

}  // namespace result_saves_test

// A level in the player's packs folder whose currents stand at the far ends of the numbers a
// level can hold: the game refuses it in words wherever the player meets it (a capture of it, the
// level select's level behind the menus and its Play, a game hosted on it), and flies a level
// whose currents stand far apart but within reach of its plane. Each is the game's own start in a
// process of its own, on the test's display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "content/Catalogue.h"
#include "content/LevelReach.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/ScratchPack.h"

namespace far_currents {

namespace fs = std::filesystem;

const char* const kRefusal = "far-currents.fyq.json places a \"river\" at -2000000000,-2000000000, which is more "
                             "than 65536 px outside the level (1920 x 1280 px)";

// A room of 30 x 20 cells with a ship, a drum, and two of the pack's rivers at (a, a) and (b, b).
std::string RiversLevel(const std::string& id, long long a, long long b) {
    const std::string river = "{\"type\": \"river\", \"pos\": [";
    return fyqtest::RoomLevel(id, 30, 20, {{25, 10, 33, 0}},
                              "{\"type\": \"ship\", \"pos\": [300, 600]}, {\"type\": \"drum\", \"pos\": [500, 600]}, " +
                                  river + std::to_string(a) + ", " + std::to_string(a) + "]}, " + river +
                                  std::to_string(b) + ", " + std::to_string(b) + "]}");
}

// The player's packs folder of a scratch folder, holding a pack with the far level first (its
// pack's row shows it) and one whose rivers stand far apart within reach.
fs::path MakeFarPack(const fs::path& scratch) {
    const fs::path packs = scratch / "data" / "FYQ" / "packs";
    const long long reach = kLevelReachPx;
    EXPECT_TRUE(fyqtest::MakeScratchPack(packs / "far", fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield", "far-rivers",
                                         {{"far-currents", RiversLevel("far-currents", -2000000000LL, 2000000000LL)},
                                          {"apart-currents", RiversLevel("apart-currents", -reach, 1279 + reach)}}));
    return packs;
}

TEST(FarCurrentsLevel, ACaptureRefusesItInWordsAndFliesOneWithinReach) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("far-currents-capture");
    const fs::path data = scratch / "empty-data";
    fs::create_directories(data);
    MakeFarPack(scratch);

    const fs::path refused = scratch / "refused.ppm";
    const fyqtest::ChildRun far = fyqtest::RunProgram(fyqtest::BuiltGame(), scratch.string(),
                                                      {"--capture", refused.string(), "--level", "far-currents"},
                                                      fyqtest::kChildGuardSeconds, data.string());
    EXPECT_EQ(far.exitCode, 3) << far.err;
    const std::string file = (scratch / "data/FYQ/packs/far").string() + "/";
    EXPECT_NE(far.err.find("capture: the level far-currents could not be loaded: " + file + kRefusal), std::string::npos)
        << far.err;
    EXPECT_FALSE(fs::exists(refused));

    const fs::path flown = scratch / "flown.ppm";
    const fyqtest::ChildRun apart = fyqtest::RunProgram(fyqtest::BuiltGame(), scratch.string(),
                                                        {"--capture", flown.string(), "--level", "apart-currents"},
                                                        fyqtest::kChildGuardSeconds, data.string());
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
    EXPECT_TRUE(fs::exists(flown) && fs::file_size(flown) > 0) << apart.err;
    fs::remove_all(scratch);
}

// The last line of the level behind the menus' log that names the far level, or empty.
std::string FarLineOfBackdropLog() {
    const char* path = std::getenv("FYQ_BACKDROP_LOG");
    if (path == nullptr) return std::string();
    const std::string log = fyqtest::ReadAll(path);
    const size_t at = log.rfind("far-currents");
    if (at == std::string::npos) return std::string();
    const size_t begin = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? end : end - begin - 1);
}

bool FocusedOnFarLevel() {
    const CLevelObject* level = FindLevelByNumber(LevelSelectFocusedLevel());
    return level != nullptr && level->id.View() == u"far-currents";
}

// The real front end: Play on the main menu, then the focus to the pack column and down it until
// the far pack's row (its first level, the far one) has the focus; once the level behind the
// menus has tried that level, Play on it; then what the level select says, and quit.
class PackColumnWalker : public fyqtest::ForwardingFrontEnd {
public:
    explicit PackColumnWalker(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        ++ticks_;
        if (FrontEndState == kStateMainMenu && !played_) {
            played_ = true;
            plat::PostKeyDown(13);
            return;
        }
        if (FrontEndState != kStateLevelSelect || done_) return;
        if (!inColumn_) {
            inColumn_ = true;
            Press(37);
            return;
        }
        if (!FocusedOnFarLevel()) {
            // One press at a time: the next once the focus has moved (or a while after).
            if (LevelSelectFocusedLevel() != lastFocus_ || ticks_ - pressedAt_ > 60) {
                lastFocus_ = LevelSelectFocusedLevel();
                if (++presses_ > 40) Quit("NOT FOUND");
                else Press(40);
            }
            return;
        }
        if (!LevelSelectNotice.IsEmpty()) {
            std::printf("NOTICE %s\n", plat::Utf16ToUtf8(LevelSelectNotice.View()).c_str());
            Quit("DONE");
            return;
        }
        if (!behind_) {
            const std::string line = FarLineOfBackdropLog();
            if (line.empty()) return;
            behind_ = true;
            std::printf("BEHIND %s\n", line.c_str());
            Press(39);
            Press(13);
        }
    }

private:
    void Press(int32_t key) {
        plat::PostKeyDown(key);
        pressedAt_ = ticks_;
    }
    void Quit(const char* word) {
        done_ = true;
        std::printf("%s\n", word);
        plat::PostQuit(0);
    }
    bool played_ = false;
    bool inColumn_ = false;
    bool behind_ = false;
    bool done_ = false;
    int32_t presses_ = 0;
    int32_t lastFocus_ = -1;
    int64_t ticks_ = 0;
    int64_t pressedAt_ = 0;
};

// The last notice the game shows, printed; once it is in its lobby and the level behind the
// menus has tried the far level, the game quits.
class LobbyWatcher : public fyqtest::ForwardingFrontEnd {
public:
    explicit LobbyWatcher(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void ShowNotice(int32_t state, const CTString& text) override {
        real_.ShowNotice(state, text);
        std::printf("NOTICE %s\n", plat::Utf16ToUtf8(text.View()).c_str());
    }
    void Tick() override {
        real_.Tick();
        if (done_ || FrontEndState != kStateLobby) return;
        const std::string line = FarLineOfBackdropLog();
        if (line.empty()) return;
        done_ = true;
        std::printf("LOBBY\nBEHIND %s\n", line.c_str());
        plat::PostQuit(0);
    }

private:
    bool done_ = false;
};

TEST(FarCurrentsLevelChild, DISABLED_StartsTheGame) {
    const char* words = std::getenv("FYQ_FAR_WORDS");
    ASSERT_NE(words, nullptr) << "started by the FarCurrentsLevel tests only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static PackColumnWalker walker(FrontEnd());
    static LobbyWatcher watcher(FrontEnd());
    const std::string hosting = "--host";
    if (std::string(words).rfind(hosting, 0) == 0) SetFrontEnd(&watcher);
    else SetFrontEnd(&walker);
    std::vector<std::string> kept = {"quorvane", "--data", FYQ_BUILD_DIR, "--server",
                                     plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())};
    const std::string all(words);
    for (size_t at = 0; at < all.size();) {
        const size_t space = all.find(' ', at);
        kept.push_back(all.substr(at, space == std::string::npos ? std::string::npos : space - at));
        at = space == std::string::npos ? all.size() : space + 1;
    }
    const int code = fyqtest::RunTheGame(kept);
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

// The game started in the child with these words after its own; what it printed, and how it ended.
fyqtest::ChildRun StartWith(const fs::path& scratch, const std::string& words) {
    MakeFarPack(scratch);
    const fyqtest::ScopedEnv said("FYQ_FAR_WORDS", words.c_str());
    const std::string log = (scratch / "behind.log").string();
    const fyqtest::ScopedEnv behind("FYQ_BACKDROP_LOG", log.c_str());
    const std::string debug = (scratch / "debug.txt").string();
    const fyqtest::ScopedEnv lines("FYQ_DEBUG_OUTPUT", debug.c_str());
    return fyqtest::RunProgram(fyqtest::ThisTestProgram(), scratch.string(),
                               fyqtest::OneDisabledTest("FarCurrentsLevelChild.DISABLED_StartsTheGame"));
}

TEST(FarCurrentsLevel, TheLevelSelectRefusesItBehindTheMenusAndOnPlay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("far-currents-select");
    const fyqtest::ChildRun run = StartWith(scratch, "");
    ASSERT_FALSE(run.killedAtGuard) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "BEHIND "), "could not load far-currents") << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "NOTICE "),
              std::string("That level could not be loaded: ") + (scratch / "data/FYQ/packs/far").string() + "/" +
                  kRefusal)
        << run.out;
    EXPECT_NE(run.out.find("\nDONE\n"), std::string::npos) << run.out;
    fs::remove_all(scratch);
}

TEST(FarCurrentsLevel, AGameHostedOnItReachesItsLobby) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("far-currents-host");
    const fyqtest::ChildRun run = StartWith(scratch, "--host 0 --level far-currents");
    ASSERT_FALSE(run.killedAtGuard) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("LOBBY\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "BEHIND "), "could not load far-currents") << run.out << run.err;
    // The game's own line for the maintainer says why the level behind the lobby could not fly.
    const std::string debug = fyqtest::ReadAll((scratch / "debug.txt").string());
    EXPECT_NE(debug.find(kRefusal), std::string::npos) << debug;
    fs::remove_all(scratch);
}

}  // namespace far_currents

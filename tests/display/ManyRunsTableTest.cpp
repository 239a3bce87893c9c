// The game started with a score table that holds 100,000 runs of its first level (no game writes
// one; another program or a hand may): it starts with a run of the player's flying behind the
// menus, its menus take keys, Esc quits it, and the table it leaves holds the level's ten best,
// every ghost file of the player's still in its place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/HighScoreTable.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/SlabMenuScreen.h"
#include "support/AppTestSupport.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"

namespace {

constexpr uint32_t kManyRuns = 100000;
constexpr uint32_t kManyRunsFirstTime = 300;
constexpr uint32_t kManyRunsFirstDate = 1700000000;
constexpr int32_t kVkDown = 40;
constexpr int32_t kVkEscape = 27;

// The player at the main menu: once a level stands behind it, Down, and once the focus has moved,
// Esc. What it saw is printed.
class ManyRunsMenuPlayer : public fyqtest::ForwardingFrontEnd {
public:
    explicit ManyRunsMenuPlayer(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        if (FrontEndState != kStateMainMenu) return;
        const CUIWidget* focused = MainMenuScreen.FocusedWidget();
        const int32_t focus = focused ? focused->id : -1;
        if (!downPressed_ && TheBackdrop.active) {
            std::printf("BEHIND %s %s\n", plat::Utf16ToUtf8(TheBackdrop.level.View()).c_str(),
                        TheBackdrop.ghostPath.IsEmpty() ? "-" : plat::Utf16ToUtf8(TheBackdrop.ghostPath.View()).c_str());
            downPressed_ = true;
            from_ = focus;
            plat::PostKeyDown(kVkDown);
        } else if (downPressed_ && !escapePressed_ && focus != from_) {
            std::printf("ANSWERED %d %d\n", from_, focus);
            escapePressed_ = true;
            plat::PostKeyDown(kVkEscape);
        }
    }
    uint8_t PadGameBits() const override { return 0; }

private:
    bool downPressed_ = false;
    bool escapePressed_ = false;
    int32_t from_ = -1;
};

// The game in a child process, as a player starts it.
TEST(ManyRunsTableChild, DISABLED_PlaysTheMenus) {
    ASSERT_TRUE(std::getenv("FYQ_MANY_RUNS")) << "started by the ManyRunsTable test only";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static ManyRunsMenuPlayer player(FrontEnd());
    SetFrontEnd(&player);
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR});
    // The process ends as the game's does: its exit saves the settings and the score table.
    std::exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

std::string ManyRunsLine(const std::string& out, const std::string& head) {
    const size_t at = out.find(head);
    if (at == std::string::npos) return "(no " + head + "line)";
    return out.substr(at + head.size(), out.find('\n', at) - at - head.size());
}

TEST(ManyRunsTable, TheGameStartsAnswersItsMenusAndQuitsWithTheTenBestAndEveryGhostFileKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const Ghost flown = fyqtest::FlyFirstLevel(400, 4242);
    ASSERT_EQ(flown.poses.size(), 401u);
    Catalogue& catalogue = fyqtest::BuiltCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    ASSERT_NE(level, nullptr);
    const ScoreKey key = catalogue.ScoreKeyOf(level);

    // The runs' times are 300 onwards in no order, a date each.
    std::vector<uint32_t> times;
    for (uint32_t k = 0; k < kManyRuns; ++k) times.push_back(kManyRunsFirstTime + k);
    for (uint32_t k = kManyRuns - 1, seed = 99; k > 0; --k) {
        seed = seed * 1103515245u + 12345u;
        std::swap(times[k], times[(seed >> 8) % (k + 1)]);
    }
    const auto dateOf = [&times](uint32_t time) {
        return kManyRunsFirstDate + static_cast<uint32_t>(std::find(times.begin(), times.end(), time) - times.begin());
    };
    HighScoreTable table;
    CHighScoreLevel* runs = NewScoreLevel(table, key);
    for (uint32_t k = 0; k < kManyRuns; ++k) {
        auto* run = new CHighScoreObject;
        run->name = u"Ann";
        run->time = times[k];
        run->date = kManyRunsFirstDate + k;
        runs->runs.AddTail(run);
    }
    const std::string scratch = fyqtest::MakeScratchFolder("many-runs");
    const std::filesystem::path folder = std::filesystem::path(scratch) / "data" / "FYQ";
    std::filesystem::create_directories(folder);
    CTString message;
    ASSERT_TRUE(WriteScores(table, CTString(std::u16string_view(plat::Utf8ToUtf16((folder / "scores.json").string()))),
                            message));

    // The third best run has its ghost, a run the level can fly; the first run past the ten and
    // the slowest have files of the player's where their ghosts would be.
    const std::filesystem::path ghosts = folder / "ghosts" / "rock-garden";
    std::filesystem::create_directories(ghosts);
    const auto ghostFile = [&](uint32_t time) {
        return ghosts / (std::to_string(time) + "-" + std::to_string(dateOf(time)) + ".fyqghost");
    };
    const std::filesystem::path third = ghostFile(kManyRunsFirstTime + 2);
    ASSERT_TRUE(fyqtest::WriteGhost(flown, third.string()));
    std::vector<std::pair<std::filesystem::path, std::string>> players;
    for (const uint32_t time : {kManyRunsFirstTime + 10, kManyRunsFirstTime + kManyRuns - 1}) {
        players.emplace_back(ghostFile(time), "the player's own " + std::to_string(time));
        ASSERT_TRUE(fyqtest::WriteBytes(players.back().first.string(), players.back().second));
    }

    ::setenv("FYQ_MANY_RUNS", "1", 1);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch, fyqtest::OneDisabledTest("ManyRunsTableChild.DISABLED_PlaysTheMenus"));
    ::unsetenv("FYQ_MANY_RUNS");
    ASSERT_FALSE(run.killedAtGuard) << "the game was still running at the guard:\n" << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ManyRunsLine(run.out, "BEHIND "), "rock-garden " + third.string())
        << "the level behind the menus does not fly the best run that has its ghost";
    EXPECT_NE(ManyRunsLine(run.out, "ANSWERED "), "(no ANSWERED line)") << "the menu did not take Down:\n" << run.out;

    // The file as the game left it, read as it is (the game's reader keeps ten of any number).
    const nlohmann::json file = nlohmann::json::parse(fyqtest::ReadAll((folder / "scores.json").string()), nullptr, false);
    ASSERT_TRUE(file.is_object() && file["levels"].is_array() && file["levels"].size() == 1u) << file.dump().substr(0, 400);
    const nlohmann::json& kept = file["levels"][0];
    EXPECT_EQ(kept.value("id", ""), "rock-garden");
    EXPECT_EQ(kept.value("pack", ""), plat::Utf16ToUtf8(key.packId.View()));
    ASSERT_TRUE(kept["scores"].is_array());
    ASSERT_EQ(kept["scores"].size(), static_cast<size_t>(kScoreRowsKept)) << "the table left is not the ten best";
    for (uint32_t k = 0; k < static_cast<uint32_t>(kScoreRowsKept); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kept["scores"][k].value("time", 0u), kManyRunsFirstTime + k);
        EXPECT_EQ(kept["scores"][k].value("date", 0u), dateOf(kManyRunsFirstTime + k));
    }
    EXPECT_TRUE(std::filesystem::exists(third));
    for (const auto& [file, bytes] : players) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file << " was lost";
        EXPECT_EQ(fyqtest::ReadAll(file.string()), bytes);
    }
    // The table of ten megabytes is not left behind; a failure leaves it to look at.
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(scratch);
}

}  // namespace

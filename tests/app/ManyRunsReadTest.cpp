// A score table of 100,000 runs of one level, stored slowest first (no game writes one; another
// program or a hand may), read as the game reads it at its start: the level keeps its ten best,
// and the reader never holds more of the runs than those at any moment. What it holds is the heap
// this program's allocations keep alive, counted while the table is read, in a copy of the game
// started for it; a reader that held every run until the level's end would keep megabytes more than
// the file's own bytes.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "platform/Text.h"
#include "support/ChildProgram.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ScratchRoot.h"

namespace {

// The bytes this program's allocations keep alive, counted while switched on, and their most.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_most{0};

void Note(void* block, int64_t sign) {
    if (!g_counting.load(std::memory_order_relaxed) || block == nullptr) return;
    const int64_t live = g_live += sign * static_cast<int64_t>(malloc_usable_size(block));
    for (int64_t most = g_most.load(); live > most && !g_most.compare_exchange_weak(most, live);) {
    }
}

}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    Note(block, 1);
    return block;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* block = std::malloc(size ? size : 1);
    Note(block, 1);
    return block;
}
void operator delete(void* block) noexcept {
    Note(block, -1);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kManyRuns = 100000;
constexpr uint32_t kFastest = 300;
const ScoreKey kLevel{CTString(u"p"), CTString(u"cave"), 1, 1, 2};

// The game's start reads the player's settings and score table; what that held at most is printed.
TEST(ManyRunsReadChild, DISABLED_StartsAndReadsTheTable) {
    ASSERT_TRUE(std::getenv("FYQ_MANY_RUNS_READ")) << "started by the ManyRunsRead test only";
    g_counting = true;
    LoadSettingsAtStart();
    g_counting = false;
    CHighScoreLevel* level = FindScoreLevel(g_Settings.scores, kLevel, nullptr);
    std::string times;
    for (int32_t i = 0; level && i < level->RunCount(); ++i) times += " " + std::to_string(level->RunAt(i)->time);
    std::printf("MOST %lld\nTIMES%s\n", static_cast<long long>(g_most.load()), times.c_str());
    std::fflush(stdout);
    // Not the game's exit: the table it would save is not what is looked at.
    _exit(0);
}

TEST(ManyRunsRead, AReaderOfATableOfManyRunsStoredSlowestFirstHoldsNoMoreThanTheTenBest) {
    const fs::path home = test_support::MakeScratchRoot("many-runs-read");
    fs::create_directories(home / "cfg");
    fs::create_directories(home / "data/FYQ");
    HighScoreTable table;
    CHighScoreLevel* runs = NewScoreLevel(table, kLevel);
    for (uint32_t k = 0; k < kManyRuns; ++k) {
        auto* run = new CHighScoreObject;
        run->name = u"Ann";
        run->time = kFastest + kManyRuns - 1 - k;
        run->date = 1700000000 + k;
        runs->runs.AddTail(run);
    }
    CTString message;
    ASSERT_TRUE(WriteScores(table, CTString(std::u16string_view(plat::Utf8ToUtf16((home / "data/FYQ/scores.json").string()))),
                            message));
    table.DeleteAll();

    const fyqtest::ScopedEnv started("FYQ_MANY_RUNS_READ", "1");
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), home.string(), fyqtest::OneDisabledTest("ManyRunsReadChild.DISABLED_StartsAndReadsTheTable"));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string ten;
    for (uint32_t k = 0; k < static_cast<uint32_t>(kScoreRowsKept); ++k) ten += " " + std::to_string(kFastest + k);
    EXPECT_EQ(fyqtest::LineStarting(run.out, "TIMES"), ten);
    // The file's bytes may be on the heap while they are read (a build with the address checker
    // takes every buffer there); beyond them, a hundredth of the runs' records is many times ten
    // of them, and far less than all.
    const long long fileBytes = static_cast<long long>(fs::file_size(home / "data/FYQ/scores.json"));
    const long long most = std::atoll(fyqtest::LineStarting(run.out, "MOST ").c_str());
    EXPECT_LT(most, fileBytes + static_cast<long long>(kManyRuns / 100 * sizeof(CHighScoreObject)))
        << "the reader held the runs past a level's ten best";
    test_support::RemoveScratchRoot(home);
}

}  // namespace

// The local score table: places, the ten kept, merges of old tables, the file and the run clock.
#include <gtest/gtest.h>

#include "support/NamedPipe.h"

#include <signal.h>
#include <sys/resource.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"
#include "world/World.h"

#include "support/TestText.h"
namespace {


ScoreKey Key(const char16_t* pack, const char16_t* level, int32_t levelMajor = 1, int32_t tilesetMajor = 1,
             int32_t physics = 2) {
    ScoreKey key;
    key.packId = pack;
    key.levelId = level;
    key.levelMajor = levelMajor;
    key.tilesetMajor = tilesetMajor;
    key.physics = physics;
    return key;
}

std::vector<uint32_t> Times(CHighScoreLevel* level) {
    std::vector<uint32_t> times;
    for (int32_t i = 0; level && i < level->RunCount(); ++i) times.push_back(level->RunAt(i)->time);
    return times;
}

class ScoreTable : public ::testing::Test {
protected:
    std::filesystem::path root = test_support::MakeScratchRoot("fyq-scores");
    CTString savedName = PlayerName();
    HighScoreTable table;

    ScoreTable() {
        SetPlayerName(CTString(u"Ann"));
        SetGhostFolderOverride(Wide((root / "ghosts").string()));
    }
    ~ScoreTable() override {
        SetGhostFolderOverride(CTString());
        SetPlayerName(savedName);
        test_support::RemoveScratchRoot(root);
    }
    CTString File(const char* name) { return Wide((root / name).string()); }
    void Write(const char* name, const std::string& text) { std::ofstream(root / name, std::ios::binary) << text; }
    bool Read(const char* name, CTString& message) { return ReadScores(table, File(name), message); }
};

TEST_F(ScoreTable, KeepsTenRowsAndDropsTheSlowestWithItsGhost) {
    const ScoreKey key = Key(u"p", u"cave");
    for (uint32_t t = 0; t < 10; ++t) AddSoloRun(table, key, 100 + t * 10, 1000 + t);
    Ghost ghost;
    ghost.poses.resize(1);
    CTString message;
    const CTString slowest = GhostFilePath(key.levelId, 190, 1009);
    ASSERT_TRUE(ghost.SaveFile(slowest, message));

    EXPECT_EQ(AddSoloRun(table, key, 150, 2000), 7);  // after the 150 already there
    EXPECT_FALSE(std::filesystem::exists(Narrow(slowest)));
    EXPECT_EQ(FindScoreLevel(table, key, nullptr)->RunCount(), 10);
    EXPECT_EQ(AddSoloRun(table, key, 5000, 2001), 0);
    EXPECT_EQ(Times(FindScoreLevel(table, key, nullptr)).back(), 180u);
    // An equal time goes after the rows it equals.
    EXPECT_EQ(AddSoloRun(table, key, 100, 2002), 2);
}

TEST_F(ScoreTable, MergesAnOldPacklessTableIntoThePacksKey) {
    NewScoreLevel(table, Key(u"", u"cave"))->lastPlayed = 50;
    AddSoloRun(table, Key(u"", u"cave"), 300, 1);
    EXPECT_EQ(AddSoloRun(table, Key(u"p", u"cave"), 200, 2), 1);
    ASSERT_EQ(table.LevelCount(), 1);
    EXPECT_TRUE(table.LevelAt(0)->key.packId == u"p");
    EXPECT_EQ(Times(table.LevelAt(0)), (std::vector<uint32_t>{200, 300}));

    // When the pack's table exists already, the old one's runs move into it and it goes.
    NewScoreLevel(table, Key(u"", u"cave"))->lastPlayed = 900;
    AddSoloRun(table, Key(u"", u"cave"), 250, 3);
    CHighScoreLevel* merged = table.FindLevel(Key(u"p", u"cave"));
    ASSERT_EQ(table.LevelCount(), 1);
    EXPECT_EQ(merged->lastPlayed, 900u);
    EXPECT_EQ(Times(merged), (std::vector<uint32_t>{200, 250, 300}));
    EXPECT_EQ(merged->RunAt(2)->place, 2);
}

TEST_F(ScoreTable, RenamesByPlaceAndJoinsTeamNames) {
    const ScoreKey key = Key(u"p", u"cave");
    AddSoloRun(table, key, 100, 1);
    EXPECT_TRUE(SetRunName(table, key, 1, CTString(u"Dee")));
    EXPECT_FALSE(SetRunName(table, key, 0, CTString(u"Eve")));
    EXPECT_FALSE(SetRunName(table, key, 2, CTString(u"Eve")));
    EXPECT_FALSE(SetRunName(table, Key(u"p", u"other"), 1, CTString(u"Eve")));
    EXPECT_TRUE(table.FindLevel(key)->FirstRun()->name == u"Dee");

    const std::vector<CTString> two = {CTString(u"Kit"), CTString(u"Joan")};
    EXPECT_EQ(Narrow(JoinTeamNames(CTString(u"Gil"), two)), "Gil, Kit & Joan");
    EXPECT_EQ(Narrow(JoinTeamNames(CTString(u"Gil"), {CTString(u"Kit")})), "Gil & Kit");
    EXPECT_EQ(Narrow(JoinTeamNames(CTString(u"Gil"), {})), "Gil");
    EXPECT_EQ(Narrow(NameWithTeamCount(CTString(u"Gil"), two)), "Gil +2");
    EXPECT_EQ(Narrow(NameWithTeamCount(CTString(u"Gil"), {})), "Gil");
}

TEST_F(ScoreTable, WritesAndReadsBackNewestTableOfALevelFirst) {
    AddSoloRun(table, Key(u"p", u"b"), 10, 1);
    AddSoloRun(table, Key(u"p", u"a"), 20, 2);
    AddRun(table, Key(u"p", u"b", 2), 30, 3, {CTString(u"Kit")});
    CTString message;
    ASSERT_TRUE(WriteScores(table, File("scores.json"), message)) << Narrow(message);
    HighScoreTable back;
    ASSERT_TRUE(ReadScores(back, File("scores.json"), message)) << Narrow(message);
    ASSERT_EQ(back.LevelCount(), 3);
    EXPECT_TRUE(back.LevelAt(0)->key.levelId == u"b");
    EXPECT_EQ(back.LevelAt(0)->key.levelMajor, 2);
    EXPECT_TRUE(back.LevelAt(1)->key.levelId == u"b");
    EXPECT_TRUE(back.LevelAt(2)->key.levelId == u"a");
    EXPECT_TRUE(NameListsEqual(back.LevelAt(0)->FirstRun()->team, {CTString(u"Kit")}));
    EXPECT_TRUE(back.LevelAt(0)->FirstRun()->name == u"Ann");
    EXPECT_EQ(back.LevelAt(0)->FirstRun()->date, 3u);
}

struct FileCase {
    const char* what;
    const char* text;
    bool ok;
    const char* message;  // after the path
};

TEST_F(ScoreTable, ReadsHostileFilesIntoAnEmptyTableOrTheirOwnSense) {
    const FileCase cases[] = {
        {"another format", R"({"format": "fyq-level", "levels": [{"id": "x", "scores": [{"time": 1}]}]})", false,
         " is not a FYQ score table"},
        {"not JSON", "{\"format\": ", false, ": "},
        {"not an object", "[1, 2]", false, " is not a FYQ score table"},
        {"no levels", R"({"format": "fyq-scores"})", true, nullptr},
        // Parts of kinds the reader passes over would be lost when the table is written back.
        {"levels of the wrong kinds", R"({"format": "fyq-scores", "levels": [1, "x", null, {"scores": []}]})", false,
         " has parts that are not where a score table keeps them"},
        {"an empty level", R"({"format": "fyq-scores", "levels": [{"scores": []}]})", true, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        AddSoloRun(table, Key(u"p", u"left"), 1, 1);
        Write("case.json", c.text);
        CTString message;
        EXPECT_EQ(Read("case.json", message), c.ok);
        EXPECT_EQ(table.LevelCount(), 0);
        if (c.message) {
            EXPECT_EQ(Narrow(message).rfind(Narrow(File("case.json")) + c.message, 0), 0u) << Narrow(message);
        }
    }
    CTString message;
    EXPECT_FALSE(Read("missing.json", message));
    EXPECT_EQ(Narrow(message), Narrow(File("missing.json")) + " could not be opened");
}

TEST_F(ScoreTable, APipeInPlaceOfTheTableIsRefusedWithoutWaiting) {
    ASSERT_TRUE(fyqtest::MakeNamedPipe(root / "pipe.json"));
    CTString message;
    bool read = true;
    EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(root / "pipe.json", [&] { read = Read("pipe.json", message); }))
        << "the read waited for a writer";
    EXPECT_FALSE(read);
    EXPECT_EQ(Narrow(message), Narrow(File("pipe.json")) + " is not a regular file");
}

TEST_F(ScoreTable, ReadsOldRowsMistypedTimesAndLongTablesAsTheyCome) {
    std::string rows;
    for (int i = 0; i < 12; ++i) rows += (i ? "," : "") + std::string(R"({"name": "N", "time": )") + std::to_string(500 - i) + "}";
    Write("long.json", R"({"format": "fyq-scores", "levels": [)"
                       R"({"id": "long", "pack": "p", "tilesetMajor": null, "scores": [)" + rows + R"(]},)"
                       R"({"id": "typed", "pack": "p", "tilesetMajor": 1, "physics": "x", "scores": [)"
                       R"({"name": 5, "time": "12", "date": 7.9}, {"time": 3.7, "team": ["A", 2, "B"]}]},)"
                       R"({"id": "old", "lastPlayed": 77, "scores": [{"name": "Hal", "time": 140, "date": 9}]}]})");
    CTString message;
    ASSERT_TRUE(Read("long.json", message)) << Narrow(message);
    CHighScoreLevel* longLevel = FindScoreLevel(table, Key(u"p", u"long"), nullptr);
    ASSERT_NE(longLevel, nullptr);
    EXPECT_EQ(longLevel->RunCount(), 12);  // not capped on reading
    EXPECT_EQ(longLevel->FirstRun()->time, 489u);
    EXPECT_EQ(AddSoloRun(table, Key(u"p", u"long"), 1, 1), 1);
    EXPECT_EQ(longLevel->RunCount(), 10);

    CHighScoreLevel* typed = FindScoreLevel(table, Key(u"p", u"typed"), nullptr);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(Times(typed), (std::vector<uint32_t>{3, kScoreNoTime}));
    EXPECT_TRUE(typed->RunAt(1)->name.IsEmpty());
    EXPECT_EQ(typed->RunAt(1)->date, 7u);
    EXPECT_TRUE(NameListsEqual(typed->FirstRun()->team, {CTString(u"A"), CTString(u"B")}));

    // A version-1 row whose ghost is missing: pack empty, majors 1, physics 2.
    CHighScoreLevel* old = FindScoreLevel(table, Key(u"", u"old"), nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->lastPlayed, 77u);
    EXPECT_EQ(Times(old), (std::vector<uint32_t>{140}));
}

TEST_F(ScoreTable, SortsVersionOneRowsByWhatTheirGhostsSay) {
    const struct {
        uint32_t time;
        int32_t tilesetMajor;
        int32_t physics;
    } ghosts[] = {{124, 1, 2}, {129, 2, 2}, {150, 1, 1}, {160, 1, 3}};
    for (const auto& g : ghosts) {
        Ghost ghost;
        ghost.level = u"lvl";
        ghost.pack = u"p";
        ghost.levelEdition.Set(1, 0);
        ghost.tilesetEdition.Set(g.tilesetMajor, 0);
        ghost.physics = g.physics;
        ghost.poses.resize(1);
        CTString message;
        ASSERT_TRUE(ghost.SaveFile(GhostFilePath(ghost.level, g.time, 1), message)) << Narrow(message);
    }
    Write("v1.json", R"({"format": "fyq-scores", "version": 1, "levels": [{"id": "lvl", "scores": [)"
                     R"({"time": 124, "date": 1}, {"time": 129, "date": 1}, {"time": 140, "date": 1},)"
                     R"({"time": 150, "date": 1}, {"time": 160, "date": 1}]}]})");
    CTString message;
    ASSERT_TRUE(Read("v1.json", message));
    EXPECT_EQ(table.LevelCount(), 4);
    EXPECT_EQ(Times(FindScoreLevel(table, Key(u"p", u"lvl"), nullptr)), (std::vector<uint32_t>{124, 150}));
    EXPECT_EQ(Times(FindScoreLevel(table, Key(u"p", u"lvl", 1, 2), nullptr)), (std::vector<uint32_t>{129}));
    EXPECT_EQ(Times(FindScoreLevel(table, Key(u"p", u"lvl", 1, 1, 3), nullptr)), (std::vector<uint32_t>{160}));
    EXPECT_EQ(Times(FindScoreLevel(table, Key(u"", u"lvl"), nullptr)), (std::vector<uint32_t>{140}));
}

TEST_F(ScoreTable, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    AddSoloRun(table, Key(u"p", u"a"), 10, 1);
    CTString message;
    ASSERT_TRUE(WriteScores(table, File("scores.json"), message));
    for (int i = 0; i < 2000; ++i) {
        const std::u16string id = u"level-" + plat::Utf8ToUtf16(std::to_string(i));
        AddSoloRun(table, Key(u"p", id.c_str()), 10, 1);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WriteScores(table, File("scores.json"), message);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(Narrow(message), Narrow(File("scores.json")) + " could not be written");
    HighScoreTable back;
    ASSERT_TRUE(ReadScores(back, File("scores.json"), message)) << Narrow(message);
    EXPECT_EQ(back.LevelCount(), 1);
}

// The table another copy of the game saved takes this copy's runs: the ten best of both are kept,
// a run both hold once, under the name this copy gave it, and the ghost of a run pushed out goes.
TEST_F(ScoreTable, MergingTablesKeepsTheTenBestOfBothAndDropsTheRestsGhosts) {
    const ScoreKey key = Key(u"p", u"cave");
    HighScoreTable saved;
    for (uint32_t t = 1; t <= 6; ++t) AddSoloRun(saved, key, t * 10, t);
    AddSoloRun(table, key, 30, 3);  // the same run as one of the saved ones
    for (uint32_t t = 1; t <= 5; ++t) AddSoloRun(table, key, t * 10 + 5, 10 + t);
    ASSERT_TRUE(SetRunName(table, key, 3, CTString(u"Bea")));
    AddSoloRun(table, Key(u"p", u"bay"), 70, 20);
    Ghost ghost;
    ghost.poses.resize(1);
    CTString message;
    const CTString pushedOut = GhostFilePath(key.levelId, 60, 6);
    const CTString kept = GhostFilePath(key.levelId, 55, 15);
    ASSERT_TRUE(ghost.SaveFile(pushedOut, message));
    ASSERT_TRUE(ghost.SaveFile(kept, message));

    MergeScoreTable(saved, table);
    EXPECT_EQ(Times(FindScoreLevel(saved, key, nullptr)),
              (std::vector<uint32_t>{10, 15, 20, 25, 30, 35, 40, 45, 50, 55}));
    EXPECT_EQ(Narrow(FindScoreLevel(saved, key, nullptr)->RunAt(4)->name), "Bea");
    EXPECT_EQ(Times(FindScoreLevel(saved, Key(u"p", u"bay"), nullptr)), std::vector<uint32_t>{70});
    EXPECT_FALSE(std::filesystem::exists(Narrow(pushedOut)));
    EXPECT_TRUE(std::filesystem::exists(Narrow(kept)));
    EXPECT_EQ(Times(FindScoreLevel(table, key, nullptr)), (std::vector<uint32_t>{15, 25, 30, 35, 45, 55}))
        << "this copy's own table is as it was";
}

// A pack-less table looked up inside a scope: the level that takes the pack is found under its new
// key, and a level merged away is never handed out again.
TEST_F(ScoreTable, AScopeFindsLevelsAsTheMergeLeftThem) {
    const struct {
        const char* what;
        bool packedToo;  // a level with the pack is there already: the pack-less one merges into it
        std::vector<uint32_t> times;
    } cases[] = {
        {"the pack-less level takes the pack", false, {100}},
        {"the pack-less level merges into the packed one", true, {50, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HighScoreTable scoped;
        // A run added under the pack would merge the pack-less level at once: it comes first.
        if (c.packedToo) AddSoloRun(scoped, Key(u"p", u"cave"), 50, 2000);
        AddSoloRun(scoped, Key(u"", u"cave"), 100, 1000);
        ASSERT_EQ(scoped.LevelCount(), c.packedToo ? 2 : 1);
        ScoreLookupScope scope(scoped);
        EXPECT_EQ(Times(FindMergedScoreLevel(scoped, Key(u"", u"other"))), std::vector<uint32_t>{});  // indexed
        CHighScoreLevel* found = FindMergedScoreLevel(scoped, Key(u"p", u"cave"));
        EXPECT_NE(found, nullptr);
        EXPECT_EQ(Times(found), c.times);
        EXPECT_EQ(scoped.LevelCount(), 1);
        EXPECT_EQ(FindMergedScoreLevel(scoped, Key(u"", u"cave")), nullptr) << "no level is left without its pack";
        EXPECT_EQ(FindMergedScoreLevel(scoped, Key(u"p", u"cave")), found);
    }
}

// The catalogue reads its best runs on a worker at start, inside an indexed scope: the main thread
// meanwhile still sees the table as it is.
TEST_F(ScoreTable, AnIndexedScopeAnswersOnlyItsOwnThread) {
    AddSoloRun(table, Key(u"p", u"old"), 100, 1000);
    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;
    std::thread worker([&] {
        ScoreLookupScope scope(table);
        EXPECT_NE(FindMergedScoreLevel(table, Key(u"p", u"old")), nullptr);  // indexed here
        std::unique_lock<std::mutex> lock(mutex);
        stage = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return stage == 2; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage == 1; });
    }
    AddSoloRun(table, Key(u"p", u"new"), 200, 2000);
    EXPECT_EQ(Times(FindMergedScoreLevel(table, Key(u"p", u"new"))), std::vector<uint32_t>{200});
    {
        std::lock_guard<std::mutex> lock(mutex);
        stage = 2;
    }
    changed.notify_all();
    worker.join();
}

TEST(RunClock, CountsStepsOfItsWorldInTenths) {
    World world;
    RunClock clock;
    EXPECT_EQ(clock.Steps(), 0u);
    clock.Start(&world, -5);
    EXPECT_EQ(clock.start, 0);
    world.stepCount = 1234;
    EXPECT_EQ(clock.Steps(), 1234u);
    EXPECT_EQ(clock.Milliseconds(), 9872.0);
    EXPECT_EQ(clock.Tenths(), 98u);
    clock.Stop(12);
    clock.Stop(500);
    EXPECT_EQ(clock.Tenths(), 0u);
    EXPECT_EQ(clock.Steps(), 12u);
    clock.Start(&world, 2000);
    EXPECT_EQ(clock.Steps(), 0u);
}

}  // namespace

// The local score table: places, the ten kept, merges of old tables, the file and the run clock.
#include <gtest/gtest.h>

#include "support/FileBytes.h"
#include "support/NamedPipe.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "foundation/JsonLayer.h"
#include "platform/SettingsStore.h"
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

// A table kept without its pack, as an older game wrote it, folded into its pack's table as the
// first run there is kept: once folded it is gone, and the same level id in other packs keeps
// tables of its own as runs finish there, in memory and in the file saved.
TEST_F(ScoreTable, AnOldPacklessTableFoldedAwayLeavesOtherPacksTablesOfTheLevelAlone) {
    const auto level = [](const char* pack, const char* run) {
        return std::string("{\"id\": \"cave\", \"pack\": \"") + pack +
               "\", \"levelMajor\": 1, \"tilesetMajor\": 1, \"physics\": 2, \"scores\": [" + run + "]}";
    };
    Write("scores.json", "{\"format\": \"fyq-scores\", \"version\": 2, \"levels\": [" +
                             level("", R"({"name": "Old", "time": 300, "date": 1})") + ", " +
                             level("p", R"({"name": "P", "time": 200, "date": 2})") + ", " +
                             level("r", R"({"name": "R", "time": 100, "date": 3})") + "]}");
    Settings copy;
    copy.readOnly = 0;
    plat::SettingsStore store(plat::Utf8ToUtf16((root / "settings.json").string()));
    copy.Load(store, File("scores.json"));
    // Runs finished on the cave of each pack in turn, as the finish keeps them.
    EXPECT_EQ(AddRun(copy.scores, Key(u"p", u"cave"), 150, 10, {}), 1);
    EXPECT_EQ(AddRun(copy.scores, Key(u"q", u"cave"), 160, 11, {}), 1);
    EXPECT_EQ(AddRun(copy.scores, Key(u"r", u"cave"), 170, 12, {}), 2);
    EXPECT_EQ(AddRun(copy.scores, Key(u"s", u"cave"), 180, 13, {}), 1);
    const std::vector<std::pair<ScoreKey, std::vector<uint32_t>>> expected = {
        {Key(u"p", u"cave"), {150, 200, 300}},
        {Key(u"q", u"cave"), {160}},
        {Key(u"r", u"cave"), {100, 170}},
        {Key(u"s", u"cave"), {180}},
    };
    for (const auto& [key, times] : expected)
        EXPECT_EQ(Times(FindMergedScoreLevel(copy.scores, key)), times) << Narrow(key.KeyText());
    EXPECT_EQ(copy.scores.LevelCount(), 4);
    ASSERT_TRUE(copy.SaveScores(File("scores.json")));
    CTString message;
    ASSERT_TRUE(Read("scores.json", message)) << Narrow(message);
    for (const auto& [key, times] : expected)
        EXPECT_EQ(Times(FindScoreLevel(table, key, nullptr)), times) << "saved: " << Narrow(key.KeyText());
    EXPECT_EQ(table.LevelCount(), 4);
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
    std::string text;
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

// The file is read in one pass without a document of it, yet a member counts as a document
// reader takes it: the last of a name wins, null is as absent (but a null "tilesetMajor" still
// marks the layout with a key per table), parts nobody reads are passed over whatever they hold.
TEST_F(ScoreTable, ReadsEachMemberAsADocumentReaderTakesIt) {
    const struct {
        const char* what;
        std::string levels;  // the text after "levels":
        std::vector<std::string> keys;  // each level's key text, in order
        std::vector<uint32_t> times;    // every run's time, level after level
    } cases[] = {
        {"the last of a name wins",
         R"([{"id": "a", "pack": "p", "tilesetMajor": 1, "id": "b", "scores": [7], "scores": [{"time": 5}]}])",
         {"p/b/1/1/2"}, {5}},
        {"a null tilesetMajor still marks the layout", R"([{"id": "a", "pack": "p", "tilesetMajor": null}])",
         {"p/a/1/1/2"}, {}},
        {"null members are absent", R"([{"id": "a", "pack": null, "tilesetMajor": 3, "physics": null, "scores": null}])",
         {"/a/1/3/2"}, {}},
        {"parts nobody reads are passed over",
         R"([{"id": "a", "tilesetMajor": 1, "more": {"id": "x", "scores": [1, {"levels": []}]},)"
         R"( "scores": [{"time": 9, "team": ["A", ["B"], {"C": 1}, "D"], "extra": [[{}]]}]}])",
         {"/a/1/1/2"}, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("members.json", R"({"format": "fyq-scores", "levels": [{"id": "gone", "tilesetMajor": 1}], "levels": )" +
                                  c.levels + "}");
        CTString message;
        ASSERT_TRUE(Read("members.json", message)) << Narrow(message);
        std::vector<std::string> keys;
        std::vector<uint32_t> times;
        for (int32_t i = 0; i < table.LevelCount(); ++i) {
            keys.push_back(Narrow(table.LevelAt(i)->key.KeyText()));
            for (uint32_t t : Times(table.LevelAt(i))) times.push_back(t);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(times, c.times);
    }
    ASSERT_EQ(table.LevelCount(), 1);
    EXPECT_TRUE(NameListsEqual(table.LevelAt(0)->FirstRun()->team, {CTString(u"A"), CTString(u"D")}));

    // A good list of runs followed by one of the wrong kind, a byte-order mark, and text nested
    // deeper than the JSON layer takes.
    const FileCase files[] = {
        {"a later scores of the wrong kind",
         R"({"format": "fyq-scores", "levels": [{"id": "a", "scores": [{"time": 1}], "scores": 4}]})", false,
         " has parts that are not where a score table keeps them"},
        {"a byte-order mark", "\xEF\xBB\xBF{\"format\": \"fyq-scores\", \"levels\": [{\"id\": \"a\"}]}", true, nullptr},
        {"nested too deep",
         R"({"format": "fyq-scores", "more": )" + std::string(600, '[') + std::string(600, ']') + "}", false,
         ": parse error: the text is nested deeper than 512 levels"},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.what);
        Write("case.json", c.text);
        CTString message;
        EXPECT_EQ(Read("case.json", message), c.ok);
        if (c.message) {
            EXPECT_EQ(Narrow(message), Narrow(File("case.json")) + c.message);
        } else {
            EXPECT_EQ(table.LevelCount(), 1);
        }
    }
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
    EXPECT_EQ(Times(longLevel), (std::vector<uint32_t>{489, 490, 491, 492, 493, 494, 495, 496, 497, 498}))
        << "the ten best, as a level keeps them";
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

// A table no game writes (a level with thousands of runs, put together by hand or by another
// program) is read at start as each level's ten best: the rest are let go as they are read, and
// their ghost files, which no run of this game pushed out, stay. Reading makes no folder.
TEST_F(ScoreTable, ATableOfThousandsOfRunsIsReadAsEachLevelsTenBestAndLeavesEveryGhostFile) {
    constexpr uint32_t kRuns = 3000;
    // Times 100 onwards in no order, a run a date, with a second run of the tenth best time after
    // the first (equal times keep the file's order).
    std::vector<uint32_t> times;
    for (uint32_t k = 0; k < kRuns; ++k) times.push_back(100 + k);
    for (uint32_t k = kRuns - 1, seed = 7; k > 0; --k) {
        seed = seed * 1103515245u + 12345u;
        std::swap(times[k], times[(seed >> 8) % (k + 1)]);
    }
    times.push_back(109);
    const auto runs = [&times](size_t from, size_t to) {
        std::string text;
        for (size_t k = from; k < to; ++k)
            text += (k > from ? ", " : "") + std::string(R"({"name": "N", "time": )") + std::to_string(times[k]) +
                    R"(, "date": )" + std::to_string(1000 + k) + "}";
        return text;
    };
    const size_t half = times.size() / 2;
    const std::string current = R"("id": "cave", "pack": "p", "levelMajor": 1, "tilesetMajor": 1, "physics": 2)";
    const struct {
        const char* what;
        std::string levels;
        ScoreKey key;
    } cases[] = {
        {"one level's runs", "[{" + current + R"(, "scores": [)" + runs(0, times.size()) + "]}]", Key(u"p", u"cave")},
        {"the level's runs in two of its parts",
         "[{" + current + R"(, "scores": [)" + runs(0, half) + "]}, {" + current + R"(, "scores": [)" +
             runs(half, times.size()) + "]}]",
         Key(u"p", u"cave")},
        {"a level of the layout before keys", R"([{"id": "cave", "scores": [)" + runs(0, times.size()) + "]}]",
         Key(u"", u"cave")},
    };
    const std::vector<uint32_t> best = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    const uint32_t tieDate = 1000 + static_cast<uint32_t>(std::find(times.begin(), times.end(), 109) - times.begin());
    const std::filesystem::path ghosts = root / "ghosts" / "cave";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "ghosts");
        Write("scores.json", R"({"format": "fyq-scores", "version": 2, "levels": )" + c.levels + "}");
        Settings copy;
        copy.readOnly = 0;
        plat::SettingsStore store(plat::Utf8ToUtf16((root / "settings.json").string()));
        copy.Load(store, File("scores.json"));
        ASSERT_EQ(copy.scores.LevelCount(), 1);
        CHighScoreLevel* level = FindScoreLevel(copy.scores, c.key, nullptr);
        EXPECT_EQ(Times(level), best);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->RunAt(9)->date, tieDate) << "the first of two equal times is kept";
        EXPECT_FALSE(std::filesystem::exists(root / "ghosts")) << "looking for the runs' ghosts made a folder";

        // Ghost files of a run kept, of the first run let go and of the slowest: the save at quit
        // keeps the ten best, and every file stays as it was.
        const auto dateOf = [&times](uint32_t time) {
            return 1000 + static_cast<uint32_t>(std::find(times.begin(), times.end(), time) - times.begin());
        };
        std::vector<std::filesystem::path> files;
        for (const uint32_t time : {105u, 110u, 100u + kRuns - 1}) {
            files.push_back(ghosts / (std::to_string(time) + "-" + std::to_string(dateOf(time)) + ".fyqghost"));
            std::filesystem::create_directories(ghosts);
            ASSERT_TRUE(fyqtest::WriteBytes(files.back().string(), "the player's file " + std::to_string(time)));
        }
        Settings again;
        again.readOnly = 0;
        again.Load(store, File("scores.json"));
        ASSERT_TRUE(again.SaveScores(File("scores.json")));
        for (const std::filesystem::path& file : files) {
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        }
        HighScoreTable back;
        CTString message;
        ASSERT_TRUE(ReadScores(back, File("scores.json"), message)) << Narrow(message);
        ASSERT_EQ(back.LevelCount(), 1);
        EXPECT_EQ(Times(back.LevelAt(0)), best);
    }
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

// The table's look-ups find what a walk of its list finds, whatever it went through: levels added
// after the first look-up, one put before the others, pack-less levels merged into their pack
// (one taking the pack, one folded away and deleted), levels taken out, and the table emptied.
TEST_F(ScoreTable, LookUpsFindWhatAWalkOfTheTableFinds) {
    const ScoreKey keys[] = {Key(u"p", u"cave"), Key(u"", u"cave"), Key(u"", u"cave", 2), Key(u"p", u"cave", 2),
                             Key(u"p", u"bay"),  Key(u"", u"bay"),  Key(u"q", u"cave")};
    const auto walk = [this](const ScoreKey& key, CHighScoreLevel* skip) -> CHighScoreLevel* {
        for (int32_t i = 0; i < table.LevelCount(); ++i)
            if (table.LevelAt(i) != skip && table.LevelAt(i)->key == key) return table.LevelAt(i);
        return nullptr;
    };
    const auto agree = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const ScoreKey& key : keys) {
            CHighScoreLevel* first = walk(key, nullptr);
            EXPECT_EQ(FindScoreLevel(table, key, nullptr), first) << Narrow(key.KeyText());
            EXPECT_EQ(FindScoreLevel(table, key, first), walk(key, first)) << Narrow(key.KeyText());
        }
    };
    AddSoloRun(table, Key(u"", u"cave"), 300, 1);
    agree("a first level");
    NewScoreLevel(table, Key(u"", u"cave"))->lastPlayed = 900;  // a second table of the same key
    AddSoloRun(table, Key(u"", u"cave"), 250, 2);
    AddSoloRun(table, Key(u"", u"cave", 2), 200, 3);
    AddSoloRun(table, Key(u"", u"bay"), 100, 4);
    agree("levels added after the first look-up");
    auto* before = new CHighScoreLevel;
    before->key = Key(u"p", u"bay");
    table.InsertBefore(before, table.GetHead());
    agree("a level put before the others");

    CHighScoreLevel* merged = FindMergedScoreLevel(table, Key(u"p", u"cave"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Times(merged), (std::vector<uint32_t>{250, 300}));
    EXPECT_EQ(merged->lastPlayed, 900u);
    EXPECT_EQ(table.LevelCount(), 4) << "the second pack-less table was folded into the first";
    agree("the pack-less levels merged into the pack");

    table.Delete(merged);
    agree("a level deleted");
    // Taken out, not deleted: a level no longer in the table is never found.
    CLinkedListObject* head = table.RemoveHead();
    agree("the first level taken out");
    delete head;
    CHighScoreLevel* second = FindScoreLevel(table, Key(u"p", u"cave", 2), nullptr);
    ASSERT_NE(second, nullptr);
    table.Remove(second);
    agree("a level taken out");
    delete second;
    table.DeleteAll();
    agree("the table emptied");
    AddSoloRun(table, Key(u"p", u"cave"), 50, 5);
    agree("a level added to the emptied table");
}

// The file is written a level at a time, in the layout the JSON layer gives every document the
// game writes.
TEST_F(ScoreTable, TheFileIsLaidOutAsTheGamesOtherDocuments) {
    const auto document = [this] {
        JsonDocument levels = JsonDocument::array();
        for (int32_t i = 0; i < table.LevelCount(); ++i) {
            CHighScoreLevel* level = table.LevelAt(i);
            JsonDocument runs = JsonDocument::array();
            for (int32_t r = 0; r < level->RunCount(); ++r) {
                const CHighScoreObject* run = level->RunAt(r);
                JsonDocument row = {{"name", WideToUtf8(run->name)}, {"time", run->time}, {"date", run->date}};
                if (!run->team.empty()) {
                    row["team"] = JsonDocument::array();
                    for (const CTString& name : run->team) row["team"].push_back(WideToUtf8(name));
                }
                runs.push_back(row);
            }
            levels.push_back({{"id", WideToUtf8(level->key.levelId)}, {"pack", WideToUtf8(level->key.packId)},
                              {"levelMajor", level->key.levelMajor}, {"tilesetMajor", level->key.tilesetMajor},
                              {"physics", level->key.physics}, {"lastPlayed", level->lastPlayed}, {"scores", runs}});
        }
        return DumpJsonText({{"format", "fyq-scores"}, {"version", kScoresFileVersion}, {"levels", levels}});
    };
    const struct {
        const char* what;
        std::function<void()> fill;
    } cases[] = {
        {"no levels", [] {}},
        {"a level without runs", [this] { NewScoreLevel(table, Key(u"p", u"cave", -3, 70000))->lastPlayed = 4294967295u; }},
        {"runs alone and in teams, names of every kind",
         [this] {
             AddSoloRun(table, Key(u"", u"cave"), 0, 0);
             SetPlayerName(CTString(u"Tab\there \"quoted\" \\ \u00e9\u4e2d\U0001F600\x01"));
             AddRun(table, Key(u"", u"cave"), 4294967295u, 7, {CTString(u"Kit"), CTString(u"J\"o\nan")});
             AddSoloRun(table, Key(u"q", u"bay"), 12, 1765000000u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.DeleteAll();
        c.fill();
        CTString message;
        ASSERT_TRUE(WriteScores(table, File("layout.json"), message)) << Narrow(message);
        EXPECT_EQ(fyqtest::ReadAll(root / "layout.json"), document());
    }
}

// A file the game wrote comes back byte for byte when a copy that read it saves it, as the game
// does at a run's end and at quit: the layout and the order of its levels are kept.
TEST_F(ScoreTable, ATableReadAndSavedAgainIsTheSameFile) {
    AddSoloRun(table, Key(u"p", u"b"), 10, 1);
    AddSoloRun(table, Key(u"p", u"a"), 20, 2);
    AddRun(table, Key(u"p", u"b", 2), 30, 3, {CTString(u"Kit"), CTString(u"Joan")});
    AddSoloRun(table, Key(u"", u"c"), 40, 4);
    AddSoloRun(table, Key(u"q", u"b", 1, 3), 50, 5);
    AddSoloRun(table, Key(u"p", u"a"), 15, 6);
    NewScoreLevel(table, Key(u"p", u"d"))->lastPlayed = 77;
    CTString message;
    ASSERT_TRUE(WriteScores(table, File("scores.json"), message)) << Narrow(message);
    const std::string written = fyqtest::ReadAll(root / "scores.json");

    Settings copy;
    copy.readOnly = 0;
    plat::SettingsStore store(plat::Utf8ToUtf16((root / "settings.json").string()));
    copy.Load(store, File("scores.json"));
    EXPECT_EQ(copy.scores.LevelCount(), 6);
    ASSERT_TRUE(copy.SaveScores(File("scores.json")));
    EXPECT_EQ(fyqtest::ReadAll(root / "scores.json"), written);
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

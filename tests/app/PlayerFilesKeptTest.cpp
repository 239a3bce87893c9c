// The player's own files at start and exit: a score table or settings file that cannot be read
// is kept aside or left as it is, never written over, and the player is told once, in words; a
// save the disk refuses is told with its cause. Real files, a real full or read-only tmpfs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>
#include <string>

#include "app/Ghost.h"
#include "app/Settings.h"
#include "foundation/PlayerNotices.h"
#include "platform/Files.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/RefusedLinks.h"
#include "support/ScratchRoot.h"
#include "support/TmpfsFolder.h"

#include "support/TestText.h"
namespace {

namespace fs = std::filesystem;


std::vector<std::string> Told() {
    std::vector<std::string> told;
    for (const CTString& notice : TakePlayerNotices()) told.push_back(Narrow(notice));
    return told;
}

bool Contains(const std::vector<std::string>& told, const std::string& notice) {
    return std::find(told.begin(), told.end(), notice) != told.end();
}

const ScoreKey kCave{CTString(u"p"), CTString(u"cave"), 1, 1, 2};

// A whole table of a few levels, as the game writes it.
std::string WholeTable() {
    HighScoreTable table;
    for (int k = 0; k < 12; ++k) {
        const std::u16string id = u"level-" + plat::Utf8ToUtf16(std::to_string(k));
        AddRun(table, ScoreKey{CTString(u"p"), CTString(id.c_str()), 1, 1, 2}, 100u + k, 1, {});
    }
    const fs::path scratch = fs::path("/tmp") / ("fyq-whole-" + std::to_string(::getpid()) + ".json");
    CTString message;
    WriteScores(table, Wide(scratch.string()), message);
    std::string bytes = fyqtest::ReadAll(scratch);
    fs::remove(scratch);
    return bytes;
}

class PlayerFiles : public ::testing::Test {
protected:
    // A folder of its own; the process's folders are left as they are for the tests after.
    fs::path root = [] {
        const char* base = std::getenv("FYQ_TEST_TMP");
        return fs::path(base != nullptr && *base != 0 ? base : "/tmp") /
               ("fyq-kept-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }();
    fs::path folder = root / "cfg";

    PlayerFiles() {
        fs::remove_all(root);
        fs::create_directories(folder);
        TakePlayerNotices();
    }
    ~PlayerFiles() override { test_support::RemoveScratchRoot(root); }

    fs::path Scores() const { return folder / "scores.json"; }
    fs::path SettingsFile() const { return folder / "settings.json"; }

    // One start and exit of the game: the settings loaded, a run added, the settings saved.
    // The unreadable table kept aside as it was, the player told so, and a new table holding one
    // run of this time.
    void ExpectKeptAsideAndANewTableOf(const std::string& kept, uint32_t time) {
        EXPECT_EQ(fyqtest::ReadAll(folder / "scores.json.unreadable"), kept);
        const std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "Your score table could not be read; it was kept as scores.json.unreadable and a new one "
                           "was started.");
        HighScoreTable back;
        CTString message;
        ASSERT_TRUE(ReadScores(back, Wide(Scores().string()), message)) << Narrow(message);
        ASSERT_EQ(back.LevelCount(), 1);
        EXPECT_EQ(back.LevelAt(0)->FirstRun()->time, time);
    }
    bool StartPlayAndExit(bool addRun = true) {
        plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
        Settings settings;
        settings.Load(store, Wide(Scores().string()));
        if (addRun) AddRun(settings.scores, kCave, 55, 2, {});
        return settings.Save(store, Wide(Scores().string()));
    }
};

// Each file the table reader refuses: the bytes are kept whole beside it, a new table starts, and
// the player is told once where the old one went.
TEST_F(PlayerFiles, AScoreTableThatCannotBeReadIsKeptAsideAndThePlayerTold) {
    const std::string whole = WholeTable();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a half table", whole.substr(0, whole.size() / 2)},
        {"random bytes", std::string("\x8f\x01\xfe{\"format\x00\x13\x9c", 12)},
        {"an empty file", ""},
        {"another kind of document", R"({"format": "fyq-level", "levels": []})"},
        {"a list at the top", "[1, 2, 3]"},
        {"levels that are no list", R"({"format": "fyq-scores", "levels": {"cave": 1}})"},
        {"a level that is no object", R"({"format": "fyq-scores", "levels": ["cave"]})"},
        {"runs that are no list", R"({"format": "fyq-scores", "levels": [{"id": "cave", "scores": 5}]})"},
        {"a run that is no object", R"({"format": "fyq-scores", "levels": [{"id": "cave", "scores": [7]}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fyqtest::WriteBytes(Scores(), c.bytes);
        EXPECT_TRUE(StartPlayAndExit());
        // The new table holds the run flown since.
        ExpectKeptAsideAndANewTableOf(c.bytes, 55u);
    }
}

TEST_F(PlayerFiles, AScoreTableOverTheSizeCapIsKeptAside) {
    {
        std::ofstream(Scores(), std::ios::binary) << R"({"format": "fyq-scores", "levels": []})";
    }
    fs::resize_file(Scores(), (64ull << 20) + 1);  // sparse: no disk is filled
    EXPECT_TRUE(StartPlayAndExit());
    EXPECT_EQ(fs::file_size(folder / "scores.json.unreadable"), (64ull << 20) + 1);
    EXPECT_EQ(Told().size(), 1u);
}

// A second damaged table does not replace the first one kept aside.
TEST_F(PlayerFiles, EachDamagedScoreTableIsKeptUnderItsOwnNumber) {
    fyqtest::WriteBytes(Scores(), "first");
    EXPECT_TRUE(StartPlayAndExit(false));
    fyqtest::WriteBytes(Scores(), "second");
    EXPECT_TRUE(StartPlayAndExit(false));
    EXPECT_EQ(fyqtest::ReadAll(folder / "scores.json.unreadable"), "first");
    EXPECT_EQ(fyqtest::ReadAll(folder / "scores.json.unreadable.2"), "second");
}

// A table spoilt on disk while the game runs (another program, a disk fault) is not written over
// unread at the next save: it is kept aside, and the runs of this copy start the new one.
TEST_F(PlayerFiles, AScoreTableSpoiltWhileTheGameRunsIsKeptAsideAtTheSave) {
    ASSERT_TRUE(StartPlayAndExit());
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    ASSERT_TRUE(Told().empty());
    fyqtest::WriteBytes(Scores(), "spoilt");
    AddRun(settings.scores, kCave, 44, 2, {});
    EXPECT_TRUE(settings.SaveScores(Wide(Scores().string())));
    ExpectKeptAsideAndANewTableOf("spoilt", 44u);
}

// The same for the settings: a file spoilt while the game runs is kept aside at the next save,
// told as at start, and the new file holds this copy's values, those it changed and those it read.
TEST_F(PlayerFiles, ASettingsFileSpoiltWhileTheGameRunsIsKeptAsideAtTheSave) {
    fyqtest::WriteBytes(SettingsFile(), R"({"Music_Volume": 30})");
    ASSERT_TRUE(StartPlayAndExit());
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    ASSERT_TRUE(Told().empty());
    fyqtest::WriteBytes(SettingsFile(), "spoilt");
    settings.soundVolume = 25;
    EXPECT_TRUE(settings.SaveValues(store));
    EXPECT_EQ(fyqtest::ReadAll(folder / "settings.json.unreadable"), "spoilt");
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Your settings could not be read; they were kept as settings.json.unreadable and this "
                       "game's settings were saved in their place.");
    plat::SettingsStore again(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings back;
    back.Load(again, Wide(Scores().string()));
    EXPECT_EQ(back.soundVolume, 25);
    EXPECT_EQ(back.musicVolume, 30) << "a value this copy read and never changed is written back too";
    EXPECT_FALSE(again.FoundUnreadable());
}

// A later version's table is read as far as this one understands it, and never written over
// with its extra parts dropped.
TEST_F(PlayerFiles, AScoreTableOfANewerVersionIsLeftAsItIs) {
    const std::string newer = R"({"format": "fyq-scores", "version": 3, "levels": [{"id": "cave", "pack": "p",
        "levelMajor": 1, "tilesetMajor": 1, "physics": 2, "lastPlayed": 9, "medal": "gold",
        "scores": [{"name": "Ada", "time": 80, "date": 5, "replayOf": "x"}]}]})";
    fyqtest::WriteBytes(Scores(), newer);
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    ASSERT_EQ(settings.scores.LevelCount(), 1);
    EXPECT_EQ(settings.scores.LevelAt(0)->FirstRun()->time, 80u);
    AddRun(settings.scores, kCave, 55, 2, {});
    EXPECT_TRUE(settings.SaveScores(Wide(Scores().string())));
    settings.Save(store, Wide(Scores().string()));
    EXPECT_EQ(fyqtest::ReadAll(Scores()), newer);
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Your score table was written by a newer version of the game; it is left as it is, and new "
                       "scores are not saved.");
}

// In a read-only folder the damaged table cannot be moved: it stays as it is, unwritten.
TEST_F(PlayerFiles, ADamagedScoreTableThatCannotBeMovedIsLeftAsItIs) {
    test_support::TmpfsFolder disk(root, "ro", 256);
    ASSERT_TMPFS_MOUNTED(disk);
    folder = disk.Path();
    fyqtest::WriteBytes(Scores(), "{\"format\": \"fyq-sc");
    ASSERT_TRUE(disk.MakeReadOnly());
    StartPlayAndExit();
    EXPECT_EQ(fyqtest::ReadAll(Scores()), "{\"format\": \"fyq-sc");
    const std::vector<std::string> told = Told();
    EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const std::string& t) { return t.find("score") != std::string::npos; }), 1)
        << ::testing::PrintToString(told);
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Your score table could not be read, nor moved aside (the folder is read-only); it is left as "
                        "it is, and new scores are not saved."),
              told.end());
}

}  // namespace

namespace {

// Each settings file the store cannot read: kept whole beside it, the defaults used, the player
// told where it went.
TEST_F(PlayerFiles, ASettingsFileThatCannotBeReadIsKeptAsideAndThePlayerTold) {
    const std::string whole = R"({"Sound_Volume": 40, "User_Name": "Ada", "Window_Width": 900})";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a half file", whole.substr(0, whole.size() / 2)},
        {"random bytes", std::string("\xff\xfe\x00\x01\x9a{\x80", 7)},
        {"an empty file", ""},
        {"a list", "[40, \"Ada\"]"},
        {"a text", "\"Sound_Volume\""},
        {"a number", "40"},
        // Valid JSON, but printing a value this deep would exhaust the stack.
        {"one member nested 100,000 deep",
         "{\"Sound_Volume\": 40, \"Deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fyqtest::WriteBytes(SettingsFile(), c.bytes);
        plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
        Settings settings;
        settings.Load(store, Wide(Scores().string()));
        EXPECT_EQ(settings.soundVolume, 100);
        EXPECT_TRUE(settings.Save(store, Wide(Scores().string())));
        EXPECT_EQ(fyqtest::ReadAll(folder / "settings.json.unreadable"), c.bytes);
        const std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "Your settings could not be read; they were kept as settings.json.unreadable and the "
                           "defaults are used.");
    }
}

// A folder where the settings file or the score table should be is the player's: it is left where
// it is, and the player is told it is a folder, not that the folder is read-only.
TEST_F(PlayerFiles, AFolderWhereAFileShouldBeIsToldAsAFolder) {
    const struct {
        const char* what;
        bool settings;
        const char* told;
    } cases[] = {
        {"settings.json", true,
         "Your settings could not be read, nor moved aside (a folder stands in its place); they are left as they "
         "are, and changes are not saved."},
        {"scores.json", false,
         "Your score table could not be read, nor moved aside (a folder stands in its place); it is left as it is, "
         "and new scores are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder / c.what);
        fyqtest::WriteBytes(folder / c.what / "mine.txt", "the player's");
        TakePlayerNotices();
        EXPECT_EQ(StartPlayAndExit(), c.settings ? false : true);
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(Contains(told, c.told)) << ::testing::PrintToString(told);
        EXPECT_EQ(fyqtest::ReadAll(folder / c.what / "mine.txt"), "the player's");
    }
}

// A name or last host far longer than its field holds (one that fills the file; 5.7 MB of bytes that
// are no UTF-8, each read as a mark three bytes long, which whole the file cannot hold) would make
// the settings larger than the game reads, and as the game asks for it, it cannot be left out: it
// is cut as its field cuts what is typed, and the settings are saved, at start and after, with what
// the player changes. What the player is told is true: the other settings are kept.
TEST_F(PlayerFiles, ATextSettingTooLongToSaveIsCutAndTheSettingsAreSaved) {
    const std::string marked = "Your settings held a value that was not proper text; what could not be read is "
                               "marked in it, and the other settings are kept.";
    const std::string head = "{\"Sound_Volume\": 30, \"";
    const auto filling = [&head](const std::string& name) {
        return head + name + "\": \"" + std::string((16u << 20) - head.size() - name.size() - 7, '7') + "\"}\n";
    };
    const auto noText = [&head](const std::string& name) {
        return head + name + "\": \"" + std::string(5700000, '\xFF') + "\"}\n";
    };
    const auto marks = [](size_t count) {
        std::string text;
        for (size_t k = 0; k < count; ++k) text += "\xEF\xBF\xBD";
        return text;
    };
    const struct {
        const char* what;
        const char* name;
        std::string file;
        CTString Settings::*field;
        std::string kept;
        std::vector<std::string> told;
    } cases[] = {
        {"a last host that fills the file", "Last_Host", filling("Last_Host"), &Settings::lastHost,
         std::string(kHostAddressLimit, '7'), {}},
        {"a last host of bytes that are no text", "Last_Host", noText("Last_Host"), &Settings::lastHost,
         marks(kHostAddressLimit), {marked}},
        {"a name that fills the file", "User_Name", filling("User_Name"), &Settings::userName,
         std::string(kPlayerNameLimit, '7'), {}},
        {"a name of bytes that are no text", "User_Name", noText("User_Name"), &Settings::userName,
         marks(kPlayerNameLimit), {marked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(SettingsFile());
        ASSERT_TRUE(fyqtest::WriteBytes(SettingsFile(), c.file));
        {
            plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
            Settings settings;
            settings.Load(store, Wide(Scores().string()));
            EXPECT_EQ(Narrow(settings.*c.field), c.kept);
            EXPECT_EQ(Told(), c.told);
            const nlohmann::json atStart = nlohmann::json::parse(fyqtest::ReadAll(SettingsFile()), nullptr, false);
            ASSERT_TRUE(atStart.is_object()) << "the file was not saved as the game started";
            EXPECT_EQ(atStart.value(c.name, std::string()), c.kept);
            settings.soundVolume = 55;
            EXPECT_TRUE(settings.Save(store, Wide(Scores().string())));
            EXPECT_EQ(Told(), std::vector<std::string>{});
        }
        plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
        Settings again;
        again.Load(store, Wide(Scores().string()));
        EXPECT_EQ(again.soundVolume, 55);
        EXPECT_EQ(Narrow(again.*c.field), c.kept);
        EXPECT_EQ(Told(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder / "settings.json.unreadable"));
        EXPECT_FALSE(fs::exists(folder / "settings.json.too-large"));
    }
}

TEST_F(PlayerFiles, ASettingsFileOverTheSizeCapIsKeptAside) {
    fyqtest::WriteBytes(SettingsFile(), "{}");
    fs::resize_file(SettingsFile(), (16ull << 20) + 1);
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    EXPECT_EQ(fs::file_size(folder / "settings.json.unreadable"), (16ull << 20) + 1);
    EXPECT_EQ(Told().size(), 1u);
}

}  // namespace

namespace {

// Every save the disk refuses reaches the player with its cause, and the old file stays whole.
TEST_F(PlayerFiles, ASaveTheDiskRefusesIsToldWithItsCause) {
    const struct {
        const char* what;
        bool full;  // else read-only
        const char* cause;
    } disks[] = {{"a full disk", true, "the disk is full"}, {"a read-only folder", false, "the folder is read-only"}};
    for (const auto& d : disks) {
        SCOPED_TRACE(d.what);
        test_support::TmpfsFolder disk(root, "disk", 512);
        ASSERT_TMPFS_MOUNTED(disk);
        folder = disk.Path();
        ASSERT_TRUE(StartPlayAndExit());  // settings and a table of one run
        const std::string oldScores = fyqtest::ReadAll(Scores());
        const std::string oldSettings = fyqtest::ReadAll(SettingsFile());
        ASSERT_FALSE(oldScores.empty());
        TakePlayerNotices();

        plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
        Settings settings;
        settings.Load(store, Wide(Scores().string()));
        ASSERT_TRUE(Told().empty());
        if (d.full) disk.Fill();
        else ASSERT_TRUE(disk.MakeReadOnly());

        AddRun(settings.scores, kCave, 44, 3, {});
        EXPECT_FALSE(settings.SaveScores(Wide(Scores().string())));
        Ghost ghost;
        EXPECT_FALSE(SaveRunGhost(ghost, Wide((folder / "44-3.fyqghost").string())));
        settings.soundVolume = 7;
        EXPECT_FALSE(settings.Save(store, Wide(Scores().string())));

        const std::vector<std::string> told = Told();
        const std::string cause = d.cause;
        EXPECT_TRUE(Contains(told, "Your scores could not be saved: " + cause + ".")) << ::testing::PrintToString(told);
        EXPECT_TRUE(Contains(told, "This run's ghost could not be saved: " + cause + "."))
            << ::testing::PrintToString(told);
        EXPECT_TRUE(Contains(told, "Your settings could not be saved: " + cause + "."))
            << ::testing::PrintToString(told);
        EXPECT_EQ(fyqtest::ReadAll(Scores()), oldScores);
        EXPECT_EQ(fyqtest::ReadAll(SettingsFile()), oldSettings);
    }
}

// A save of what is kept beside the files while another copy holds the folder, on a disk that is
// full: the player is told so, and no part of it is left behind.
TEST_F(PlayerFiles, AKeptBesideSaveTheDiskRefusesIsToldWithItsCauseAndLeavesNothingBehind) {
    test_support::TmpfsFolder disk(root, "disk", 512);
    ASSERT_TMPFS_MOUNTED(disk);
    folder = disk.Path();
    ASSERT_TRUE(StartPlayAndExit());
    TakePlayerNotices();
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    ASSERT_TRUE(Told().empty());
    disk.Fill();
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(folder)) before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());
    {
        const plat::fs::FolderLock anotherCopy(plat::Utf8ToUtf16(Scores().string()));
        AddRun(settings.scores, kCave, 44, 3, {});
        settings.soundVolume = 7;
        EXPECT_FALSE(settings.Save(store, Wide(Scores().string())));
    }
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(Contains(told, "Your scores could not be saved: the disk is full.")) << ::testing::PrintToString(told);
    EXPECT_TRUE(Contains(told, "Your settings could not be saved: the disk is full."))
        << ::testing::PrintToString(told);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(folder)) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// A save killed at any moment (a kill from the task list, the game's process ended with the
// session) leaves the settings and the table whole, old or new; the next start reads both without
// a word and saves again.
TEST_F(PlayerFiles, ASaveKilledAtAnyMomentLeavesBothFilesWholeAndTheNextSaveWorks) {
    ASSERT_TRUE(StartPlayAndExit());
    for (int attempt = 0; attempt < 16; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
            Settings settings;
            settings.Load(store, Wide(Scores().string()));
            for (uint32_t k = 0; k < 100000; ++k) {
                const std::u16string id = u"level-" + plat::Utf8ToUtf16(std::to_string(k % 300));
                AddRun(settings.scores, ScoreKey{CTString(u"p"), CTString(id.c_str()), 1, 1, 2}, 100 + k, k, {});
                settings.soundVolume = static_cast<int32_t>(k % 100);
                settings.userName = CTString(plat::Utf8ToUtf16("Player " + std::to_string(k)).c_str());
                settings.SaveValues(store);
                settings.SaveScores(Wide(Scores().string()));
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(20000 + attempt * 7000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        HighScoreTable back;
        CTString message;
        EXPECT_TRUE(ReadScores(back, Wide(Scores().string()), message)) << Narrow(message);
        const nlohmann::json values = nlohmann::json::parse(fyqtest::ReadAll(SettingsFile()), nullptr, false);
        EXPECT_TRUE(values.is_object() && values.contains("Sound_Volume")) << fyqtest::ReadAll(SettingsFile());
    }
    TakePlayerNotices();
    EXPECT_TRUE(StartPlayAndExit());
    EXPECT_TRUE(Told().empty());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".unreadable"), std::string::npos) << entry.path();
}

// A first start in a folder that cannot be written: the player learns at once that nothing
// they set will be kept.
TEST_F(PlayerFiles, AFirstStartInAReadOnlyFolderSaysTheSettingsCannotBeSaved) {
    test_support::TmpfsFolder disk(root, "ro", 64);
    ASSERT_TMPFS_MOUNTED(disk);
    ASSERT_TRUE(disk.MakeReadOnly());
    folder = disk.Path();
    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    EXPECT_EQ(Told(), std::vector<std::string>{"Your settings could not be saved: the folder is read-only."});
}

}  // namespace

namespace {

// A player's file that is a link (settings kept with their other dotfiles): the game reads and
// writes the file it leads to, and the link stays a link.
TEST_F(PlayerFiles, SettingsAndScoresThatAreLinksAreWrittenThroughThem) {
    const fs::path dots = root / "dots";
    fs::create_directories(dots);
    fyqtest::WriteBytes(dots / "quorvane.json", R"({"Music_Volume": 30})");
    {
        HighScoreTable table;
        AddRun(table, kCave, 70, 1, {});
        CTString message;
        ASSERT_TRUE(WriteScores(table, Wide((dots / "scores.json").string()), message));
    }
    fs::create_symlink("../dots/quorvane.json", SettingsFile());
    fs::create_symlink(dots / "scores.json", Scores());

    plat::SettingsStore store(plat::Utf8ToUtf16(SettingsFile().string()));
    Settings settings;
    settings.Load(store, Wide(Scores().string()));
    EXPECT_EQ(settings.musicVolume, 30);
    AddRun(settings.scores, kCave, 55, 2, {});
    settings.soundVolume = 25;
    EXPECT_TRUE(settings.Save(store, Wide(Scores().string())));

    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
    EXPECT_TRUE(fs::is_symlink(Scores()));
    const nlohmann::json written = nlohmann::json::parse(fyqtest::ReadAll(dots / "quorvane.json"));
    EXPECT_EQ(written.value("Sound_Volume", -1), 25);
    EXPECT_EQ(written.value("Music_Volume", -1), 30);
    HighScoreTable back;
    CTString message;
    ASSERT_TRUE(ReadScores(back, Wide((dots / "scores.json").string()), message));
    ASSERT_EQ(back.LevelCount(), 1);
    EXPECT_EQ(back.LevelAt(0)->RunCount(), 2);
    for (const fs::path& folder : {folder, dots})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_TRUE(Told().empty());
}

// A link at a name a save writes under before the file takes its own (the .tmp of the settings,
// the table or a run's ghost; the part file of what is kept beside while another copy holds the
// folder), planted there or left by the player, leads nothing astray: the file it leads to keeps
// its bytes and its mode, the link stays, and the save is made into files of the game's own.
TEST_F(PlayerFiles, ALinkAtASavesTemporaryNameLeadsNothingAstray) {
    const std::string pid = std::to_string(::getpid());
    const struct {
        const char* what;
        std::string part;
        bool busy;  // another copy holds the folder: the save is kept beside the file
    } cases[] = {
        {"settings", "settings.json.tmp", false},
        {"scores", "scores.json.tmp", false},
        {"the run's ghost", "44-3.fyqghost.tmp", false},
        {"settings kept beside", "settings.json." + pid + ".part", true},
        {"scores kept beside", "scores.json." + pid + ".part", true},
    };
    const fs::path mine = root / "mine.txt";
    Ghost ghost;
    ghost.level = u"cave";
    std::vector<uint8_t> ghostBytes;
    ghost.ToArchiveBytes(ghostBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fyqtest::WriteBytes(mine, "the player's own");
        fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        fs::create_symlink(mine, folder / c.part);
        {
            std::optional<plat::fs::FolderLock> anotherCopy;
            if (c.busy) anotherCopy.emplace(plat::Utf8ToUtf16(Scores().string()));
            EXPECT_TRUE(StartPlayAndExit());
            EXPECT_TRUE(SaveRunGhost(ghost, Wide((folder / "44-3.fyqghost").string())));
        }
        EXPECT_EQ(fyqtest::ReadAll(mine), "the player's own");
        EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::is_symlink(folder / c.part));
        const fs::path settings = c.busy ? folder / "settings.json.unsaved" : SettingsFile();
        const fs::path scores = c.busy ? folder / "scores.json.unsaved" : Scores();
        for (const fs::path& file : {settings, scores, folder / "44-3.fyqghost"})
            EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << file;
        const nlohmann::json values = nlohmann::json::parse(fyqtest::ReadAll(settings), nullptr, false);
        EXPECT_TRUE(values.is_object() && values.contains("Sound_Volume")) << fyqtest::ReadAll(settings);
        HighScoreTable back;
        CTString message;
        ASSERT_TRUE(ReadScores(back, Wide(scores.string()), message)) << Narrow(message);
        ASSERT_EQ(back.LevelCount(), 1);
        EXPECT_EQ(back.LevelAt(0)->FirstRun()->time, 55u);
        EXPECT_EQ(fyqtest::ReadAll(folder / "44-3.fyqghost"), std::string(ghostBytes.begin(), ghostBytes.end()));
    }
    TakePlayerNotices();
}

// A link that leads to nothing reads as no file: the player learns why the game starts afresh. The
// file is made where the link leads when its folder is there; when it is not (a drive not
// mounted), the save is refused with its cause. The link stays as it was either way.
TEST_F(PlayerFiles, ALinkThatLeadsNowhereIsTold) {
    const struct {
        const char* what;
        bool settings;
        const char* target;
        bool made;
    } cases[] = {
        {"settings: a file missing from its folder", true, "dots/gone.json", true},
        {"settings: a folder that is not there", true, "unplugged/quorvane.json", false},
        {"scores: a file missing from its folder", false, "dots/gone.json", true},
        {"scores: a folder that is not there", false, "unplugged/scores.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "dots");
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::create_directories(root / "dots");
        const fs::path link = c.settings ? SettingsFile() : Scores();
        const fs::path target = root / c.target;
        fs::create_symlink(target, link);
        TakePlayerNotices();
        StartPlayAndExit();

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::exists(target), c.made);
        const std::vector<std::string> told = Told();
        const std::string linkTold = std::string("Your ") + (c.settings ? "settings" : "score table") +
                                     " file is a link to " + target.string() +
                                     ", which is missing; it is started afresh and saved there.";
        EXPECT_TRUE(Contains(told, linkTold)) << ::testing::PrintToString(told);
        if (!c.made) {
            const std::string refused = std::string("Your ") + (c.settings ? "settings" : "scores") +
                                        " could not be saved: the folder is missing.";
            EXPECT_TRUE(Contains(told, refused)) << ::testing::PrintToString(told);
        }
    }
}

// One start and exit of the game in a process of its own, for what only a process can have: a file
// system that takes no links. FYQ_KEPT_FOLDER names the folder of both files; FYQ_KEPT_SPOIL names
// the file to spoil while the game runs, if any; FYQ_KEPT_LINKS says what the system refuses.
TEST(PlayerFilesChild, DISABLED_StartsPlaysAndExits) {
    const char* folder = std::getenv("FYQ_KEPT_FOLDER");
    const char* spoil = std::getenv("FYQ_KEPT_SPOIL");
    const char* links = std::getenv("FYQ_KEPT_LINKS");
    ASSERT_TRUE(folder && spoil && links);
    if (*links != 0 && !fyqtest::RefuseLinks(std::string(links) == "and safe renames")) _exit(6);
    const fs::path scores = fs::path(folder) / "scores.json";
    plat::SettingsStore store(plat::Utf8ToUtf16((fs::path(folder) / "settings.json").string()));
    Settings settings;
    settings.Load(store, Wide(scores.string()));
    if (*spoil != 0) fyqtest::WriteBytes(fs::path(folder) / spoil, "{\"spoilt");
    AddRun(settings.scores, kCave, 55, 2, {});
    settings.soundVolume = 25;
    settings.Save(store, Wide(scores.string()));
    for (const std::string& notice : Told()) std::printf("%s\n", notice.c_str());
    std::fflush(stdout);
    _exit(0);
}

// A spoilt file that cannot be moved aside, because 999 copies kept earlier take every name beside
// it or because the file system neither links nor renames without replacing, is left as it is,
// at start or when spoilt while the game runs, never written over, and the player is told why. A
// file system that only takes no links still has it moved aside, by a rename that replaces nothing.
TEST_F(PlayerFiles, ASpoiltFileThatCannotBeMovedAsideIsNeverWrittenOverAndThePlayerTold) {
    const std::string spoilt = "{\"spoilt";
    const std::string full = "999 copies kept earlier take every name beside it";
    const std::string noRename = "its folder cannot rename a file without the risk of replacing another";
    const struct {
        const char* what;
        const char* file;
        bool whileRunning;
        bool fullOfCopies;
        const char* links;
        std::string cause;  // empty: moved aside
    } cases[] = {
        {"settings at start, 999 copies", "settings.json", false, true, "", full},
        {"settings while running, 999 copies", "settings.json", true, true, "", full},
        {"scores at start, 999 copies", "scores.json", false, true, "", full},
        {"scores while running, 999 copies", "scores.json", true, true, "", full},
        {"settings at start, no links nor safe renames", "settings.json", false, false, "and safe renames", noRename},
        {"settings while running, no links nor safe renames", "settings.json", true, false, "and safe renames", noRename},
        {"scores at start, no links nor safe renames", "scores.json", false, false, "and safe renames", noRename},
        {"scores while running, no links nor safe renames", "scores.json", true, false, "and safe renames", noRename},
        {"settings while running, no links", "settings.json", true, false, "only", ""},
        {"scores at start, no links", "scores.json", false, false, "only", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / c.file;
        if (!c.whileRunning) fyqtest::WriteBytes(file, spoilt);
        for (int n = 1; c.fullOfCopies && n <= 999; ++n)
            fyqtest::WriteBytes(file.string() + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n)), "kept earlier");

        const pid_t child = fyqtest::StartChild(
            root.string(), fyqtest::ThisTestProgram(), fyqtest::OneDisabledTest("PlayerFilesChild.DISABLED_StartsPlaysAndExits"),
            {{"FYQ_KEPT_FOLDER", folder.string()}, {"FYQ_KEPT_SPOIL", c.whileRunning ? c.file : ""}, {"FYQ_KEPT_LINKS", c.links}});
        ASSERT_EQ(fyqtest::WaitChild(child, fyqtest::HangGuardEnd()), 0)
            << fyqtest::ReadAll(root / "out.txt") << fyqtest::ReadAll(root / "err.txt");
        std::vector<std::string> told;
        std::istringstream lines(fyqtest::ReadAll(root / "out.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Your ", 0) == 0) told.push_back(line);

        const bool settings = std::string(c.file) == "settings.json";
        if (c.cause.empty()) {
            EXPECT_EQ(fyqtest::ReadAll(file.string() + ".unreadable"), spoilt);
            EXPECT_NE(fyqtest::ReadAll(file), spoilt);
            EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
            continue;
        }
        EXPECT_EQ(fyqtest::ReadAll(file), spoilt) << "written over unread";
        if (c.fullOfCopies) {
            EXPECT_EQ(fyqtest::ReadAll(file.string() + ".unreadable"), "kept earlier");
            EXPECT_EQ(fyqtest::ReadAll(file.string() + ".unreadable.999"), "kept earlier");
        }
        const std::string notice =
            settings ? "Your settings could not be read, nor moved aside (" + c.cause +
                           "); they are left as they are, and changes are not saved."
                     : "Your score table could not be read, nor moved aside (" + c.cause +
                           "); it is left as it is, and new scores are not saved.";
        EXPECT_EQ(told, std::vector<std::string>{notice});
    }
}

}  // namespace

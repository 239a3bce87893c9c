// Two copies of the game on one home, each a process of its own that loads the player's settings
// and score table as the game starts and saves them as it exits: what one saved while the other
// ran is still there after the other quits.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"
#include "platform/Files.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

#include "support/FileBytes.h"
#include "support/HangGuard.h"
#include "support/ScratchRoot.h"
#include "support/TestText.h"
namespace {

namespace fs = std::filesystem;

const ScoreKey kCopiesLevel{CTString(u"p"), CTString(u"cave"), 1, 1, 2};

bool WaitForMark(const fs::path& path) {
    return fyqtest::WaitUntil([&] { return fs::exists(path); });
}

bool Mark(const char* name) {
    const char* marks = std::getenv("FYQ_COPY_MARKS");
    return static_cast<bool>(std::ofstream(fs::path(marks) / name) << name);
}

bool WaitForMark(const char* name) { return WaitForMark(fs::path(std::getenv("FYQ_COPY_MARKS")) / name); }

// One copy of the game: it starts as the game does, does what its role says and exits as the game
// does, its settings and table saved at exit.
TEST(TwoCopiesChild, DISABLED_PlaysItsPart) {
    const char* role = std::getenv("FYQ_COPY_ROLE");
    const char* marks = std::getenv("FYQ_COPY_MARKS");
    ASSERT_TRUE(role && marks);
    const std::string part = role;
    if (part == "holder") {
        // A copy in the middle of a save, held there: it has both folders to itself until let go.
        const plat::fs::FolderLock settings(plat::DefaultSettingsPath());
        const plat::fs::FolderLock scores(ScoresFilePath().View());
        if (settings.Busy() || scores.Busy() || !Mark("held")) _exit(4);
        // Longer than a copy that waited for it would be given.
        if (!WaitForMark("let-go")) _exit(3);
        _exit(0);
    }
    LoadSettingsAtStart();
    if (part == "flier") {
        // Finishes a run, which is saved at once; the player then types a name on the result
        // screen, kept on the run and saved as the screen is left.
        const int32_t place = AddRun(g_Settings.scores, kCopiesLevel, 70, 4000, {});
        g_Settings.SaveScores(ScoresFilePath());
        Mark("flown");
        if (!WaitForMark("rename")) _exit(3);
        g_Settings.userName = u"Pat";
        if (!SetRunName(g_Settings.scores, kCopiesLevel, place, CTString(u"Pat"))) _exit(4);
        g_Settings.SaveValues();
        g_Settings.SaveScores(ScoresFilePath());
    } else if (part == "reader") {
        // Started after the run was saved: it holds the run under the name it had then.
        Mark("read");
        if (!WaitForMark("quit")) _exit(3);
    } else if (part == "A") {
        // Stands on the menus while the other copy comes and goes.
        g_Settings.musicVolume = 60;
        AddRun(g_Settings.scores, kCopiesLevel, 90, 2000, {});
        Mark("ready");
        if (!WaitForMark("go")) _exit(3);
    } else if (part == "B") {
        g_Settings.soundVolume = 25;
        AddRun(g_Settings.scores, kCopiesLevel, 80, 3000, {});
    } else if (part == "saves twice") {
        // Leaves the options once, waits on the menus while the other copy saves, leaves them again.
        g_Settings.soundVolume = 25;
        if (!g_Settings.SaveValues()) _exit(5);
        Mark("saved");
        if (!WaitForMark("go")) _exit(3);
        g_Settings.musicVolume = 60;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "saves once") {
        g_Settings.soundVolume = 40;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "names while held") {
        // A run finished and saved at once; the name typed on the result screen, saved as the
        // screen is left; the quit saves again.
        const int32_t place = AddRun(g_Settings.scores, kCopiesLevel, 70, 4000, {});
        if (place == 0 || !g_Settings.SaveScores(ScoresFilePath())) _exit(5);
        g_Settings.userName = u"Typed Name";
        if (!SetRunName(g_Settings.scores, kCopiesLevel, place, CTString(u"Typed Name"))) _exit(4);
        if (!g_Settings.SaveValues() || !g_Settings.SaveScores(ScoresFilePath())) _exit(5);
    } else if (part == "saves often while held") {
        // The options left, a run placed; then the options and the result screen left again and
        // again with nothing changed, and at last the music turned down once more.
        g_Settings.musicVolume = 60;
        if (!g_Settings.SaveValues()) _exit(5);
        AddRun(g_Settings.scores, kCopiesLevel, 90, 2000, {});
        if (!g_Settings.SaveScores(ScoresFilePath())) _exit(5);
        Mark("saved once");
        if (!WaitForMark("again")) _exit(3);
        for (int i = 0; i < 11; ++i)
            if (!g_Settings.SaveValues() || !g_Settings.SaveScores(ScoresFilePath())) _exit(5);
        Mark("saved twelve times");
        if (!WaitForMark("change")) _exit(3);
        g_Settings.musicVolume = 40;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "volume 5" || part == "volume 7") {
        g_Settings.soundVolume = part == "volume 5" ? 5 : 7;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "music 60" || part == "music 70") {
        g_Settings.musicVolume = part == "music 60" ? 60 : 70;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "music, later sound") {
        // Leaves the options while the folders are held, waits on the menus, leaves them again.
        g_Settings.musicVolume = 60;
        if (!g_Settings.SaveValues()) _exit(5);
        Mark("kept");
        if (!WaitForMark("go")) _exit(3);
        g_Settings.soundVolume = 30;
        if (!g_Settings.SaveValues()) _exit(5);
    } else if (part == "shows its best run") {
        // What the level's best run reads as the menus show it.
        uint32_t best = 0;
        std::ofstream(fs::path(marks) / "shown") << (ReadBestLocalRun(kCopiesLevel, best) ? std::to_string(best)
                                                                                         : std::string("none"));
    } else if (part == "comes and goes") {
        // Starts and quits: its save at the quit has the folders, and writes in what was kept.
    } else if (part == "while held") {
        // Every save of a session while the folders are held: the options left, a run placed, the
        // quit.
        g_Settings.musicVolume = 60;
        if (!g_Settings.SaveValues()) _exit(5);
        AddRun(g_Settings.scores, kCopiesLevel, 90, 2000, {});
        if (!g_Settings.SaveScores(ScoresFilePath())) _exit(5);
    }
    std::exit(0);
}

struct GameCopy {
    pid_t pid = -1;
};

GameCopy StartCopy(const char* role, const fs::path& home) {
    GameCopy copy;
    copy.pid = ::fork();
    if (copy.pid == 0) {
        ::setenv("FYQ_COPY_ROLE", role, 1);
        ::setenv("FYQ_COPY_MARKS", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        ::execl(self.c_str(), self.c_str(), "--gtest_filter=TwoCopiesChild.DISABLED_PlaysItsPart",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    return copy;
}

int WaitCopy(const GameCopy& copy) {
    int status = 0;
    if (fyqtest::WaitUntil([&] { return ::waitpid(copy.pid, &status, WNOHANG) == copy.pid; }))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::kill(copy.pid, SIGKILL);
    ::waitpid(copy.pid, &status, 0);
    return -1;
}

JsonDocument ReadCopiesJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    JsonDocument document;
    std::string message;
    EXPECT_TRUE(ParseJsonText(text.str(), document, message)) << path << ": " << message;
    return document;
}

// A home with settings and a score table of one run (100) on the copies' level.
// A home for the copies with the settings file given and no score table.
fs::path MakeBareHome(const char* name, const char* settings) {
    const char* base = std::getenv("FYQ_TEST_TMP");
    const fs::path home = fs::path(base && *base ? base : "/tmp") / (name + std::string("-") + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "cfg/FYQ");
    fs::create_directories(home / "data/FYQ");
    std::ofstream(home / "cfg/FYQ/settings.json") << settings;
    return home;
}

fs::path MakeHome(const char* name) {
    const fs::path home = MakeBareHome(name, R"({"Sound_Volume": 55, "Music_Volume": 100})");
    HighScoreTable seed;
    AddRun(seed, kCopiesLevel, 100, 1000, {});
    CTString message;
    EXPECT_TRUE(WriteScores(seed, Wide((home / "data/FYQ/scores.json").string()), message)) << Narrow(message);
    return home;
}

std::vector<uint32_t> CaveTimes(const fs::path& home) {
    HighScoreTable table;
    CTString message;
    EXPECT_TRUE(ReadScores(table, Wide((home / "data/FYQ/scores.json").string()), message)) << Narrow(message);
    std::vector<uint32_t> times;
    if (CHighScoreLevel* cave = FindScoreLevel(table, kCopiesLevel, nullptr))
        for (int32_t i = 0; i < cave->RunCount(); ++i) times.push_back(cave->RunAt(i)->time);
    return times;
}

TEST(TwoCopies, ANameTypedAfterAnotherCopyReadTheRunOutlivesThatCopysQuit) {
    const fs::path home = MakeBareHome("fyq-two-copies-name", R"({"User_Name": "Ann"})");
    const GameCopy flier = StartCopy("flier", home);
    ASSERT_TRUE(WaitForMark(home / "flown")) << "the flying copy never finished its run";
    const GameCopy reader = StartCopy("reader", home);
    ASSERT_TRUE(WaitForMark(home / "read")) << "the second copy never came up";
    std::ofstream(home / "rename") << "rename";
    EXPECT_EQ(WaitCopy(flier), 0);
    std::ofstream(home / "quit") << "quit";
    EXPECT_EQ(WaitCopy(reader), 0);

    HighScoreTable table;
    CTString message;
    ASSERT_TRUE(ReadScores(table, Wide((home / "data/FYQ/scores.json").string()), message)) << Narrow(message);
    CHighScoreLevel* cave = FindScoreLevel(table, kCopiesLevel, nullptr);
    ASSERT_NE(cave, nullptr);
    ASSERT_EQ(cave->RunCount(), 1);
    EXPECT_EQ(cave->FirstRun()->time, 70u);
    EXPECT_EQ(Narrow(cave->FirstRun()->name), "Pat");
    fs::remove_all(home);
}

TEST(TwoCopies, WhatTheOtherCopySavedIsKeptWhenThisOneQuits) {
    const fs::path home = MakeHome("fyq-two-copies");
    const GameCopy a = StartCopy("A", home);
    ASSERT_TRUE(WaitForMark(home / "ready")) << "the first copy never came up";
    const GameCopy b = StartCopy("B", home);
    EXPECT_EQ(WaitCopy(b), 0);
    std::ofstream(home / "go") << "go";
    EXPECT_EQ(WaitCopy(a), 0);

    const JsonDocument settings = ReadCopiesJson(home / "cfg/FYQ/settings.json");
    EXPECT_EQ(settings.value("Sound_Volume", -1), 25) << "the volume the other copy saved";
    EXPECT_EQ(settings.value("Music_Volume", -1), 60) << "the volume this copy changed";
    EXPECT_EQ(CaveTimes(home), (std::vector<uint32_t>{80, 90, 100})) << "the runs of both copies and the one before them";
    fs::remove_all(home);
}

// A value this copy saved once is the file's from then on: a later save of this copy writes only
// what it changed since, and never puts back its old value over the other copy's newer one.
TEST(TwoCopies, AValueSavedEarlierNeverOverwritesTheOtherCopysNewerOne) {
    const fs::path home = MakeHome("fyq-saved-earlier");
    const GameCopy first = StartCopy("saves twice", home);
    ASSERT_TRUE(WaitForMark(home / "saved")) << "the first copy never saved";
    EXPECT_EQ(WaitCopy(StartCopy("saves once", home)), 0);
    std::ofstream(home / "go") << "go";
    EXPECT_EQ(WaitCopy(first), 0);

    const JsonDocument settings = ReadCopiesJson(home / "cfg/FYQ/settings.json");
    EXPECT_EQ(settings.value("Sound_Volume", -1), 40) << "the other copy's volume, saved after this copy's";
    EXPECT_EQ(settings.value("Music_Volume", -1), 60) << "what this copy changed since";
    fs::remove_all(home);
}

// Another copy holds the folders as long as it likes: this copy starts, saves when the options are
// left and when a run is placed, and quits, each without waiting for it, and never writes the
// held files; what it saved is kept beside them, and the next copy that has the folders writes it
// in and clears it away.
TEST(TwoCopies, SavesWhileAnotherCopyHoldsTheFoldersAreKeptBesideAndWrittenInLater) {
    const fs::path home = MakeHome("fyq-held-folders");
    const fs::path settingsFile = home / "cfg/FYQ/settings.json";
    const fs::path scoresFile = home / "data/FYQ/scores.json";
    const std::string settingsBefore = fyqtest::ReadAll(settingsFile.string());
    const std::string scoresBefore = fyqtest::ReadAll(scoresFile.string());
    const GameCopy holder = StartCopy("holder", home);
    ASSERT_TRUE(WaitForMark(home / "held")) << "the holding copy never took the folders";

    // Back while the folders are still held: a copy whose saves waited for them would be ended at
    // the guard.
    EXPECT_EQ(WaitCopy(StartCopy("while held", home)), 0);
    EXPECT_EQ(fyqtest::ReadAll(settingsFile.string()), settingsBefore) << "written while another copy held it";
    EXPECT_EQ(fyqtest::ReadAll(scoresFile.string()), scoresBefore) << "written while another copy held it";
    EXPECT_FALSE(plat::fs::ListKeptBeside(Wide(settingsFile.string()).View()).empty());
    EXPECT_FALSE(plat::fs::ListKeptBeside(Wide(scoresFile.string()).View()).empty());

    std::ofstream(home / "let-go") << "let-go";
    EXPECT_EQ(WaitCopy(holder), 0);
    EXPECT_EQ(WaitCopy(StartCopy("B", home)), 0);
    const JsonDocument settings = ReadCopiesJson(settingsFile);
    EXPECT_EQ(settings.value("Music_Volume", -1), 60) << "the volume saved while the folder was held";
    EXPECT_EQ(settings.value("Sound_Volume", -1), 25) << "the volume the next copy changed";
    EXPECT_EQ(CaveTimes(home), (std::vector<uint32_t>{80, 90, 100})) << "the run placed while the folder was held";
    EXPECT_TRUE(plat::fs::ListKeptBeside(Wide(settingsFile.string()).View()).empty());
    EXPECT_TRUE(plat::fs::ListKeptBeside(Wide(scoresFile.string()).View()).empty());
    fs::remove_all(home);
}

size_t KeptBesideCount(const fs::path& file) { return plat::fs::ListKeptBeside(Wide(file.string()).View()).size(); }

// A copy in the middle of a save, holding both folders until let go (at the latest when the test
// ends).
struct HeldFolders {
    const fs::path home;
    const GameCopy holder = StartCopy("holder", home);
    const bool held = WaitForMark(home / "held");
    bool letGo = false;
    ~HeldFolders() {
        if (!letGo) LetGo();
    }
    void LetGo() {
        letGo = true;
        std::ofstream(home / "let-go") << "let-go";
        EXPECT_EQ(WaitCopy(holder), 0);
    }
};

// A copy started and quit: its save at the quit has the folders, and writes in what was kept.
void ComesAndGoes(const fs::path& home) { EXPECT_EQ(WaitCopy(StartCopy("comes and goes", home)), 0); }

// A copy finishes a run while another holds the folders, names it on the result screen and quits:
// each save keeps its table beside the file, the first with the name the run was flown under. The
// next copy keeps the run under the typed name.
TEST(TwoCopies, ANameTypedWhileAnotherCopyHoldsTheFoldersOutlivesThatCopysQuit) {
    const fs::path home = MakeBareHome("fyq-named-while-held", R"({"User_Name": "Default Name"})");
    const fs::path scoresFile = home / "data/FYQ/scores.json";
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    EXPECT_EQ(WaitCopy(StartCopy("names while held", home)), 0);
    EXPECT_FALSE(fs::exists(scoresFile)) << "written while another copy held it";
    EXPECT_GE(KeptBesideCount(scoresFile), 2u) << "the run's table before and after it was named";
    folders.LetGo();
    ComesAndGoes(home);

    HighScoreTable table;
    CTString message;
    ASSERT_TRUE(ReadScores(table, Wide(scoresFile.string()), message)) << Narrow(message);
    CHighScoreLevel* cave = FindScoreLevel(table, kCopiesLevel, nullptr);
    ASSERT_NE(cave, nullptr);
    ASSERT_EQ(cave->RunCount(), 1);
    EXPECT_EQ(cave->FirstRun()->time, 70u);
    EXPECT_EQ(Narrow(cave->FirstRun()->name), "Typed Name");
    EXPECT_EQ(KeptBesideCount(scoresFile), 0u);
    EXPECT_EQ(ReadCopiesJson(home / "cfg/FYQ/settings.json").value("User_Name", std::string()), "Typed Name");
    fs::remove_all(home);
}

// Saves while another copy holds the folders keep beside the files only what is new: the options
// and the result screen left again and again with nothing changed, and the quit, keep nothing
// more; a value changed after them is kept.
TEST(TwoCopies, SavesWithNothingNewWhileTheFoldersAreHeldKeepNothingMoreBeside) {
    const fs::path home = MakeHome("fyq-saves-often");
    const fs::path settingsFile = home / "cfg/FYQ/settings.json";
    const fs::path scoresFile = home / "data/FYQ/scores.json";
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    const GameCopy copy = StartCopy("saves often while held", home);
    ASSERT_TRUE(WaitForMark(home / "saved once"));
    const size_t settingsKept = KeptBesideCount(settingsFile);
    EXPECT_GE(settingsKept, 1u);
    EXPECT_EQ(KeptBesideCount(scoresFile), 1u);
    std::ofstream(home / "again") << "again";
    ASSERT_TRUE(WaitForMark(home / "saved twelve times"));
    EXPECT_EQ(KeptBesideCount(settingsFile), settingsKept) << "saves of nothing new kept settings beside";
    EXPECT_EQ(KeptBesideCount(scoresFile), 1u) << "saves of nothing new kept the table beside";
    std::ofstream(home / "change") << "change";
    EXPECT_EQ(WaitCopy(copy), 0);
    EXPECT_EQ(KeptBesideCount(settingsFile), settingsKept + 1) << "the volume changed after them";
    EXPECT_EQ(KeptBesideCount(scoresFile), 1u) << "the quit kept the same table again";

    folders.LetGo();
    ComesAndGoes(home);
    EXPECT_EQ(ReadCopiesJson(settingsFile).value("Music_Volume", -1), 40) << "the value changed last";
    EXPECT_EQ(CaveTimes(home), (std::vector<uint32_t>{90, 100}));
    EXPECT_EQ(KeptBesideCount(settingsFile), 0u);
    EXPECT_EQ(KeptBesideCount(scoresFile), 0u);
    fs::remove_all(home);
}

// Two copies keep a value beside the settings, one after the other, while a third holds the
// folder: the value kept last is the one the next copy reads and writes in.
TEST(TwoCopies, ValuesKeptBesideAreTakenInTheOrderTheyWereKept) {
    const fs::path home = MakeHome("fyq-kept-order");
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    EXPECT_EQ(WaitCopy(StartCopy("volume 5", home)), 0);
    EXPECT_EQ(WaitCopy(StartCopy("volume 7", home)), 0);
    folders.LetGo();
    ComesAndGoes(home);
    EXPECT_EQ(ReadCopiesJson(home / "cfg/FYQ/settings.json").value("Sound_Volume", -1), 7);
    fs::remove_all(home);
}

// Values kept beside the settings, then the settings file spoilt: the next copy moves it aside and
// starts from what was kept beside it, which its save writes in.
TEST(TwoCopies, ValuesKeptBesideASettingsFileSpoiltSinceStandWhenItIsMovedAside) {
    const fs::path home = MakeHome("fyq-kept-spoilt");
    const fs::path settingsFile = home / "cfg/FYQ/settings.json";
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    EXPECT_EQ(WaitCopy(StartCopy("music 60", home)), 0);
    folders.LetGo();
    std::ofstream(settingsFile, std::ios::trunc) << "{\"Music_Volume\": ";
    ComesAndGoes(home);
    EXPECT_TRUE(fs::exists(home / "cfg/FYQ/settings.json.unreadable"));
    EXPECT_EQ(ReadCopiesJson(settingsFile).value("Music_Volume", -1), 60) << "the value kept beside was lost";
    EXPECT_EQ(KeptBesideCount(settingsFile), 0u);
    fs::remove_all(home);
}

// A value kept beside the settings while the folders were held, written in by another copy, which
// then changed it: the first copy's next save keeps the other copy's newer value.
TEST(TwoCopies, AValueKeptBesideAndWrittenInByAnotherCopyNeverOverwritesItsNewerOne) {
    const fs::path home = MakeHome("fyq-kept-written-in");
    GameCopy first;
    {
        HeldFolders folders{home};
        ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
        first = StartCopy("music, later sound", home);
        ASSERT_TRUE(WaitForMark(home / "kept"));
    }
    EXPECT_EQ(WaitCopy(StartCopy("music 70", home)), 0);
    EXPECT_EQ(KeptBesideCount(home / "cfg/FYQ/settings.json"), 0u) << "the other copy did not write it in";
    std::ofstream(home / "go") << "go";
    EXPECT_EQ(WaitCopy(first), 0);
    const JsonDocument settings = ReadCopiesJson(home / "cfg/FYQ/settings.json");
    EXPECT_EQ(settings.value("Music_Volume", -1), 70) << "the other copy's value, saved after this copy's";
    EXPECT_EQ(settings.value("Sound_Volume", -1), 30) << "what this copy changed since";
    fs::remove_all(home);
}

// 998 files kept beside the settings already: a save while the folder is held takes the last free
// name, and the next copy writes all of them in.
TEST(TwoCopies, TheLastFreeNameBesideTheSettingsIsTaken) {
    const fs::path home = MakeHome("fyq-kept-last");
    const fs::path settingsFile = home / "cfg/FYQ/settings.json";
    ComesAndGoes(home);
    for (int n = 1; n <= 998; ++n)
        std::ofstream(home / ("cfg/FYQ/settings.json.unsaved" + (n == 1 ? std::string() : "." + std::to_string(n))))
            << "{}";
    ASSERT_EQ(KeptBesideCount(settingsFile), 998u);
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    EXPECT_EQ(WaitCopy(StartCopy("music 60", home)), 0) << "the save was refused";
    ASSERT_TRUE(fs::exists(home / "cfg/FYQ/settings.json.unsaved.999"));
    EXPECT_EQ(ReadCopiesJson(home / "cfg/FYQ/settings.json.unsaved.999").value("Music_Volume", -1), 60);
    folders.LetGo();
    ComesAndGoes(home);
    EXPECT_EQ(ReadCopiesJson(settingsFile).value("Music_Volume", -1), 60);
    EXPECT_EQ(KeptBesideCount(settingsFile), 0u);
    fs::remove_all(home);
}

// The first run ever finished while another copy held the folder: no score table yet, only the
// one kept beside it. The next copy shows the run from its start.
TEST(TwoCopies, RunsKeptBesideATableNeverWrittenAreShownAtTheNextStart) {
    const fs::path home = MakeBareHome("fyq-kept-first-run", R"({"Sound_Volume": 55})");
    HeldFolders folders{home};
    ASSERT_TRUE(folders.held) << "the holding copy never took the folders";
    EXPECT_EQ(WaitCopy(StartCopy("while held", home)), 0);
    folders.LetGo();
    ASSERT_FALSE(fs::exists(home / "data/FYQ/scores.json"));
    ASSERT_GE(KeptBesideCount(home / "data/FYQ/scores.json"), 1u);
    EXPECT_EQ(WaitCopy(StartCopy("shows its best run", home)), 0);
    EXPECT_EQ(fyqtest::ReadAll((home / "shown").string()), "90");
    fs::remove_all(home);
}

// A copy kept its table beside the file while another held the folder: it had named one run on its
// result screen (marked so) and holds another under the name it had when that copy read it. Since
// then the second run was named anew in the file ("New"). The next copy to start and quit writes
// the kept table in: the run named there takes that name, and the other keeps the newer one.
TEST(TwoCopies, OnlyTheRunsNamedOnTheKeepingCopysScreenTakeTheKeptNames) {
    const fs::path home = MakeBareHome("fyq-kept-names", R"({"Sound_Volume": 55})");
    const auto table = [](const char* first, const char* second) {
        return std::string(R"({"format": "fyq-scores", "version": 2, "levels": [{"id": "cave", "pack": "p",
  "levelMajor": 1, "tilesetMajor": 1, "physics": 2, "lastPlayed": 0, "scores": [)") +
               first + ", " + second + "]}]}\n";
    };
    const fs::path scores = home / "data/FYQ/scores.json";
    ASSERT_TRUE(fyqtest::WriteBytes(scores.string(), table(R"({"name": "Pat", "time": 70, "date": 4000})",
                                                           R"({"name": "New", "time": 80, "date": 5000})")));
    ASSERT_TRUE(fyqtest::WriteBytes(scores.string() + ".unsaved",
                                    table(R"({"name": "Typed", "time": 70, "date": 4000, "named": true})",
                                          R"({"name": "Old", "time": 80, "date": 5000})")));
    EXPECT_EQ(WaitCopy(StartCopy("comes and goes", home)), 0);
    EXPECT_EQ(KeptBesideCount(scores), 0u) << "the kept table was not written in";
    HighScoreTable read;
    CTString message;
    ASSERT_TRUE(ReadScores(read, Wide(scores.string()), message)) << Narrow(message);
    std::vector<std::string> names;
    if (CHighScoreLevel* cave = FindScoreLevel(read, kCopiesLevel, nullptr))
        for (int32_t i = 0; i < cave->RunCount(); ++i) names.push_back(Narrow(cave->RunAt(i)->name));
    EXPECT_EQ(names, (std::vector<std::string>{"Typed", "New"})) << "a name the keeping copy never gave stood";
    fs::remove_all(home);
}

// Two copies' records in this process, each loaded as a copy starts and saving its table as a
// finished run has it saved: the file is what both wrote.
class TwoCopiesSaving : public ::testing::Test {
protected:
    fs::path root = test_support::MakeScratchRoot("fyq-copies-saving");
    CTString scores = Wide((root / "scores.json").string());
    Settings first;
    Settings second;
    HighScoreTable onDisk;

    TwoCopiesSaving() {
        Start(first, "first.json");
        Start(second, "second.json");
    }
    ~TwoCopiesSaving() override { test_support::RemoveScratchRoot(root); }
    void Start(Settings& copy, const char* settingsFile) {
        copy.readOnly = 0;
        plat::SettingsStore store(plat::Utf8ToUtf16((root / settingsFile).string()));
        copy.Load(store, scores);
    }
    // The runs of the level on the disk: time, date and team.
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> RunsOnDisk() {
        CTString message;
        EXPECT_TRUE(ReadScores(onDisk, scores, message)) << Narrow(message);
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> runs;
        CHighScoreLevel* level = FindScoreLevel(onDisk, kCopiesLevel, nullptr);
        for (int32_t i = 0; level && i < level->RunCount(); ++i) {
            const CHighScoreObject* run = level->RunAt(i);
            runs.emplace_back(run->time, run->date, Narrow(JoinTeamNames(CTString(u""), run->team)));
        }
        return runs;
    }
};

TEST_F(TwoCopiesSaving, RunsOfOneTimeOnDifferentDatesAreBothKept) {
    AddRun(first.scores, kCopiesLevel, 500, 1000, {});
    ASSERT_TRUE(first.SaveScores(scores));
    AddRun(second.scores, kCopiesLevel, 500, 2000, {});
    ASSERT_TRUE(second.SaveScores(scores));
    using Run = std::tuple<uint32_t, uint32_t, std::string>;
    EXPECT_EQ(RunsOnDisk(), (std::vector<Run>{{500, 1000, ""}, {500, 2000, ""}}));

    // A third copy that read both saves them once each.
    Settings third;
    Start(third, "third.json");
    ASSERT_TRUE(third.SaveScores(scores));
    EXPECT_EQ(RunsOnDisk(), (std::vector<Run>{{500, 1000, ""}, {500, 2000, ""}}));
}

TEST_F(TwoCopiesSaving, ATeamRunSavedFromThisCopyKeepsItsTeam) {
    AddRun(first.scores, kCopiesLevel, 400, 1000, {});
    ASSERT_TRUE(first.SaveScores(scores));
    AddRun(second.scores, kCopiesLevel, 400, 1000, {CTString(u"Kit"), CTString(u"Joan")});
    ASSERT_TRUE(second.SaveScores(scores));
    using Run = std::tuple<uint32_t, uint32_t, std::string>;
    EXPECT_EQ(RunsOnDisk(), (std::vector<Run>{{400, 1000, ""}, {400, 1000, ", Kit & Joan"}}))
        << "a team's run is not the solo run of the same time and date";
}

// A copy keeps the table as it last read or wrote the file, and merges into it when the file is
// still as it left it: each save writes what merging into the file read afresh would write, with
// the other copy saving in between, levels whose order in the file is not the order they came in,
// a pack-less level folded into its pack and a run renamed.
TEST_F(TwoCopiesSaving, EachSaveWritesWhatMergingIntoTheFileReadAfreshWould) {
    const ScoreKey newer{CTString(u"p"), CTString(u"b"), 2, 1, 2};
    const ScoreKey older{CTString(u"p"), CTString(u"b"), 1, 1, 2};
    const ScoreKey other{CTString(u"p"), CTString(u"a"), 1, 1, 2};
    const ScoreKey packless{CTString(u""), CTString(u"a"), 1, 1, 2};
    const CTString expected = Wide((root / "expected.json").string());
    const auto save = [&](Settings& copy, const char* step) {
        SCOPED_TRACE(step);
        HighScoreTable fresh;
        CTString message;
        const std::string before = fyqtest::ReadAll(root / "scores.json");
        if (!before.empty()) {
            ASSERT_TRUE(ReadScoresText(fresh, before, scores, message)) << Narrow(message);
        }
        MergeScoreTable(fresh, copy.scores);
        ASSERT_TRUE(WriteScores(fresh, expected, message)) << Narrow(message);
        ASSERT_TRUE(copy.SaveScores(scores));
        EXPECT_EQ(fyqtest::ReadAll(root / "scores.json"), fyqtest::ReadAll(root / "expected.json"));
    };
    AddRun(first.scores, older, 50, 1, {});
    save(first, "a first save");
    AddRun(first.scores, packless, 60, 2, {});
    AddRun(first.scores, newer, 30, 3, {});
    save(first, "the file as this copy left it");
    AddRun(first.scores, other, 40, 4, {});
    save(first, "the pack-less level folded into its pack");
    AddRun(second.scores, other, 20, 5, {});
    save(second, "the other copy's save");
    ASSERT_TRUE(SetRunName(first.scores, older, 1, CTString(u"Pat")));
    FindScoreLevel(first.scores, newer, nullptr)->lastPlayed = 99;
    save(first, "the file as the other copy left it");
    AddRun(first.scores, older, 10, 6, {});
    save(first, "the file as this copy left it again");
    HighScoreTable back;
    CTString message;
    ASSERT_TRUE(ReadScores(back, scores, message)) << Narrow(message);
    EXPECT_EQ(back.LevelCount(), 3) << "the pack-less level was folded into its pack";
}

}  // namespace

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
#include <vector>

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {

namespace fs = std::filesystem;

const ScoreKey kCopiesLevel{CTString(u"p"), CTString(u"cave"), 1, 1, 2};

bool WaitForMark(const fs::path& path) {
    for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// One copy of the game: it starts as the game does, does what its role says and exits as the game
// does, its settings and table saved at exit.
TEST(TwoCopiesChild, DISABLED_PlaysItsPart) {
    const char* role = std::getenv("FYQ_COPY_ROLE");
    const char* marks = std::getenv("FYQ_COPY_MARKS");
    ASSERT_TRUE(role && marks);
    LoadSettingsAtStart();
    if (std::string(role) == "A") {
        // Stands on the menus while the other copy comes and goes.
        g_Settings.musicVolume = 60;
        AddRun(g_Settings.scores, kCopiesLevel, 90, 2000, {});
        std::ofstream(fs::path(marks) / "ready") << "ready";
        if (!WaitForMark(fs::path(marks) / "go")) _exit(3);
    } else {
        g_Settings.soundVolume = 25;
        AddRun(g_Settings.scores, kCopiesLevel, 80, 3000, {});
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
    for (int i = 0; i < 12000; ++i) {
        if (::waitpid(copy.pid, &status, WNOHANG) == copy.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

TEST(TwoCopies, WhatTheOtherCopySavedIsKeptWhenThisOneQuits) {
    const char* base = std::getenv("FYQ_TEST_TMP");
    const fs::path home = fs::path(base && *base ? base : "/tmp") / ("fyq-two-copies-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "cfg/FYQ");
    fs::create_directories(home / "data/FYQ");
    std::ofstream(home / "cfg/FYQ/settings.json") << R"({"Sound_Volume": 55, "Music_Volume": 100})";
    {
        HighScoreTable seed;
        AddRun(seed, kCopiesLevel, 100, 1000, {});
        CTString message;
        ASSERT_TRUE(WriteScores(seed, Wide((home / "data/FYQ/scores.json").string()), message)) << Narrow(message);
    }

    const GameCopy a = StartCopy("A", home);
    ASSERT_TRUE(WaitForMark(home / "ready")) << "the first copy never came up";
    const GameCopy b = StartCopy("B", home);
    EXPECT_EQ(WaitCopy(b), 0);
    std::ofstream(home / "go") << "go";
    EXPECT_EQ(WaitCopy(a), 0);

    const JsonDocument settings = ReadCopiesJson(home / "cfg/FYQ/settings.json");
    EXPECT_EQ(settings.value("Sound_Volume", -1), 25) << "the volume the other copy saved";
    EXPECT_EQ(settings.value("Music_Volume", -1), 60) << "the volume this copy changed";

    HighScoreTable table;
    CTString message;
    ASSERT_TRUE(ReadScores(table, Wide((home / "data/FYQ/scores.json").string()), message)) << Narrow(message);
    CHighScoreLevel* cave = FindScoreLevel(table, kCopiesLevel, nullptr);
    ASSERT_NE(cave, nullptr);
    std::vector<uint32_t> times;
    for (int32_t i = 0; i < cave->RunCount(); ++i) times.push_back(cave->RunAt(i)->time);
    EXPECT_EQ(times, (std::vector<uint32_t>{80, 90, 100})) << "the runs of both copies and the one before them";
    fs::remove_all(home);
}

}  // namespace

// The console modes (update, verify, capture) run on a server or in a script beside the player's
// own game: they read the player's settings and scores and write neither, not even the count of
// starts or the defaults of missing values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    fyqtest::WriteBytes(path, text);
}

struct ConsoleCase {
    const char* name;
    std::vector<std::string> args;
    bool opensDisplay = false;
};

// The update check asks a port held closed ({closed}), so it fails at once without the network.
const ConsoleCase kConsoleCases[] = {
    {"Update", {"--server", "{closed}", "--update"}},
    {"Verify", {"--verify", "missing.fyqghost"}},
    {"Capture", {"--capture", "{scratch}/out.ppm", "--level", "rock-garden"}, true},
};

class ConsoleModeFiles : public testing::TestWithParam<ConsoleCase> {};

// The game in the case's mode, its per-user folders in scratch.
fyqtest::ChildRun RunMode(const ConsoleCase& mode, const std::filesystem::path& scratch) {
    std::vector<std::string> args = mode.args;
    for (std::string& arg : args) {
        // The picture goes to the scratch folder, not to where the tests were started.
        if (arg.rfind("{scratch}", 0) == 0) arg = scratch.string() + arg.substr(9);
        if (arg == "{closed}") arg = fyqtest::ProgramClosedTcpPort().Url();
    }
    return fyqtest::RunGame(scratch.string(), args);
}

TEST_P(ConsoleModeFiles, LeaveThePlayersSettingsAndScoresAsTheyWere) {
    const std::filesystem::path scratch = fyqtest::MakeScratchFolder(std::string("console-") + GetParam().name);
    // A settings file missing most values (a load that fills them in writes) and a score table in
    // a layout the game's own writer would change.
    const std::filesystem::path settings = scratch / "cfg" / "FYQ" / "settings.json";
    const std::filesystem::path scores = scratch / "data" / "FYQ" / "scores.json";
    const std::string settingsText = "{\"Number_Executions\":7,\"Window_Height\":600}";
    const std::string scoresText = "{\"format\":\"fyq-scores\",\"version\":2,\"levels\":[]}";
    WriteFile(settings, settingsText);
    WriteFile(scores, scoresText);
    const auto settingsTime = std::filesystem::last_write_time(settings);
    const auto scoresTime = std::filesystem::last_write_time(scores);

    ASSERT_NE(fyqtest::ProgramClosedTcpPort().Port(), 0);
    const fyqtest::ChildRun run = RunMode(GetParam(), scratch);
    EXPECT_NE(run.exitCode, -1) << run.err;

    EXPECT_EQ(fyqtest::ReadAll(settings), settingsText);
    EXPECT_EQ(fyqtest::ReadAll(scores), scoresText);
    EXPECT_EQ(std::filesystem::last_write_time(settings), settingsTime);
    EXPECT_EQ(std::filesystem::last_write_time(scores), scoresTime);
}

// A settings file of valid JSON nested 100,000 deep in one member, which printed back would
// exhaust the stack: read as any unreadable file, told, and left as it is.
TEST_P(ConsoleModeFiles, ReadADeeplyNestedSettingsFileAsUnreadableAndLeaveIt) {
    const std::filesystem::path scratch = fyqtest::MakeScratchFolder(std::string("console-deep-") + GetParam().name);
    const std::filesystem::path settings = scratch / "cfg" / "FYQ" / "settings.json";
    const std::string deep = "{\"Deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    WriteFile(settings, deep);
    ASSERT_NE(fyqtest::ProgramClosedTcpPort().Port(), 0);
    // The display's libraries, loaded and unloaded by a capture, leave allocations of their own that
    // the leak checker of a sanitizer build cannot tell from ours (the display tests run without it
    // for the same reason): the child is judged here on how it ends.
    const fyqtest::ScopedEnv leaks("ASAN_OPTIONS",
                                   GetParam().opensDisplay ? "detect_leaks=0:abort_on_error=1" : nullptr);
    const fyqtest::ChildRun run = RunMode(GetParam(), scratch);
    // The shell answers 128 and the signal's number for a program a signal ended.
    EXPECT_TRUE(run.exitCode >= 0 && run.exitCode < 128) << run.exitCode << "\n" << run.err;
    EXPECT_NE(run.err.find("Your settings could not be read; they are left as they are, and the defaults are used."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(fyqtest::ReadAll(settings), deep);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleModeFiles, testing::ValuesIn(kConsoleCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

}  // namespace

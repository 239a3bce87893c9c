// What the game writes at exit it reads at the next start: the built game started, closed and
// started again on settings files holding values it does not use that a save could write larger
// than the game reads (forty arrays 510 deep, which an indented file wrote at 20.9 MB; numbers a
// double prints 3.6 times as long). The player's settings are read at every start, and what the
// game does not use is kept in the file, or, when the file would be too large with it, left out
// with the file as it was kept aside and the player told.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/StartedGame.h"

namespace {

namespace fs = std::filesystem;

std::string Repeated(const std::string& piece, size_t times) {
    std::string all;
    all.reserve(piece.size() * times);
    for (size_t k = 0; k < times; ++k) all += piece;
    return all;
}

const char* const kPlayers = "{\"Sound_Volume\": 30, \"Music_Volume\": 20, \"User_Name\": \"Bea\", \"Key_Thrust_1\": 87";

struct Written {
    nlohmann::json values;
    std::string said;
};

// The game started on the home's files and closed, as a player does; the settings as it left them.
Written StartAndQuit(const fs::path& home, const fs::path& settings, int round) {
    Written written;
    const fs::path log = home / ("err-" + std::to_string(round) + ".txt");
    const fyqtest::Started run = fyqtest::StartTheGameIn(home, log);
    written.said = fyqtest::ReadAll(log.string());
    EXPECT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << " before its first menu; it said:\n" << written.said;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);
    const std::string bytes = fyqtest::ReadAll(settings.string());
    EXPECT_LE(bytes.size(), 16u << 20) << "written larger than the game reads";
    written.values = nlohmann::json::parse(bytes, nullptr, false);
    EXPECT_TRUE(written.values.is_object()) << bytes.substr(0, 400);
    return written;
}

void ExpectThePlayersSettings(const nlohmann::json& values, int starts) {
    EXPECT_EQ(values.value("Sound_Volume", -1), 30);
    EXPECT_EQ(values.value("Music_Volume", -1), 20);
    EXPECT_EQ(values.value("User_Name", ""), "Bea");
    EXPECT_EQ(values.value("Key_Thrust_1", -1), 87);
    EXPECT_EQ(values.value("Number_Executions", -1), starts);
}

TEST(SettingsWrittenBack, DeepValuesTheGameDoesNotUseAreKeptAndReadAgain) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path home = fyqtest::MakeScratchFolder("deep-settings");
    const fs::path settings = home / "cfg" / "FYQ" / "settings.json";
    fs::create_directories(settings.parent_path());
    const std::string deep = Repeated("[", 510) + "1" + Repeated("]", 510);
    std::string file = kPlayers;
    for (int k = 0; k < 40; ++k) file += ",\n\"Deep_" + std::to_string(k) + "\": " + deep;
    file += "}\n";
    ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), file));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round));
        const Written written = StartAndQuit(home, settings, round);
        ExpectThePlayersSettings(written.values, round);
        for (int k = 0; k < 40; ++k) {
            EXPECT_EQ(written.values.value("Deep_" + std::to_string(k), nlohmann::json()), nlohmann::json::parse(deep))
                << k;
        }
        EXPECT_EQ(written.said.find("Your settings"), std::string::npos) << written.said;
        EXPECT_LT(fs::file_size(settings), 2 * file.size());
    }
    EXPECT_FALSE(fs::exists(settings.string() + ".unreadable")) << "the settings were moved aside";
    fs::remove_all(home);
}

TEST(SettingsWrittenBack, ValuesThatMakeTheFileTooLargeAreLeftOutWithTheFileKeptAside) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path home = fyqtest::MakeScratchFolder("large-settings");
    const fs::path settings = home / "cfg" / "FYQ" / "settings.json";
    fs::create_directories(settings.parent_path());
    // 1e14 is written back as 100000000000000.0: these three would be written at 32 MB, one at 11.
    const std::string large = "[" + Repeated("1e14,", 600000) + "1]";
    const std::string file = std::string(kPlayers) + ", \"Large_1\": " + large + ", \"Large_2\": " + large +
                             ", \"Large_3\": " + large + ", \"Kept\": [1, 2]}\n";
    ASSERT_LE(file.size(), 16u << 20);
    ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), file));
    const std::string aside = settings.string() + ".too-large";
    const std::string told = "Your settings held 2 values the game does not use that made them too large to save; "
                             "they were left out, and the file as it was is kept as settings.json.too-large.";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round));
        const Written written = StartAndQuit(home, settings, round);
        ExpectThePlayersSettings(written.values, round);
        EXPECT_EQ(written.values.contains("Large_1") + written.values.contains("Large_2") +
                      written.values.contains("Large_3"),
                  1);
        EXPECT_EQ(written.values.value("Kept", nlohmann::json()), nlohmann::json::parse("[1, 2]"));
        EXPECT_EQ(written.said.find(told) != std::string::npos, round == 1) << written.said;
        EXPECT_EQ(written.said.find("could not be read"), std::string::npos) << written.said;
    }
    EXPECT_TRUE(fyqtest::ReadAll(aside) == file) << "the file as it was is not kept";
    EXPECT_FALSE(fs::exists(aside + ".2")) << "kept aside twice";
    EXPECT_FALSE(fs::exists(settings.string() + ".unreadable")) << "the settings were moved aside";
    fs::remove_all(home);
}

}  // namespace

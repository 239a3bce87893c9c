// The built game started on a settings file one of whose values is not proper text (the escape of
// NUL, a surrogate escape without its pair, a byte that is no UTF-8) or is a number too large for
// a double: that value alone is mended (a text read with U+FFFD where it could not be read, a
// number as no value, so its setting takes its default) and the player told, every other setting
// is read as the file has it, and nothing is moved aside. The file is read back as the game left it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/StartedGame.h"

namespace {

namespace fs = std::filesystem;

const char* const kToldText =
    "Your settings held a value that was not proper text; what could not be read is marked in it, and the other "
    "settings are kept.";
const char* const kToldNumber =
    "Your settings held a number too large to be read; its setting takes its default, and the other settings are "
    "kept.";

TEST(BadSettingsAtStart, OneBadValueIsMendedAndToldAndTheOthersAreKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    // The player's settings as the file has them, each member's value as JSON text.
    const std::map<std::string, std::string> players = {{"Sound_Volume", "30"},
                                                         {"Music_Volume", "20"},
                                                         {"User_Name", "\"Bea\""},
                                                         {"Last_Host", "\":7800\""},
                                                         {"Key_Thrust_1", "87"}};
    const struct {
        const char* what;
        const char* name;     // the member spoilt (one of the player's) or added
        std::string value;    // its value as the file has it
        const char* written;  // as the game writes it back, JSON
        const char* told;
    } cases[] = {
        {"the escape of NUL in the name", "User_Name", "\"Bea\\u0000Kit\"", "\"Bea\xEF\xBF\xBDKit\"", kToldText},
        {"a lone surrogate in the host", "Last_Host", "\"\\ud800:7801\"", "\"\xEF\xBF\xBD:7801\"", kToldText},
        {"a lone low surrogate in the name", "User_Name", "\"Bea\\udc00\"", "\"Bea\xEF\xBF\xBD\"", kToldText},
        {"a byte that is no UTF-8 in the host", "Last_Host", "\":78\xFF\"", "\":78\xEF\xBF\xBD\"", kToldText},
        {"a music volume too large for a double", "Music_Volume", "1e999", "100", kToldNumber},
        {"a sound volume too large below zero", "Sound_Volume", "-1e999", "100", kToldNumber},
        {"a key of 400 digits", "Key_Left_1", "1" + std::string(399, '0'), "37", kToldNumber},
        {"a music volume whose exponent is past 64 bits", "Music_Volume", "1e9223372036854775808", "100",
         kToldNumber},
        {"a number too large in a value the game does not use", "Extra", "[1, 1e999]", "[1, null]", kToldNumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fyqtest::MakeScratchFolder("bad-settings");
        const fs::path settings = home / "cfg" / "FYQ" / "settings.json";
        fs::create_directories(settings.parent_path());
        std::map<std::string, std::string> members = players;
        members[c.name] = c.value;
        std::string file = "{";
        for (const auto& [name, value] : members) file += (file.size() > 1 ? ", \"" : "\"") + name + "\": " + value;
        ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), file + "}\n"));

        const fyqtest::Started run = fyqtest::StartTheGameIn(home, home / "err.txt");
        const std::string said = fyqtest::ReadAll((home / "err.txt").string());
        ASSERT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << " before its first menu; it said:\n" << said;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);

        const nlohmann::json values = nlohmann::json::parse(fyqtest::ReadAll(settings.string()), nullptr, false);
        ASSERT_TRUE(values.is_object()) << fyqtest::ReadAll(settings.string());
        EXPECT_EQ(values.value(c.name, nlohmann::json()), nlohmann::json::parse(c.written));
        for (const auto& [name, value] : players) {
            if (name != c.name) { EXPECT_EQ(values.value(name, nlohmann::json()), nlohmann::json::parse(value)) << name; }
        }
        EXPECT_FALSE(fs::exists(settings.string() + ".unreadable")) << "the settings were moved aside";
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
        fs::remove_all(home);
    }
}

// A last host of 5.7 MB of bytes that are no UTF-8: each is read as a mark three bytes long, and
// whole the file would be written larger than the game reads, so no save could ever take it, nor
// any other setting the player changed. The host is cut to what the join screen's field holds, as
// the field cuts what is typed; the player is told of the marks, the settings are saved at the
// quit, and the next start reads them without a word.
TEST(BadSettingsAtStart, AHostTooLongToSaveIsCutAndTheSettingsAreSaved) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path home = fyqtest::MakeScratchFolder("long-host");
    const fs::path settings = home / "cfg" / "FYQ" / "settings.json";
    fs::create_directories(settings.parent_path());
    const std::string file = "{\"Sound_Volume\": 30, \"User_Name\": \"Bea\", \"Number_Executions\": 4, \"Last_Host\": \"" +
                             std::string(5700000, '\xFF') + "\"}\n";
    ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), file));
    std::string marks;
    for (int k = 0; k < 48; ++k) marks += "\xEF\xBF\xBD";
    for (int start = 5; start <= 6; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const fyqtest::Started run = fyqtest::StartTheGameIn(home, home / "err.txt");
        const std::string said = fyqtest::ReadAll((home / "err.txt").string());
        ASSERT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << " before its first menu; it said:\n" << said;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);
        const std::string bytes = fyqtest::ReadAll(settings.string());
        EXPECT_LT(bytes.size(), 64u << 10);
        const nlohmann::json values = nlohmann::json::parse(bytes, nullptr, false);
        ASSERT_TRUE(values.is_object()) << bytes.substr(0, 400);
        EXPECT_EQ(values.value("Last_Host", std::string()), marks);
        EXPECT_EQ(values.value("Sound_Volume", -1), 30);
        EXPECT_EQ(values.value("User_Name", std::string()), "Bea");
        EXPECT_EQ(values.value("Number_Executions", -1), start) << "the quit's save was not made";
        if (start == 5) {
            EXPECT_NE(said.find(kToldText), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("Your settings"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("could not be saved"), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(settings.string() + ".unreadable")) << "the settings were moved aside";
    fs::remove_all(home);
}

}  // namespace

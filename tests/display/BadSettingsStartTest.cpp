// The built game started on a settings file one of whose values is not proper text (the escape of
// NUL in the player's name, a surrogate escape without its pair in the last host): that value is
// read with U+FFFD where it could not be read and the player told, every other setting is read as
// the file has it, and nothing is moved aside. The file is read back as the game left it.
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

TEST(BadSettingsAtStart, OneBadValueIsMendedAndToldAndTheOthersAreKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const struct {
        const char* what;
        const char* name;  // User_Name as the file has it, between its quotes
        const char* host;  // Last_Host likewise
        const char* nameRead;
        const char* hostRead;
    } cases[] = {
        {"the escape of NUL in the name", "Bea\\u0000Kit", ":7800", "Bea\xEF\xBF\xBDKit", ":7800"},
        {"a lone surrogate in the host", "Bea", "\\ud800:7801", "Bea", "\xEF\xBF\xBD:7801"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fyqtest::MakeScratchFolder("bad-settings");
        const fs::path settings = home / "cfg" / "FYQ" / "settings.json";
        fs::create_directories(settings.parent_path());
        ASSERT_TRUE(fyqtest::WriteBytes(settings.string(), std::string("{\"Sound_Volume\": 30, \"Music_Volume\": 20, ") +
                                                              "\"User_Name\": \"" + c.name + "\", \"Last_Host\": \"" +
                                                              c.host + "\", \"Key_Thrust_1\": 87}\n"));

        const fyqtest::Started run = fyqtest::StartTheGameIn(home, home / "err.txt");
        const std::string said = fyqtest::ReadAll((home / "err.txt").string());
        ASSERT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << " before its first menu; it said:\n" << said;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);

        const nlohmann::json values = nlohmann::json::parse(fyqtest::ReadAll(settings.string()), nullptr, false);
        ASSERT_TRUE(values.is_object()) << fyqtest::ReadAll(settings.string());
        EXPECT_EQ(values.value("User_Name", ""), c.nameRead);
        EXPECT_EQ(values.value("Last_Host", ""), c.hostRead);
        EXPECT_EQ(values.value("Sound_Volume", -1), 30);
        EXPECT_EQ(values.value("Music_Volume", -1), 20);
        EXPECT_EQ(values.value("Key_Thrust_1", -1), 87);
        EXPECT_FALSE(fs::exists(settings.string() + ".unreadable")) << "the settings were moved aside";
        EXPECT_NE(said.find("Your settings held a value that was not proper text; what could not be read is marked "
                            "in it, and the other settings are kept."),
                  std::string::npos)
            << said;
        fs::remove_all(home);
    }
}

}  // namespace

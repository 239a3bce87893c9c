// The built game started on a score table one of whose names is not proper text (a surrogate
// escape without its pair, a byte that is no UTF-8, the escape of NUL, a tab not escaped): the
// table is read, the bad name mended with U+FFFD where it could not be read and its run kept, the
// other level's run kept as it was, and the player told; nothing is moved aside. The table is read
// back as the game left it at its quit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/StartedGame.h"

namespace {

namespace fs = std::filesystem;

struct BadName {
    const char* what;
    const char* written;  // the name as the file has it, between its quotes
    const char* read;     // the name the game keeps, in UTF-8
};

const BadName kBadNames[] = {
    {"a lone surrogate escape", "bad\\ud800", "bad\xEF\xBF\xBD"},
    {"a lone low surrogate escape", "bad\\udc00er", "bad\xEF\xBF\xBD" "er"},
    {"an ill-formed UTF-8 byte", "bad\xFF" "er", "bad\xEF\xBF\xBD" "er"},
    {"a surrogate written as UTF-8", "bad\xED\xA0\x80" "er", "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "er"},
    {"the escape of NUL", "bad\\u0000cut", "bad\xEF\xBF\xBD" "cut"},
    {"a tab not escaped", "bad\tname", "bad\xEF\xBF\xBD" "name"},
};

// Two levels of one pack: "cave" with Ann's run, "rock" with the bad name's run and one whose name
// is proper text beyond ASCII (escaped, a surrogate pair, and as UTF-8), which stays as it is.
std::string TableWith(const char* badName) {
    return std::string(R"({"format": "fyq-scores", "version": 2, "levels": [
  {"id": "cave", "pack": "p", "levelMajor": 1, "tilesetMajor": 1, "physics": 2, "lastPlayed": 5,
   "scores": [{"name": "Ann", "time": 100, "date": 1000}]},
  {"id": "rock", "pack": "p", "levelMajor": 1, "tilesetMajor": 1, "physics": 2, "lastPlayed": 6,
   "scores": [{"name": ")") +
           badName + R"(", "time": 200, "date": 2000}, {"name": "Jo\u00e9 \ud83d\ude00 ÿ", "time": 300, "date": 3000}]}]}
)";
}

// Each level's runs as "name time", in the file's order.
std::vector<std::string> Runs(const nlohmann::json& table, const std::string& level) {
    std::vector<std::string> runs;
    if (!table.is_object() || !table.contains("levels")) return runs;
    for (const nlohmann::json& entry : table["levels"])
        if (entry.value("id", "") == level)
            for (const nlohmann::json& run : entry["scores"])
                runs.push_back(run.value("name", "") + " " + std::to_string(run.value("time", 0)));
    return runs;
}

TEST(BadNamesAtStart, OneBadNameIsMendedAndToldAndEveryRunOfTheTableIsKept) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    for (const BadName& bad : kBadNames) {
        SCOPED_TRACE(bad.what);
        const fs::path home = fyqtest::MakeScratchFolder("bad-names");
        const fs::path scores = home / "data" / "FYQ" / "scores.json";
        fs::create_directories(scores.parent_path());
        ASSERT_TRUE(fyqtest::WriteBytes(scores.string(), TableWith(bad.written)));

        const fyqtest::Started run = fyqtest::StartTheGameIn(home, home / "err.txt");
        const std::string said = fyqtest::ReadAll((home / "err.txt").string());
        ASSERT_TRUE(run.drew) << fyqtest::HowItEnded(run.status) << " before its first menu; it said:\n" << said;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);

        const nlohmann::json table = nlohmann::json::parse(fyqtest::ReadAll(scores.string()), nullptr, false);
        ASSERT_TRUE(table.is_object()) << fyqtest::ReadAll(scores.string());
        EXPECT_EQ(Runs(table, "cave"), std::vector<std::string>{"Ann 100"});
        EXPECT_EQ(Runs(table, "rock"), (std::vector<std::string>{std::string(bad.read) + " 200", "Jo\xC3\xA9 \xF0\x9F\x98\x80 \xC3\xBF 300"}));
        EXPECT_FALSE(fs::exists(scores.string() + ".unreadable")) << "the table was moved aside";
        EXPECT_NE(said.find("Your score table held a name that was not proper text; what could not be read is "
                            "marked in it, and its run is kept."),
                  std::string::npos)
            << said;
        fs::remove_all(home);
    }
}

}  // namespace

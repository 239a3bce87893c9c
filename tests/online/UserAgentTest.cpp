// Every request says which build asks: "FYQ/" and its version, from the first request of a run,
// before any update check has set it. The first request is made in a process of its own (this
// program started again on a disabled test), so that no earlier test has set it already.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/BuildVersion.h"
#include "online/RawServer.h"
#include "online/ReleaseInfo.h"
#include "online/ScoreTable.h"
#include "online/Updater.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/ChildProgram.h"
#include "support/HangGuard.h"

namespace {

// The User-Agent line of each request a server heard, in order.
class HeardAgents {
public:
    std::string Answer(const std::string& head) {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t at = head.find("\r\nUser-Agent: ");
        const size_t end = at == std::string::npos ? at : head.find("\r\n", at + 2);
        agents_ += (at == std::string::npos ? std::string("(none)") : head.substr(at + 2, end - at - 2)) + "\n";
        return fyqtest::Reply(200, R"({"table": "t", "rows": []})");
    }
    std::string Agents() {
        std::lock_guard<std::mutex> hold(lock_);
        return agents_;
    }

private:
    std::mutex lock_;
    std::string agents_;
};

std::string AgentOf(const VersionNumber& version) {
    return "User-Agent: FYQ/" + plat::Utf16ToUtf8(VersionText(version).View()) + "\n";
}

// The child: a world table asked for as the score screens ask, before anything else of the run;
// then the update check of a test version, and the table again.
TEST(UserAgentChild, DISABLED_AsksTheServer) {
    HeardAgents heard;
    fyqtest::RawServer server([&](const std::string& head) { return heard.Answer(head); });
    const CTString base(plat::Utf8ToUtf16(server.Base()));
    ScoreKey key;
    key.packId = u"p";
    key.levelId = u"l";
    ScoreTable table;
    bool noScores = false;
    CTString message;
    EXPECT_TRUE(FetchScoreTable(base, key, "", table, noScores, message)) << plat::Utf16ToUtf8(message.View());
    VersionNumber asked;
    ASSERT_TRUE(ParseVersionText(CTString(u"1.1.100.0"), asked));
    {
        Updater updater;
        updater.StartCheck(base, asked);
        fyqtest::WaitUntil([&] { return updater.Phase() != kUpdateChecking; });
    }
    EXPECT_TRUE(FetchScoreTable(base, key, "", table, noScores, message)) << plat::Utf16ToUtf8(message.View());
    const std::string built = AgentOf(ToVersionNumber(BuildVersion()));
    const std::string test = AgentOf(asked);
    EXPECT_EQ(heard.Agents(), built + test + test);
}

TEST(UserAgent, EveryRequestNamesTheBuildFromTheFirstOn) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    fyqtest::Scratch scratch;
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        self, scratch.Path(), {"--gtest_filter=UserAgentChild.DISABLED_AsksTheServer", "--gtest_also_run_disabled_tests"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// The built game asking with its own version: the agent names the version its record holds.
TEST(UserAgent, TheBuiltGameNamesItsOwnVersion) {
    const std::string game = std::string(FYQ_BUILD_DIR) + "/quorvane";
    const BuildVersionInfo built = ReadBuildVersion(CTString(plat::Utf8ToUtf16(game)).c_str());
    ASSERT_NE(built.major + built.minor + built.build + built.revision, 0u) << game << " has no version record";
    HeardAgents heard;
    fyqtest::RawServer server([&](const std::string& head) { return heard.Answer(head); });
    fyqtest::Scratch scratch;
    fyqtest::RunProgram(game, scratch.Path(), {"--update", "--server", server.Base()});
    EXPECT_EQ(heard.Agents(), AgentOf(ToVersionNumber(built)));
}

// The built game under a test version: its first request, the update check, names the version it
// asks with, not the build the running program carries.
TEST(UserAgent, TheBuiltGamesFirstRequestUnderATestVersionNamesThatVersion) {
    const std::string game = std::string(FYQ_BUILD_DIR) + "/quorvane";
    VersionNumber test;
    ASSERT_TRUE(ParseVersionText(CTString(u"1.1.100.0"), test));
    ASSERT_FALSE(ToVersionNumber(ReadBuildVersion(CTString(plat::Utf8ToUtf16(game)).c_str())) == test);
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    HeardAgents heard;
    fyqtest::RawServer server([&](const std::string& head) { return heard.Answer(head); });
    fyqtest::Scratch scratch;
    fyqtest::RunProgram(game, scratch.Path(), {"--update", "--server", server.Base()});
    EXPECT_EQ(heard.Agents(), AgentOf(test));
}

}  // namespace

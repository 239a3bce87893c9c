// A build started by an update waits for the one it replaces to end before it reads the player's
// settings and score table: a run the old build saves while it closes is not written over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/HighScoreTable.h"
#include "diagnostics/TestHttpServer.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/ChildProgram.h"

#include "support/TestText.h"
namespace {


ScoreKey Key() {
    ScoreKey key;
    key.packId = u"quorvane";
    key.levelId = u"the-long-way";
    key.physics = 2;
    return key;
}

TEST(UpdatedStart, ARunTheOldBuildSavesWhileTheNewOneWaitsIsKept) {
    fyqtest::Scratch scratch;
    const std::string folder = scratch.Path() + "/data/FYQ";
    std::filesystem::create_directories(folder);
    const std::string scores = folder + "/scores.json";
    {
        HighScoreTable empty;
        CTString message;
        ASSERT_TRUE(WriteScores(empty, Wide(scores), message)) << plat::Utf16ToUtf8(message.View());
    }
    TestHttpServer server;  // stopped at once: the new build's check finds nobody
    ASSERT_TRUE(server.Start());
    const std::string closed = plat::FormatA("http://127.0.0.1:%u", server.Port());
    server.Stop();

    // The old build: still closing, it saves a run to the table a moment after the new one starts.
    const pid_t old = ::fork();
    ASSERT_GE(old, 0);
    if (old == 0) {
        ::usleep(1500 * 1000);
        HighScoreTable table;
        table.AddTeamRun(Key(), 123, 20261213, {});
        CTString message;
        ::_exit(WriteScores(table, Wide(scores), message) ? 0 : 1);
    }
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        std::string(FYQ_BUILD_DIR) + "/quorvane", scratch.Path(),
        {"--update", "--server", closed, "--updated", "1.0.0", "--after", std::to_string(old)});
    int status = 0;
    ASSERT_EQ(::waitpid(old, &status, 0), old);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the old build's table was not written";
    EXPECT_EQ(run.exitCode, 2) << run.err;  // the check failed: nobody answered

    HighScoreTable after;
    CTString message;
    ASSERT_TRUE(ReadScores(after, Wide(scores), message)) << plat::Utf16ToUtf8(message.View());
    CHighScoreLevel* level = FindMergedScoreLevel(after, Key());
    ASSERT_NE(level, nullptr) << "the run saved during the wait was written over";
    ASSERT_NE(level->FirstRun(), nullptr);
    EXPECT_EQ(level->FirstRun()->time, 123u);
    after.DeleteAll();
}

}  // namespace

// A request still on its worker thread when the process ends: the first request of a run loads
// the transfer library, which starts the crypto library afresh, while the main thread runs the
// exit handlers. The process must end as it meant to, not crash on freed crypto state.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Crypto.h"
#include "platform/Http.h"
#include "support/ClosedPort.h"

namespace {

// The child: the crypto library in use, as the game's start uses it for the player's identity;
// then a request started on a worker thread and the process left at once.
TEST(HttpAtExitChild, DISABLED_StartsARequestAndEnds) {
    uint8_t digest[plat::crypto::kSha256Bytes];
    ASSERT_TRUE(plat::crypto::Sha256("quorvane", 8, digest));
    static const std::string url = fyqtest::ProgramClosedTcpPort().Url();
    std::thread([] {
        plat::http::Request request;
        request.url = url;
        request.timeoutMs = 2000;
        std::string error;
        plat::http::Perform(request, error);
    }).detach();
}

TEST(HttpAtExit, AProcessEndingWhileItsFirstRequestStartsEndsCleanly) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self +
                                "' --gtest_filter=HttpAtExitChild.DISABLED_StartsARequestAndEnds"
                                " --gtest_also_run_disabled_tests >/dev/null 2>&1";
    // The race is the exit handlers against the library's start: a few runs give it its chances.
    for (int run = 0; run < 5; ++run) {
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace

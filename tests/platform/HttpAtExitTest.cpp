// A request still on its worker thread when the process ends: the first request of a run loads
// the transfer library, which starts the crypto library afresh, while the main thread runs the
// exit handlers. The process must end as it meant to, not crash on freed crypto state.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Crypto.h"
#include "platform/Http.h"
#include "support/ClosedPort.h"
#include "support/HangGuard.h"

namespace {

// The child: the crypto library in use, as the player's identity uses it (a key made, a digest signed);
// then a request started on a worker thread and the process left at once.
TEST(HttpAtExitChild, DISABLED_StartsARequestAndEnds) {
    uint8_t digest[plat::crypto::kSha256Bytes];
    ASSERT_TRUE(plat::crypto::Sha256("quorvane", 8, digest));
    uint8_t x[plat::crypto::kP256Coordinate], y[plat::crypto::kP256Coordinate], d[plat::crypto::kP256Coordinate];
    uint8_t signature[plat::crypto::kP256Signature];
    ASSERT_TRUE(plat::crypto::P256Generate(x, y, d));
    ASSERT_TRUE(plat::crypto::P256SignDigest(x, y, d, digest, signature));
    // Kept past the exit handlers, as the game's own request keeps what it reads.
    static const std::string* const url = new std::string(fyqtest::ProgramClosedTcpPort().Url());
    std::thread([] {
        plat::http::Request request;
        request.url = *url;
        request.timeoutMs = 2000;
        std::string error;
        plat::http::Perform(request, error);
    }).detach();
    // The process ends while the worker is loading the library: its run gives how long to let it
    // get under way first.
    const char* lead = std::getenv("FYQ_TEST_LEAD_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(lead ? std::atoi(lead) : 0));
}

TEST(HttpAtExit, AProcessEndingWhileItsFirstRequestStartsEndsCleanly) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The race is the exit handlers against the library's start: runs that end the process at
    // several points of it.
    for (int run = 0; run < 12; ++run) {
        // A guard against a hang, not a measure: a child stuck at its exit fails the run.
        const std::string command = "FYQ_TEST_LEAD_MS=" + std::to_string(run) + " timeout -s KILL " +
                                    std::to_string(fyqtest::HangGuardSeconds()) + " '" + self +
                                    "' --gtest_filter=HttpAtExitChild.DISABLED_StartsARequestAndEnds"
                                    " --gtest_also_run_disabled_tests >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace

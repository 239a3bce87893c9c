// What a test runs as another user is put where that user can reach it: with the tests' own folder
// under one only its owner may enter (a checkout in root's home), a program put in a scratch folder
// asked for other users is run by an ordinary user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Scratch.h"

namespace {

TEST(ScratchForOtherUsers, AProgramPutThereRunsAsAnotherUserWhateverFolderTheTestsUse) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    if (std::system("command -v runuser >/dev/null 2>&1") != 0) GTEST_SKIP() << "runuser is not installed";
    fyqtest::Scratch home;
    // The tests' folder, as a build under root's home has it.
    ASSERT_EQ(::chmod(home.Path().c_str(), 0700), 0);
    const std::string tests = home.Join("test-tmp");
    const fyqtest::EnvGuard testTmp("FYQ_TEST_TMP", tests.c_str());
    for (const bool forOthers : {false, true}) {
        SCOPED_TRACE(forOthers ? "asked for other users" : "for the test's own user");
        const fyqtest::Scratch scratch = forOthers ? fyqtest::Scratch(fyqtest::kForOtherUsers) : fyqtest::Scratch();
        const std::string program = scratch.Join("says-yes");
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const int status = std::system(("runuser -u nobody -- '" + program + "' 2>/dev/null").c_str());
        const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_EQ(ran, forOthers) << program;
        EXPECT_EQ(scratch.Path().rfind(tests, 0) == 0, !forOthers) << scratch.Path();
    }
}

}  // namespace

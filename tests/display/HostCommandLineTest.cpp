// The game started with --host and a level that is missing or not found: it ends on the
// multiplayer menu with a notice in the game's words. Each start is the game's own entry in a
// process of its own, with a window on the test's display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"

namespace {

// The real front end; the first notice it is asked to show is printed, and the game quits.
class NoticeFrontEnd : public fyqtest::ForwardingFrontEnd {
public:
    explicit NoticeFrontEnd(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void ShowNotice(int32_t state, const CTString& text) override {
        real_.ShowNotice(state, text);
        std::printf("STATE %d\nNOTICE %s\nMENU NOTICE %s\n", FrontEndState, CTStringA(text).c_str(),
                    CTStringA(MultiplayerNotice).c_str());
        std::fflush(stdout);
        plat::PostQuit(0);
    }
};

TEST(HostCommandLineChild, DISABLED_StartsTheGame) {
    const char* words = std::getenv("FYQ_HOST_WORDS");
    ASSERT_NE(words, nullptr) << "started by HostCommandLine only";
    ConnectTheGame();
    static NoticeFrontEnd front(FrontEnd());
    SetFrontEnd(&front);
    std::vector<std::string> kept = {"quorvane", "--data", FYQ_BUILD_DIR, "--quiet"};
    std::istringstream split(words);
    for (std::string word; split >> word;) kept.push_back(word == "''" ? std::string() : word);
    _exit(fyqtest::RunTheGame(kept));
}

// The game's output when started with words after --host.
std::string StartWith(const std::string& words, const std::string& folder) {
    std::filesystem::create_directories(folder + "/data");
    std::filesystem::create_directories(folder + "/cfg");
    const pid_t pid = fyqtest::StartChild(folder, fyqtest::ThisTestProgram(),
                                          fyqtest::OneDisabledTest("HostCommandLineChild.DISABLED_StartsTheGame"),
                                          {{"FYQ_HOST_WORDS", words}});
    fyqtest::WaitChild(pid, fyqtest::HangGuardEnd());
    std::ifstream in(folder + "/out.txt");
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(HostCommandLine, AHostWithoutAFoundLevelEndsOnTheMultiplayerMenuInTheGamesWords) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const char* tmp = std::getenv("FYQ_TEST_TMP");
    const std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/host-words-" + std::to_string(getpid());
    std::filesystem::remove_all(scratch);
    const struct {
        const char* words;
        const char* notice;
    } cases[] = {
        {"--host 0", "To host a game, name its level too: --level and the level's name"},
        {"--host 0 --level ''", "To host a game, name its level too: --level and the level's name"},
        {"--host 0 --level nowhere", "--host needs --level: no level called \"nowhere\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string out = StartWith(c.words, scratch + "/" + std::to_string(n++));
        EXPECT_NE(out.find("STATE 5\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("\nNOTICE ") + c.notice + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("MENU NOTICE ") + c.notice + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("\"\""), std::string::npos) << out;
    }
    std::filesystem::remove_all(scratch);
}

}  // namespace

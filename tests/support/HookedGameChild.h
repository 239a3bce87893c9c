// The game started in a test child with a front end of the test's own over the real one (it
// watches what the player would, and presses keys), its data folder the one a variable names and
// no server within reach; the child ends with what the game and the test came to.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FrontEndHook.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Text.h"
#include "support/ClosedPort.h"
#include "support/GameChild.h"

namespace fyqtest {

// Front is made from the real front end (a ForwardingFrontEnd). more: words the command line
// carries besides.
template <typename Front>
[[noreturn]] void RunTheGameWith(const char* dataVariable, const std::vector<std::string>& more = {}) {
    const char* data = std::getenv(dataVariable);
    if (data == nullptr) {
        ADD_FAILURE() << "started by its parent test only";
        _exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ConnectTheGame();
    static Front front(FrontEnd());
    SetFrontEnd(&front);
    std::vector<std::string> words{"quorvane", "--data", data, "--server", plat::Utf16ToUtf8(ClosedServerUrl().View())};
    words.insert(words.end(), more.begin(), more.end());
    const int code = RunTheGame(words);
    // As the two-games test does: the game's window is gone with its GL context.
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

}  // namespace fyqtest

// The game made in this process as a player has it, for the benchmarks that drive its main loop:
// pointed at the build with its per-user folders in a scratch folder, its front end connected and
// its main window made and shown (the GL draws into it as it would).
#pragma once

#include <filesystem>
#include <string>

#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "support/GameAtBuild.h"

namespace fyqbench {

struct ShownGame {
    bool ready = false;
    int exitCode = 0;

    explicit ShownGame(const std::string& scratchName) {
        const std::filesystem::path build =
            std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
        const std::filesystem::path scratch = std::filesystem::temp_directory_path() / scratchName;
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        fyqtest::PointTheGameAt(build.string(), scratch.string());
        ConnectFrontEndToApp();
        if (CreateMainWindow() != 1) return;
        GameWindow()->Show();
        ready = true;
    }
    ~ShownGame() {
        if (ready) DestroyMainWindow(0);
    }
    ShownGame(const ShownGame&) = delete;
    ShownGame& operator=(const ShownGame&) = delete;

    // One pass of the game's main loop.
    bool Pass() { return MainLoopPass(exitCode); }
};

}  // namespace fyqbench

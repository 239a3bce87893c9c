// Every front-end test runs on the built data folder's catalogue, with the per-user folders in a
// scratch folder, the UI faces installed and the front end connected to the game.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Ghost.h"
#include "frontend/AppFrontEnd.h"
#include "net/NetplayForApp.h"
#include "online/PackRepository.h"
#include "online/ScoreService.h"
#include "online/ServerAddress.h"
#include "platform/Text.h"
#include "support/ClosedPort.h"
#include "support/GameAtBuild.h"
#include "support/ScratchRoot.h"
#include "ui/UIFaces.h"

namespace {

class FrontEndEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = test_support::MakeScratchRoot("front-end");
        fyqtest::PointTheGameAt(FYQ_BUILD_DIR, root_.string());
        // Quiet mode would keep finished runs from the world table's queue; these tests open no window.
        QuietMode = 0;
        // So the menus' idle polls knock on a closed port of this machine, never on the real server.
        ASSERT_NE(fyqtest::ProgramClosedTcpPort().Port(), 0);
        ReadServerUrl() = fyqtest::ClosedServerUrl();
        SetGhostFolderOverride(CTString(plat::Utf8ToUtf16((root_ / "ghosts").string()).c_str()));
        ASSERT_TRUE(InstallUIFaces()) << "the UI faces are missing from the test's resources";
        ConnectFrontEndToApp();
        // The game connects its multiplayer at start-up: runs and the lobby name seats through it.
        ConnectNetplayToApp();
    }
    void TearDown() override {
        // The scores client's worker goes before the process does, with what its thread holds.
        TheScoreService().Stop();
        ThePackRepository().Stop();
        test_support::RemoveScratchRoot(root_);
    }

private:
    std::filesystem::path root_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FrontEndEnvironment);

}  // namespace

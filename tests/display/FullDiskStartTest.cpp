// The built game started as a player starts it, on a disk with no room left (a full tmpfs holds
// the home, cache, settings and data folders): it opens its window and draws its main menu, and
// tells the player that their settings cannot be saved, rather than dying inside the GL driver,
// whose shader cache would be mapped in the full cache folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/AppTestSupport.h"
#include "support/StartedGame.h"
#include "support/TmpfsFolder.h"

namespace {

namespace fs = std::filesystem;
using fyqtest::HowItEnded;
using fyqtest::Started;
using fyqtest::StartTheGame;

TEST(FullDisk, TheGameStartsAndSaysItsSettingsCannotBeSaved) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("full-disk");
    test_support::TmpfsFolder disk(scratch, "disk", 512);
    ASSERT_TMPFS_MOUNTED(disk);
    const fs::path home = disk.Path();
    for (const char* folder : {"cache", "cfg", "data"}) fs::create_directories(home / folder);
    disk.Fill();
    const fs::path mark = scratch / "mark.txt";
    const fs::path log = scratch / "err.txt";

    const Started run = StartTheGame({"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                                      "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                      "XDG_DATA_HOME=" + (home / "data").string(), "SDL_AUDIODRIVER=dummy",
                                      "FYQ_STARTUP_MARK=" + mark.string()},
                                     mark, log);
    const std::string said = fyqtest::ReadAll(log.string());
    EXPECT_FALSE(run.endedEarly) << "the game " << HowItEnded(run.status) << " before its first menu; it said:\n"
                                 << said;
    EXPECT_TRUE(run.drew) << "no main menu was drawn within a minute";
    EXPECT_TRUE(WIFEXITED(run.status)) << HowItEnded(run.status);
    EXPECT_NE(said.find("Your settings could not be saved: the disk is full."), std::string::npos) << said;
    EXPECT_NE(said.find("shader cache is off"), std::string::npos) << said;
}

}  // namespace

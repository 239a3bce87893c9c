// A capture of a level of a pack the player has in their own packs folder, and the data folder has
// not: the capture looks where the game looks, pictures the level, and installs or creates nothing
// in the player's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ScratchRoot.h"

namespace own_pack_capture {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> list;
    for (const auto& entry : fs::directory_iterator(folder)) list.push_back(entry.path().filename().string());
    return list;
}

TEST(OwnPackCapture, PicturesALevelOfThePlayersOwnPacks) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path root = test_support::MakeScratchRoot("own-pack-capture");
    const fs::path data = root / "empty-data";
    const fs::path packs = root / "data" / "FYQ" / "packs";
    fs::create_directories(data);
    fs::create_directories(packs);
    fs::copy(fs::path(FYQ_BUILD_DIR) / "levels", packs / "levels", fs::copy_options::recursive);
    const fs::path picture = root / "picture.ppm";
    const fyqtest::ChildRun run = fyqtest::RunProgram(fyqtest::BuiltGame(), root.string(),
                                                      {"--capture", picture.string(), "--level", "rock-garden"},
                                                      fyqtest::kChildGuardSeconds, data.string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(picture) && fs::file_size(picture) > 0) << run.err;
    EXPECT_EQ(Names(packs.parent_path()), std::vector<std::string>{"packs"});
    EXPECT_EQ(Names(packs), std::vector<std::string>{"levels"});
    test_support::RemoveScratchRoot(root);
}

}  // namespace own_pack_capture

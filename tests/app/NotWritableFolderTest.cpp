// A folder this user may not write is not a read-only one: the saves it refuses tell the player
// that this user may not write there. The test runs as root, which writes anywhere: its thread
// lays down the right to pass over permissions while the game saves, and takes it up again after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/Settings.h"
#include "foundation/PlayerNotices.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "support/HeldToPermissions.h"
#include "support/ScratchRoot.h"
#include "support/TestText.h"

namespace not_writable_folder {

namespace fs = std::filesystem;

using fyqtest::HeldToPermissions;

std::vector<std::string> Told() {
    std::vector<std::string> told;
    for (const CTString& notice : TakePlayerNotices()) told.push_back(Narrow(notice));
    return told;
}

TEST(NotWritableFolder, ASaveItRefusesSaysThisUserMayNotWriteThere) {
    const fs::path root = test_support::MakeScratchRoot("not-writable");
    const fs::path folder = root / "FYQ";
    fs::create_directories(folder);
    TakePlayerNotices();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> told;
    bool ghostSaved = true;
    {
        const HeldToPermissions held;
        ASSERT_TRUE(held.Held()) << "the thread could not lay its capabilities down";
        plat::SettingsStore store(plat::Utf8ToUtf16((folder / "settings.json").string()));
        Settings settings;
        settings.Load(store, Wide((folder / "scores.json").string()));
        Ghost ghost;
        ghostSaved = SaveRunGhost(ghost, Wide((folder / "44-3.fyqghost").string()));
        told = Told();
    }
    fs::permissions(folder, fs::perms::owner_all);
    test_support::RemoveScratchRoot(root);
    EXPECT_FALSE(ghostSaved);
    EXPECT_EQ(told, (std::vector<std::string>{"Your settings could not be saved: this user may not write there.",
                                              "This run's ghost could not be saved: this user may not write there."}));
}

}  // namespace not_writable_folder

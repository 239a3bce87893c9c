// A folder this user may not write is not a read-only one: the saves it refuses tell the player
// that this user may not write there. The test runs as root, which writes anywhere: its thread
// lays down the right to pass over permissions while the game saves, and takes it up again after.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/Settings.h"
#include "foundation/PlayerNotices.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"
#include "support/TestText.h"

namespace not_writable_folder {

namespace fs = std::filesystem;

// This thread without the capabilities that pass over a file's permissions, for the object's life.
class HeldToPermissions {
public:
    HeldToPermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        held_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~HeldToPermissions() {
        if (held_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool Held() const { return held_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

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

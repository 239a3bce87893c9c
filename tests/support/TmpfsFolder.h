// A folder of the test's own on a small tmpfs: a real full disk (its size is the limit) or a
// real read-only folder (remounted read-only, which holds even for root). The tests run as root
// in CI. Mounting needs root: run by an ordinary user, a test that needs the folder is skipped
// with the reason; run as root, a machine that cannot mount makes the test fail, never pass unseen.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class TmpfsFolder {
public:
    // Mounts a tmpfs of that many KiB at a new folder under parent.
    TmpfsFolder(const std::filesystem::path& parent, const char* name, int kib) : path_(parent / name) {
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(kib) + "k";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            error_ = std::string("cannot mount a tmpfs at ") + path_.string() + ": " + std::strerror(errno);
            if (::geteuid() != 0)
                error_ += " (mounting needs root; this test runs as user " + std::to_string(::geteuid()) + ")";
        } else {
            mounted_ = true;
        }
    }
    ~TmpfsFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;

    bool Mounted() const { return mounted_; }
    // Not mounted because the test does not run as root: a reason to skip, not a failure.
    bool OnlyRootCanMount() const { return !mounted_ && ::geteuid() != 0; }
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return path_; }

    // Nothing can be written into it from now on.
    bool MakeReadOnly() {
        return mounted_ &&
               ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    // Fills the folder with one file until the disk is full.
    void Fill() {
        if (FILE* file = std::fopen((path_ / "filler").c_str(), "wb")) {
            static const char block[4096] = {};
            while (std::fwrite(block, 1, sizeof block, file) == sizeof block) {
            }
            std::fclose(file);
        }
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace test_support

// The start of every test on a tmpfs folder: skipped with the reason for an ordinary user, failed
// when root cannot mount.
#define ASSERT_TMPFS_MOUNTED(disk)                                    \
    do {                                                              \
        if ((disk).OnlyRootCanMount()) GTEST_SKIP() << (disk).Error(); \
        ASSERT_TRUE((disk).Mounted()) << (disk).Error();              \
    } while (0)

// A scratch folder for one test: made fresh under $FYQ_TEST_TMP (or the temporary folder),
// removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/Text.h"

namespace fyqtest {

// Asks for a scratch folder that other users can reach.
struct ForOtherUsers {};
inline constexpr ForOtherUsers kForOtherUsers{};

class Scratch {
public:
    Scratch() : Scratch(TestRoot()) {}
    // For what a test runs as another user: under $FYQ_TEST_TMP when every folder above it lets
    // others pass, else (a checkout under a folder only its owner may enter, as root's home is)
    // under /tmp; the folder itself lets others in.
    explicit Scratch(ForOtherUsers) : Scratch(OthersMayPass(TestRoot()) ? TestRoot() : "/tmp") {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms(0755), ec);
        if (!OthersMayPass(path_)) ADD_FAILURE() << "other users may not enter " << path_;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The folder as UTF-8 and as UTF-16, and a path inside it.
    const std::string& Path() const { return path_; }
    std::u16string Path16() const { return plat::Utf8ToUtf16(path_); }
    std::string Join(const std::string& name) const { return path_ + "/" + name; }
    std::u16string Join16(const std::string& name) const { return plat::Utf8ToUtf16(Join(name)); }

private:
    explicit Scratch(const std::filesystem::path& root) {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        std::string pattern = (root / "fyq-plat-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder under " << root;
        }
        path_ = pattern;
    }
    static std::filesystem::path TestRoot() {
        const char* base = std::getenv("FYQ_TEST_TMP");
        return (base != nullptr && base[0] != 0) ? base : std::filesystem::temp_directory_path();
    }
    // Whether a user who is neither owner nor in the group may pass through the folder and every
    // folder above it (the one asked for is made when missing).
    static bool OthersMayPass(std::filesystem::path folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        folder = std::filesystem::absolute(folder, ec);
        for (;;) {
            const std::filesystem::perms perms = std::filesystem::status(folder, ec).permissions();
            if (ec || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) return false;
            if (!folder.has_relative_path()) return true;
            folder = folder.parent_path();
        }
    }
    std::string path_;
};

// Sets an environment variable for the scope, then puts the old value back.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        if (value == nullptr) ::unsetenv(name);
        else ::setenv(name, value, 1);
    }
    ~EnvGuard() {
        if (hadOld_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace fyqtest

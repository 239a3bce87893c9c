// A scratch folder for a whole test program, with the per-user folders and the temporary
// folder pointed into it, so that no test touches the real ones.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

// Creates <FYQ_TEST_TMP or the system temp folder>/<prefix>-<random>/ and points
// XDG_DATA_HOME at dataSub, XDG_CONFIG_HOME at config/ and TMPDIR at tmp/ inside it.
inline std::filesystem::path MakeScratchRoot(const std::string& prefix, const std::string& dataSub = "data") {
    // Found once: TMPDIR points into the scratch root afterwards, and goes when the root does.
    static const std::filesystem::path base = [] {
        if (const char* tmp = std::getenv("FYQ_TEST_TMP"); tmp != nullptr && *tmp != 0) return std::filesystem::path(tmp);
        return std::filesystem::temp_directory_path();
    }();
    std::random_device random;
    const std::filesystem::path root = base / (prefix + "-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root / "tmp");
    ::setenv("XDG_DATA_HOME", (root / dataSub).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    return root;
}

inline void RemoveScratchRoot(const std::filesystem::path& root) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace test_support

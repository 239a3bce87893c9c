// A scratch folder for a whole test program, with the per-user folders and the temporary
// folder pointed into it, so that no test touches the real ones.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace test_support {

namespace detail {

inline constexpr const char* kScratchVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};

// What the variables held before each live scratch root pointed them into itself.
inline std::map<std::filesystem::path, std::vector<std::optional<std::string>>>& SavedVariables() {
    static std::map<std::filesystem::path, std::vector<std::optional<std::string>>> saved;
    return saved;
}

}  // namespace detail

// Creates <FYQ_TEST_TMP or the system temp folder>/<prefix>-<random>/ and points
// XDG_DATA_HOME at dataSub, XDG_CONFIG_HOME at config/, XDG_CACHE_HOME at cache/ and TMPDIR at
// tmp/ inside it. The games a test starts inherit them: the GL programs they keep, and the
// driver's shader cache, are then the test's own, not the user's nor left there by other tests.
// RemoveScratchRoot puts the variables back as they were, so that the tests after it in the same
// process do not find them naming a folder that is gone.
inline std::filesystem::path MakeScratchRoot(const std::string& prefix, const std::string& dataSub = "data") {
    // Found once: TMPDIR points into the scratch root afterwards, and goes when the root does.
    static const std::filesystem::path base = [] {
        if (const char* tmp = std::getenv("FYQ_TEST_TMP"); tmp != nullptr && *tmp != 0) return std::filesystem::path(tmp);
        return std::filesystem::temp_directory_path();
    }();
    std::random_device random;
    const std::filesystem::path root = base / (prefix + "-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root / "tmp");
    std::vector<std::optional<std::string>> before;
    for (const char* name : detail::kScratchVariables) {
        const char* value = std::getenv(name);
        before.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    detail::SavedVariables()[root] = std::move(before);
    ::setenv("XDG_DATA_HOME", (root / dataSub).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    return root;
}

inline void RemoveScratchRoot(const std::filesystem::path& root) {
    auto& saved = detail::SavedVariables();
    if (auto found = saved.find(root); found != saved.end()) {
        for (size_t i = 0; i < found->second.size(); ++i) {
            const std::optional<std::string>& value = found->second[i];
            if (value) ::setenv(detail::kScratchVariables[i], value->c_str(), 1);
            else ::unsetenv(detail::kScratchVariables[i]);
        }
        saved.erase(found);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace test_support

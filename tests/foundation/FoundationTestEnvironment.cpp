// Points the per-user folders and the temporary folder at a scratch folder before any test
// runs, so that nothing touches the real ones (the settings store takes its path at first use).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "FoundationTestSupport.h"

namespace foundation_test {
namespace {

std::filesystem::path g_root;

class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::filesystem::path base;
        if (const char* tmp = std::getenv("FYQ_TEST_TMP"); tmp != nullptr && *tmp != 0) {
            base = tmp;
        } else {
            base = std::filesystem::temp_directory_path();
        }
        std::random_device random;
        g_root = base / ("fyq-foundation-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(g_root / "tmp");
        ::setenv("XDG_DATA_HOME", (g_root / "data" / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
        ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

const std::filesystem::path& ScratchRoot() { return g_root; }
std::filesystem::path DataHome() { return g_root / "data" / "share"; }
std::filesystem::path ConfigHome() { return g_root / "config"; }

}  // namespace foundation_test

// Points the per-user folders and the temporary folder at a scratch folder before any test runs,
// so that nothing touches the real ones.
#include <gtest/gtest.h>

#include <atomic>

#include "ContentTestSupport.h"
#include "support/FileBytes.h"
#include "support/ScratchRoot.h"
#include "platform/Text.h"

namespace content_test {
namespace {

// Makes one scratch root for the whole run through a global test environment and gives each
// ScratchFolder its own numbered folder below it. The root path is empty until SetUp has run, so a
// ScratchFolder may be made only while tests are running, not by a static initialiser. The other
// functions convert paths, strings and bytes for the tests.
std::filesystem::path g_root;
std::atomic<int> g_next{0};

class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_root = test_support::MakeScratchRoot("fyq-content", "data"); }
    void TearDown() override { test_support::RemoveScratchRoot(g_root); }
};

// GoogleTest owns the environment once it is registered, so nothing here may delete it.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

const std::filesystem::path& ScratchRoot() {
    return g_root;
}

ScratchFolder::ScratchFolder() {
    path_ = g_root / ("case-" + std::to_string(g_next++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::u16string Wide(const std::filesystem::path& path) {
    return plat::Utf8ToUtf16(path.string());
}

std::u16string Wide(const std::string& utf8) {
    return plat::Utf8ToUtf16(utf8);
}

std::string Narrow(const CTString& text) {
    return plat::Utf16ToUtf8(text.View());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    fyqtest::WriteBytes(path.string(), bytes);
}

std::string ReadFile(const std::filesystem::path& path) { return fyqtest::ReadAll(path.string()); }

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace content_test

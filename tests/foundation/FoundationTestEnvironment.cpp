// Points the per-user folders and the temporary folder at a scratch folder before any test
// runs, so that nothing touches the real ones (the settings store takes its path at first use).
#include <gtest/gtest.h>



#include "FoundationTestSupport.h"
#include "support/ScratchRoot.h"

namespace foundation_test {
namespace {

std::filesystem::path g_root;

class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_root = test_support::MakeScratchRoot("fyq-foundation", "data/share"); }
    void TearDown() override { test_support::RemoveScratchRoot(g_root); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

const std::filesystem::path& ScratchRoot() { return g_root; }
std::filesystem::path DataHome() { return g_root / "data" / "share"; }
std::filesystem::path ConfigHome() { return g_root / "config"; }

}  // namespace foundation_test

// Points the per-user folders and the temporary folder at a scratch folder before any test runs,
// and marks the process as a self-test run, as start-up does for the suite: the catalogue then
// reads only the data folder and installs nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/ScratchRoot.h"

namespace {

class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = test_support::MakeScratchRoot("fyq-diagnostics", "data");
        ::setenv("FYQ_SELFTEST", "", 1);
    }
    void TearDown() override { test_support::RemoveScratchRoot(root_); }

private:
    std::filesystem::path root_;
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

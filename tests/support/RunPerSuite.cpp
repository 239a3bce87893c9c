// Every test suite of a program that links the world flies in a fresh run of its own, so that
// the seed, field, plane and frame blend one suite leaves behind never reach the next, whether
// the tests run one per process or all in one.
#include <gtest/gtest.h>

#include <memory>

#include "world/RunState.h"

namespace {

class RunPerSuite : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite& /*suite*/) override { run_ = std::make_unique<FreshRun>(); }
    void OnTestSuiteEnd(const ::testing::TestSuite& /*suite*/) override { run_.reset(); }

private:
    std::unique_ptr<FreshRun> run_;
};

// Registered before main runs the tests; GoogleTest owns the listener.
const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunPerSuite);
    return true;
}();

}  // namespace

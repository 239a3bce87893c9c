// A test program run as one shard of several (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: the
// programs that take longest as one process run so) runs every n-th of its tests. What it starts
// must not inherit the shard: this program started again on one of its disabled tests would run
// that test only in the first shard and nothing in the others. GoogleTest has chosen the shard's
// tests by the time the program's tests start, so the variables go then.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ShardStaysHere : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest& /*test*/) override {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};

// Registered before main runs the tests; GoogleTest owns the listener.
const bool g_shardListenerRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardStaysHere);
    return true;
}();

}  // namespace

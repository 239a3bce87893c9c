// The scores client's worker is stopped before the test program ends, as the game stops it when
// its window closes: a worker still running at exit would leave its TLS library's state behind.
#include <gtest/gtest.h>

#include "online/ScoreService.h"

namespace {

struct StopScoresClient : ::testing::Environment {
    void TearDown() override { TheScoreService().Stop(); }
};

const ::testing::Environment* const g_stopScoresClient = ::testing::AddGlobalTestEnvironment(new StopScoresClient);

}  // namespace

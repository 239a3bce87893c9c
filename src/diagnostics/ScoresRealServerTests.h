// Self-test 39b: runs sent to a real server named by FYQ_TEST_SERVER as the players 36b
// registered, on the pack 38b had approved, checked by this test playing the server's checker,
// and the tables and ghosts that result.
#pragma once

void TestScoresAtRealServer();

// Self-test 36b: names, sessions and tickets at a real server named by FYQ_TEST_SERVER and
// FYQ_TEST_RENDEZVOUS. It registers the two players that 38b and 39b go on with.
#pragma once

void TestIdentityAtRealServer();

// Test 39's later stretches: the server's answers read, a run queued, sent, tabled and raced over
// the loopback server, and what the outbox lets go, keeps and replaces.
#pragma once

#include "foundation/TString.h"

void TestScoreAnswersRead();
// The outbox root is "<scratch>/outbox" from here until the clean-up of test 39.
void TestScoresOverLoopback(const CTString& scratchFolder);
void TestOutboxKeeps(const CTString& scratchFolder);
// Empties and removes "<scratch>/outbox" and clears the outbox root.
void CleanScoresOutbox(const CTString& scratchFolder);

// Self-test 36: who a player is online (names, encodings, keys, the identity file, and
// registration and session at the loopback server).
#pragma once

void TestPlayerIdentity();

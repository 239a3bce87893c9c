// Self-test 36's room stretches: the names a server vouches for in a room, and 36b's room at a
// real server (run only when the environment names one).
#pragma once

#include "foundation/TString.h"

void CheckNamesVouchedForInARoom();
void RunRealServerIdentityTest();
// 36b from its registrations on: two players, their tickets, a room over real sockets.
void RunRealServerIdentityRooms(const CTString& server, const CTString& rendezvous);

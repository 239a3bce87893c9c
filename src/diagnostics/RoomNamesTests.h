// Self-test 36's room stretches: the names a server vouches for in a room, and 36b's room at a
// real server (run only when the environment names one).
#pragma once

#include "foundation/TString.h"

void CheckNamesVouchedForInARoom();
struct IdentityAnswer;
// 36b's room at a real server: the two registered players open and enter a room with their
// tickets over real sockets; the server vouches for their names and refuses a forged ticket.
void RunRealServerRoomNames(const CTString& server, const CTString& rendezvous, const CTString& firstName,
                            const CTString& secondName, const IdentityAnswer& t1, const IdentityAnswer& t2);

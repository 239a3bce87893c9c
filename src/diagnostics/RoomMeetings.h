// The meetings of test 35: two games across simulated homes through the in-process room server,
// the frame's tick against the network's (35c), the room list and visits, and 35b at a real
// room server.
#pragma once

#include <cstdint>

#include "net/RoomLink.h"

class Catalogue;

// "direct via %s %S, %u ms", "relayed, %u ms" or "not chosen".
CTString PathText(const MemberPathReport& report);

void RunTwoGamesAcrossHomes(Catalogue* catalogue);
void RunPolledRoomTest();
void RunRoomListAndVisitsTest();
void RunRealServerRoomTest();

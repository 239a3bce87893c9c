// Self-test 35: across two homes, a room by code, the hole punch and the relay (with 35c, and
// 35b when a real room server is named).
#pragma once

void RunRoomSelfTest();

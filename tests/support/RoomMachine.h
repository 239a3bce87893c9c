// Another machine online beside the game in a test: a session of this build on a UDP socket of its
// own, through a room link to a room server (the in-process one). It opens a room and hosts it, or
// enters a room by its code and joins the room's host once it is let in; moved on pass by pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/BuildVersion.h"
#include "net/Lockstep.h"
#include "net/RoomLink.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "support/TestText.h"

namespace fyqtest {

struct RoomMachine {
    CUdpLink socket;
    std::unique_ptr<INetLink> wall;  // between the socket and the room link, when one is put up
    std::unique_ptr<CRoomLink> room;
    std::unique_ptr<CLockstep> session;
    bool hosting = false;
    bool joined = false;

    // The socket, the room link over it (or over what wrap puts around it) and a session under the
    // name.
    void Open(const char16_t* name, const std::function<std::unique_ptr<INetLink>(INetLink&)>& wrap = nullptr) {
        CTString error;
        ASSERT_TRUE(socket.Open(0, error)) << Narrow(error);
        INetLink* link = &socket;
        if (wrap) link = (wall = wrap(socket)).get();
        room = std::make_unique<CRoomLink>(link);
        room->homeAddresses = {NetAddress{kLoopbackIp, static_cast<uint16_t>(socket.GetLocalPort())}};
        session = std::make_unique<CLockstep>(room.get());
        const BuildVersionInfo& build = BuildVersion();
        session->SetBuildStamp(build.major, build.minor, build.build, build.revision);
        session->SetPlayerName(name);
    }
    // A room of four seats opened at the server, and hosted.
    void HostRoom(const NetAddress& server, uint64_t nonce) {
        room->OpenRoom({server}, 4, ToVersionNumber(BuildVersion()), plat::TimeMs(), nonce);
        session->Host(4, CTString(), CTString(), 7, false, plat::TimeMs());
        hosting = true;
    }
    // The room of the code entered at the server; its host is joined once the room lets us in.
    void EnterRoom(const NetAddress& server, const CTString& code) {
        room->EnterRoom({server}, code, ToVersionNumber(BuildVersion()), plat::TimeMs(), 0);
    }
    void Pass(uint32_t now) {
        room->Tick(now);
        if (!hosting && !joined && room->state == kRoomLinkInRoom) {
            session->Join(MemberAddress(0), now);
            joined = true;
        }
        session->Tick(now);
    }
    bool InRoom() const { return room->state == kRoomLinkInRoom && !room->roomCode.IsEmpty(); }
    std::string Code() const { return Narrow(room->roomCode); }
};

}  // namespace fyqtest

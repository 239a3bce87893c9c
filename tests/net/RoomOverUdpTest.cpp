// The in-process room server on a real UDP socket on 127.0.0.1, two room links on real sockets,
// and a lockstep round flown between them through the relay. Nothing leaves this machine.
#include <gtest/gtest.h>

#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/LockstepPair.h"
#include "net/RoomLink.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"

#include "support/HangGuard.h"

namespace {

// Drives a whole session in one thread: a host opens a room, a guest enters it by its code, and
// two lockstep sessions on top of the room links play 200 steps. The test moves the server, links
// and sessions by hand, so each wait has to keep running the pass lambda. The stages depend on
// each other: the code exists once the host is in the room, the sessions start after the paths
// have settled, and the worlds are attached after the round has started.
TEST(RoomOverUdp, ALockstepRoundFliesThroughTheRelayOnRealSockets) {
    // The sockets are declared first, so they outlive the server and the links that hold pointers
    // to them. Port 0 lets the system pick a free port, which GetLocalPort then reports.
    CUdpLink serverSocket;
    CUdpLink hostSocket;
    CUdpLink guestSocket;
    CTString error;
    ASSERT_TRUE(serverSocket.Open(0, error)) << WideToUtf8(error);
    ASSERT_TRUE(hostSocket.Open(0, error)) << WideToUtf8(error);
    ASSERT_TRUE(guestSocket.Open(0, error)) << WideToUtf8(error);
    TestRoomServer server;
    server.link = &serverSocket;
    server.randomState = 12345;
    const std::vector<NetAddress> servers = {
        NetAddress{kLoopbackIp, static_cast<uint16_t>(serverSocket.GetLocalPort())}};

    CRoomLink host(&hostSocket);
    CRoomLink guest(&guestSocket);
    host.homeAddresses = {NetAddress{kLoopbackIp, static_cast<uint16_t>(hostSocket.GetLocalPort())}};
    guest.homeAddresses = {NetAddress{kLoopbackIp, static_cast<uint16_t>(guestSocket.GetLocalPort())}};
    // On one machine a direct path would work too, so the relay is forced. Without this the relay
    // counts at the end would prove nothing.
    host.relayForced = guest.relayForced = true;
    const VersionNumber build(1, 1, 120, 0);

    // The server is pumped before each link's tick, so what one side sent can reach the other
    // within the same pass.
    auto pass = [&](auto&& more) {
        const uint32_t now = plat::TimeMs();
        server.Pump();
        host.Tick(now);
        server.Pump();
        guest.Tick(now);
        more(now);
        plat::SleepMs(1);
    };
    auto nothing = [](uint32_t) {};

    host.OpenRoom(servers, 2, build, plat::TimeMs(), 0);
    // This wait ends on any state but asking, a refusal included, so the assertion after it
    // decides whether the room was really opened.
    fyqtest::WaitUntil([&] {
        pass(nothing);
        return host.state != kRoomLinkAsking;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(host.state, kRoomLinkInRoom);
    guest.EnterRoom(servers, host.roomCode, build, plat::TimeMs(), 0);
    fyqtest::WaitUntil([&] {
        pass(nothing);
        return host.PathsSettled() && guest.PathsSettled();
    }, std::chrono::milliseconds(0));
    ASSERT_TRUE(host.PathsSettled() && guest.PathsSettled());
    MemberPathReport path;
    guest.GetMemberPath(0, &path);
    EXPECT_EQ(path.path, 1u);
    EXPECT_GT(path.roundTrip, 0u);

    CLockstep hostSession(&host);
    CLockstep guestSession(&guest);
    hostSession.SetPlayerName(u"Idrel");
    guestSession.SetPlayerName(u"Oru");
    guestSession.SetLevelHashes({ComputeLevelHash(nettest::kPack, nettest::kLevel, 24301)});
    hostSession.SetCountdown(0);
    hostSession.Host(2, nettest::kPack, nettest::kLevel, 4242, false, plat::TimeMs());
    guestSession.Join(MemberAddress(0), plat::TimeMs());
    fyqtest::WaitUntil([&] {
        pass([&](uint32_t now) {
            hostSession.Tick(now);
            // This runs in every pass, and the lobby check keeps a round that has begun from being
            // started again.
            if (hostSession.GetState() == CLockstep::kLobby && hostSession.CanStart(now)) hostSession.StartRound(now);
            guestSession.Tick(now);
            if (guestSession.HasLevel() && !guestSession.IsReady()) guestSession.SetReady(true);
        });
        return guestSession.GetState() == CLockstep::kStarted;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(guestSession.GetState(), CLockstep::kStarted);
    EXPECT_EQ(guestSession.GetOwnSeat(), 1);

    nettest::StandInWorld hostWorld;
    nettest::StandInWorld guestWorld;
    hostSession.Attach(&hostWorld.world, hostWorld.roster);
    guestSession.Attach(&guestWorld.world, guestWorld.roster);
    constexpr uint32_t kSteps = 200;
    fyqtest::WaitUntil([&] {
        pass([&](uint32_t now) {
            hostSession.Tick(now);
            // TryStep may be unable to step yet, so the world's own count is checked. Stopping at
            // 200 makes the exact comparison below valid, while the sessions keep ticking so that
            // the slower side can catch up.
            if (hostWorld.world.stepCount < kSteps) hostWorld.TryStep(hostSession);
            guestSession.Tick(now);
            if (guestWorld.world.stepCount < kSteps) guestWorld.TryStep(guestSession);
        });
        return hostWorld.world.stepCount >= kSteps && guestWorld.world.stepCount >= kSteps;
    }, std::chrono::milliseconds(0));
    EXPECT_EQ(hostWorld.world.stepCount, kSteps);
    EXPECT_EQ(guestWorld.world.stepCount, kSteps);
    // A desync step of -1 means that no difference between the two worlds was found.
    EXPECT_EQ(hostSession.GetDesyncStep(), -1);
    EXPECT_EQ(guestSession.GetDesyncStep(), -1);
    EXPECT_GT(guest.sentRelayed, 50u);
    EXPECT_EQ(guest.sentDirect, 0u);
    EXPECT_GT(server.relayed, 100);
    // The worlds were declared after the sessions and are destroyed before them, so they are
    // detached while both still exist.
    hostSession.Detach(&hostWorld.world, hostWorld.roster);
    guestSession.Detach(&guestWorld.world, guestWorld.roster);
    guestSession.LeaveSession();
    hostSession.LeaveSession();
}

}  // namespace

// The rendezvous and room-list look-ups stop at once, whatever the server does: just after they
// start (before their request has gone out), or while the server holds the request in silence or
// drips its answer. Each server holds on for ten seconds; every stop must come long before that.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/RendezvousLookup.h"
#include "net/RoomList.h"
#include "online/SlowServer.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {

using fyqtest::Holding;
using fyqtest::SlowServer;
using Clock = std::chrono::steady_clock;


// Starts the look-up, waits until the server holds its request when asked to, and times Stop.
template <typename Lookup, typename Start>
Clock::duration TimeStop(const SlowServer& server, bool waitForRequest, Start start) {
    Lookup lookup;
    start(lookup, Wide(server.Base()));
    if (waitForRequest) {
        EXPECT_TRUE(server.WaitForRequests(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    const Clock::time_point begin = Clock::now();
    lookup.Stop();
    return Clock::now() - begin;
}

void StartRendezvous(CRendezvousLookup& lookup, const CTString& base) { lookup.Start(base, CTString()); }
void StartRoomList(CRoomListFetch& fetch, const CTString& base) { fetch.Start(base); }

TEST(LookupStop, StoppingRightAfterTheStartReturnsAtOnce) {
    SlowServer server(Holding::Silence);
    const auto promptly = std::chrono::milliseconds(server.HoldMs() / 4);
    EXPECT_LT(TimeStop<CRendezvousLookup>(server, false, StartRendezvous), promptly);
    EXPECT_LT(TimeStop<CRoomListFetch>(server, false, StartRoomList), promptly);
}

TEST(LookupStop, StoppingWhileTheServerHoldsTheRequestReturnsAtOnce) {
    for (const Holding holding : {Holding::Silence, Holding::DripHead, Holding::DripBody}) {
        SlowServer rendezvous(holding);
        EXPECT_LT(TimeStop<CRendezvousLookup>(rendezvous, true, StartRendezvous),
                  std::chrono::milliseconds(rendezvous.HoldMs() / 4))
            << static_cast<int>(holding);
        SlowServer rooms(holding);
        EXPECT_LT(TimeStop<CRoomListFetch>(rooms, true, StartRoomList), std::chrono::milliseconds(rooms.HoldMs() / 4))
            << static_cast<int>(holding);
    }
}

}  // namespace

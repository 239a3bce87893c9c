// The rendezvous and room-list look-ups stop at once, whatever the server does: just after they
// start (before their request has gone out), or while the server holds the request in silence or
// drips its answer. Each server holds on until the hang guard, and a twin of the look-up, started
// first and never stopped, waits for what ends a request by itself (its own time-out): the stop
// must come while the twin still waits, never after the server or the time-out has ended it. The
// twin meets the same load as the stopped one, so no stopwatch is needed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/RendezvousLookup.h"
#include "net/RoomList.h"
#include "online/SlowServer.h"
#include "platform/Text.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using fyqtest::Holding;
using fyqtest::SlowServer;

bool Ended(const CRendezvousLookup& lookup) { return lookup.IsDone(); }
bool Ended(const CRoomListFetch& fetch) { return fetch.IsFinished(); }

// Starts a twin of the look-up and then the look-up, waits until the server holds both requests
// in its silence or drip when asked to, and stops the look-up: whether Stop came back while the
// twin still waited and the server still held every request.
template <typename Lookup, typename Start>
bool StopsWhileHeld(const SlowServer& server, bool waitForRequest, Start start) {
    Lookup twin;
    start(twin, Wide(server.Base()));
    Lookup lookup;
    start(lookup, Wide(server.Base()));
    if (waitForRequest) {
        EXPECT_TRUE(server.WaitIntoTheHold(2));
    }
    lookup.Stop();
    return !Ended(twin) && server.HoldsRunOut() == 0;
}

void StartRendezvous(CRendezvousLookup& lookup, const CTString& base) { lookup.Start(base, CTString()); }
void StartRoomList(CRoomListFetch& fetch, const CTString& base) { fetch.Start(base); }

TEST(LookupStop, StoppingRightAfterTheStartReturnsAtOnce) {
    SlowServer server(Holding::Silence);
    EXPECT_TRUE(StopsWhileHeld<CRendezvousLookup>(server, false, StartRendezvous));
    EXPECT_TRUE(StopsWhileHeld<CRoomListFetch>(server, false, StartRoomList));
}

TEST(LookupStop, StoppingWhileTheServerHoldsTheRequestReturnsAtOnce) {
    for (const Holding holding : {Holding::Silence, Holding::DripHead, Holding::DripBody}) {
        SlowServer rendezvous(holding);
        EXPECT_TRUE(StopsWhileHeld<CRendezvousLookup>(rendezvous, true, StartRendezvous)) << static_cast<int>(holding);
        SlowServer rooms(holding);
        EXPECT_TRUE(StopsWhileHeld<CRoomListFetch>(rooms, true, StartRoomList)) << static_cast<int>(holding);
    }
}

// A name server that answers only when the test lets it.
struct HeldNameServer {
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    bool letGo = false;
    bool answered = false;

    // A resolver that waits on this server; it holds the server itself, so it may outlive the test.
    static HostResolver ResolverOf(const std::shared_ptr<HeldNameServer>& server) {
        return [server](const std::string&, uint32_t& ip) {
            std::unique_lock<std::mutex> held(server->lock);
            server->asked = true;
            server->changed.notify_all();
            server->changed.wait(held, [&] { return server->letGo; });
            server->answered = true;
            server->changed.notify_all();
            ip = 0x7F000001;
            return true;
        };
    }
    // Waits (a guard, not a measure) for what the condition says; its value in the end.
    bool WaitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, fyqtest::HangGuard(), condition);
    }
    void LetGo() {
        std::lock_guard<std::mutex> held(lock);
        letGo = true;
        changed.notify_all();
    }
};

// Starts a look-up of the text through the held name server; true once the server is asked.
bool StartAgainst(CRendezvousLookup& lookup, const std::shared_ptr<HeldNameServer>& server, const char16_t* text) {
    lookup.resolver = HeldNameServer::ResolverOf(server);
    lookup.Start(CTString(), CTString(text));
    return server->WaitFor([&] { return server->asked; });
}

TEST(LookupStop, StoppingWhileTheNameServerIsSilentReturnsBeforeItAnswers) {
    auto nameServer = std::make_shared<HeldNameServer>();
    CRendezvousLookup lookup;
    ASSERT_TRUE(StartAgainst(lookup, nameServer, u"rooms.invalid:8480"));

    auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([&lookup, stopped, nameServer] {
        lookup.Stop();
        stopped->store(true);
        std::lock_guard<std::mutex> held(nameServer->lock);
        nameServer->changed.notify_all();
    });
    const bool stoppedFirst = nameServer->WaitFor([&] { return stopped->load(); });
    EXPECT_TRUE(stoppedFirst) << "Stop waited for the name server";
    {
        std::lock_guard<std::mutex> held(nameServer->lock);
        EXPECT_FALSE(nameServer->answered);
    }
    nameServer->LetGo();
    stopper.join();
    EXPECT_FALSE(lookup.IsDone());
    // The late answer lands nowhere; the look-up's thread is gone before the test's objects are.
    ASSERT_TRUE(nameServer->WaitFor([&] { return nameServer->answered; }));
}

TEST(LookupStop, ALookUpNotStoppedStillGivesTheNameServersAnswer) {
    auto nameServer = std::make_shared<HeldNameServer>();
    CRendezvousLookup lookup;
    ASSERT_TRUE(StartAgainst(lookup, nameServer, u"rooms.invalid:8481"));
    nameServer->LetGo();
    ASSERT_TRUE(fyqtest::WaitUntil([&] { return lookup.IsDone(); }));
    ASSERT_EQ(lookup.GetAddresses().size(), 1u);
    EXPECT_EQ(lookup.GetAddresses()[0], (NetAddress{0x7F000001, 8481}));
    EXPECT_TRUE(lookup.GetError().IsEmpty());
}

}  // namespace

// The rendezvous and room-list look-ups stop at once, whatever the server does: just after they
// start (before their request has gone out), or while the server holds the request in silence or
// drips its answer. Each server holds on for ten seconds; every stop must come long before that.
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
        return changed.wait_for(held, std::chrono::seconds(30), condition);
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
    for (int i = 0; i < 3000 && !lookup.IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(lookup.IsDone());
    ASSERT_EQ(lookup.GetAddresses().size(), 1u);
    EXPECT_EQ(lookup.GetAddresses()[0], (NetAddress{0x7F000001, 8481}));
    EXPECT_TRUE(lookup.GetError().IsEmpty());
}

}  // namespace

// The rendezvous and room-list look-ups, and the server's answers they must not trust.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "net/RendezvousLookup.h"
#include "net/RoomList.h"
#include "support/HangGuard.h"

namespace {

// Feeds room-list JSON and server addresses straight to their parsers, then runs the two look-ups
// built on such text against a small HTTP server on this machine. The look-ups work in the
// background: a test calls Start, polls until the look-up has ended, and then reads the result or
// the error text. Tests of the Rendezvous fixture get a running server from SetUp and set a route
// before Start where they want a particular answer. Failure texts are compared word for word, so
// rewording a message breaks tests here.
std::string RoomObject(int i) {
    return "{\"code\":\"R" + std::to_string(i) + "\",\"players\":1}";
}

TEST(RoomList, ReadsWhatItCanAndTrustsNothingElse) {
    // Six array elements give two rooms. The object without a code and the three elements that are
    // no objects are passed over, while the object with wrongly typed values is kept because its
    // code can be read.
    const std::string text =
        "{\"rooms\":[{\"code\":\"ABCDE\",\"host\":\"Nol\xC3\xA9\",\"level\":\"Rock Garden\",\"pack\":\"Classic\","
        "\"level_hash\":4000000000,\"players\":2,\"seats\":8,\"in_round\":true,\"build\":\"1.1.121.0\","
        "\"host_rtt_ms\":12,\"open_s\":340,\"host_verified\":true},"
        "{\"host\":\"no code\"},"
        "{\"code\":\"FGHIJ\",\"host_verified\":\"yes\",\"level_hash\":\"12345\",\"in_round\":1,\"players\":\"2\","
        "\"host_rtt_ms\":1.5},"
        "7,\"text\",null]}";
    std::vector<RoomEntry> rooms;
    // The old text is there to show that a successful parse empties the error.
    CTString error(u"old");
    ASSERT_TRUE(ParseRoomList(text, rooms, error));
    EXPECT_TRUE(error.IsEmpty());
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].code, CTString(u"ABCDE"));
    EXPECT_EQ(rooms[0].host, CTString(u"Nol\u00e9"));
    // 4000000000 lies above 2147483647, the largest signed 32-bit value, so a reader that went
    // through a signed int would fail here.
    EXPECT_EQ(rooms[0].levelHash, 4000000000u);
    EXPECT_EQ(rooms[0].seats, 8);
    EXPECT_TRUE(rooms[0].inRound);
    EXPECT_TRUE(rooms[0].hostVerified);
    EXPECT_TRUE(rooms[0].build == VersionNumber(1, 1, 121, 0));
    EXPECT_EQ(rooms[0].hostRoundTrip, 12);
    // Values of the wrong kind read as nothing.
    EXPECT_FALSE(rooms[1].hostVerified);
    EXPECT_EQ(rooms[1].levelHash, 0u);
    EXPECT_FALSE(rooms[1].inRound);
    EXPECT_EQ(rooms[1].players, 0);
    EXPECT_EQ(rooms[1].hostRoundTrip, 0);
}

TEST(RoomList, KeepsAtMostTheFirst256Rooms) {
    std::string text = "{\"rooms\":[";
    // The codes run from R0 to R299, with a comma before each one but the first. Counting from 0,
    // the 256th room is R255, which proves that the tail is dropped and not the head.
    for (int i = 0; i < 300; ++i) text += (i ? "," : "") + RoomObject(i);
    text += "]}";
    std::vector<RoomEntry> rooms;
    CTString error;
    ASSERT_TRUE(ParseRoomList(text, rooms, error));
    ASSERT_EQ(rooms.size(), 256u);
    EXPECT_EQ(rooms.back().code, CTString(u"R255"));
}

TEST(RoomList, RefusesWhatIsNoListSayingSo) {
    // Each text fails for its own reason: no JSON, an array at the top, rooms that is an object, a
    // missing rooms key, and no text at all.
    for (const char* text : {"<html>", "[]", "{\"rooms\":{}}", "{\"room\":[]}", ""}) {
        SCOPED_TRACE(text);
        // The list starts with one entry, so the check for an empty list shows that a failed parse
        // clears what the caller passed in.
        std::vector<RoomEntry> rooms(1);
        CTString error;
        EXPECT_FALSE(ParseRoomList(text, rooms, error));
        EXPECT_TRUE(rooms.empty());
        EXPECT_EQ(error, CTString(u"The server's list of rooms could not be read"));
    }
}

TEST(ServerAddressText, ReadsHostAndPortAndRefusesPortsOutOfRange) {
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
        const char16_t* error;
    };
    // An empty host means the loopback address, and a text without a colon gets port 8480. Once
    // there is a colon, the rest must be digits giving 1 to 65535: a sign, a trailing space or a
    // letter refuses the whole text. The message quotes the text unchanged, hence the two spaces
    // in the case that ends in one.
    const Case cases[] = {
        {u"127.0.0.1:7777", true, 0x7F000001, 7777, u""},
        {u":7777", true, 0x7F000001, 7777, u""},
        {u"127.0.0.1", true, 0x7F000001, 8480, u""},
        {u"localhost:65535", true, 0x7F000001, 65535, u""},
        {u"127.0.0.1:0", false, 0, 0, u"127.0.0.1:0 has no port"},
        {u":65536", false, 0, 0, u":65536 has no port"},
        {u"127.0.0.1:", false, 0, 0, u"127.0.0.1: has no port"},
        {u"127.0.0.1:-5", false, 0, 0, u"127.0.0.1:-5 has no port"},
        {u"127.0.0.1:8480garbage", false, 0, 0, u"127.0.0.1:8480garbage has no port"},
        {u"127.0.0.1:8480 ", false, 0, 0, u"127.0.0.1:8480  has no port"},
        {u"127.0.0.1:+8480", false, 0, 0, u"127.0.0.1:+8480 has no port"},
    };
    for (const Case& c : cases) {
        const CTString text(c.text);
        SCOPED_TRACE(WideToUtf8(text));
        NetAddress address;
        CTString error;
        EXPECT_EQ(ParseServerAddress(text, &address, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(address.ip, c.ip);
            EXPECT_EQ(address.port, c.port);
        } else {
            EXPECT_EQ(error, CTString(c.error));
        }
    }
}

// A look-up against the loopback server, waited for without blocking the look-up's caller.
bool WaitForDone(const CRendezvousLookup& lookup) {
    // IsDone turns true for a rendezvous look-up that failed as well, so this wait also ends in
    // the cases that expect an error.
    return fyqtest::WaitUntil([&] { return lookup.IsDone(); }, std::chrono::milliseconds(5));
}

// The room-list fetch needs IsFinished, because its IsDone stays false when the answer was no
// usable list. Waiting for IsDone would never end in those cases.
template <typename Lookup>
bool WaitFor(const Lookup& lookup) {
    return fyqtest::WaitUntil([&] { return lookup.IsFinished(); }, std::chrono::milliseconds(5));
}

struct RendezvousCase {
    const char* name;
    int status;
    std::string body;
    std::vector<NetAddress> addresses;
    const char16_t* error;
};

class Rendezvous : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    CTString Base(const char* tail = "") {
        CTString base;
        base.Format(u"http://127.0.0.1:%u%S", static_cast<unsigned>(server.Port()), tail);
        return base;
    }
    TestHttpServer server;
};

TEST_F(Rendezvous, TakesTheAddressesTheServerNamesAndNothingElse) {
    // Duplicates are found after parsing: an empty host with port 9000 equals the loopback address
    // with port 9000, so three texts leave two addresses. One good text is enough to keep the
    // error empty. If all are bad, the last message wins, here the one for 70000 and not the one
    // for 0.
    const std::vector<RendezvousCase> cases = {
        {"two addresses, one twice", 200, R"({"udp":["127.0.0.1:9000",":9000","127.0.0.1:9001"]})",
         {{0x7F000001, 9000}, {0x7F000001, 9001}}, u""},
        {"one bad text among good ones", 200, R"({"udp":["127.0.0.1:0","127.0.0.1:9002",7]})",
         {{0x7F000001, 9002}}, u""},
        {"only bad texts keep the last failure", 200, R"({"udp":[":0","127.0.0.1:70000"]})", {},
         u"127.0.0.1:70000 has no port"},
        {"udp that is not an array", 200, R"({"udp":"127.0.0.1:9000"})", {}, u"The server's answer named no rooms"},
        {"an empty udp array", 200, R"({"udp":[]})", {}, u"The server's answer named no rooms"},
        {"no JSON at all", 200, "<html>", {}, u"The server's answer named no rooms"},
        {"a server without rooms", 404, "not here", {}, u"This server does not offer online play"},
    };
    for (const RendezvousCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute("/api/v1/rendezvous", c.status, c.body);
        CRendezvousLookup lookup;
        // The base address ends in two slashes, yet the request has to arrive at the exact route,
        // so the look-up must drop trailing slashes before adding its path.
        lookup.Start(Base("//"), CTString());
        ASSERT_TRUE(WaitForDone(lookup));
        EXPECT_EQ(lookup.GetAddresses(), c.addresses);
        EXPECT_EQ(lookup.HasAddresses(), !c.addresses.empty());
        EXPECT_EQ(lookup.GetError(), CTString(c.error));
        std::string method;
        EXPECT_TRUE(server.LastRequest("/api/v1/rendezvous", &method, nullptr));
        EXPECT_EQ(method, "GET");
    }
}

TEST_F(Rendezvous, AnOverrideIsTheOnlyTextAndAsksNoServer) {
    CRendezvousLookup lookup;
    // The override goes through the same address rules, so the text without a host becomes the
    // loopback address. The request count of 0 shows that the base address was not used.
    lookup.Start(Base(), CTString(u":4321"));
    ASSERT_TRUE(WaitForDone(lookup));
    EXPECT_EQ(lookup.GetAddresses(), (std::vector<NetAddress>{{0x7F000001, 4321}}));
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(Rendezvous, StoppingARunningLookUpReturnsAtOnce) {
    CRendezvousLookup lookup;
    // Nothing listens on the server's port once it is stopped: the request ends on its own.
    // That Stop comes back while a server still holds the request, never waiting for it, is
    // LookupStop's to check (a server that holds, not a stopwatch): here it leaves nothing behind.
    server.Stop();
    lookup.Start(Base(), CTString());
    lookup.Stop();
    // IsDone reads false after Stop, so a caller cannot take it as the sign that a stopped look-up
    // is over.
    EXPECT_FALSE(lookup.IsDone());
    EXPECT_FALSE(lookup.HasAddresses());
    EXPECT_TRUE(lookup.GetAddresses().empty());
}

TEST_F(Rendezvous, TheRoomListIsFetchedAndItsFailuresNamed) {
    server.SetRoute("/api/v1/rooms", 200, R"({"rooms":[{"code":"TESTA","players":1,"seats":4}]})");
    CRoomListFetch fetch;
    fetch.Start(Base("/"));
    ASSERT_TRUE(WaitFor(fetch));
    ASSERT_TRUE(fetch.IsDone());
    ASSERT_EQ(fetch.GetRooms().size(), 1u);
    EXPECT_EQ(fetch.GetRooms()[0].seats, 4);

    server.SetRoute("/api/v1/rooms", 200, "<html>");
    // The same fetch object is started again after a success. IsDone must fall back to false, or
    // the earlier list would pass for the new answer.
    fetch.Start(Base());
    ASSERT_TRUE(WaitFor(fetch));
    EXPECT_FALSE(fetch.IsDone());
    EXPECT_EQ(fetch.GetError(), CTString(u"The server's list of rooms could not be read"));

    server.SetRoute("/api/v1/rooms", 404, "not here");
    fetch.Start(Base());
    ASSERT_TRUE(WaitFor(fetch));
    EXPECT_FALSE(fetch.IsDone());
    EXPECT_EQ(fetch.GetError(), CTString(u"This server does not list its rooms"));
}

}  // namespace

// The games-online list as the controller fills it: rooms the server lists (hostile names,
// other builds, full rooms, unknown levels) turned into rows, the sample list ordered joinable and
// nearest first, the words while asking, after a failure and with nothing open, a server that
// never answers, and a room listed by a real server joined from the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FlowTestSupport.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplaySession.h"
#include "net/RoomList.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"
#include "support/ClosedPort.h"
#include "platform/Text.h"
#include "screens/RoomsScreen.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {


VersionNumber ThisBuildVersion() { return ToVersionNumber(BuildVersion()); }

RoomEntry Room(const char16_t* code, const std::u16string& host, int32_t players, int32_t seats) {
    RoomEntry entry;
    entry.code = code;
    entry.host = CTString(std::u16string_view(host));
    entry.level = u"Rock Garden";
    entry.players = players;
    entry.seats = seats;
    entry.build = ThisBuildVersion();
    entry.hostVerified = true;
    return entry;
}

struct RoomsList : ::testing::Test {
    CTString savedUrl;
    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        savedUrl = ReadServerUrl();
        RoomsFlow().sampleMode = false;
    }
    void TearDown() override {
        SetFrontEndState(kStateMainMenu);
        LeaveRoomsList();
        EndNetplay();
        RoomsFlow() = RoomsFlowState();
        ReadServerUrl() = savedUrl;
        Netplay().rendezvousOverride = CTString();
        ResetFrontEndFlow();
    }
};

TEST_F(RoomsList, EachRoomTheServerListsBecomesARowInWords) {
    const std::u16string longName(300, u'W');
    RoomEntry other = Room(u"OTHER", u"Jo", 1, 4);
    other.build = VersionNumber(1, 1, 100, 0);
    RoomEntry otherFour = other;
    otherFour.build = VersionNumber(9, 8, 7, 6);
    RoomEntry fullInRound = Room(u"FULLR", u"Robin", 2, 2);
    fullInRound.inRound = true;
    RoomEntry overfull = Room(u"OVERF", u"Robin", 9, 2);
    RoomEntry noName = Room(u"NONAM", u"", 1, 8);
    noName.hostVerified = false;
    RoomEntry stranger = Room(u"STRAN", u"\u65e5\u672c\u8a9e " + longName, 1, 8);
    stranger.hostVerified = false;
    stranger.level = CTString();
    RoomEntry elsewhere = Room(u"ELSEW", u"Alex", 1, 8);
    elsewhere.levelHash = 0x12345678;
    elsewhere.inRound = true;
    RoomEntry noSeats = Room(u"NOSEA", u"Kit", 0, 0);

    struct Case {
        RoomEntry entry;
        std::string host;
        bool vouched;
        std::string level;
        bool levelHere;
        std::string seats, state;
        bool wide, joinable;
    } cases[] = {
        {Room(u"OPENA", u"Idrel", 2, 8), "Idrel", true, "Rock Garden", true, "2 / 8", "Open", false, true},
        {other, "Jo", true, "Rock Garden", true, "", "On version 1.1.100", true, false},
        {otherFour, "Jo", true, "Rock Garden", true, "", "On version 9.8.7.6", true, false},
        {fullInRound, "Robin", true, "Rock Garden", true, "2 / 2", "Full, in a round", true, false},
        {overfull, "Robin", true, "Rock Garden", true, "9 / 2", "Full", true, false},
        {noName, "(no name)", true, "Rock Garden", true, "1 / 8", "Open", false, true},
        {stranger, Narrow(u"\u65e5\u672c\u8a9e " + longName), false, "Choosing a level", true, "1 / 8", "Open", false, true},
        {elsewhere, "Alex", true, "Rock Garden", false, "1 / 8", "In a round", false, true},
        {noSeats, "Kit", true, "Rock Garden", true, "0 / 0", "Full", true, false},
    };
    for (const Case& c : cases) {
        const RoomListItem line = MakeRoomListItem(c.entry);
        const std::string code = Narrow(c.entry.code);
        EXPECT_EQ(line.id, RoomRowId(c.entry.code)) << code;
        EXPECT_EQ(Narrow(line.code), code);
        EXPECT_EQ(Narrow(line.host), c.host) << code;
        EXPECT_EQ(line.hostVouched, c.vouched) << code;
        EXPECT_EQ(Narrow(line.level), c.level) << code;
        EXPECT_EQ(line.levelHere, c.levelHere) << code;
        EXPECT_EQ(Narrow(line.seats), c.seats) << code;
        EXPECT_EQ(Narrow(line.state), c.state) << code;
        EXPECT_EQ(line.wideState, c.wide) << code;
        EXPECT_EQ(line.joinable, c.joinable) << code;
    }
    const RoomListItem far = MakeRoomListItem(elsewhere);
    EXPECT_EQ(Narrow(far.explanation),
              "Resting on a room measures the real path to it. Until then the figure is an estimate by way of the "
              "server. A round is being played: you wait in the lobby for its end. Its level is not on this machine, "
              "and the host may choose another.");
    EXPECT_EQ(far.stateColour, 0xFFF2B33Du);
    EXPECT_EQ(MakeRoomListItem(cases[0].entry).stateColour, 0xFF8FE39Au);
    EXPECT_EQ(far.trip, u"") << "no estimate without the server's round trip";
}

// A server's list is text from outside: a code, a host's name and a level's name with a terminal's
// escapes, line breaks and a mark that turns text around in them, and a name of 100,000 letters,
// reach the list's rows with a mark in place of each control and cut short.
TEST_F(RoomsList, AHostileListIsShownWithItsControlsMarkedAndCutShort) {
    const std::string huge(100000, 'W');
    TestHttpServer http;
    http.SetRoute("/api/v1/rooms", 200,
                  "{\"rooms\":[{\"code\":\"AB\\u001b[2JCD" + huge + "\",\"host\":\"Kit\\u202eevil\\r\\nFAKE" + huge +
                      "\",\"level\":\"Rock\\u0007 Garden\\u2066\",\"pack\":\"Classic\",\"players\":1,\"seats\":4,"
                      "\"build\":\"" + plat::Utf16ToUtf8(FormatVersion(ThisBuildVersion()).View()) +
                      "\",\"host_verified\":true}]}");
    ASSERT_TRUE(http.Start());
    ReadServerUrl() = flow_test::UrlOf(http.Port());
    Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
    SetFrontEndState(kStateOnlineGames);
    fyqtest::WaitUntil([&] {
        if (!(RoomsScreen.lines.empty())) return true;
        PollOnlineConnect();
        plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    ASSERT_EQ(RoomsScreen.lines.size(), 1u) << Narrow(RoomsScreen.emptyText);
    const RoomListItem& line = RoomsScreen.lines[0];
    EXPECT_EQ(line.code, u"AB\uFFFD[2JCD" + std::u16string(8, u'W') + u"...");
    EXPECT_EQ(line.host, u"Kit\uFFFDevil  FAKE" + std::u16string(50, u'W') + u"...");
    EXPECT_EQ(line.level, u"Rock\uFFFD Garden\uFFFD");
}

TEST_F(RoomsList, ARoomKeepsItsRowIdAcrossLists) {
    const int32_t a = RoomRowId(u"KEEPA");
    const int32_t b = RoomRowId(u"KEEPB");
    EXPECT_NE(a, b);
    EXPECT_GT(a, 0);
    EXPECT_EQ(RoomRowId(u"KEEPA"), a);
    EXPECT_EQ(RoomRowId(u"KEEPB"), b);
}

// The list of rooms as a server gives it: a room per code and host, open, of this build.
std::string ListOf(const std::vector<std::pair<std::string, std::string>>& rooms) {
    const std::string build = plat::Utf16ToUtf8(FormatVersion(ThisBuildVersion()).View());
    std::string json = "{\"rooms\":[";
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (i > 0) json += ",";
        json += "{\"code\":\"" + rooms[i].first + "\",\"host\":\"" + rooms[i].second +
                "\",\"level\":\"Rock Garden\",\"players\":1,\"seats\":4,\"build\":\"" + build +
                "\",\"host_verified\":true}";
    }
    return json + "]}";
}

// The games online against a server on this machine, its list fetched again whenever the test
// says, without waiting for the list's own beat.
struct RoomsFromAServer : RoomsList {
    TestHttpServer http;
    void Open(const std::string& list) {
        http.SetRoute("/api/v1/rooms", 200, list);
        ASSERT_TRUE(http.Start());
        ReadServerUrl() = flow_test::UrlOf(http.Port());
        Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
        SetFrontEndState(kStateOnlineGames);
        ASSERT_TRUE(PollUntil(plat::TimeMs(), [] { return RoomsFlow().listKnown; })) << Narrow(RoomsScreen.emptyText);
    }
    // The server's answer becomes list, and the games online fetch it again.
    bool Serve(const std::string& list, const std::function<bool()>& shown) {
        http.SetRoute("/api/v1/rooms", 200, list);
        const uint32_t at = RoomsFlow().fetchStarted + kRoomListRefetchMs;
        return PollUntil(at, shown);
    }
    static bool PollUntil(uint32_t at, const std::function<bool()>& done) {
        return fyqtest::WaitUntil([&] {
            PollOnlineConnectAt(at);
            return done();
        }, std::chrono::milliseconds(2));
    }
    static bool Shows(const std::string& code) {
        return std::any_of(RoomsScreen.lines.begin(), RoomsScreen.lines.end(),
                           [&code](const RoomListItem& line) { return Narrow(line.code) == code; });
    }
    int32_t IdOf(const std::string& code) const {
        for (const RoomListItem& line : RoomsScreen.lines)
            if (Narrow(line.code) == code) return line.id;
        return 0;
    }
};

// A server that lists 255 new rooms at every fetch beside one that stays: the ids of the rooms
// no longer listed are forgotten, the room that stays keeps its id and the focus, and no new
// room takes the id of one just gone, nor, when the ids come round, one of the screen's buttons.
TEST_F(RoomsFromAServer, OnlyTheRoomsListedKeepTheirRowIds) {
    const auto list = [](int k) {
        std::vector<std::pair<std::string, std::string>> rooms = {{"STAYS", "Idrel"}};
        for (int i = 0; i < kRoomListMaxEntries - 1; ++i) rooms.push_back({"N" + std::to_string(k * 1000 + i), "Kit"});
        return ListOf(rooms);
    };
    ASSERT_NO_FATAL_FAILURE(Open(list(0)));
    ASSERT_EQ(RoomsScreen.lines.size(), static_cast<size_t>(kRoomListMaxEntries));
    const int32_t stays = IdOf("STAYS");
    ASSERT_TRUE(RoomsScreen.Focus(stays));
    std::set<int32_t> before;
    for (const RoomListItem& line : RoomsScreen.lines) before.insert(line.id);
    for (int k = 1; k <= 6; ++k) {
        // The fourth list comes as the ids run out: they come round to the lowest no room holds.
        if (k == 4) RoomsFlow().lastRowId = kLastRoomRowId - 100;
        const std::string first = "N" + std::to_string(k * 1000);
        ASSERT_TRUE(Serve(list(k), [&first] { return Shows(first); })) << "list " << k;
        ASSERT_EQ(RoomsScreen.lines.size(), static_cast<size_t>(kRoomListMaxEntries));
        EXPECT_LE(RoomsFlow().rowIds.size(), static_cast<size_t>(kRoomListMaxEntries)) << "list " << k;
        EXPECT_EQ(IdOf("STAYS"), stays) << "list " << k;
        EXPECT_EQ(RoomsScreen.FocusedRoom(), stays) << "list " << k;
        std::set<int32_t> now;
        for (const RoomListItem& line : RoomsScreen.lines) {
            EXPECT_GT(line.id, 0) << Narrow(line.code);
            EXPECT_LT(line.id, kRoomsJoin) << Narrow(line.code);
            EXPECT_TRUE(line.id == stays || before.count(line.id) == 0)
                << Narrow(line.code) << " took the id of a room just gone, list " << k;
            now.insert(line.id);
        }
        EXPECT_EQ(now.size(), RoomsScreen.lines.size()) << "one id per row, list " << k;
        before = now;
    }
}

// A list that names one code twice names one room: one row, with one id, whose panel is about
// the room the code was first listed for.
TEST_F(RoomsFromAServer, ACodeListedTwiceIsOneRoom) {
    ASSERT_NO_FATAL_FAILURE(Open(ListOf({{"TWICE", "Idrel"}, {"OTHER", "Kit"}, {"TWICE", "Mallory"}})));
    ASSERT_EQ(RoomsScreen.lines.size(), 2u);
    EXPECT_EQ(Narrow(RoomsScreen.countLine), "2 rooms");
    EXPECT_NE(RoomsScreen.lines[0].id, RoomsScreen.lines[1].id);
    ASSERT_TRUE(RoomsScreen.Focus(IdOf("TWICE")));
    ASSERT_NE(FocusedRoomListing(), nullptr);
    EXPECT_EQ(Narrow(FocusedRoomListing()->host), "Idrel");
    EXPECT_EQ(Narrow(FocusedRoomListing()->code), "TWICE");
}

TEST_F(RoomsList, TheSampleRoomsAreJoinableAndNearestFirst) {
    RoomsFlow().sampleMode = true;
    StartRoomLookups();
    BuildRoomsList(false);
    const CRoomsScreen& s = RoomsScreen;
    ASSERT_EQ(s.lines.size(), 6u);
    std::vector<std::string> hosts;
    for (const RoomListItem& line : s.lines) hosts.push_back(Narrow(line.host));
    EXPECT_EQ(hosts, (std::vector<std::string>{"Idrel", "Kit", "Sam", "Alex", "Robin", "Jo"}));
    EXPECT_TRUE(s.lines[0].joinable);
    EXPECT_EQ(Narrow(s.lines[0].trip), "~21 ms");
    EXPECT_EQ(Narrow(s.lines[0].tripNote), "Via server");
    EXPECT_FALSE(s.lines[4].joinable);
    EXPECT_EQ(Narrow(s.lines[4].state), "Full, in a round");
    EXPECT_FALSE(s.lines[5].joinable);
    EXPECT_TRUE(s.lines[5].wideState);
    EXPECT_EQ(Narrow(s.lines[1].tripNote), "Direct");
    EXPECT_EQ(Narrow(s.lines[1].pathText), "Direct, measured");
    EXPECT_TRUE(s.lines[1].measured);
    EXPECT_EQ(Narrow(s.lines[1].level), "Choosing a level");
    EXPECT_FALSE(s.lines[3].levelHere) << "the sample's level hash is on no machine";
    EXPECT_FALSE(s.lines[3].hostVouched);
    EXPECT_EQ(s.FocusedRoom(), s.lines[0].id);
    EXPECT_EQ(Narrow(s.countLine), "6 rooms / server 12 ms away");
    EXPECT_EQ(Narrow(s.title), "Games online");
}

TEST_F(RoomsList, TheWordsWhileAskingAfterAFailureAndWithNothingOpen) {
    RoomsFlow().sampleMode = true;  // nothing is fetched; the answers are handed in
    RoomsFlow().listKnown = false;
    BuildRoomsList(false);
    EXPECT_EQ(Narrow(RoomsScreen.emptyText), "Asking the server which rooms are open");
    EXPECT_EQ(Narrow(RoomsScreen.countLine), "");
    EXPECT_EQ(RoomsScreen.FocusedWidget()->id, kRoomsJoinByCode);

    TakeRoomListAnswer(false, {}, u"The server could not be asked for its rooms");
    BuildRoomsList(true);
    EXPECT_EQ(Narrow(RoomsScreen.emptyText), "The server could not be asked for its rooms");

    TakeRoomListAnswer(true, {}, CTString());
    BuildRoomsList(true);
    EXPECT_EQ(Narrow(RoomsScreen.emptyText),
              "No rooms are open. A room hosted online is listed here unless its host made it private, and then it is "
              "joined by its code.");
    EXPECT_EQ(Narrow(RoomsScreen.countLine), "0 rooms / server 12 ms away");

    TakeRoomListAnswer(true, {Room(u"ONLYA", u"Idrel", 1, 8)}, CTString());
    BuildRoomsList(true);
    EXPECT_EQ(Narrow(RoomsScreen.countLine), "1 room / server 12 ms away");
    EXPECT_EQ(RoomsScreen.FocusedRoom(), RoomRowId(u"ONLYA")) << "a room that arrives takes the focus from the default";

    TakeRoomListAnswer(false, {}, u"The server's list of rooms could not be read");
    BuildRoomsList(true);
    EXPECT_EQ(RoomsScreen.lines.size(), 1u) << "the last list stays";
    EXPECT_EQ(Narrow(RoomsScreen.notice), "The server's list of rooms could not be read");
    EXPECT_EQ(RoomsScreen.FocusedRoom(), RoomRowId(u"ONLYA")) << "the same rows keep the focus";
}

TEST_F(RoomsList, AServerThatNeverAnswersLeavesTheListAskingAndTheWindowFree) {
    // A server that takes the connection and never says a word.
    plat::net::TcpListener listener;
    ASSERT_TRUE(listener.Listen(4));
    ReadServerUrl() = flow_test::UrlOf(listener.Port());
    Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
    SetFrontEndState(kStateOnlineGames);
    ASSERT_EQ(CurrentScreen(), &RoomsScreen);
    for (int i = 0; i < 50; ++i) {
        PollOnlineConnect();
        plat::SleepMs(2);
    }
    EXPECT_TRUE(RoomsFlow().fetchRunning);
    EXPECT_EQ(Narrow(RoomsScreen.emptyText), "Asking the server which rooms are open");
    // Back ends the look-ups: the fetch is cancelled, the half-open links closed.
    HandleScreenOutcome(&RoomsScreen, RoomsScreen.Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_FALSE(RoomsFlow().fetchRunning);
    EXPECT_EQ(Netplay().room, nullptr);
}

TEST_F(RoomsList, AServerThatCannotBeReachedIsSaidInWords) {
    // A port nobody listens on.
    const fyqtest::ClosedTcpPort closed;
    const int port = closed.Port();
    ASSERT_NE(port, 0);
    ReadServerUrl() = flow_test::UrlOf(port);
    Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
    SetFrontEndState(kStateOnlineGames);
    fyqtest::WaitUntil([&] {
        if (!(RoomsFlow().fetchRunning)) return true;
        PollOnlineConnect();
        plat::SleepMs(2);
        return false;
    }, std::chrono::milliseconds(0));
    PollOnlineConnect();
    EXPECT_FALSE(RoomsFlow().fetchRunning);
    EXPECT_FALSE(RoomsScreen.emptyText.empty());
    EXPECT_NE(Narrow(RoomsScreen.emptyText), "Asking the server which rooms are open");
    EXPECT_TRUE(RoomsScreen.lines.empty());
}

}  // namespace

// The room counts beside "Multiplayer" and "Find a game online", asked of a real server on this
// machine: rooms of this build counted open or full (others not at all), asked again only after
// 20 s, a count that changes rebuilds the menu shown, and a server that fails, lies or never
// answers leaves the counts unknown and the window free.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FlowTestSupport.h"
#include "app/Entry.h"
#include "app/StartupMark.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RoomsController.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"
#include "screens/SlabMenuScreen.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using flow_test::UrlOf;

std::string ThisBuildText() {
    const BuildVersionInfo& v = BuildVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
           std::to_string(v.revision);
}

// Code and build go in unescaped, so neither may hold a quote or a backslash. Players and seats
// are always written as bare numbers, which is why the case with values of the wrong kind below
// spells its room out by hand.
std::string RoomJson(const std::string& code, int players, int seats, const std::string& build) {
    return "{\"code\":\"" + code + "\",\"host\":\"h\",\"players\":" + std::to_string(players) +
           ",\"seats\":" + std::to_string(seats) + ",\"build\":\"" + build + "\"}";
}

// A missing item gives "(no item)" rather than an empty text, so a test that expects no detail
// still fails when the item itself is gone.
std::string Detail(CSlabMenuScreen& menu, int32_t id) {
    for (const SlabMenuItem& item : menu.items)
        if (item.id == id) return Narrow(item.detail);
    return "(no item)";
}

// The counts live in one state shared by the whole program, so each test starts and ends with it
// reset. A count under way is stopped before the state is overwritten, so that none is still
// running when its record is replaced.
struct MenuRoomCountsTest : ::testing::Test {
    void SetUp() override {
        ResetFrontEndFlow();
        StopMenuRoomCounts();
        MenuRooms() = MenuRoomCounts();
        SetFrontEndState(kStateMainMenu);
    }
    void TearDown() override {
        StopMenuRoomCounts();
        MenuRooms() = MenuRoomCounts();
        SetFrontEndState(kStateMainMenu);
        ResetFrontEndFlow();
    }
    // Polls at the given clock until the count under way has come back (bounded).
    void CountAt(uint32_t now, const CTString& server) {
        // The first call starts a count if one is due; the repeats only collect its answer. They
        // pass the same clock value, so however long the server takes, the waiting itself never
        // makes a second count due. If none is due, this returns at once with nothing asked.
        RefreshMenuRoomCountsAt(now, server);
        fyqtest::WaitUntil([&] {
            RefreshMenuRoomCountsAt(now, server);
            return !MenuRooms().running;
        }, std::chrono::milliseconds(2));
        ASSERT_FALSE(MenuRooms().running) << "the count came back";
    }
};

TEST_F(MenuRoomCountsTest, RoomsOfThisBuildAreCountedAndTheMenusSayIt) {
    const std::string own = ThisBuildText();
    TestHttpServer server;
    // Worked through: 1 of 4 and 2 of 8 leave seats free, so two are open; 2 of 2 and 9 of 2 do
    // not, so two are full. The last three entries add to neither.
    server.SetRoute("/api/v1/rooms", 200,
                    "{\"rooms\":[" + RoomJson("AAAAA", 1, 4, own) + "," + RoomJson("BBBBB", 2, 8, own) + "," +
                        RoomJson("CCCCC", 2, 2, own) + "," + RoomJson("DDDDD", 9, 2, own) + "," +
                        RoomJson("EEEEE", 1, 8, "1.0.0.1") + "," + RoomJson("FFFFF", 1, 8, "99.9.9.9") + "," +
                        RoomJson("", 1, 8, own) + "]}");
    ASSERT_TRUE(server.Start());
    // Built before the count and not again by the test, so the new detail expected after CountAt
    // can only come from the refresh rebuilding the menu.
    BuildMainMenu();
    EXPECT_EQ(Detail(MainMenuScreen, 20), "") << "nothing is said before the server answers";

    CountAt(1000, UrlOf(server.Port()));
    EXPECT_EQ(MenuRooms().open, 2);
    EXPECT_EQ(MenuRooms().full, 2) << "an overfull room counts as full; rooms of other builds and without a code not";
    EXPECT_EQ(Detail(MainMenuScreen, 20), "2 open, 2 full") << "the shown menu is rebuilt with the counts";
    EXPECT_EQ(server.RequestCount(), 1);

    // The next count waits 20 s from the start of the last.
    RefreshMenuRoomCountsAt(1000 + kMenuRoomCountEveryMs - 1, UrlOf(server.Port()));
    // The last count started at 1000, so 20999 is one millisecond too early, while the CountAt at
    // 21000 below is exactly due.
    EXPECT_FALSE(MenuRooms().running);
    EXPECT_EQ(server.RequestCount(), 1);

    SetFrontEndState(kStateMultiplayer);
    BuildMultiplayerMenu();
    EXPECT_EQ(Detail(MultiplayerMenuScreen, 27), "2 open");
    CountAt(1000 + kMenuRoomCountEveryMs, UrlOf(server.Port()));
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(MenuRooms().open, 2);
}

TEST_F(MenuRoomCountsTest, AServerThatFailsOrLiesLeavesTheCountsUnknown) {
    // 400 small rooms stay far below the size of the padded answer in the last case, so this one
    // meets the limit on rooms and not the one on bytes.
    std::string many = "{\"rooms\":[";
    for (int i = 0; i < 400; ++i) many += (i ? "," : "") + RoomJson("R" + std::to_string(i), 1, 8, ThisBuildText());
    many += "]}";
    struct Case {
        const char* what;
        int status;
        std::string body;
        int open;
        std::string detail;
    };
    // An open count of -1 means unknown and shows no detail, unlike 0, which is a real count. The
    // room whose players and seats cannot be read is still counted, as full. Of a code listed
    // twice the first entry stands: 1 of 4 is open, and the later 4 of 4 adds nothing.
    const Case cases[] = {
        {"no such page", 404, "{}", -1, ""},
        {"a server error", 500, "{\"rooms\":[]}", -1, ""},
        {"not JSON", 200, "<html>rooms</html>", -1, ""},
        {"cut short", 200, "{\"rooms\":[" + RoomJson("AAAAA", 1, 4, ThisBuildText()), -1, ""},
        {"rooms of the wrong kind", 200, "{\"rooms\":{\"a\":1}}", -1, ""},
        {"players and seats of the wrong kind", 200,
         "{\"rooms\":[{\"code\":\"AAAAA\",\"players\":\"two\",\"seats\":[8],\"build\":\"" + ThisBuildText() +
             "\"}]}",
         0, "1 room full"},
        {"more rooms than are read", 200, many, 256, "256 rooms open"},
        {"one room listed twice", 200,
         "{\"rooms\":[" + RoomJson("AAAAA", 1, 4, ThisBuildText()) + "," + RoomJson("AAAAA", 4, 4, ThisBuildText()) +
             "]}",
         1, "1 room open"},
        {"an answer past the cap", 200, "{\"rooms\":[], \"pad\":\"" + std::string(300000, 'x') + "\"}", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A count that was known before shows that a failure puts it back to unknown.
        MenuRooms().open = 3;
        MenuRooms().full = 1;
        // Makes a count due at once. Every case counts at 5000, so without this the cases after
        // the first would fall inside the wait and never ask their server.
        MenuRooms().started = false;
        BuildMainMenu();
        TestHttpServer server;
        server.SetRoute("/api/v1/rooms", c.status, c.body);
        ASSERT_TRUE(server.Start());
        CountAt(5000, UrlOf(server.Port()));
        EXPECT_EQ(MenuRooms().open, c.open);
        EXPECT_EQ(Detail(MainMenuScreen, 20), c.detail);
    }
}

TEST_F(MenuRoomCountsTest, AServerThatNeverAnswersLeavesTheWindowFreeAndIsLeftAtTheEnd) {
    // A server that takes the connection and never says a word.
    plat::net::TcpListener listener;
    ASSERT_TRUE(listener.Listen(4));
    BuildMainMenu();
    // The clock runs from 0 to 199, far short of the next count, so one count stays under way
    // throughout. A refresh that waited for the answer would hold this loop up. Starting at 0 also
    // shows that a clock of zero does not pass for a count already made.
    for (uint32_t now = 0; now < 200; ++now) {
        RefreshMenuRoomCountsAt(now, UrlOf(listener.Port()));
        plat::SleepMs(1);
    }
    EXPECT_TRUE(MenuRooms().running);
    EXPECT_EQ(MenuRooms().open, -1);
    EXPECT_EQ(Detail(MainMenuScreen, 20), "");
    StopMenuRoomCounts();
    EXPECT_FALSE(MenuRooms().running);
}

TEST_F(MenuRoomCountsTest, TheIdleTickAsksInTheTwoMenusOfAShownWindowOnly) {
    TestHttpServer server;
    server.SetRoute("/api/v1/rooms", 200, "{\"rooms\":[" + RoomJson("AAAAA", 1, 4, ThisBuildText()) + "]}");
    ASSERT_TRUE(server.Start());
    // A copy, since the next line writes through the same accessor. The fixture does not restore
    // the address or the quiet mode, so the test does so at its end.
    const CTString savedUrl = ReadServerUrl();
    ReadServerUrl() = UrlOf(server.Port());
    const int32_t savedQuiet = QuietMode;
    struct Case {
        const char* what;
        int32_t state;
        int32_t quiet;
        bool asks;
    };
    // A window that has not drawn its first menu yet asks later: the frame does not wait for the answer.
    NoteWindowOpened();
    // The order matters: the first case needs a window with no menu frame drawn, and the frame
    // noted at the second case holds for all that follow. The hidden window and the level select
    // are then refused for their own reasons.
    for (const Case c : {Case{"a window before its first menu frame", kStateMainMenu, 0, false},
                         Case{"a hidden window", kStateMainMenu, 1, false}, Case{"the level select", kStateLevelSelect, 0, false},
                         Case{"the main menu", kStateMainMenu, 0, true}, Case{"the multiplayer menu", kStateMultiplayer, 0, true}}) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "a hidden window") NoteMenuFrameDrawn();
        // Clears what the case before left, so that a started count cannot be mistaken for this
        // case's own.
        StopMenuRoomCounts();
        MenuRooms() = MenuRoomCounts();
        SetFrontEndState(c.state);
        QuietMode = c.quiet;
        RefreshMenuRoomCounts();
        // Only the start is checked, not the answer, so a count may still be running here; the
        // next pass or the stop after the loop ends it.
        EXPECT_EQ(MenuRooms().started, c.asks);
    }
    QuietMode = savedQuiet;
    StopMenuRoomCounts();
    ReadServerUrl() = savedUrl;
}

}  // namespace

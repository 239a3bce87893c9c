// The suite's script of screens built through the game: the flow's builders fill the screens the
// game shows, every check passing on the built data, and an empty catalogue failing the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FlowTestSupport.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/ScreensBuiltTests.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/PlayerNotices.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RecordsController.h"
#include "frontend/RoomsController.h"
#include "frontend/JoinController.h"
#include "net/NetplaySession.h"
#include "screens/SlabMenuScreen.h"
#include "screens/LibraryScreen.h"
#include "support/ClosedPort.h"

namespace {

using namespace flow_test;

// Runs the game's own script of screen checks, TestFrontEndScreens, and judges it by the failures
// it counts and the report it writes. Without a server address the script reports on the screens
// built through the game; with one it reports on the online levels that server lists. Tests
// arrange the catalogue, a switch or a server first, call Run, then look for lines in the report
// and for shared state put back as it was.
struct ScreensBuiltScript : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
    }
    void TearDown() override {
        ResetFrontEndFlow();
        // The list is emptied before the base fixture goes, and as an EXPECT it lets the rest of
        // the teardown run even when it fails.
        EXPECT_TRUE(ListNothing()) << "the packs listed here stay listed for the tests after";
        FlowTest::TearDown();
    }
    // The report is the return value, so the failure count comes back through the reference.
    std::string Run(int& failures, const CTString& server = CTString()) {
        std::FILE* file = std::tmpfile();
        failures = TestFrontEndScreens(file, server);
        std::string text;
        // The script leaves the file at its end; reading has to start again from the front, and C
        // asks for a reposition between writing and reading the same stream.
        std::rewind(file);
        char buffer[4096];
        // Only the bytes just read are appended, as the buffer has no closing zero. A report of
        // 5000 bytes comes as 4096, then 904, then 0, which ends the loop.
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        // Closing a file from tmpfile also deletes it.
        std::fclose(file);
        return text;
    }
};

TEST_F(ScreensBuiltScript, EveryCheckPassesAndTheSwitchesArePutBack) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}}),
               WritePack(root / "packs/b", "pack-b", "Icebound", {{"melt", "Meltwater"}})});
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_EQ(failures, 0) << report;
    // Position 0, not merely found: the heading has to be the first thing in the report.
    EXPECT_EQ(report.find("\n-- screens built through the game --\n"), 0u) << report;
    EXPECT_NE(report.find("[PASS] the records: every level, and the totals"), std::string::npos) << report;
    EXPECT_FALSE(RecordsSample);
    EXPECT_TRUE(MultiplayerNotice.IsEmpty());
}

TEST_F(ScreensBuiltScript, AnEmptyCatalogueFailsTheRecords) {
    TheCatalogue().Reload({});
    int failures = -1;
    const std::string report = Run(failures);
    // At least one, not exactly one: other checks may need a level too, and this test is only
    // about the records.
    EXPECT_GE(failures, 1);
    EXPECT_NE(report.find("[FAIL] the records: every level, and the totals"), std::string::npos) << report;
}

TEST_F(ScreensBuiltScript, EveryCheckOfTheBuildersIsWrittenInItsOrder) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_EQ(failures, 0) << report;
    // Each search starts where the last sentence was found, so a check written too early is missed
    // and fails the test, though it is in the report.
    size_t at = 0;
    for (const char* sentence :
         {"levels online: pinned, kept, and nothing yet", "a level's world table, the player's own set apart",
          "the records: every level, and the totals", "  built again to keep, the focus where it was",
          "multiplayer: online first, a long note fits", "rooms open and full, said beside Multiplayer",
          "the name online: refused, and the field says so",
          "the lobby hosting alone: choose a level", "  built again, the screen's focus and the player's",
          "the games online: joinable and nearest first", "  built again, the focus on its room"}) {
        // The mark is part of what is searched for, so a failed check with the same words doesn't
        // count. Sentences that begin with two spaces are the indented lines, with three spaces
        // after the bracket in all.
        const size_t found = report.find(std::string("[PASS] ") + sentence, at);
        // Stops at the first sentence missing, since a search from npos would find none of the
        // rest either.
        ASSERT_NE(found, std::string::npos) << sentence << "\n" << report;
        at = found;
    }
    EXPECT_FALSE(SampleLibrary);
    EXPECT_FALSE(NameScreenSample);
    EXPECT_FALSE(RoomsFlow().sampleMode);
    EXPECT_TRUE(RoomsFlow().fetched.empty());
    EXPECT_EQ(NetplaySession(), nullptr) << "the hosted session is put back";
    EXPECT_EQ(LibraryScreen.WidgetCount(), 0);
}

// The room counts the menus were showing, and a notice the player has not seen yet, come through
// the room-count check untouched; both menus are left empty.
TEST_F(ScreensBuiltScript, TheRoomCountsAndThePlayersNoticesArePutBack) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    // Neither count is zero and they differ, so counts that were cleared or swapped would show
    // below.
    MenuRooms().open = 5;
    MenuRooms().full = 2;
    // Empties the queue of notices left by earlier tests, so the one taken after the run can only
    // be the one told here.
    TakePlayerNotices();
    TellPlayer(CTString(u"scores.dat could not be read and was kept aside."));
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_EQ(failures, 0) << report;
    EXPECT_EQ(MenuRooms().open, 5);
    EXPECT_EQ(MenuRooms().full, 2);
    EXPECT_EQ(TakePlayerNotice().View(), u"scores.dat could not be read and was kept aside.");
    EXPECT_EQ(MainMenuScreen.WidgetCount(), 0);
    EXPECT_EQ(MultiplayerMenuScreen.WidgetCount(), 0);
    // The counts are shared by the whole program and the fixture doesn't reset them, so the test
    // does.
    MenuRooms() = MenuRoomCounts();
}

// With the screens' sample data on, the menus say the sample's counts whatever is set: the check
// reads what was built, so it fails.
TEST_F(ScreensBuiltScript, MenusThatIgnoreTheRoomCountsFailTheirCheck) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    UISampleData = true;
    int failures = -1;
    const std::string report = Run(failures);
    // Switched off straight after the run, before any check, as the fixture's teardown doesn't
    // touch it.
    UISampleData = false;
    EXPECT_GE(failures, 1);
    EXPECT_NE(report.find("[FAIL] rooms open and full, said beside Multiplayer"), std::string::npos) << report;
}

// A stand-in server lists the base pack, which the section's own rescan finds here: it passes,
// with the count of one.
TEST_F(ScreensBuiltScript, LevelsOnlineWithEveryPackHereAtAServer) {
    RepositoryPack record;
    ASSERT_TRUE(MakeListedPack(record, "ca894f32-3e64-4ac2-b503-087c9439dbf5", std::vector<uint8_t>(64, 7), 1, 0, nullptr));
    TestHttpServer server;
    server.SetRoute("/api/v1/packs", 200, PackListText(record));
    ASSERT_TRUE(server.Start());
    int failures = -1;
    const std::string report =
        Run(failures, UrlOf(server.Port()));
    // The server has to answer for as long as the script runs, so it is stopped only once the
    // report is in hand.
    server.Stop();
    EXPECT_EQ(failures, 0) << report;
    EXPECT_EQ(report.find("\n-- Levels online with every pack here --\n"), 0u) << report;
    EXPECT_NE(report.find("[PASS] 1 pack(s) listed, every one here"), std::string::npos) << report;
    EXPECT_EQ(report.find("screens built through the game"), std::string::npos) << "only the one section";
    EXPECT_EQ(LibraryScreen.WidgetCount(), 0);
}

TEST_F(ScreensBuiltScript, NoReportWritesNothingAndAServerThatRefusesFailsTheList) {
    ASSERT_TRUE(ListNothing());
    // With no file the answer is 0 even with nothing listed, though the same empty catalogue fails
    // the records when a report is written.
    EXPECT_EQ(TestFrontEndScreens(nullptr, CTString()), 0);
    EXPECT_EQ(TestFrontEndScreens(nullptr, fyqtest::ClosedServerUrl()), 0);
    int failures = -1;
    const std::string report = Run(failures, fyqtest::ClosedServerUrl());
    // A list that can't be fetched counts as one failure, reported as 0 packs; the same address
    // gave 0 failures above, where there was no file.
    EXPECT_EQ(failures, 1) << report;
    EXPECT_NE(report.find("[FAIL] 0 pack(s) listed"), std::string::npos) << report;
}

}  // namespace

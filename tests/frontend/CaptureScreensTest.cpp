// The screens the capture mode draws by name: each from its sample, so that the picture asks no
// server and shows nothing of this machine's (no player name), and the controls on their page.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "frontend/CaptureScreens.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LevelTableController.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RecordsController.h"
#include "frontend/ResultController.h"
#include "frontend/RoomsController.h"
#include "screens/FieldScreen.h"
#include "screens/LibraryScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/RunOverScreen.h"
#include "app/MainLoop.h"
#include "app/Settings.h"

namespace {

using namespace flow_test;

// The switches a capture turns on, put back after each test.
struct CaptureScreens : FlowTest {
    // The values found in SetUp, which TearDown writes back. The switches are globals shared by
    // the whole test program, so one left on would change what later tests see. A new switch needs
    // a field here and a line in both methods.
    bool ui = false, capture = false, library = false, lobby = false, rooms = false, name = false, records = false;
    bool world = false, local = false, result = false;
    CTString userName;
    void SetUp() override {
        // This switch and the user name are saved before the base class sets up; the other
        // switches are read after it and after the flow reset.
        result = ResultSampleData;
        userName = g_Settings.userName;
        FlowTest::SetUp();
        ResetFrontEndFlow();
        ui = UISampleData;
        capture = CaptureSample;
        library = SampleLibrary;
        lobby = LobbySampleMode;
        rooms = RoomsFlow().sampleMode;
        name = NameScreenSample;
        records = RecordsSample;
        world = WorldTableSample;
        local = LocalTableSample;
        // Gives the tests one small pack with a single level, written under the test's root
        // folder.
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    }
    void TearDown() override {
        UISampleData = ui;
        CaptureSample = capture;
        SampleLibrary = library;
        LobbySampleMode = lobby;
        RoomsFlow().sampleMode = rooms;
        // Empties the fetched rooms too, so that the list does not outlive the switch restored
        // above.
        RoomsFlow().fetched.clear();
        NameScreenSample = name;
        RecordsSample = records;
        WorldTableSample = world;
        LocalTableSample = local;
        ResultSampleData = result;
        g_Settings.userName = userName;
        // Goes back to 0 and not to a saved value; the result test sets it to 1.
        LastRunPlace = 0;
        ForgetOnlineNameError();
        ResetFrontEndFlow();
        // Runs last, so the base class is torn down after the steps above, which still use the
        // front end's state.
        FlowTest::TearDown();
    }
};

TEST_F(CaptureScreens, TheOnlineScreensShowTheirSamples) {
    ShowCaptureScreen(CTString(u"rooms"), 0);
    EXPECT_EQ(RoomsScreen.lines.size(), 6u) << "the sample rooms, not the server's";
    ShowCaptureScreen(CTString(u"library"), 0);
    EXPECT_EQ(LibraryScreen.items.size(), 5u) << "the sample packs, not the repository's";
    ShowCaptureScreen(CTString(u"lobby"), 0);
    EXPECT_FALSE(LobbyScreen.seatLines.empty()) << "a sample lobby, not \"Not in a game\"";
}

TEST_F(CaptureScreens, TheNameOnlineIsTheSampleNotThisMachinesName) {
    ShowCaptureScreen(CTString(u"identity"), 0);
    EXPECT_EQ(OnlineNameScreen.Text(), u"K1t");
}

TEST_F(CaptureScreens, TheControlsAreTheOptionsThirdPage) {
    // Opens the options first to show that they start on page 0. The controls request then has to
    // move the same screen to its third page, index 2.
    ShowCaptureScreen(CTString(u"options"), 0);
    EXPECT_EQ(OptionsScreen.Tab(), 0);
    ShowCaptureScreen(CTString(u"controls"), 0);
    EXPECT_EQ(OptionsScreen.Tab(), 2);
}

TEST_F(CaptureScreens, TheResultShowsTheSampleTableAndNameNotThePlayers) {
    // The name differs from the sample's "Bea", and the run below is finished with a place, so the
    // screen has a real result at hand that it must not show.
    g_Settings.userName = u"Idrel";
    LastRun.Init();
    LastRun.finished = 1;
    LastRun.tenths = 267;
    LastRunPlace = 1;
    ShowCaptureScreen(CTString(u"result"), 0);
    EXPECT_EQ(RunOverScreen.nameText, u"Bea");
    // Stops the test on a wrong count, because the next line reads the first entry and must not
    // index an empty list.
    ASSERT_EQ(RunOverScreen.lines.size(), 4u) << "the sample table, not this machine's";
    EXPECT_EQ(RunOverScreen.lines[0].label, u"Bea");
}

}  // namespace

// The update page's whole road against the loopback server: the check, the download of a
// release signed under a throw-away root, the swap, and the start of the new build (a stand-in
// program in a scratch folder) with the words that make it wait for this one. Also what the
// page says when a step fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "FlowTestSupport.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/InfoPagesController.h"
#include "frontend/LibraryController.h"
#include "frontend/ScreenOutcomes.h"
#include "online/PacedServer.h"
#include "online/ReleaseFixture.h"
#include "online/ServerAddress.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"
#include "platform/Events.h"
#include "platform/Process.h"
#include "screens/InfoScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/ClosedPort.h"
#include "ui/UISink.h"
#include "ui/UIWidgets.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using namespace flow_test;


TEST(UpdatedBuildArguments, TheServerIsPassedOnlyWhenItIsNotTheBuiltInOne) {
    const CTString program(u"/opt/q u o/quorvane");
    const auto plain = UpdatedBuildArguments(program, CTString(u"1.2.3"), 4242, CTString(kDefaultServerUrl));
    EXPECT_EQ(plain, (std::vector<std::u16string>{u"/opt/q u o/quorvane", u"--updated", u"1.2.3", u"--after", u"4242"}));
    const auto other =
        UpdatedBuildArguments(program, CTString(u"1.2.3"), 7, CTString(u"https://e.example/a \"b\""));
    ASSERT_EQ(other.size(), 7u);
    EXPECT_EQ(other[5], u"--server");
    EXPECT_EQ(other[6], u"https://e.example/a \"b\"") << "one word as it stands: no quotes, no shell";
}

struct UpdatePage : FlowTest {
    fyqtest::Scratch scratch;
    fyqtest::EnvGuard testVersion{"FYQ_UPDATE_TEST", "1.1.100.0"};
    fyqtest::CertificateAndKey rootCert, maker;
    CTString savedServer;
    TestHttpServer server;
    std::string program, release, base;

    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        rootCert = fyqtest::MakeCertificate(fyqtest::ReleaseRoot(), nullptr);
        maker = fyqtest::MakeCertificate(fyqtest::ReleaseSigner("Tarvo Interactive Limited", "15273904"), &rootCert);
        SetUpdateTrustRoot(rootCert.certificatePem);
        ResetReplaceDecisionForTests();
        program = scratch.Join("game");
        std::string io;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), "the old one", io));
        release = fyqtest::SignedRelease(scratch, 200, maker);
        server.SetRoute("/api/v1/version?have=1.1.100.0", 200, fyqtest::VersionAnswer("1.1.200.0", release));
        server.SetRoute("/r", 200, release);
        ASSERT_TRUE(server.Start());
        base = plat::FormatA("http://127.0.0.1:%u", server.Port());
        savedServer = ReadServerUrl();
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(base));
        TheUpdater().SetProgramPathForTests(CTString(plat::Utf8ToUtf16(program)));
        LaunchMessage = CTString();
        g_Settings.checkForUpdates = 1;
    }
    void TearDown() override {
        RunOnceDownloadedForTests(nullptr);
        server.Stop();
        ReadServerUrl() = savedServer;
        SetRunningProgramPathForTests(CTString());
        SetUpdateTrustRoot(std::string());
        ResetReplaceDecisionForTests();
        LaunchMessage = CTString();
        // The process's updater would offer this test's release on every main menu after it: a
        // check of an address that refuses at once forgets it.
        TheUpdater().StartCheck(fyqtest::ClosedServerUrl(), VersionNumber());
        plat::Msg m;
        while (plat::PeekEvent(m)) {
        }
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // The background check, waited out (bounded), and the idle poll that shows its result.
    void CheckAndPoll() {
        StartBackgroundChecksNow();
        fyqtest::WaitUntil([&] { return TheUpdater().Phase() != kUpdateChecking; });
        PollBackgroundResults();
    }
    // The program the update replaces: "the old one", in a folder of the scratch with that mode.
    std::string GameIn(const std::string& name, mode_t mode) {
        const std::string folder = scratch.Join(name);
        EXPECT_EQ(::mkdir(folder.c_str(), mode), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        const std::string game = folder + "/game";
        EXPECT_TRUE(fyqtest::WriteBytes(game, "the old one"));
        SetRunningProgramPathForTests(CTString(plat::Utf8ToUtf16(game)));
        TheUpdater().SetProgramPathForTests(CTString(plat::Utf8ToUtf16(game)));
        return game;
    }
    // The idle poll until the page's action reads as asked (bounded).
    bool PollUntilAction(std::u16string_view label) {
        return fyqtest::WaitUntil([&] {
            PollBackgroundResults();
            return UpdateScreen.actionLabel == label;
        });
    }
};

TEST_F(UpdatePage, CheckDownloadSwapAndStartTheNewBuild) {
    SetFrontEndState(kStateUpdate);
    ASSERT_EQ(CurrentScreen(), &UpdateScreen);
    StartBackgroundChecksNow();
    ASSERT_TRUE(PollUntilAction(u"Download and install")) << Narrow(UpdateScreen.status);
    EXPECT_EQ(UpdateScreen.paragraphs.at(0), u"Version 1.1.200 is out.");
    EXPECT_TRUE(UpdateScreen.actionEnabled);
    HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
    ASSERT_TRUE(PollUntilAction(u"Restart now")) << Narrow(UpdateScreen.status);
    EXPECT_EQ(UpdateScreen.status, u"Installed, and signed by Tarvo Interactive.");
    EXPECT_EQ(fyqtest::ReadBytes(program), release) << "the release took the program's place";

    // The new build: a stand-in that writes down how it was started.
    const std::string args = scratch.Join("args.txt");
    const std::string standIn = scratch.Join("new build");
    {
        std::ofstream script(standIn);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args << ".part'\nmv '" << args
               << ".part' '" << args << "'\n";
    }
    ::chmod(standIn.c_str(), 0755);
    SetRunningProgramPathForTests(CTString(plat::Utf8ToUtf16(standIn)));
    HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
    EXPECT_TRUE(LaunchMessage.IsEmpty()) << Narrow(LaunchMessage.View());
    plat::Msg posted;
    ASSERT_TRUE(plat::PeekEvent(posted));
    EXPECT_EQ(posted.id, plat::kMsgClose) << "this build closes for the new one";
    std::string written;
    fyqtest::WaitUntil([&] {
        written = fyqtest::ReadBytes(args);
        return !written.empty();
    });
    const std::string expected = "--updated\n" + Narrow(FormatVersion(BuildVersion()).View()) + "\n--after\n" +
                                 std::to_string(plat::ProcessId()) + "\n--server\n" + base + "\n";
    EXPECT_EQ(written, expected);
}

// The menu names the new version as the page does, and at a small and a large window.
TEST_F(UpdatePage, TheMenuOffersTheVersionAsThePageWritesIt) {
    SetFrontEndState(kStateMainMenu);
    CheckAndPoll();
    const CUIRow* row = dynamic_cast<const CUIRow*>(MainMenuScreen.WidgetById(38));
    ASSERT_NE(row, nullptr) << "no update offered";
    EXPECT_EQ(Narrow(row->label), "Update to 1.1.200");
    for (const auto& size : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, size.first, size.second});
        MainMenuScreen.Render(kit);
        // Menu rows draw a letter a call: the letters joined.
        std::string all;
        for (const UIDrawRecord& r : sink.Records()) all += Narrow(r.Text());
        EXPECT_NE(all.find("UPDATETO1.1.200"), std::string::npos) << size.first << ": " << all;
        EXPECT_EQ(all.find("1.1.200.0"), std::string::npos) << size.first << ": " << all;
    }
    SetFrontEndState(kStateUpdate);
    EXPECT_EQ(UpdateScreen.paragraphs.at(0), u"Version 1.1.200 is out.");
}

// The player pressed the action and the download failed: the focus is back on the action,
// which now tries again, not on Back.
TEST_F(UpdatePage, AFailedDownloadLeavesTheFocusOnTryAgain) {
    server.Stop();
    TestHttpServer missing;
    missing.SetRoute("/api/v1/version?have=1.1.100.0", 200, fyqtest::VersionAnswer("1.1.200.0", release, "/gone"));
    ASSERT_TRUE(missing.Start());
    ReadServerUrl() = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", missing.Port())));
    SetFrontEndState(kStateUpdate);
    StartBackgroundChecksNow();
    ASSERT_TRUE(PollUntilAction(u"Download and install")) << Narrow(UpdateScreen.status);
    ASSERT_TRUE(UpdateScreen.Focus(kInfoAction));
    HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
    ASSERT_TRUE(PollUntilAction(u"Try again")) << Narrow(UpdateScreen.status);
    EXPECT_EQ(UpdateScreen.status, u"That did not work: the server answered 404");
    ASSERT_NE(UpdateScreen.FocusedWidget(), nullptr);
    EXPECT_EQ(UpdateScreen.FocusedWidget()->id, kInfoAction);
    missing.Stop();
}

// A server that requires a newer version than this one and offers none, or only one that cannot
// be taken (not newer than this one, or below the server's own minimum): the menu says an update
// is needed, the page says why and offers nothing to press; pressed all the same, it is refused
// in words and nothing is downloaded.
TEST_F(UpdatePage, ARequiredVersionWithNothingToTakeIsSaidAndNothingIsDownloaded) {
    server.Stop();
    const auto requiring = [&](const std::string& version) {
        return "{\"minimum\":\"9.0\"," + fyqtest::VersionAnswer(version, release).substr(1);
    };
    const struct {
        std::string answer;
        const char16_t* paragraph;
        const char16_t* refused;
    } cases[] = {
        {R"({"minimum":"1.2"})", u"The server offers no version to download, and online play needs 1.2.0 or newer.",
         u"That did not work: the server needs version 1.2.0 or newer, and offers none to download"},
        {requiring("0.0.0.1"), u"The server offers only 0.0.0.1, and online play needs 9.0.0 or newer.",
         u"That did not work: the server needs version 9.0.0 or newer, and offers only 0.0.0.1, which is not newer "
         u"than this one"},
        {requiring("1.1.100.0"), u"The server offers only 1.1.100, and online play needs 9.0.0 or newer.",
         u"That did not work: the server needs version 9.0.0 or newer, and offers only 1.1.100, which is not newer "
         u"than this one"},
        {requiring("5.0"), u"The server offers only 5.0.0, and online play needs 9.0.0 or newer.",
         u"That did not work: the server needs version 9.0.0 or newer, and offers only 5.0.0, which is older than "
         u"that"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TestHttpServer required;
        required.SetRoute("/api/v1/version?have=1.1.100.0", 200, c.answer);
        required.SetRoute("/r", 200, release);
        ASSERT_TRUE(required.Start());
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", required.Port())));
        SetFrontEndState(kStateMainMenu);
        CheckAndPoll();
        const CUIRow* row = dynamic_cast<const CUIRow*>(MainMenuScreen.WidgetById(38));
        ASSERT_NE(row, nullptr) << "the need is not shown";
        EXPECT_EQ(Narrow(row->label), "Update needed");

        SetFrontEndState(kStateUpdate);
        EXPECT_EQ(UpdateScreen.paragraphs.at(0), c.paragraph);
        EXPECT_EQ(UpdateScreen.actionLabel, u"") << "nothing to take, nothing offered";
        HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
        PollBackgroundResults();
        EXPECT_EQ(TheUpdater().Phase(), kUpdateFailed);
        EXPECT_EQ(UpdateScreen.status, c.refused);
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download")));
        EXPECT_FALSE(required.LastRequest("/r", nullptr, nullptr)) << "the release was asked for";
        required.Stop();
    }
}

// While the download runs, the page's action is a Cancel the focus is on: pressed, the download
// stops (the server sees the game leave long before it is done), its file is gone, the program
// is as it was, and the page says so and offers the download again.
TEST_F(UpdatePage, ADownloadUnderWayCanBeCancelled) {
    server.Stop();
    // 5 MiB at 20 KiB a second: minutes of download, within the time its size is given.
    const uint64_t size = 5 << 20;
    const std::string piece(20 * 1024, 'x');
    std::vector<fyqtest::PacedStep> steps = {{0, fyqtest::PacedHead(static_cast<long long>(size)) + piece}};
    const std::vector<fyqtest::PacedStep> flow = fyqtest::EveryInterval(256, 1000, piece);
    steps.insert(steps.end(), flow.begin(), flow.end());
    const std::string answer = fyqtest::VersionAnswer("1.1.200.0", std::string(size, 'x'));
    fyqtest::PacedServer paced("GET /r ", steps, [&](const std::string&) { return fyqtest::Reply(200, answer); });
    ReadServerUrl() = CTString(plat::Utf8ToUtf16(paced.Base()));
    SetFrontEndState(kStateUpdate);
    StartBackgroundChecksNow();
    ASSERT_TRUE(PollUntilAction(u"Download and install")) << Narrow(UpdateScreen.status);
    ASSERT_TRUE(UpdateScreen.Focus(kInfoAction));
    HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
    // The bytes coming in, as the page shows them.
    fyqtest::WaitUntil([&] { return TheUpdater().Progress() != 0; });
    ASSERT_GT(TheUpdater().Progress(), 0u) << Narrow(UpdateScreen.status);
    PollBackgroundResults();
    EXPECT_EQ(UpdateScreen.status.rfind(u"Downloading: ", 0), 0u) << Narrow(UpdateScreen.status);
    ASSERT_EQ(UpdateScreen.actionLabel, u"Cancel");
    EXPECT_TRUE(UpdateScreen.actionEnabled);
    ASSERT_NE(UpdateScreen.FocusedWidget(), nullptr);
    EXPECT_EQ(UpdateScreen.FocusedWidget()->id, kInfoAction);

    HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
    ASSERT_TRUE(paced.WaitUntilClientLeft()) << "the download went on";
    EXPECT_LT(paced.StepsSentWhenClientLeft(), 256);
    ASSERT_TRUE(PollUntilAction(u"Download and install")) << Narrow(UpdateScreen.status);
    EXPECT_EQ(UpdateScreen.status, u"The download was cancelled; nothing was changed.");
    EXPECT_EQ(UpdateScreen.statusColour, 0u);
    EXPECT_EQ(fyqtest::ReadBytes(program), "the old one");
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download")));
}

// A game in a folder any user may write does not update itself: the page says so, and where the
// new one is, and offers nothing to press; asked all the same, nothing is downloaded.
TEST_F(UpdatePage, AGameInAFolderOthersMayWriteSaysItCannotUpdateItself) {
    const std::string game = GameIn("shared", 0777);
    SetFrontEndState(kStateUpdate);
    CheckAndPoll();
    EXPECT_EQ(UpdateScreen.paragraphs.at(0), u"Version 1.1.200 is out.");
    EXPECT_EQ(Narrow(UpdateScreen.status),
              "This copy cannot update itself: the folder the game is in may be changed by other users: any user may "
              "write to it. The new one is at " + base + "/r");
    EXPECT_EQ(UpdateScreen.actionLabel, u"") << "nothing offered to press";
    RunFrontEndCommand(39, 0);
    PollBackgroundResults();
    EXPECT_EQ(TheUpdater().Phase(), kUpdateFailed);
    EXPECT_FALSE(server.LastRequest("/r", nullptr, nullptr)) << "the release was asked for";
    EXPECT_EQ(fyqtest::ReadBytes(game), "the old one");
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(game + ".download")));
}

// The page offered the download while the game's folder was the player's alone; then it was
// opened to every user: before the download was pressed, or while it came. The game does not
// update itself: the page says so once, and where the new one is, and the program is as it was.
TEST_F(UpdatePage, AFolderOpenedToOthersAfterTheDownloadWasOfferedIsRefused) {
    const struct {
        const char* what;
        bool whileItCame;
    } cases[] = {{"before the download was pressed", false}, {"while the download came", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetReplaceDecisionForTests();
        TestHttpServer offering;
        offering.SetRoute("/api/v1/version?have=1.1.100.0", 200, fyqtest::VersionAnswer("1.1.200.0", release));
        offering.SetRoute("/r", 200, release);
        ASSERT_TRUE(offering.Start());
        const std::string at = plat::FormatA("http://127.0.0.1:%u", offering.Port());
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(at));
        const std::string folder = scratch.Join(c.whileItCame ? "while" : "before");
        const std::string game = GameIn(c.whileItCame ? "while" : "before", 0755);
        SetFrontEndState(kStateUpdate);
        StartBackgroundChecksNow();
        ASSERT_TRUE(PollUntilAction(u"Download and install")) << Narrow(UpdateScreen.status);

        const auto openToEveryone = [&] { EXPECT_EQ(::chmod(folder.c_str(), 0777), 0); };
        if (c.whileItCame) RunOnceDownloadedForTests(openToEveryone);
        else openToEveryone();
        HandleScreenOutcome(&UpdateScreen, UIOutcome{kOutcomeAccepted, kInfoAction, 0, 0});
        fyqtest::WaitUntil([] {
            return TheUpdater().Phase() != kUpdateDownloading && TheUpdater().Phase() != kUpdateCheckingDownload;
        });
        RunOnceDownloadedForTests(nullptr);
        PollBackgroundResults();
        EXPECT_EQ(TheUpdater().Phase(), kUpdateFailed);
        EXPECT_EQ(Narrow(UpdateScreen.status),
                  "This copy cannot update itself: the folder the game is in may be changed by other users: any user "
                  "may write to it. The new one is at " + at + "/r");
        EXPECT_EQ(UpdateScreen.actionLabel, u"") << "nothing offered to press";
        EXPECT_EQ(offering.LastRequest("/r", nullptr, nullptr), c.whileItCame) << "whether the release was asked for";
        EXPECT_TRUE(fyqtest::ReadBytes(game) == "the old one") << "the program was replaced";
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(game + ".download")));
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(game + ".old")));
        offering.Stop();
    }
}

TEST_F(UpdatePage, AnUnreachableServerIsToldInWordsAndABuildThatCannotStartIsReported) {
    server.Stop();
    SetFrontEndState(kStateUpdate);
    CheckAndPoll();
    EXPECT_EQ(TheUpdater().Phase(), kUpdateFailed);
    EXPECT_EQ(UpdateScreen.paragraphs.at(0), u"There is no newer version than this one.");
    EXPECT_EQ(UpdateScreen.actionLabel, u"") << "nothing known, nothing offered";

    SetRunningProgramPathForTests(CTString(plat::Utf8ToUtf16(scratch.Join("gone"))));
    LaunchUpdatedBuild();
    EXPECT_EQ(Narrow(UpdateScreen.status),
              "The new version is installed but could not be started (error 2): start it yourself");
    EXPECT_EQ(UpdateScreen.statusColour, 0xFFFF8A80u);
    plat::Msg posted;
    EXPECT_FALSE(plat::PeekEvent(posted)) << "this build keeps running";
}

}  // namespace

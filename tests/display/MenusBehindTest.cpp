// The menus as a player goes through them in a hidden window, the level standing behind them:
// the main menu, the options (a key rebound, the sound turned down), back, the about page, and
// the levels online where a pack is fetched from the loopback server and then shows in the level
// select. Each screen is written as a PNG under the build folder's "screens" for a person to see.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/CanonicalPack.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "support/HangGuard.h"
#include "support/MinimalPack.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LibraryController.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/PngWriter.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "screens/LevelSelectScreen.h"
#include "screens/LibraryScreen.h"
#include "support/AppTestSupport.h"
#include "support/WindowFrame.h"
#include "ui/UIKit.h"

namespace {

using fyqtest::Frame;
using fyqtest::Shoot;

// Pixels of the plain ground the menus have when nothing stands behind them, in the right half.
int32_t PlainGroundRight(const Frame& frame) {
    int32_t n = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = frame.width * 3 / 4; x < frame.width; ++x) n += frame.At(x, y) == 0x0A0C10u ? 1 : 0;
    return n;
}

// Distinct colours in the right quarter: a level has many, a plain ground one.
size_t ColoursRight(const Frame& frame) {
    std::vector<uint32_t> seen;
    for (int32_t y = 0; y < frame.height; y += 3)
        for (int32_t x = frame.width * 3 / 4; x < frame.width; x += 3) {
            const uint32_t c = frame.At(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() > 64) return seen.size();
        }
    return seen.size();
}

TEST(MenusBehind, OptionsAboutAndLevelsOnlineWithALevelBehindThem) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    fyqtest::PointTheGameAtTheBuild();
    // A fresh player's settings (window size and place among them), whatever an earlier test left.
    static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
    const std::string scratch = fyqtest::MakeScratchFolder("menus-behind");
    RepositoryRootOverride() = CTString(plat::Utf8ToUtf16(scratch + "/repository"));
    ConnectRepositoryToCatalogue();
    ReloadCatalogue();

    // The server: one published pack.
    std::vector<uint8_t> pack;
    pack = fyqtest::MinimalPackBytes();
    RepositoryPack listed;
    ASSERT_TRUE(MakeListedPack(listed, "00000000-0000-4000-8000-000000000001", pack, 1, 0, nullptr));
    TestHttpServer server;
    server.SetRoute("/api/v1/packs", 200, PackListText(listed));
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(server.Start());
    const CTString savedServer = ReadServerUrl();
    ReadServerUrl() = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", server.Port())));

    plat::SetFixedClock(true);
    ConnectFrontEndToApp();
    ASSERT_EQ(CreateMainWindow(), 1);
    SetFrameWait(false);
    int exitCode = 0;
    const auto pass = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            plat::AdvanceFixedClock(16 * 1000000LL);
            ASSERT_TRUE(MainLoopPass(exitCode));
        }
    };
    const auto press = [&](int32_t vk) {
        plat::PostKeyDown(vk);
        pass(3);
    };

    ASSERT_EQ(FrontEndState, kStateMainMenu);
    pass(5);
    EXPECT_TRUE(TheBackdrop.active) << "no level behind the main menu";
    Frame frame = Shoot(scratch, "menus-01-main");
    ASSERT_GT(frame.width, 0) << "the frame could not be read back";
    EXPECT_LT(PlainGroundRight(frame), frame.width * frame.height / 40) << "the right of the menu is plain ground";
    EXPECT_GT(ColoursRight(frame), 8u) << "nothing is drawn behind the menu";

    // Options: the sound one step down, then Thrust put on F.
    for (int32_t i = 0; i < 3; ++i) press(40);
    press(13);
    ASSERT_EQ(FrontEndState, kStateOptions);
    const int32_t volume = g_Settings.soundVolume;
    press(40);  // the volume slider
    press(37);
    EXPECT_EQ(g_Settings.soundVolume, std::max(volume - 10, 0));
    Shoot(scratch, "menus-02-options-sound");
    press(34);
    press(34);  // the Controls tab
    press(13);  // rebind Thrust
    Shoot(scratch, "menus-03-options-waiting");
    press(0x46);
    EXPECT_EQ(g_Settings.keyBindings[0][0], 0x46);
    frame = Shoot(scratch, "menus-04-options-bound");
    EXPECT_GT(ColoursRight(frame), 8u) << "the level is not behind the options";
    press(27);
    ASSERT_EQ(FrontEndState, kStateMainMenu);

    // About.
    ASSERT_TRUE(CurrentScreen()->Focus(5));
    press(13);
    ASSERT_EQ(FrontEndState, kStateAbout);
    Shoot(scratch, "menus-05-about");
    press(27);
    ASSERT_EQ(FrontEndState, kStateMainMenu);

    // The levels online, from the level select; the pack fetched shows in the level select.
    ASSERT_TRUE(CurrentScreen()->Focus(2));
    press(13);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    const size_t packsBefore = TheCatalogue().packs.size();
    FrontEnd().ShowNotice(kStateLevelsOnline, CTString());
    ASSERT_EQ(FrontEndState, kStateLevelsOnline);
    // The list and the pack come from the loopback server on the game's workers: waited for on the
    // wall clock, as long as a busy machine may take.
    const auto waitFor = [&](const std::function<bool()>& done) {
        const auto until = fyqtest::HangGuardEnd();
        while (!done() && std::chrono::steady_clock::now() < until) {
            pass(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    waitFor([] { return !LibraryScreen.items.empty(); });
    const RepositoryListing listing = ThePackRepository().Snapshot();
    ASSERT_EQ(LibraryScreen.items.size(), 1u)
        << plat::Utf16ToUtf8(LibraryScreen.stateText) << "; the list was asked " << listing.asked << ", answered "
        << listing.answered << " (" << listing.answers << " answers): " << plat::Utf16ToUtf8(listing.message.View());
    Shoot(scratch, "menus-06-levels-online");
    ASSERT_TRUE(LibraryScreen.Focus(static_cast<int32_t>(LibraryScreen.items[0].id)));
    press(13);
    waitFor([&] { return TheCatalogue().packs.size() != packsBefore; });
    ASSERT_EQ(TheCatalogue().packs.size(), packsBefore + 1) << "the fetched pack is not in the catalogue";
    Shoot(scratch, "menus-07-levels-online-fetched");
    press(27);
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    const std::u16string title(TheCatalogue().packs.back()->title.View());
    bool listedThere = false;
    for (const LevelSelectGroup& group : LevelSelectScreen.groups) listedThere = listedThere || group.title == title;
    EXPECT_TRUE(listedThere) << "the fetched pack is not on the level select";
    Shoot(scratch, "menus-08-level-select");

    DestroyMainWindow(0);
    plat::SetFixedClock(false);
    server.Stop();
    ThePackRepository().Stop();
    ReadServerUrl() = savedServer;
    RepositoryRootOverride() = u"";
}

}  // namespace

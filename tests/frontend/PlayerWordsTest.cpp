// The failures a player reads, each in the game's words with its cause, through the screens that
// show them at a small and a large window: the records' hint and the online-name screen when the
// server cannot be reached, a fetch the server answered 404, a port another program holds, and
// the options' sound output once it has started again. Real loopback servers and sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "FlowTestSupport.h"
#include "audio/AudioOutput.h"
#include "audio/GameAudio.h"
#include "audio/SoundSet.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/OptionsController.h"
#include "frontend/RoomsController.h"
#include "frontend/RecordsController.h"
#include "frontend/ScreenOutcomes.h"
#include "foundation/PlayerNotices.h"
#include "net/NetplaySession.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "screens/FieldScreen.h"
#include "screens/LevelSelectScreen.h"
#include "screens/LibraryScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/RecordsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/ClosedPort.h"
#include "support/DrawnWords.h"
#include "ui/UISink.h"

namespace player_words_test {

using namespace flow_test;

struct Size {
    int32_t w, h;
};
constexpr Size kSizes[2] = {{640, 480}, {1920, 1080}};

std::u16string Drawn(CUIScreen& screen, Size size) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, size.w, size.h});
    screen.Render(kit);
    return test_support::DrawnWords(sink.Records());
}

bool Says(const std::u16string& drawn, std::u16string_view text) { return test_support::SaysInOrder(drawn, text); }

// Nothing of the transfer library's own texts reaches the player.
bool LibraryTextShown(const std::u16string& drawn) {
    return drawn.find(u"COULDN'T") != std::u16string::npos || drawn.find(u"(7)") != std::u16string::npos ||
           drawn.find(u"(6)") != std::u16string::npos;
}

struct PlayerWords : FlowTest {
    CTString savedUrl;
    fyqtest::ClosedTcpPort closed;
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        savedUrl = ReadServerUrl();
        ASSERT_NE(closed.Port(), 0);
        ReadServerUrl() = UrlOf(static_cast<uint16_t>(closed.Port()));
    }
    void TearDown() override {
        ReadServerUrl() = savedUrl;
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
};

// A notice the main menu took is told once: left after a frame showed it, it is done with; left
// before any frame (a level given on the command line), the next menu tells it.
TEST_F(PlayerWords, ANoticeOnTheMainMenuIsToldAgainOnlyWhenNoFrameShowedIt) {
    const CTString told(u"Your score table could not be read; it was kept as scores.json.unreadable and a new one was started.");
    const struct {
        const char* name;
        bool frameShown;
        std::u16string onLevelSelect;
    } cases[] = {{"read on the main menu", true, u""}, {"never drawn", false, told.c_str()}};
    for (const auto& c : cases) {
        TakePlayerNotices();
        ResetFrontEndFlow();
        TellPlayer(told);
        SetFrontEndState(kStateMainMenu);
        ASSERT_EQ(MainMenuScreen.notice, told) << c.name;
        if (c.frameShown) FrontEndTick();
        RunFrontEndCommand(2, 0);  // Play
        ASSERT_EQ(FrontEndState, kStateLevelSelect) << c.name;
        EXPECT_EQ(LevelSelectScreen.notice, c.onLevelSelect) << c.name;
    }
    SetFrontEndState(kStateMainMenu);
}

// Left before any frame showed it, the notice the main menu took goes back before the notices
// told since: the next menu tells it first, and the others after it in the order they came.
TEST_F(PlayerWords, ANoticeTheMainMenuNeverShowedIsToldBeforeNewerOnes) {
    const CTString first(u"Your settings could not be read; they were kept aside and the defaults are used.");
    const CTString second(u"scores.json could not be saved: the disk is full.");
    const CTString third(u"A ghost could not be saved: the folder is read-only.");
    TakePlayerNotices();
    ResetFrontEndFlow();
    TellPlayer(first);
    TellPlayer(second);
    SetFrontEndState(kStateMainMenu);
    ASSERT_EQ(MainMenuScreen.notice, first);
    TellPlayer(third);
    RunFrontEndCommand(2, 0);  // Play, before a frame drew the menu
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    EXPECT_EQ(LevelSelectScreen.notice, first.View()) << "a newer notice came before the one never shown";
    const std::vector<CTString> left = TakePlayerNotices();
    EXPECT_EQ(left, (std::vector<CTString>{second, third}));
    SetFrontEndState(kStateMainMenu);
}

TEST_F(PlayerWords, TheRecordsHintSaysTheServerCouldNotBeReached) {
    WorldTableSummaries.clear();
    RecordsSample = false;
    RecordsRequested.clear();
    RecordsStatus.Empty();
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    SetFrontEndState(kStateRecords);
    ASSERT_TRUE(PollFor([] {
        TickRecordsScreen();
        return !RecordsStatus.IsEmpty();
    }));
    ASSERT_FALSE(RecordsScreen.hints.empty());
    EXPECT_EQ(RecordsScreen.hints.front(), u"The server could not be asked: the server could not be reached");
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(RecordsScreen, size);
        EXPECT_TRUE(Says(drawn, u"The server could not be asked: the server could not be reached")) << size.w << ": " << Narrow(drawn);
        EXPECT_FALSE(LibraryTextShown(drawn)) << size.w << ": " << Narrow(drawn);
    }
    RecordsStatus.Empty();
    RecordsRequested.clear();
}

// The games online, found from the Multiplayer menu, at a server nobody answers for: the list
// says why in the request's words.
TEST_F(PlayerWords, TheGamesOnlineSayTheServerCouldNotBeReached) {
    Netplay().serverRegistersNoNames = true;  // no name is asked for first
    SetFrontEndState(kStateMultiplayer);
    ASSERT_TRUE(MultiplayerMenuScreen.Focus(27));
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateOnlineGames);
    ASSERT_TRUE(PollFor([] {
        PollOnlineConnect();
        return !RoomsScreen.emptyText.empty() && RoomsScreen.emptyText != u"Asking the server which rooms are open";
    })) << Narrow(RoomsScreen.emptyText);
    EXPECT_EQ(RoomsScreen.emptyText, u"the server could not be reached");
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(RoomsScreen, size);
        EXPECT_TRUE(Says(drawn, u"the server could not be reached")) << size.w << ": " << Narrow(drawn);
        EXPECT_FALSE(LibraryTextShown(drawn)) << size.w << ": " << Narrow(drawn);
    }
    SetFrontEndState(kStateMultiplayer);
    EndNetplay();
    Netplay().serverRegistersNoNames = false;
}

TEST_F(PlayerWords, TheOnlineNameScreenSaysTheServerCouldNotBeReached) {
    g_Settings.userName = u"Bea";
    SetFrontEndState(kStateMultiplayer);
    ASSERT_TRUE(MultiplayerMenuScreen.Focus(33));
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    if (OnlineNameScreen.IsEditing()) HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(13));
    ASSERT_TRUE(OnlineNameScreen.Focus(kFieldAccept));
    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.Act(kActionAccept));
    ASSERT_TRUE(PollFor([] {
        PollNameRegistration();
        return !OnlineNameScreen.error.empty();
    }));
    EXPECT_EQ(OnlineNameScreen.error, u"The server could not be asked: the server could not be reached");
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(OnlineNameScreen, size);
        EXPECT_TRUE(Says(drawn, u"The server could not be asked: the server could not be reached")) << size.w << ": " << Narrow(drawn);
        EXPECT_FALSE(LibraryTextShown(drawn)) << size.w << ": " << Narrow(drawn);
    }
    PendingOnlineAction = 0;
}

// Hosting on a port a socket of this test holds: the reason and the advice are read whole on
// the multiplayer menu.
TEST_F(PlayerWords, APortHeldElsewhereIsToldWithItsAdvice) {
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    CTString error;
    EXPECT_FALSE(HostGame(nullptr, 8, port, false, error));
    ::close(held);
    EndNetplay();
    ASSERT_FALSE(error.IsEmpty());
    SetFrontEndState(kStateMultiplayer);
    MultiplayerNotice = error;
    BuildMultiplayerMenu();
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(MultiplayerMenuScreen, size);
        EXPECT_TRUE(Says(drawn, plat::Utf8ToUtf16(std::to_string(port)))) << size.w << ": " << Narrow(drawn);
        // What the player can do from this menu: it has no way to pick another port.
        EXPECT_TRUE(Says(drawn, u"close it and try again, or choose Host online.")) << size.w << ": " << Narrow(drawn);
        EXPECT_EQ(drawn.find(u'\u2026'), std::u16string::npos) << size.w << ": " << Narrow(drawn);
    }
    MultiplayerNotice = CTString();
}

// The pack is listed but its bytes are not served: the server answers 404.
struct LevelsOnlineWords : RepositoryFlow {
    LevelsOnlineWords() { servesPack = false; }
};

TEST_F(LevelsOnlineWords, AFetchTheServerAnswered404SaysSoWhole) {
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_TRUE(PollUntil([] { return LibraryScreen.items.size() == 1; })) << Narrow(LibraryScreen.stateText);
    ASSERT_TRUE(LibraryScreen.Focus(static_cast<int32_t>(LibraryScreen.items[0].id)));
    HandleScreenOutcome(&LibraryScreen, UIOutcome{kOutcomeAccepted, static_cast<int32_t>(LibraryScreen.items[0].id), 0, 0});
    ASSERT_TRUE(PollUntil([] {
        return LibraryScreen.items.size() == 1 && LibraryScreen.items[0].statusText.rfind(u"Failed", 0) == 0;
    })) << Narrow(LibraryScreen.items.at(0).statusText);
    const LibraryItem& item = LibraryScreen.items[0];
    EXPECT_EQ(item.statusText, u"Failed: the server answered 404");
    EXPECT_EQ(item.actionText, u"Try again");
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(LibraryScreen, size);
        EXPECT_TRUE(Says(drawn, u"Failed: the server answered 404")) << size.w << ": " << Narrow(drawn);
        EXPECT_EQ(drawn.find(u"COULD NOT BE REACHED"), std::u16string::npos) << size.w << ": " << Narrow(drawn);
    }
}

// Which packs are here is read from the names of the folders: listing packs creates none.
TEST_F(LevelsOnlineWords, ReadingWhatIsHereCreatesNoFolder) {
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_TRUE(PollUntil([] { return LibraryScreen.items.size() == 1; })) << Narrow(LibraryScreen.stateText);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ASSERT_FALSE(std::filesystem::exists(folder));
    ResetLibraryController();  // the listing is looked at again, as when it arrives
    PollBackgroundResults();
    BuildLibrary(false);
    BuildLibrary(true);
    EXPECT_EQ(LibraryScreen.items.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the repository's folder was made again while packs were listed";
}

struct OptionsOutput : FlowTest {
    SettingsValues saved;
    void SetUp() override {
        FlowTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        saved = g_Settings;
        ResetFrontEndFlow();
    }
    void TearDown() override {
        ResetFrontEndFlow();
        CloseGameSound();
        static_cast<SettingsValues&>(g_Settings) = saved;
        FlowTest::TearDown();
    }
};

// Sound off and on again: the output starts on its own thread, and the line under "Output"
// follows it while the screen shows.
TEST_F(OptionsOutput, TheOutputLineFollowsTheSoundStartingAgain) {
    g_Settings.soundEnabled = 1;
    OpenGameSound(true, true, 50);
    ASSERT_NE(g_SoundSet, nullptr);
    SetFrontEndState(kStateOptions);
    BuildOptions(0);  // the Sound page, whichever was shown last
    HandleScreenOutcome(&OptionsScreen, UIOutcome{kOutcomeChanged, 1, 0, 0});
    HandleScreenOutcome(&OptionsScreen, UIOutcome{kOutcomeChanged, 1, 1, 0});
    ASSERT_TRUE(PollFor([] { return g_SoundSet->output && g_SoundSet->output->state == kAudioRunning; }))
        << Narrow(g_SoundSet->Describe());
    for (int i = 0; i < 3; ++i) FrontEndTick();
    EXPECT_EQ(OptionsScreen.audioStatus, std::u16string(g_SoundSet->Describe().View()));
    for (const Size size : kSizes) {
        const std::u16string drawn = Drawn(OptionsScreen, size);
        EXPECT_TRUE(Says(drawn, u"48000 Hz, 2 channels")) << size.w << ": " << Narrow(drawn);
        EXPECT_EQ(drawn.find(u"STARTING"), std::u16string::npos) << size.w << ": " << Narrow(drawn);
    }
}

}  // namespace player_words_test

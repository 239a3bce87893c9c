// Every screen as the flow builds it, drawn in the smallest window (640x480) with the longest texts
// it can be given: the longest names, notices and the causes of failures. A text the screen cuts
// ("...") is a fault unless it is one the screen means to cut (titles and lists from packs and
// servers that could be any length); a text that runs off the window is one too. The lobby and the
// games online are drawn in live sessions over real sockets, with the in-process room server and
// a loopback web server playing the online server's part, at every step a player meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FlowTestSupport.h"
#include "app/FrontEndHook.h"
#include "diagnostics/TestHttpServer.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/CaptureScreens.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LevelTableController.h"
#include "frontend/LobbyController.h"
#include "frontend/OptionsController.h"
#include "frontend/RecordsController.h"
#include "frontend/ResultController.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/LockstepWire.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/LocalRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"
#include "screens/LobbyScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/ScreenTestSupport.h"
#include "screens/SlabMenuScreen.h"
#include "support/ClosedPort.h"
#include "support/DrawnWords.h"
#include "support/HangGuard.h"
#include "support/MachineBeside.h"
#include "support/RoomMachine.h"
#include "ui/UIKit.h"

namespace cut_texts_test {

using namespace flow_test;

constexpr int32_t kWidth = 640, kHeight = 480;

// The sizes the screens are looked at in besides: the capture's own size and the widest layouts.
struct WindowSize {
    int32_t width, height;
};
constexpr WindowSize kLargerSizes[] = {{960, 640}, {1280, 720}, {1920, 1080}};
// The sizes a session's screens are looked at in: the smallest window (the one a first start
// opens), the capture's own size, and the widest layout.
constexpr WindowSize kSizes[] = {{kWidth, kHeight}, {960, 640}, {1280, 720}};

// The longest names: an online name has at most 16 letters, the name runs are kept under 29.
constexpr char16_t kLongestOnlineName[] = u"Wilhelmina Mawdw";
constexpr char16_t kLongestPlayerName[] = u"Wilhelmina Mawdsley-Wodehouse";
static_assert(sizeof kLongestPlayerName / sizeof(char16_t) - 1 == kPlayerNameLimit);

// Every text drawn, whole, with the pixels it covers.
class PlacedTextSink final : public IUISink {
public:
    struct Placed {
        std::u16string text;
        int32_t left, top, right;
        int32_t space;  // the face's space: spaced-out letters stand closer than that
    };
    std::vector<Placed> placed;
    void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t) override {
        placed.push_back({std::u16string(text), x, y, x + face.MeasureText(text), face.MeasureText(u" ")});
    }
    // As a player reads it: texts drawn a letter at a time (spaced out, as codes and captions are)
    // joined where they stand closer than a space, in capitals.
    std::u16string Words() const {
        std::u16string all;
        int32_t lastTop = -1, lastRight = 0;
        for (const Placed& p : placed) {
            const int32_t gap = std::max(2, p.space * 3 / 5);
            const bool joins = p.top == lastTop && p.left >= lastRight - 1 && p.left <= lastRight + gap;
            if (!joins && !all.empty()) all += u' ';
            for (char16_t c : p.text) all += test_support::Capital(c);
            lastTop = p.top;
            lastRight = p.right;
        }
        return all;
    }
};

std::u16string Upper(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) out += test_support::Capital(c);
    return out;
}

// Whether the words before the cut at `at` start one of the texts the screen may cut: the cut
// text's head begins a word and is the start of that text.
bool MeantCut(const std::u16string& words, size_t at, const std::vector<std::u16string>& mayCut) {
    for (const std::u16string& text : mayCut) {
        const std::u16string upper = Upper(text);
        for (size_t k = 1; k <= at && k <= upper.size(); ++k) {
            const size_t start = at - k;
            if (start > 0 && words[start - 1] != u' ') continue;
            if (words.compare(start, k, upper, 0, k) == 0) return true;
        }
    }
    return false;
}

struct Shown {
    const char* what;
    std::function<void()> open;         // brings the screen up as the flow does
    std::vector<std::u16string> whole;  // must be read whole, in one piece (its lines in order)
    std::vector<std::u16string> mayCut;
};

struct CutTexts : FlowTest {
    bool ui = false, capture = false, library = false, lobby = false, rooms = false, name = false, records = false,
         world = false, local = false, result = false;
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        ui = UISampleData, capture = CaptureSample, library = SampleLibrary, lobby = LobbySampleMode;
        rooms = RoomsFlow().sampleMode, name = NameScreenSample, records = RecordsSample;
        world = WorldTableSample, local = LocalTableSample, result = ResultSampleData;
    }
    // The switches a capture turns on, as they were.
    void PutSwitchesBack() {
        UISampleData = ui, CaptureSample = capture, SampleLibrary = library, LobbySampleMode = lobby;
        RoomsFlow().sampleMode = rooms, NameScreenSample = name, RecordsSample = records;
        WorldTableSample = world, LocalTableSample = local, ResultSampleData = result;
        CaptureOverlayScreen = nullptr;
        RoomsFlow().connectNotice = CTString();
        RoomsFlow().joinWaitsForSeat = false;
    }
    void TearDown() override {
        PutSwitchesBack();
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // The cuts the screen did not mean and the texts that ran off the window, one line each.
    static std::vector<std::string> Faults(const Shown& shown, int32_t width = kWidth, int32_t height = kHeight) {
        IUIOverlay* overlay = CaptureOverlayScreen ? CaptureOverlayScreen : CurrentScreen();
        auto* screen = dynamic_cast<CUIScreen*>(overlay);
        if (screen == nullptr) return {"no screen shows"};
        PlacedTextSink sink;
        screen->Render(UIKit(sink, PixelRect{0, 0, width, height}));
        const std::u16string words = sink.Words();
        std::vector<std::string> faults;
        for (size_t at = words.find(u"..."); at != std::u16string::npos; at = words.find(u"...", at + 3)) {
            if (MeantCut(words, at, shown.mayCut)) continue;
            const size_t from = words.rfind(u' ', at > 24 ? at - 24 : 0);
            faults.push_back("cut: " + Narrow(words.substr(from == std::u16string::npos ? 0 : from, at + 3 - from)));
        }
        for (const PlacedTextSink::Placed& p : sink.placed)
            if (p.left < 0 || p.right > width) faults.push_back("off the window: " + Narrow(p.text));
        for (const std::u16string& text : shown.whole)
            if (words.find(Upper(text)) == std::u16string::npos) faults.push_back("not whole: " + Narrow(text));
        if (!faults.empty()) faults.push_back("drawn: " + Narrow(words));
        return faults;
    }
};

// The screens the capture mode draws, each with the sample it pictures.
constexpr const char16_t* kCaptureScreens[] = {
    u"main",  u"levels", u"records",     u"scores", u"worldscores", u"result", u"kit",   u"options", u"controls",
    u"about", u"update", u"multiplayer", u"join",   u"identity",    u"rooms",  u"lobby", u"library"};
// The samples' team of three names beside a time, and the server's address beside the name.
const std::vector<std::u16string> kSampleMayCut = {u"Constantine, Bartholomew, Wilhelmina + 1",
                                                   u"play.quorvane.example"};

TEST_F(CutTexts, EveryScreenDrawsItsSampleUncutAt640x480) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    for (const char16_t* name : kCaptureScreens) {
        ShowCaptureScreen(CTString(name), 0);
        for (const std::string& fault : Faults(Shown{"", nullptr, {}, kSampleMayCut}))
            ADD_FAILURE() << Narrow(name) << ": " << fault;
    }
}

// The same at the capture's own size and wider, where the faces round to other widths: the
// lobby's "Level / Deep Field" beside "Co-op / 3 items" was cut at 960x640 alone.
TEST_F(CutTexts, EveryScreenDrawsItsSampleUncutAtLargerSizes) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    for (const char16_t* name : kCaptureScreens) {
        ShowCaptureScreen(CTString(name), 0);
        for (const WindowSize& size : kLargerSizes)
            for (const std::string& fault : Faults(Shown{"", nullptr, {}, kSampleMayCut}, size.width, size.height))
                ADD_FAILURE() << Narrow(name) << ", " << size.width << "x" << size.height << ": " << fault;
    }
}

TEST_F(CutTexts, TheLongestNamesNoticesAndCausesReadWholeAt640x480) {
    // The minimal pack has the art a level needs to be flown.
    const std::filesystem::path pack = root / "packs/minimal";
    std::filesystem::create_directories(pack.parent_path());
    std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack, std::filesystem::copy_options::recursive);
    LoadPacks({pack});
    ASSERT_NE(Level(u"tiny"), nullptr);
    const int32_t tiny = Level(u"tiny")->number;
    // What the loader says of a level that is no JSON: the cause the player must be able to read.
    const std::u16string unreadable = u"parse error at line 1, column 3: syntax error while parsing object key - invalid "
                                      u"literal; last read: '{ x'; expected string literal";
    // The longest build numbers a host and this copy can have.
    const uint32_t hostBuild[4] = {65535, 65535, 65535, 65535};
    const CTString refusal = SessionEndedText(kRefusedBuild, hostBuild, VersionNumber(u"65534.65535.65535.65535"));
    const std::vector<Shown> shown = {
        {"the multiplayer menu, a name of 16 letters on its row",
         [] {
             PlayerIdentity().SetServer(ServerUrl(), "pl4y3r1d00000001", CTString(kLongestOnlineName));
             SetFrontEndState(kStateMultiplayer);
             MultiplayerMenuScreen.Focus(33);
         },
         {u"Your name online", kLongestOnlineName},
         {}},
        {"the multiplayer menu, a name of 16 letters on its row, another row focused",
         [] {
             PlayerIdentity().SetServer(ServerUrl(), "pl4y3r1d00000001", CTString(kLongestOnlineName));
             SetFrontEndState(kStateMultiplayer);
         },
         {u"Your name online", kLongestOnlineName},
         {}},
        {"the multiplayer menu at a server that registers no names",
         [] {
             ServerRegistersNoNames = true;
             SetFrontEndState(kStateMultiplayer);
             MultiplayerMenuScreen.Focus(33);
         },
         {u"Your name online unregistered"},
         {}},
        {"the multiplayer menu, the player's name of 29 letters in the footer",
         [] {
             g_Settings.userName = CTString(kLongestPlayerName);
             SetFrontEndState(kStateMultiplayer);
         },
         {kLongestPlayerName},
         {}},
        {"the main menu, the player's name of 29 letters in the footer",
         [] {
             g_Settings.userName = CTString(kLongestPlayerName);
             SetFrontEndState(kStateMainMenu);
         },
         {kLongestPlayerName},
         {}},
        {"the level select after a level could not be loaded",
         [&] {
             SetFrontEndState(kStateLevelSelect);
             WriteText(pack / "tiny.fyq.json", "{ x: 1 }\n");
             PlayChosenLevel(tiny);
         },
         {u"That level could not be loaded", unreadable},
         {}},
        {"the level select after a run's ghost could not be read",
         [&] {
             SetFrontEndState(kStateLevelSelect);
             RaceGhostOfLevel(tiny);
         },
         {u"That run's ghost could not be read"},
         {}},
        {"the games online after a room's host turned this build away",
         [&] {
             ShowCaptureScreen(CTString(u"rooms"), 0);
             RoomsFlow().joinWaitsForSeat = true;
             BackToListAfterFailedJoin(refusal);
         },
         {std::u16string(refusal.View())},
         {u"Constantine, Bartholomew, Wilhelmina + 1", u"play.quorvane.example"}},
        {"the result, beaten by a player of the longest name",
         [&] {
             LastRun.Init();
             LastRun.beaten = 1;
             LastRun.winnerName = CTString(kLongestPlayerName);
             LastRun.tenths = 267;
             LastRun.levelId = CTString(u"tiny");
             SetFrontEndState(kStateResult);
         },
         {std::u16string(kLongestPlayerName) + u" was home first."},
         {}},
        {"the result, a run kept under the longest name",
         [&] {
             g_Settings.userName = CTString(kLongestPlayerName);
             AddRun(Level(u"tiny"), 267, 20261201, kLongestPlayerName, false);
             AddRun(Level(u"tiny"), 301, 20261202, kLongestOnlineName, false);
             LastRun.Init();
             LastRun.finished = 1;
             LastRun.tenths = 267;
             LastRun.levelId = CTString(u"tiny");
             LastRun.key = TheCatalogue().ScoreKeyOf(Level(u"tiny"));
             LastRunPlace = 1;
             SetFrontEndState(kStateResult);
         },
         {kLongestPlayerName, kLongestOnlineName},
         {}},
        {"this machine's table of a level, runs kept under the longest names",
         [&] {
             AddRun(Level(u"tiny"), 267, 20261201, kLongestPlayerName, false);
             AddRun(Level(u"tiny"), 301, 20261202, kLongestOnlineName, false);
             TableLevel = tiny;
             TableWorldTab = false;
             SetFrontEndState(kStateLevelTable);
         },
         {kLongestPlayerName, kLongestOnlineName},
         {}},
        {"the options, the player's name of 29 letters",
         [] {
             g_Settings.userName = CTString(kLongestPlayerName);
             SetFrontEndState(kStateOptions);
             BuildOptions(3);
         },
         {kLongestPlayerName},
         {}},
    };
    int32_t n = 0;
    for (const Shown& s : shown) {
        PutSwitchesBack();
        ResetFrontEndFlow();
        g_Settings.userName = u"Bea";
        ForgetOnlineName();
        g_Settings.scores.DeleteAll();
        LastRunPlace = 0;
        s.open();
        for (const std::string& fault : Faults(s)) ADD_FAILURE() << s.what << ": " << fault;
        // For a person to look at.
        if (auto* screen = dynamic_cast<CUIScreen*>(CurrentScreen()))
            screens_test::DrawPicture(*screen, kWidth, kHeight, "longest-texts-" + std::to_string(++n));
    }
}

// ---- The lobby and the games online in live sessions --------------------------------------

// The player on the other machine, under the longest name Options allows.
constexpr char16_t kOtherLongestName[] = u"Maximilian Bartholomew-Smythe";
static_assert(sizeof kOtherLongestName / sizeof(char16_t) - 1 == kPlayerNameLimit);

// The built-in level of the longest description, and a co-operative one whose pack's title and
// mode share the level panel's caption line.
constexpr char16_t kLobbyLevelId[] = u"corridor";
constexpr char16_t kCoopLevelId[] = u"coolant-run";

// A name the server vouches for nobody under, as a room shows it.
std::u16string Bracketed(const char16_t* name) { return u"[" + std::u16string(name) + u"]"; }

// Every text the lobby's controller gave the lobby screen.
std::vector<std::u16string> LobbyTexts() {
    const CLobbyScreen& s = LobbyScreen;
    std::vector<std::u16string> texts = {s.title,        s.subtitle,   s.codeCaption,  s.code,
                                         s.openSeatText, s.startLabel, s.listingLabel, s.levelCaption,
                                         s.levelMode,    s.levelName,  s.levelText,    s.levelNote,
                                         s.levelButtonLabel};
    for (const LobbySeatRow& row : s.seatLines) texts.insert(texts.end(), {row.name, row.path, row.trip, row.status});
    texts.insert(texts.end(), s.notes.begin(), s.notes.end());
    return texts;
}

// Every text the games-online controller gave its screen: each room's row, and the way to the
// room the focus rests on.
std::vector<std::u16string> RoomsTexts() {
    const CRoomsScreen& s = RoomsScreen;
    std::vector<std::u16string> texts = {s.title, s.countLine, s.notice};
    if (s.lines.empty()) texts.push_back(s.emptyText);
    for (const RoomListItem& line : s.lines) {
        texts.insert(texts.end(), {line.host, line.level, line.seats, line.state});
        if (!line.wideState) texts.insert(texts.end(), {line.trip, line.tripNote});
    }
    if (const RoomListItem* line = FocusedRoomListing())
        texts.insert(texts.end(), {line->host + u"'s room", line->pathFigure, line->pathText, line->explanation});
    return texts;
}

// A link that passes only what goes to and comes from one address: a machine behind a wall that
// lets nothing through but the server, reached by others only through its relay.
class OnlyTheServerLink final : public INetLink {
public:
    OnlyTheServerLink(INetLink& inner, const NetAddress& server) : inner_(inner), server_(server) {}
    bool Send(const NetAddress& to, const void* bytes, int length) override {
        return !(to == server_) || inner_.Send(to, bytes, length);
    }
    int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) override {
        for (;;) {
            const int got = inner_.Receive(from, buffer, capacity, receivedAt);
            if (got <= 0 || *from == server_) return got;
        }
    }
    int GetLocalPort() const override { return inner_.GetLocalPort(); }

private:
    INetLink& inner_;
    NetAddress server_;
};

// The lobby and the games online as sessions bring them: the other machines are sessions of the
// test's own over real UDP sockets on this machine; online, the in-process room server plays the
// server's rooms and a loopback web server its list of them. This machine's player has the
// longest name Options allows.
struct CutTextsInASession : CutTexts {
    CTString savedServer;
    CUdpLink serverSocket;
    TestRoomServer server;
    int32_t looks = 0;

    void SetUp() override {
        CutTexts::SetUp();
        EndNetplay();
        savedServer = ReadServerUrl();
        RepositoryRootOverride() = Wide(root / "repository");
        ConnectRepositoryToCatalogue();
        // Built-in levels: the lobby shows the longest description of them all, and a pack's title
        // beside a co-operative level's mode.
        const std::filesystem::path built = FYQ_BUILD_DIR;
        LoadPacks({built / "levels", built / "packs/deepfield"});
        ASSERT_NE(Level(kLobbyLevelId), nullptr);
        ASSERT_NE(Level(kCoopLevelId), nullptr);
        g_Settings.userName = kLongestPlayerName;
    }
    void TearDown() override {
        EndNetplay();
        plat::SetFixedClock(false);
        Netplay().rendezvousOverride = CTString();
        Netplay().serverRegistersNoNames = false;
        ReadServerUrl() = savedServer;
        RepositoryRootOverride() = u"";
        CutTexts::TearDown();
    }
    // The in-process room server, found by the rendezvous look-up; it vouches for no name.
    void OpenRoomServer() {
        CTString error;
        ASSERT_TRUE(serverSocket.Open(0, error)) << Narrow(error);
        server.link = &serverSocket;
        server.randomState = 4242;
        CTString rendezvous;
        rendezvous.Format(u":%d", serverSocket.GetLocalPort());
        Netplay().rendezvousOverride = rendezvous;
        Netplay().serverRegistersNoNames = true;
    }
    NetAddress ServerAddress() const {
        return NetAddress{kLoopbackIp, static_cast<uint16_t>(serverSocket.GetLocalPort())};
    }
    // The menus' session work, the room server's and the other machines' (more), pass by pass,
    // until done() holds or twenty seconds pass.
    template <typename More, typename Done>
    bool Until(More more, Done done) {
        const auto deadline = fyqtest::HangGuardEnd();
        while (std::chrono::steady_clock::now() < deadline) {
            if (server.link) server.Pump();
            NetplayStatusTick();
            if (server.link) server.Pump();
            more(plat::TimeMs());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    template <typename Done>
    bool Until(Done done) {
        return Until([](uint32_t) {}, done);
    }
    // The screen showing now, at every size: each text its controller gave it read whole (its
    // lines in order) unless the screen may cut it, no cut it does not mean, nothing off the
    // window. A picture of each for a person to look at.
    void Look(const std::string& what, const std::vector<std::u16string>& mayCut = {}) {
        ++looks;
        CUIScreen* screen = dynamic_cast<CUIScreen*>(CurrentScreen());
        ASSERT_NE(screen, nullptr) << what;
        std::vector<std::u16string> whole;
        for (const std::u16string& text : screen == &LobbyScreen ? LobbyTexts() : RoomsTexts())
            if (!text.empty() && std::find(mayCut.begin(), mayCut.end(), text) == mayCut.end()) whole.push_back(text);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const WindowSize& size : kSizes) {
            for (const std::string& fault : Faults(Shown{"", nullptr, whole, mayCut}, size.width, size.height))
                ADD_FAILURE() << what << ", " << size.width << "x" << size.height << ": " << fault;
            screens_test::DrawPicture(*screen, size.width, size.height,
                                      name + "-" + std::to_string(looks) + "-" + std::to_string(size.width));
        }
    }
};

// This machine hosts on this network, and a member under the longest name joins: the lobby at
// every step up to the start. The clock stands still but where the test moves it, so that the
// host is caught while it measures the round trips.
TEST_F(CutTextsInASession, TheLobbyOfAGameHostedOnThisNetworkReadsWhole) {
    plat::SetFixedClock(true);
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_EQ(CurrentScreen(), &LobbyScreen);
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - nobody here yet");
    Look("a host alone");

    fyqtest::MachineBeside other;
    ASSERT_NO_FATAL_FAILURE(other.Open(kOtherLongestName));
    CLockstep& member = *other.session;
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
    ASSERT_TRUE(Until([] { return LobbyScreen.seatLines.size() == 2; })) << "the member was never seated";
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start - choose a level");
    Look("a host and a member, no level chosen");

    // The level as the level select chooses it for the room.
    CLevelObject* level = Level(kLobbyLevelId);
    ChooseRoomLevel(level->number);
    ASSERT_EQ(FrontEndState, kStateLobby);
    EXPECT_EQ(LobbyScreen.startLabel, u"Start - waiting for " + std::u16string(kOtherLongestName));
    EXPECT_EQ(Narrow(LobbyScreen.levelNote), "Somebody here is fetching your copy of it");
    Look("a host waiting for a member who lacks the level");

    member.SetLevelOutOfReach(true);
    const std::u16string cannot = std::u16string(kOtherLongestName) + u" could not fetch your copy of it";
    ASSERT_TRUE(Until([&] { return LobbyScreen.levelNote == cannot; })) << Narrow(LobbyScreen.levelNote);
    Look("a host whose member could not fetch the level");

    // The member has the level and is ready, but has answered nothing of the host's yet: no round
    // trip is known, and the clock does not reach the time the host starts without one.
    member.SetLevelHashes({LevelEntryHash(level)});
    member.SetLevelOutOfReach(false);
    member.SetReady(true);
    ASSERT_TRUE(Until([] { return LobbyScreen.startLabel == u"Start - measuring the round trips"; }))
        << Narrow(LobbyScreen.startLabel);
    Look("a host measuring the round trips");

    // A second later the member hears the host's word of the level (which takes its ready back)
    // and answers it ready again: the round trip is known.
    plat::AdvanceFixedClock(1000 * 1000000LL);
    ASSERT_TRUE(Until([&member](uint32_t now) { member.Tick(now); }, [&member] { return member.HasLevel(); }));
    member.SetReady(true);
    ASSERT_TRUE(Until([] { return LobbyScreen.startEnabled; })) << Narrow(LobbyScreen.startLabel);
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Start");
    Look("a host free to start");
    member.LeaveSession();
}

// This machine joins a host of the longest name on this network: the lobby while joining, seated,
// with the level here, ready, and with each thing that can become of a level it lacks.
TEST_F(CutTextsInASession, TheLobbyOfAGameJoinedOnThisNetworkReadsWhole) {
    fyqtest::MachineBeside other;
    ASSERT_NO_FATAL_FAILURE(other.Open(kOtherLongestName));
    CLockstep& host = *other.session;
    host.Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
    CTString error;
    ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(other.link.GetLocalPort())}, error))
        << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_EQ(CurrentScreen(), &LobbyScreen);
    EXPECT_EQ(Narrow(LobbyScreen.subtitle), "Joining");
    Look("a member joining");

    const auto hostPass = [&host](uint32_t now) { host.Tick(now); };
    ASSERT_TRUE(Until(hostPass, [] { return LobbyScreen.seatLines.size() == 2; })) << "this machine was never seated";
    EXPECT_EQ(LobbyScreen.subtitle, std::u16string(kOtherLongestName) + u"'s game, on this network.");
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready - waiting for a level");
    Look("a member seated, no level chosen");

    CLevelObject* level = Level(kCoopLevelId);
    const CTString packId = TheCatalogue().PackAt(level->pack).id;
    host.SetLevel(packId, level->id, LevelEntryHash(level), std::string());
    ASSERT_TRUE(Until(hostPass, [] { return LobbyScreen.startLabel == u"Ready"; })) << Narrow(LobbyScreen.startLabel);
    Look("a member who has the level");
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyStart));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Not ready");
    Look("a member ready");

    // Levels this machine lacks, each of a revision and a hash of its own: one the host names no
    // copy of, one whose server cannot be reached, and one whose server never answers.
    plat::net::TcpListener silent;
    ASSERT_TRUE(silent.Listen(4));
    const struct {
        const char* what;
        std::string revision;
        CTString server;
        const char16_t* note;  // how the note starts
        const char16_t* start;
    } lacked[] = {
        {"a level of no copy", "", ServerUrl(), u"The host's copy of it is not in the repository",
         u"Ready - the level could not be fetched"},
        {"a level whose copy cannot be had", std::string(64, 'd'), fyqtest::ClosedServerUrl(),
         u"The host's copy could not be fetched: ", u"Ready - the level could not be fetched"},
        {"a level whose copy is on its way", std::string(64, 'e'), UrlOf(silent.Port()), u"Fetching the host's copy",
         u"Ready - fetching the level"},
    };
    uint32_t hash = 0x5EC0DE00;
    for (const auto& c : lacked) {
        ReadServerUrl() = c.server;
        host.SetLevel(packId, CTString(u"vault"), ++hash, c.revision);
        const std::u16string note = c.note;
        ASSERT_TRUE(Until(hostPass, [&] { return LobbyScreen.levelNote.rfind(note, 0) == 0; }))
            << c.what << ": " << Narrow(LobbyScreen.levelNote);
        EXPECT_EQ(LobbyScreen.startLabel, std::u16string(c.start)) << c.what;
        Look(std::string("a member lacking ") + c.what);
    }
    host.LeaveSession();
}

// This machine hosts on this network, and its level is spoilt between the choosing and the start:
// the start fails with the loader's cause, and back on the multiplayer menu the reason reads whole.
TEST_F(CutTextsInASession, WhyAHostedLevelFailedAtItsStartReadsWhole) {
    // The minimal pack's level, in a folder of the test's own, so that it can be spoilt.
    const std::filesystem::path pack = root / "packs/minimal";
    std::filesystem::create_directories(pack.parent_path());
    std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack, std::filesystem::copy_options::recursive);
    LoadPacks({pack});
    CLevelObject* level = Level(u"tiny");
    ASSERT_NE(level, nullptr);
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 2, 0, false, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    fyqtest::MachineBeside other;
    ASSERT_NO_FATAL_FAILURE(other.Open(kOtherLongestName));
    CLockstep& member = *other.session;
    member.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
    const auto memberPass = [&member](uint32_t now) { member.Tick(now); };
    ASSERT_TRUE(Until(memberPass, [] { return LobbyScreen.seatLines.size() == 2; })) << "the member was never seated";
    ChooseRoomLevel(level->number);
    ASSERT_TRUE(Until(memberPass, [&member] { return member.HasLevel(); })) << "the member never heard of the level";
    member.SetLevelHashes({LevelEntryHash(level)});
    member.SetReady(true);
    ASSERT_TRUE(Until(memberPass, [] { return LobbyScreen.startEnabled; })) << Narrow(LobbyScreen.startLabel);

    WriteText(pack / "tiny.fyq.json", "{ x: 1 }\n");
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyStart));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    ASSERT_TRUE(Until(memberPass, [] { return FrontEndState == kStateMultiplayer; })) << "the round never started";
    // The loader's cause names the level's file: a path wider than the slab goes on under itself.
    const std::u16string reason(MultiplayerNotice.View());
    EXPECT_EQ(reason.rfind(u"The level could not be loaded: ", 0), 0u) << Narrow(reason);
    EXPECT_NE(reason.find(u"tiny.fyq.json: parse error at line 1, column 3"), std::u16string::npos) << Narrow(reason);
    const auto unbroken = [](std::u16string text) {
        text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
        return Upper(text);
    };
    ASSERT_EQ(CurrentScreen(), &MultiplayerMenuScreen);
    for (const WindowSize& size : kSizes) {
        for (const std::string& fault : Faults(Shown{"", nullptr, {}, {}}, size.width, size.height))
            ADD_FAILURE() << size.width << "x" << size.height << ": " << fault;
        PlacedTextSink sink;
        MultiplayerMenuScreen.Render(UIKit(sink, PixelRect{0, 0, size.width, size.height}));
        EXPECT_NE(unbroken(sink.Words()).find(unbroken(reason)), std::u16string::npos)
            << size.width << "x" << size.height << ": not whole: " << Narrow(sink.Words());
        screens_test::DrawPicture(MultiplayerMenuScreen, size.width, size.height,
                                  "hosted-level-failed-" + std::to_string(size.width));
    }
    member.LeaveSession();
}

// This machine hosts a room online, and a member under the longest name joins it: the server
// vouches for neither name, so both stand in brackets, and the note says what they mean.
TEST_F(CutTextsInASession, TheLobbyOfARoomHostedOnlineReadsWhole) {
    ASSERT_NO_FATAL_FAILURE(OpenRoomServer());
    CTString error;
    ASSERT_TRUE(HostGame(nullptr, 4, 0, true, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_EQ(CurrentScreen(), &LobbyScreen);
    Look("a host finding the server");
    ASSERT_TRUE(Until([] { return !LobbyScreen.code.empty(); })) << Narrow(LobbyScreen.subtitle);
    EXPECT_EQ(LobbyScreen.seatLines.at(0).name, Bracketed(kLongestPlayerName));
    Look("a host alone in its room");

    fyqtest::RoomMachine other;
    ASSERT_NO_FATAL_FAILURE(other.Open(kOtherLongestName));
    other.EnterRoom(ServerAddress(), Netplay().room->roomCode);
    CLockstep& guest = *other.session;
    const auto guestPass = [&other](uint32_t now) { other.Pass(now); };
    ASSERT_TRUE(Until(guestPass, [] { return LobbyScreen.seatLines.size() == 2 && !LobbyScreen.notes.empty(); }))
        << "the member was never seated";
    EXPECT_EQ(LobbyScreen.seatLines[1].name, Bracketed(kOtherLongestName));
    Look("a host and a member under unregistered names");

    ChooseRoomLevel(Level(kLobbyLevelId)->number);
    EXPECT_EQ(LobbyScreen.startLabel, u"Start - waiting for " + Bracketed(kOtherLongestName));
    Look("a host waiting for a member under an unregistered name");

    ASSERT_TRUE(Until(guestPass, [&guest] { return guest.HasLevel(); })) << "the member never heard of the level";
    guest.SetLevelHashes({LevelEntryHash(Level(kLobbyLevelId))});
    guest.SetReady(true);
    ASSERT_TRUE(Until(guestPass, [] { return LobbyScreen.startEnabled; })) << Narrow(LobbyScreen.startLabel);
    Look("a host free to start its room");
    guest.LeaveSession();
}

// This machine joins by its code the room of a host under the longest name.
TEST_F(CutTextsInASession, TheLobbyOfARoomJoinedOnlineReadsWhole) {
    ASSERT_NO_FATAL_FAILURE(OpenRoomServer());
    fyqtest::RoomMachine other;
    ASSERT_NO_FATAL_FAILURE(other.Open(kOtherLongestName));
    other.HostRoom(ServerAddress(), 77);
    CLockstep& host = *other.session;
    const auto hostPass = [&other](uint32_t now) { other.Pass(now); };
    ASSERT_TRUE(Until(hostPass, [&other] { return other.InRoom(); }));

    CTString error;
    ASSERT_TRUE(JoinByCode(other.room->roomCode, error)) << Narrow(error);
    SetFrontEndState(kStateLobby);
    ASSERT_EQ(CurrentScreen(), &LobbyScreen);
    Look("a member looking for the room");
    ASSERT_TRUE(Until(hostPass, [] { return LobbyScreen.seatLines.size() == 2; })) << Narrow(LobbyScreen.subtitle);
    EXPECT_EQ(LobbyScreen.subtitle, Bracketed(kOtherLongestName) + u"'s game, online.");
    Look("a member seated in a room whose host's name is unregistered");

    CLevelObject* level = Level(kCoopLevelId);
    host.SetLevel(TheCatalogue().PackAt(level->pack).id, level->id, LevelEntryHash(level), std::string());
    ASSERT_TRUE(Until(hostPass, [] { return LobbyScreen.startLabel == u"Ready"; })) << Narrow(LobbyScreen.startLabel);
    Look("a member of a room who has the level");

    // The host falls silent, its room left open: the lobby says so beside all else it shows.
    plat::SetFixedClock(true);
    ASSERT_TRUE(Until([](uint32_t) { plat::AdvanceFixedClock(250 * 1000000LL); },
                      [] { return !LobbyScreen.notes.empty() && LobbyScreen.notes[0].rfind(u"Nothing has come", 0) == 0; }))
        << "the lobby never said the host had fallen silent";
    Look("a member of a room whose host has fallen silent");
    plat::SetFixedClock(false);
    host.LeaveSession();
}

// The games online with a room in every state the list shows: open and measured direct, in a round
// with a level not here and reached only through the relay, gone since the list was made, filled
// since, full, full in a round, of another build, of no name and no level yet. Each room that can
// be joined is looked at as the focus comes to it (the estimate by way of the server) and once
// resting on it has measured the way.
TEST_F(CutTextsInASession, TheGamesOnlineReadEveryRoomWhole) {
    ASSERT_NO_FATAL_FAILURE(OpenRoomServer());
    // Hosts at the room server: one reached straight, one behind a wall that lets only the server
    // through, and one whose room fills up.
    fyqtest::RoomMachine direct, relayed, filled;
    ASSERT_NO_FATAL_FAILURE(direct.Open(kLongestOnlineName));
    ASSERT_NO_FATAL_FAILURE(relayed.Open(kOtherLongestName, [this](INetLink& socket) {
        return std::make_unique<OnlyTheServerLink>(socket, ServerAddress());
    }));
    ASSERT_NO_FATAL_FAILURE(filled.Open(u"Constantine"));
    fyqtest::RoomMachine* const hosts[] = {&direct, &relayed, &filled};
    uint64_t nonce = 70;
    for (fyqtest::RoomMachine* other : hosts) other->HostRoom(ServerAddress(), ++nonce);
    const auto hostsPass = [&hosts](uint32_t now) {
        for (fyqtest::RoomMachine* other : hosts) other->Pass(now);
    };
    const auto inRoom = [](const fyqtest::RoomMachine* other) { return other->InRoom(); };
    ASSERT_TRUE(Until(hostsPass, [&] { return std::all_of(std::begin(hosts), std::end(hosts), inRoom); }))
        << "the hosts never had their rooms";
    // The third room has filled since the list was made: the server lets nobody more in.
    for (TestRoom& room : server.rooms)
        if (room.code == filled.Code()) room.seats = 1;

    const std::string build = Narrow(FormatVersion(BuildVersion()));
    const auto room = [&build](const std::string& code, const std::string& host, bool vouched, const std::string& level,
                               uint32_t levelHash, int players, int seats, bool inRound, const std::string& of,
                               int hostTrip) {
        return "{\"code\":\"" + code + "\",\"host\":\"" + host +
               "\",\"host_verified\":" + (vouched ? "true" : "false") +
               ",\"level\":\"" + level + "\",\"level_hash\":" + std::to_string(levelHash) +
               ",\"players\":" + std::to_string(players) + ",\"seats\":" + std::to_string(seats) +
               ",\"in_round\":" + (inRound ? "true" : "false") + ",\"build\":\"" + (of.empty() ? build : of) +
               "\",\"host_rtt_ms\":" + std::to_string(hostTrip) + "}";
    };
    // A host far away makes the estimate five digits long, as a slow server makes it three: the
    // list's column and the panel's figure read it whole either way.
    const std::string rooms = "{\"rooms\":[" +
        room(direct.Code(), Narrow(kLongestOnlineName), true, "Rock Garden", 0, 1, 4, false, "", 9) + "," +
        room(relayed.Code(), Narrow(kOtherLongestName), false, "Coolant Run", 0x12345678, 2, 4, true, "", 60000) + "," +
        room(filled.Code(), "Constantine", true, "Escapement", 0, 1, 4, false, "", 1500) + "," +
        room("GONE7", "", false, "", 0, 1, 8, false, "", 60000) + "," +
        room("FULLA", "Robin", true, "Debris Field", 0, 4, 4, false, "", 9) + "," +
        room("FULLB", "Sam", true, "Debris Field", 0, 2, 2, true, "", 60000) + "," +
        room("OLDER", "Jo", true, "Overgrowth", 0, 1, 4, false, "65535.65535.65535.65535", 9) + "]}";
    TestHttpServer http;
    http.SetRoute("/api/v1/rooms", 200, rooms);
    ASSERT_TRUE(http.Start());
    ReadServerUrl() = UrlOf(http.Port());

    SetFrontEndState(kStateOnlineGames);
    ASSERT_EQ(CurrentScreen(), &RoomsScreen);
    const auto listPass = [&](uint32_t now) {
        hostsPass(now);
        PollOnlineConnectAt(now);
    };
    ASSERT_TRUE(Until(listPass, [] { return RoomsScreen.lines.size() == 7 && !RoomsFlow().serverAddresses.empty(); }))
        << Narrow(RoomsScreen.emptyText);
    // A host's name in the list's narrow column may be cut: the panel of the room the focus rests
    // on reads it whole.
    const std::vector<std::u16string> longNames = {kLongestOnlineName, kOtherLongestName};
    // What resting on each room that can be joined comes to.
    const std::map<std::string, std::string> rested = {
        {direct.Code(), "Direct"}, {relayed.Code(), "Relayed"}, {filled.Code(), "Full"}, {"GONE7", "Closed"}};
    std::set<std::string> seen;
    for (size_t k = 0; k < rested.size(); ++k) {
        const RoomListItem* line = FocusedRoomListing();
        ASSERT_NE(line, nullptr);
        const std::string code = Narrow(line->code);
        ASSERT_EQ(rested.count(code), 1u) << code << " has the focus";
        seen.insert(code);
        Look("the focus come to room " + code, longNames);
        const std::u16string word = plat::Utf8ToUtf16(rested.at(code));
        ASSERT_TRUE(Until(listPass, [&] {
            const RoomListItem* now = FocusedRoomListing();
            return now != nullptr && now->tripNote == word;
        })) << code << ": " << Narrow(FocusedRoomListing() ? FocusedRoomListing()->tripNote : u"");
        Look("resting on room " + code, longNames);
        HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(40));
    }
    EXPECT_EQ(seen.size(), rested.size()) << "each room that can be joined had the focus once";
    for (fyqtest::RoomMachine* other : hosts) other->session->LeaveSession();
    http.Stop();
}

// Ten rooms that can be joined and three that cannot (two full, one of another build) in the
// smallest window: the count says 13, and every room can be seen, by the keys (down past the last
// room the focus can land on scrolls the list on), by the mouse wheel as the window hands it to
// the game, and by the page keys; the list stays where the wheel left it as it is fetched again.
TEST_F(CutTextsInASession, EveryListedRoomCanBeSeenAt640x480) {
    const std::string build = Narrow(FormatVersion(BuildVersion()));
    std::vector<std::string> hosts;
    std::string rooms = "{\"rooms\":[";
    const auto add = [&](const std::string& host, int players, int seats, bool inRound, const std::string& of) {
        rooms += (hosts.empty() ? "" : ",") + std::string("{\"code\":\"C") + std::to_string(hosts.size()) +
                 "\",\"host\":\"" + host + "\",\"host_verified\":true,\"level\":\"Rock Garden\",\"players\":" +
                 std::to_string(players) + ",\"seats\":" + std::to_string(seats) +
                 ",\"in_round\":" + (inRound ? "true" : "false") + ",\"build\":\"" + of + "\"}";
        hosts.push_back(host);
    };
    for (int i = 1; i <= 10; ++i) add("Room " + std::to_string(i), 1, 4, false, build);
    add("Full One", 4, 4, false, build);
    add("Full Two", 2, 2, true, build);
    add("Old Build", 1, 4, false, "1.1.100.0");
    rooms += "]}";
    TestHttpServer http;
    http.SetRoute("/api/v1/rooms", 200, rooms);
    ASSERT_TRUE(http.Start());
    ReadServerUrl() = UrlOf(http.Port());
    Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
    const auto poll = [](uint32_t now) { PollOnlineConnectAt(now); };
    const auto open = [&] {
        SetFrontEndState(kStateOnlineGames);
        ASSERT_EQ(CurrentScreen(), &RoomsScreen);
        ASSERT_TRUE(Until(poll, [] { return RoomsScreen.lines.size() == 13; })) << Narrow(RoomsScreen.emptyText);
        EXPECT_EQ(Narrow(RoomsScreen.countLine), "13 rooms");
    };
    // The hosts of the rooms drawn at 640x480, added to those seen before.
    const auto look = [&hosts](std::set<std::string>& seen) {
        PlacedTextSink sink;
        RoomsScreen.Render(UIKit(sink, PixelRect{0, 0, kWidth, kHeight}));
        const std::u16string words = sink.Words();
        for (const std::string& host : hosts)
            if (words.find(Upper(plat::Utf8ToUtf16(host))) != std::u16string::npos) seen.insert(host);
    };
    const std::set<std::string> all(hosts.begin(), hosts.end());

    ASSERT_NO_FATAL_FAILURE(open());
    std::set<std::string> byKeys;
    for (int press = 0; press < 40; ++press) {
        look(byKeys);
        const RoomListItem* line = FocusedRoomListing();
        if (RoomsScreen.FocusedWidget() == nullptr || RoomsScreen.FindLine(RoomsScreen.FocusedWidget()->id) == nullptr)
            break;  // down has gone on past the list
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->joinable) << "the focus landed on " << Narrow(line->host);
        HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(40));
    }
    EXPECT_EQ(byKeys, all) << "seen by the keys";
    screens_test::DrawPicture(RoomsScreen, kWidth, kHeight, "rooms-out-of-reach-keys");

    // Again, by the wheel over the list; the focus stays on the first room.
    SetFrontEndState(kStateMultiplayer);
    ASSERT_NO_FATAL_FAILURE(open());
    std::set<std::string> byWheel;
    const int32_t x = 200 * kWidth / 1024, y = 300 * kWidth / 1024;  // over the list at 640x480
    for (int notch = 0; notch < 10 && byWheel != all; ++notch) {
        look(byWheel);
        FrontEnd().Wheel(x, y, -1);
    }
    look(byWheel);
    EXPECT_EQ(byWheel, all) << "seen by the wheel";
    screens_test::DrawPicture(RoomsScreen, kWidth, kHeight, "rooms-out-of-reach-wheel");
    // The list is fetched again and its rows refreshed: it stays where the wheel left it.
    const int asked = http.RequestCountOf("/api/v1/rooms");
    ASSERT_TRUE(Until([](uint32_t) { PollOnlineConnectAt(RoomsFlow().fetchStarted + kRoomListRefetchMs); },
                      [&http, asked] { return http.RequestCountOf("/api/v1/rooms") > asked && !RoomsFlow().fetchRunning; }));
    PollOnlineConnectAt(RoomsFlow().lastBuild + kRoomsRebuildMs);
    std::set<std::string> afterFetch;
    look(afterFetch);
    EXPECT_EQ(afterFetch.count("Old Build"), 1u) << "the list went back to the focus as it was fetched again";
    // And the wheel takes it back up.
    for (int notch = 0; notch < 10; ++notch) FrontEnd().Wheel(x, y, 1);
    std::set<std::string> top;
    look(top);
    EXPECT_EQ(top.count("Room 1"), 1u);

    // And by the page keys, wherever the focus is (a list of no room to join leaves it below).
    SetFrontEndState(kStateMultiplayer);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(RoomsScreen.Focus(kRoomsJoinByCode));
    std::set<std::string> byPages;
    for (int page = 0; page < 4 && byPages != all; ++page) {
        look(byPages);
        HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(34));
    }
    look(byPages);
    EXPECT_EQ(byPages, all) << "seen by the page keys";
    EXPECT_EQ(RoomsScreen.FocusedWidget()->id, kRoomsJoinByCode) << "the page keys scroll, and leave the focus";
    for (int page = 0; page < 4; ++page) HandleScreenOutcome(&RoomsScreen, RoomsScreen.KeyDown(33));
    std::set<std::string> back;
    look(back);
    EXPECT_EQ(back.count("Room 1"), 1u);
    http.Stop();
}

}  // namespace cut_texts_test

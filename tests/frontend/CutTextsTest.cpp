// Every screen as the flow builds it, drawn in the smallest window (640x480) with the longest texts
// it can be given: the longest names, notices and the causes of failures. A text the screen cuts
// ("...") is a fault unless it is one the screen means to cut (titles and lists from packs and
// servers that could be any length); a text that runs off the window is one too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "frontend/CaptureScreens.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/OptionsController.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/LockstepWire.h"
#include "net/NetplayPolling.h"
#include "screens/ScreenTestSupport.h"
#include "screens/SlabMenuScreen.h"
#include "support/DrawnWords.h"
#include "ui/UIKit.h"

namespace cut_texts_test {

using namespace flow_test;

constexpr int32_t kWidth = 640, kHeight = 480;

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
    };
    std::vector<Placed> placed;
    void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void DrawText(const FontAtlas& face, int32_t x, int32_t y, std::u16string_view text, uint32_t) override {
        placed.push_back({std::u16string(text), x, y, x + face.MeasureText(text)});
    }
    // As a player reads it: texts drawn a letter at a time joined where they touch, in capitals.
    std::u16string Words() const {
        std::u16string all;
        int32_t lastTop = -1, lastRight = 0;
        for (const Placed& p : placed) {
            const bool joins = p.top == lastTop && p.left >= lastRight - 1 && p.left <= lastRight + 2;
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
    static std::vector<std::string> Faults(const Shown& shown) {
        IUIOverlay* overlay = CaptureOverlayScreen ? CaptureOverlayScreen : CurrentScreen();
        auto* screen = dynamic_cast<CUIScreen*>(overlay);
        if (screen == nullptr) return {"no screen shows"};
        PlacedTextSink sink;
        screen->Render(UIKit(sink, PixelRect{0, 0, kWidth, kHeight}));
        const std::u16string words = sink.Words();
        std::vector<std::string> faults;
        for (size_t at = words.find(u"..."); at != std::u16string::npos; at = words.find(u"...", at + 3)) {
            if (MeantCut(words, at, shown.mayCut)) continue;
            const size_t from = words.rfind(u' ', at > 24 ? at - 24 : 0);
            faults.push_back("cut: " + Narrow(words.substr(from == std::u16string::npos ? 0 : from, at + 3 - from)));
        }
        for (const PlacedTextSink::Placed& p : sink.placed)
            if (p.left < 0 || p.right > kWidth) faults.push_back("off the window: " + Narrow(p.text));
        for (const std::u16string& text : shown.whole)
            if (words.find(Upper(text)) == std::u16string::npos) faults.push_back("not whole: " + Narrow(text));
        if (!faults.empty()) faults.push_back("drawn: " + Narrow(words));
        return faults;
    }
};

// The screens the capture mode draws, each with the sample it pictures.
TEST_F(CutTexts, EveryScreenDrawsItsSampleUncutAt640x480) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}})});
    // The samples' team of three names beside a time, and the server's address beside the name.
    const std::vector<std::u16string> mayCut = {u"Constantine, Bartholomew, Wilhelmina + 1", u"play.quorvane.example"};
    for (const char16_t* name : {u"main", u"levels", u"records", u"scores", u"worldscores", u"result", u"kit", u"options",
                                 u"controls", u"about", u"update", u"multiplayer", u"join", u"identity", u"rooms", u"lobby",
                                 u"library"}) {
        ShowCaptureScreen(CTString(name), 0);
        for (const std::string& fault : Faults(Shown{"", nullptr, {}, mayCut})) ADD_FAILURE() << Narrow(name) << ": " << fault;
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

}  // namespace cut_texts_test

// A drum the world puts on its waste collector is home before anyone flies, and every run of its
// level would be over at its first step, timed 0.0 s. The world puts a drum by its lug (its anchor)
// and asks whether its middle lies on a collector: a level is refused in words, and no run flown,
// when a drum it can start a run with stands there, or would grow back there, put as the world
// puts it; a race's extra drums, spaced round the first start, are put where none is home; and a
// run timed at nought however its drum got home is kept nowhere: not on the table, not as a ghost,
// not in the outbox for the world's table. The game runs in a child process with folders of its
// own, the level named on its command line, and flies through its real loop; its files are read
// once it has ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "foundation/JsonLayer.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/RunOverScreen.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/FileBytes.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/JsonFile.h"
#include "support/ScratchPack.h"
#include "world/TextSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace drum_placed_home_test {

namespace fs = std::filesystem;

constexpr int32_t kVkEscape = 27;
// The steps a run is watched for before what its world holds is told: no run here ends sooner
// unless a drum starts home.
constexpr uint32_t kStepsWatched = 40;
// The steps a run played on is flown at most: a drum home at the start has gone in long before.
constexpr uint32_t kStepsPlayedOn = 400;

constexpr char kRefusal[] = " starts a drum on its waste collector, so every run of it would be over before it began";

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Words(std::u16string_view text) { return plat::Utf16ToUtf8(text); }

// Each drum of the run: its middle, its state and the step its delivery began (-1 for none).
std::string DrumsOfTheRun() {
    std::ostringstream text;
    text << g_RunRoster.ItemCount();
    for (int32_t i = 0; i < g_RunRoster.ItemCount(); ++i) {
        const CTowObject* drum = g_RunRoster.ItemAt(i);
        text << " " << drum->x << " " << drum->y << " " << drum->state << " " << drum->deliveredAtStep;
    }
    return text.str();
}

std::string BannerWords() {
    std::string words;
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next)
        if (auto* sprite = dynamic_cast<CTextSprite*>(o)) words += "[" + Words(sprite->text.View()) + "]";
    return words;
}

// The player: what refused the level is printed (NOTICE); a run's drums once it has flown its
// watched steps or ended (FLOWN), then the game is closed, unless FYQ_DRUM_PLAY_ON asks for the
// banner's words at the run's end (BANNER) and the result screen (RESULT) too. A run that paused itself (a frame
// that stalled on a busy machine) is resumed with Esc, as a player resumes it.
class Player : public fyqtest::ForwardingFrontEnd {
public:
    explicit Player(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void ShowNotice(int32_t state, const CTString& text) override {
        real_.ShowNotice(state, text);
        Say("NOTICE [" + Words(text.View()) + "]");
        PostCloseMessage();
    }
    void PollPad() override {
        real_.PollPad();
        if (InPlay && RunPaused && !resuming_) plat::PostKeyDown(kVkEscape);
        resuming_ = InPlay && RunPaused;
    }
    IUIOverlay* UpdateHud() override {
        IUIOverlay* hud = real_.UpdateHud();
        const bool ended = FrontEndState == kStateBanner;
        if (!told_ && (ended || (FrontEndState == kStateFlying && g_World.GetStep() >= kStepsWatched))) {
            told_ = true;
            Say("FLOWN " + std::to_string(g_World.GetStep()) + " " + DrumsOfTheRun());
            if (!std::getenv("FYQ_DRUM_PLAY_ON")) PostCloseMessage();
        }
        // A run played on that has not ended once a drum home at the start would have gone in (a
        // team's other drums still out) is closed.
        if (FrontEndState == kStateFlying && g_World.GetStep() >= kStepsPlayedOn) PostCloseMessage();
        if (ended && !bannerTold_) {
            bannerTold_ = true;
            Say("BANNER " + BannerWords());
        }
        return hud;
    }
    void Tick() override {
        real_.Tick();
        if (FrontEndState != kStateResult || done_) return;
        done_ = true;
        Say("RESULT [" + Words(RunOverScreen.headline) + "] [" + Words(RunOverScreen.timeText) + "] [" +
            Words(RunOverScreen.detail) + "]");
        PostCloseMessage();
    }

private:
    bool resuming_ = false;
    bool told_ = false;
    bool bannerTold_ = false;
    bool done_ = false;
};

TEST(DrumPlacedHomeChild, DISABLED_FliesALevel) {
    const char* level = std::getenv("FYQ_DRUM_LEVEL");
    ASSERT_TRUE(level) << "started by the DrumPlacedHome tests only";
    ConnectTheGame();
    static Player player(FrontEnd());
    SetFrontEnd(&player);
    const char* players = std::getenv("FYQ_DRUM_PLAYERS");
    const int code = fyqtest::RunTheGame({"quorvane", "--data", FYQ_BUILD_DIR, "--level", level, "--players",
                                          players ? players : "1", "--server",
                                          plat::Utf16ToUtf8(fyqtest::ClosedServerUrl().View())});
    _exit(code == 0 && !::testing::Test::HasFailure() ? 0 : 1);
}

std::string Dump(const JsonDocument& document) { return document.dump(2); }

// The built first pack's tileset with its drum objects changed or added by change.
template <typename Change>
void ChangeTileset(const fs::path& pack, Change change) {
    JsonDocument tileset = fyqtest::ReadJsonFile(pack / "classic.tiles.json");
    JsonDocument drum;
    for (const JsonDocument& object : tileset["objects"])
        if (object.value("name", "") == "drum") drum = object;
    ASSERT_FALSE(drum.is_null()) << "the built tileset has no drum";
    change(tileset["objects"], drum);
    ASSERT_TRUE(fyqtest::WriteBytes((pack / "classic.tiles.json").string(), Dump(tileset)));
}

// A drum entity at (x, y) with the members given.
std::string DrumAt(int x, int y, const std::string& members = "") {
    return R"({"type": "drum", "pos": [)" + std::to_string(x) + ", " + std::to_string(y) + "]" +
           (members.empty() ? "" : ", " + members) + "}";
}

// The built corridor (a race whose two lanes come out at one collector, cells 33 and 34 of rows 8
// and 9) as level id: its ship at the top right, then the drums and things given, in the mode
// given, and with a drum-start cell above the collector when asked.
std::string Corridor(const std::string& id, const std::string& drums, const std::string& mode = "",
                     bool drumStartAbove = false) {
    JsonDocument level = fyqtest::ReadJsonFile(fs::path(FYQ_BUILD_DIR) / "levels" / "corridor.fyq.json");
    level["id"] = id;
    level["name"] = id;
    const std::string entities = R"({"type": "ship", "pos": [2144, 288]})" + (drums.empty() ? "" : ", " + drums);
    std::string message;
    JsonDocument list;
    EXPECT_TRUE(ParseJsonText("[" + entities + "]", list, message)) << entities << ": " << message;
    level["entities"] = list;
    if (!mode.empty()) level["mode"] = mode;
    if (drumStartAbove) {
        // The first drum-start cell is the start: the corridor's own are floor again.
        for (JsonDocument& row : level["grid"])
            for (JsonDocument& cell : row)
                if (cell == 30) cell = 4;
        level["grid"][7][33] = 30;
    }
    return Dump(level);
}

// The collector of the corridor.
bool OnTheCollector(double x, double y) { return x >= 2112 && x < 2240 && y >= 512 && y < 640; }

struct Drum {
    double x = 0.0;
    double y = 0.0;
    int32_t state = -1;
    int32_t deliveredAt = -1;
};

struct Flown {
    uint32_t step = 0;
    std::vector<Drum> drums;
};

Flown ReadFlown(const std::string& line) {
    Flown flown;
    std::istringstream in(line);
    size_t count = 0;
    in >> flown.step >> count;
    for (size_t i = 0; i < count && in; ++i) {
        Drum drum;
        in >> drum.x >> drum.y >> drum.state >> drum.deliveredAt;
        flown.drums.push_back(drum);
    }
    return flown;
}

struct DrumPlacedHome : ::testing::Test {
    fs::path folder;
    fs::path data;  // the game's own folder in the per-user data folder

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        folder = fyqtest::MakeScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = folder / "data" / "FYQ";
        fs::create_directories(folder / "cfg" / "FYQ");
        // A player with a name, whose finished runs go to the world's table.
        ASSERT_TRUE(
            fyqtest::WriteBytes((folder / "cfg" / "FYQ" / "settings.json").string(), "{\"User_Name\": \"Bea\"}\n"));
        const fs::path built = fs::path(FYQ_BUILD_DIR) / "levels";
        // A river running right, along the row of the collector's upper cells.
        const std::string river =
            R"({"type": "river", "pos": [2048, 544], "dir": 64, "length": 384, "width": 128, "speed": 0.8})";
        ASSERT_TRUE(fyqtest::MakeScratchPack(
            data / "packs" / "pads", built, "4c7e2a91-0b3d-4f68-9e15-6a2d8c0f3b71",
            {{"pad-left", Corridor("pad-left", DrumAt(2111, 544))},
             {"pad-lugged", Corridor("pad-lugged", DrumAt(2144, 504, R"("object": "lugged-drum")"))},
             {"pad-lug-on", Corridor("pad-lug-on", DrumAt(2144, 620, R"("object": "lugged-drum")"))},
             {"pad-player-two",
              Corridor("pad-player-two", DrumAt(288, 288) + ", " + DrumAt(2111, 544, R"("player": 1)"))},
             {"pad-second-item", Corridor("pad-second-item", DrumAt(288, 288) + ", " + DrumAt(2111, 544), "coop")},
             {"pad-short", Corridor("pad-short", DrumAt(2109, 544))},
             {"pad-spaced", Corridor("pad-spaced", DrumAt(2047, 544))},
             {"pad-river", Corridor("pad-river", DrumAt(2109, 544) + ", " + river)},
             {"pad-river-tilted",
              Corridor("pad-river-tilted",
                       DrumAt(2109, 504, R"("dir": 255, "object": "lugged-drum")") + ", " + river)}}));
        ASSERT_NO_FATAL_FAILURE(ChangeTileset(data / "packs" / "pads", [](JsonDocument& objects, JsonDocument drum) {
            drum["name"] = "lugged-drum";
            drum["anchor"] = JsonDocument::array({0, -40});
            objects.push_back(drum);
            JsonDocument river;
            std::string message;
            ASSERT_TRUE(ParseJsonText(R"({"name": "river", "src": [0, 0, 1, 1], "layer": "under", )"
                                      R"("flow": {"shape": "strip", "speed": 0.8, "grip": 4, "bank": 32}})",
                                      river, message));
            objects.push_back(river);
        }));
        // A pack whose drum hangs 40 px below its lug: a level without a drum of its own starts it
        // at the drum-start cell above the collector.
        ASSERT_TRUE(fyqtest::MakeScratchPack(data / "packs" / "lugged", built, "9a3f6d20-7c18-4b5e-a2d4-3e8b1f6c0a95",
                                             {{"pad-default", Corridor("pad-default", "", "", true)}}));
        ASSERT_NO_FATAL_FAILURE(ChangeTileset(data / "packs" / "lugged", [](JsonDocument& objects, JsonDocument) {
            for (JsonDocument& object : objects)
                if (object.value("name", "") == "drum") object["anchor"] = JsonDocument::array({0, -40});
        }));
    }

    // The game started on the level with the number of players, until it closes itself.
    std::string Play(const std::string& level, int players = 1, bool playOn = false) {
        std::vector<std::pair<std::string, std::string>> env = {{"FYQ_DRUM_LEVEL", level},
                                                                 {"FYQ_DRUM_PLAYERS", std::to_string(players)}};
        if (playOn) env.push_back({"FYQ_DRUM_PLAY_ON", "1"});
        const pid_t game =
            fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                fyqtest::OneDisabledTest("DrumPlacedHomeChild.DISABLED_FliesALevel"), env);
        const int code = fyqtest::WaitChild(game, fyqtest::HangGuardEnd());
        const std::string out = fyqtest::ReadAll((folder / "out.txt").string());
        EXPECT_EQ(code, 0) << level << " did not close as asked:\n"
                           << out << fyqtest::ReadAll((folder / "err.txt").string());
        return out;
    }

    // What the game kept of the level's runs: its runs on the table, its ghost files, and the runs
    // waiting in the outbox for the world's table (of any level flown in the folder).
    std::vector<std::string> Kept(const std::string& level) const {
        std::vector<std::string> kept;
        const fs::path scores = data / "scores.json";
        if (fs::exists(scores)) {
            const JsonDocument table = fyqtest::ReadJsonFile(scores);
            if (table.contains("levels"))
                for (const JsonDocument& entry : table["levels"])
                    if (entry.value("id", "") == level && entry.contains("scores"))
                        for (const JsonDocument& run : entry["scores"]) kept.push_back("table: " + run.dump());
        }
        for (const fs::path& where : {data / "ghosts" / level, data / "outbox"}) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(where, error))
                kept.push_back(where.filename().string() + ": " + entry.path().filename().string());
        }
        return kept;
    }
};

// Each drum a run can start with, put on the collector by the world though its level's point lies
// off it: the level's drum, a pack's drum hanging below its lug, the default start, a race's
// second player's drum, a co-operative level's second item; and a drum put off the collector that
// would grow back on it, where its lug was put. The built-in drum whose middle the world puts a
// pixel short of the collector flies.
TEST_F(DrumPlacedHome, ALevelWhoseDrumTheWorldPutsOnItsCollectorIsRefusedInWordsAndKeepsNoRun) {
    const struct {
        const char* what;
        const char* level;
        int players;
        bool refused;
    } cases[] = {
        {"the built-in drum a pixel left of the collector's cell", "pad-left", 1, true},
        {"a pack's drum lugged 40 px above its middle, put above the collector", "pad-lugged", 1, true},
        {"a pack's drum lugged on the collector's bottom row, its middle below: it would grow back there",
         "pad-lug-on", 1, true},
        {"the default start: a drum-start cell above the collector, the drum hanging below it", "pad-default", 1,
         true},
        {"a race's second player's own drum", "pad-player-two", 2, true},
        {"a co-operative level's second item", "pad-second-item", 1, true},
        {"the built-in drum put a pixel short of the collector", "pad-short", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A level that should be refused is played on to the result if it flies: whatever its run
        // leaves is then on the disk.
        const std::string out = Play(c.level, c.players, c.refused);
        if (c.refused) {
            EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "), "[" + std::string(c.level) + kRefusal + "]") << out;
            EXPECT_EQ(fyqtest::LineStarting(out, "FLOWN "), "(no FLOWN line)") << "a run was flown";
        } else {
            const Flown flown = ReadFlown(fyqtest::LineStarting(out, "FLOWN "));
            EXPECT_GE(flown.step, kStepsWatched) << out;
            ASSERT_EQ(flown.drums.size(), 1u) << out;
            EXPECT_EQ(flown.drums[0].state, kTowFree) << out;
            EXPECT_FALSE(OnTheCollector(flown.drums[0].x, flown.drums[0].y)) << out;
        }
        EXPECT_EQ(Kept(c.level), std::vector<std::string>{});
    }
}

// A race of more players than the level has drum starts spaces the others' drums round the first
// start, across its heading first: the spot one spacing to the right lies on the collector and is
// passed over, so no seat is home at the start and the run flies on.
TEST_F(DrumPlacedHome, ARacesExtraDrumsAreSpacedOffTheCollector) {
    for (const int players : {2, 3}) {
        SCOPED_TRACE(std::to_string(players) + " players");
        const std::string out = Play("pad-spaced", players);
        EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "), "(no NOTICE line)") << out;
        const Flown flown = ReadFlown(fyqtest::LineStarting(out, "FLOWN "));
        EXPECT_GE(flown.step, kStepsWatched) << "the run ended at once:\n" << out;
        ASSERT_EQ(flown.drums.size(), static_cast<size_t>(players)) << out;
        for (const Drum& drum : flown.drums) {
            EXPECT_EQ(drum.state, kTowFree) << out;
            EXPECT_FALSE(OnTheCollector(drum.x, drum.y)) << out;
        }
        EXPECT_EQ(Kept("pad-spaced"), std::vector<std::string>{});
    }
}

// A river carries the drum onto the collector, put just short of it, before a tenth of a second
// has passed: the run is over at once, timed 0.0 s. The player is told it is not kept, on the
// banner and on the result screen, and nothing of it is kept. The drum lugged 40 px above its
// middle and turned a step back stands 0.02 px short of the collector: the river brings it home
// at the run's first step; the built-in drum stands a pixel short, and comes home a few steps on.
TEST_F(DrumPlacedHome, ARunTimedAtNoughtIsToldNotKeptAndKeptNowhere) {
    const struct {
        const char* what;
        const char* level;
        int32_t firstStep;  // the steps in which the drum comes home
        int32_t lastStep;
    } cases[] = {
        {"home at the first step", "pad-river-tilted", 0, 0},
        {"home within the first tenth of a second", "pad-river", 1, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = Play(c.level, 1, true);
        EXPECT_EQ(fyqtest::LineStarting(out, "NOTICE "), "(no NOTICE line)") << out;
        const Flown flown = ReadFlown(fyqtest::LineStarting(out, "FLOWN "));
        ASSERT_EQ(flown.drums.size(), 1u) << out;
        EXPECT_GE(flown.drums[0].deliveredAt, c.firstStep) << out;
        EXPECT_LE(flown.drums[0].deliveredAt, c.lastStep) << out;
        EXPECT_EQ(fyqtest::LineStarting(out, "BANNER "),
                  "[FINISHED][0.0 SECONDS][NOT KEPT  -  THE DRUM WAS HOME AT ONCE]")
            << out;
        EXPECT_EQ(fyqtest::LineStarting(out, "RESULT "),
                  "[Delivered] [0.0s] [Not kept: the drum was home at once.]")
            << out;
        EXPECT_EQ(Kept(c.level), std::vector<std::string>{});
    }
}

}  // namespace drum_placed_home_test

// A level whose drum starts on its collector, as the world puts it there by its lug, would be home
// before anyone flew, every run of it 0.0 s: played from the level select it is refused in words
// that name it, and no run is flown.
// A best of 0.0 s a table kept from before reads as a level never flown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FlowTestSupport.h"
#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RecordsController.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/LevelSelectScreen.h"
#include "screens/RecordsScreen.h"
#include "support/ScreenMockups.h"
#include "world/World.h"

namespace {

using namespace flow_test;

constexpr char16_t kRefusal[] =
    u"That level could not be loaded: Tiny starts a drum on its waste collector, so every run of it would be over "
    u"before it began";

struct DrumOnItsCollector : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        plat::SetFixedClock(true);
        ResetFrontEndFlow();
        LevelSelectNotice.Empty();
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        StopBackdropRun();
        FocusedLevelId = CTString();
        LevelSelectNotice.Empty();
        plat::SetFixedClock(false);
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // The minimal pack (a corridor with the collector in the fourth cell of its third row) with
    // its drum's entity written as given, listed alone.
    void ListTiny(const std::string& name, const std::string& drum, const std::string& mode = "") {
        const std::filesystem::path pack = root / "packs" / name;
        std::filesystem::create_directories(pack.parent_path());
        std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack,
                              std::filesystem::copy_options::recursive);
        std::ifstream in(pack / "tiny.fyq.json", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string own = "{\n      \"type\": \"drum\",\n      \"pos\": [160, 160]\n    }";
        ASSERT_NE(text.find(own), std::string::npos);
        text.replace(text.find(own), own.size(), drum);
        if (!mode.empty()) text.replace(text.find("\"size\""), 0, mode + ", ");
        WriteText(pack / "tiny.fyq.json", text);
        LoadPacks({pack});
        ASSERT_NE(Level(u"tiny"), nullptr);
    }
    static std::vector<std::u16string> Lines(CUIScreen& screen) {
        fyqtest::Rendered drawn;
        fyqtest::Render(screen, {1280, 720}, drawn);
        return fyqtest::DrawnLines(drawn.sink);
    }
    static bool Has(const std::vector<std::u16string>& lines, std::u16string_view words) {
        for (const std::u16string& line : lines)
            if (line.find(words) != std::u16string::npos) return true;
        return false;
    }
};

TEST_F(DrumOnItsCollector, IsRefusedInWordsWhenPlayedAndNoRunIsFlown) {
    const struct {
        const char* what;
        const char* drum;
        const char* mode;
        bool refused;
    } cases[] = {
        {"the drum in the collector's middle", R"({"type": "drum", "pos": [288, 160]})", "", true},
        {"the drum on the collector's top left pixel", R"({"type": "drum", "pos": [256, 128]})", "", true},
        {"a co-operative level's second item on it",
         R"({"type": "drum", "pos": [160, 160]}, {"type": "drum", "pos": [300, 170]})", R"("mode": "coop")", true},
        // The world puts the drum's middle a pixel right of and below its lug.
        {"the drum's lug a pixel short of it, its middle on it", R"({"type": "drum", "pos": [255, 160]})", "", true},
        {"the drum's middle a pixel short of it", R"({"type": "drum", "pos": [254, 160]})", "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ListTiny("tiny-" + std::to_string(n++), c.drum, c.mode));
        SetFrontEndState(kStateLevelSelect);
        const int32_t number = Level(u"tiny")->number;
        PlayChosenLevel(number);
        if (!c.refused) {
            EXPECT_EQ(FrontEndState, kStateFlying);
            EXPECT_TRUE(LevelSelectNotice.IsEmpty());
            // Its first steps leave the drum where it stood.
            for (int32_t step = 0; step < 10; ++step) g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
            ASSERT_NE(g_RunRoster.LocalTowedObject(), nullptr);
            EXPECT_EQ(g_RunRoster.LocalTowedObject()->state, kTowFree) << "the drum was home at once";
            CloseLevel(0);
            continue;
        }
        EXPECT_EQ(FrontEndState, kStateLevelSelect);
        EXPECT_EQ(InPlay, 0) << "a run was started";
        EXPECT_EQ(LevelSelectNotice.View(), std::u16string_view(kRefusal));
        EXPECT_EQ(LevelSelectScreen.notice, kRefusal);
        EXPECT_EQ(LevelSelectScreen.FocusedLevel(), number) << "the player stays on the level refused";
        EXPECT_EQ(FindMergedScoreLevel(g_Settings.scores, TheCatalogue().ScoreKeyOf(Level(u"tiny"))), nullptr)
            << "the level went on this machine's table as played";
        LevelSelectNotice.Empty();
    }
}

TEST_F(DrumOnItsCollector, ABestOfNoughtKeptFromBeforeReadsNotFlown) {
    ASSERT_NO_FATAL_FAILURE(ListTiny("tiny", R"({"type": "drum", "pos": [288, 160]})"));
    AddRun(Level(u"tiny"), 0, 1000, u"Bea", false);
    RefreshBestScores();
    ASSERT_EQ(Level(u"tiny")->bestTime, 0u);

    SetFrontEndState(kStateLevelSelect);
    const LevelSelectItem* item = LevelSelectScreen.FindItem(Level(u"tiny")->number);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->best, u"");
    const std::vector<std::u16string> select = Lines(LevelSelectScreen);
    EXPECT_TRUE(Has(select, u"NOTFLOWN")) << "the level select does not call the level never flown";
    EXPECT_FALSE(Has(select, u"0.0s"));

    SetFrontEndState(kStateRecords);
    ASSERT_EQ(RecordsScreen.items.size(), 1u);
    EXPECT_EQ(RecordsScreen.items[0].yourBest, u"");
    EXPECT_EQ(RecordsScreen.items[0].sentence.rfind(u"Not flown yet.", 0), 0u)
        << plat::Utf16ToUtf8(RecordsScreen.items[0].sentence);
    EXPECT_FALSE(Has(Lines(RecordsScreen), u"0.0s"));
}

}  // namespace

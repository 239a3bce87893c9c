// A level whose drum starts on the collector is home at once: flown through the real loop, the run
// takes 0.0 s, the result calls it a new best, and the level select and the records show that
// best as 0.0s, not as a level never flown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FlowTestSupport.h"
#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RecordsController.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/LevelSelectScreen.h"
#include "screens/RecordsScreen.h"
#include "screens/RunOverScreen.h"
#include "support/ScreenMockups.h"

namespace {

using namespace flow_test;

// Plants a copy of the minimal pack under the fixture's root, moves the drum in its level file and
// loads that copy, so the pack in the source tree stays as it was. The test starts the level from
// the level select, runs loop frames until the result state comes, then follows the same best
// through the result, the level select and the records. Those last two are checked both by their
// fields and by the text they draw. The clock, the flow's state and the level in play outlive a
// test, so TearDown puts them back before the base fixture's own.
struct InstantRun : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        plat::SetFixedClock(true);
        ResetFrontEndFlow();
        // The minimal pack with its drum put on the collector (the finish tile of its third row).
        const std::filesystem::path pack = root / "packs/instant";
        // Only the parent is made here: the recursive copy creates the pack's own folder, but not
        // the folders above it.
        std::filesystem::create_directories(pack.parent_path());
        std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack,
                              std::filesystem::copy_options::recursive);
        std::ifstream in(pack / "tiny.fyq.json", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The same file is written again below, so the reading stream lets go of it first.
        in.close();
        const std::string drum = "\"pos\": [160, 160]";
        // The edit is plain text matching, spaces included. If the level file is ever laid out
        // differently, the set-up stops here instead of handing npos to replace, which would
        // throw.
        ASSERT_NE(text.find(drum), std::string::npos);
        // x goes from 160 to 288, 128 to the right, and y stays at 160.
        text.replace(text.find(drum), drum.size(), "\"pos\": [288, 160]");
        WriteText(pack / "tiny.fyq.json", text);
        LoadPacks({pack});
        ASSERT_NE(Level(u"tiny"), nullptr);
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave its level in play.
        if (InPlay) CloseLevel(0);
        StopBackdropRun();
        FocusedLevelId = CTString();
        plat::SetFixedClock(false);
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    static void PressKey(int32_t vk) {
        WindowKeyDown(vk);
        LoopFrame();
    }
    // Gives the text the screen really draws, so a field that is set but never drawn is not found
    // here.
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

TEST_F(InstantRun, ARunOfNoTimeIsABestNotALevelNeverFlown) {
    SetFrontEndState(kStateLevelSelect);
    PlayChosenLevel(Level(u"tiny")->number);
    ASSERT_EQ(FrontEndState, kStateFlying);
    // At most 1200 passes, so a run that never ends fails the next assertion instead of hanging
    // the test.
    for (int32_t frame = 0; frame < 60 * 20 && FrontEndState != kStateResult; ++frame) LoopFrame();
    ASSERT_EQ(FrontEndState, kStateResult) << "the drum on the collector did not end the run";
    EXPECT_EQ(LastRun.tenths, 0u);
    EXPECT_EQ(RunOverScreen.timeText, u"0.0s");
    EXPECT_EQ(RunOverScreen.detail, u"A new best on this machine.");

    PressKey(13);  // keeps the name typed for the run
    PressKey(13);  // Done
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    const LevelSelectItem* item = LevelSelectScreen.FindItem(Level(u"tiny")->number);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->best, u"0.0s");
    const std::vector<std::u16string> select = Lines(LevelSelectScreen);
    EXPECT_TRUE(Has(select, u"0.0s")) << "the level select does not show the best";
    EXPECT_FALSE(Has(select, u"NOTFLOWN")) << "the level select calls a level with a best never flown";

    SetFrontEndState(kStateRecords);
    // One row for the one level loaded; the assertion also guards the items[0] reads below.
    ASSERT_EQ(RecordsScreen.items.size(), 1u);
    EXPECT_EQ(RecordsScreen.items[0].yourBest, u"0.0s");
    EXPECT_EQ(RecordsScreen.items[0].sentence.find(u"Not flown"), std::u16string::npos);
    const std::vector<std::u16string> records = Lines(RecordsScreen);
    EXPECT_TRUE(Has(records, u"0.0s")) << "the records do not show the best";
    EXPECT_FALSE(Has(records, u"NOTFLOWN")) << "the records call a level with a best never flown";
}

}  // namespace

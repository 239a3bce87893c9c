// A run owns its seed, level field, atlas plane, sheet size and frame blend: the names the world
// reads reach the current run's, a scoped run puts the previous one back, and what one run
// changes never shows in another.
#include "world/RunState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Sprite.h"
#include "world/World.h"

namespace {

// Checks that state reached through global names belongs to whichever run is current. Each table
// row pairs a change made through such a name with a look at a run's own fields; the parameterised
// test makes the change in an inner run, then looks for it in that run and in the outer one. Two
// further tests cover nesting and the null case.
struct RunName {
    const char* name;
    void (*changeThroughName)();           // the change, made through the global name
    bool (*changed)(const RunState& run);  // whether a run holds it
};

void PrintTo(const RunName& name, std::ostream* os) { *os << name.name; }

const std::vector<uint16_t> kGrid(4, uint16_t{0});
const std::vector<uint8_t> kMask(640 * 64, uint8_t{255});

// The first two rows reach the same seed field by different names. A failed ASSERT_TRUE leaves
// only its lambda, so the test's own check on the inner run still follows.
const RunName kNames[] = {
    {"RunSeed", [] { RunSeed() = 0x5EED; }, [](const RunState& r) { return r.seed == 0x5EED; }},
    {"WorldRandomSeed", [] { WorldRandomSeed() = 77; }, [](const RunState& r) { return r.seed == 77; }},
    {"FrameBlend", [] { g_FrameBlend() = 0.25; }, [](const RunState& r) { return r.frameBlend == 0.25; }},
    {"SheetSize", [] { SetSheetSize(640, 64); },
     [](const RunState& r) { return r.sheetWidth == 640 && r.sheetHeight == 64; }},
    {"AtlasPlane", [] { ASSERT_TRUE(g_AtlasPlane().CreateBlank(64)); },
     [](const RunState& r) { return r.atlasPlane.HasPixels(); }},
    {"LevelField",
     [] {
         // The inner run is new, so its sheet size is set to match kMask's 640 x 64 bytes before
         // the field is built from that mask.
         SetSheetSize(640, 64);
         ASSERT_TRUE(g_LevelField().Build(kGrid.data(), 2, 2, 128, 128, kMask.data()));
     },
     [](const RunState& r) { return r.levelField.HasGrid(); }},
};

class RunStateNames : public ::testing::TestWithParam<RunName> {};

TEST_P(RunStateNames, ReachTheCurrentRunAndNoOther) {
    RunState outer;
    ScopedRun outerScope(outer);
    {
        RunState inner;
        // Declared after the run it makes current, so it is destroyed first and outer is current
        // again before inner is gone.
        ScopedRun innerScope(inner);
        GetParam().changeThroughName();
        EXPECT_TRUE(GetParam().changed(inner)) << "the current run does not hold the change";
        EXPECT_FALSE(GetParam().changed(outer)) << "the change reached the run made current before";
    }
    EXPECT_EQ(&CurrentRun(), &outer);
    EXPECT_FALSE(GetParam().changed(CurrentRun()));
}

INSTANTIATE_TEST_SUITE_P(Names, RunStateNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<RunName>& info) { return std::string(info.param.name); });

TEST(RunState, ScopedRunsNestAndEachPutsBackTheRunBeforeIt) {
    RunState* const before = &CurrentRun();
    {
        FreshRun a;
        EXPECT_EQ(&CurrentRun(), &a.Run());
        {
            FreshRun b;
            EXPECT_EQ(&CurrentRun(), &b.Run());
            EXPECT_NE(&b.Run(), &a.Run());
        }
        EXPECT_EQ(&CurrentRun(), &a.Run());
    }
    EXPECT_EQ(&CurrentRun(), before);
}

TEST(RunState, MakingNoRunCurrentMakesTheDefaultRunCurrent) {
    // Null must select the default run rather than leave no run current; the returned pointer is
    // handed back below.
    RunState* const before = MakeRunCurrent(nullptr);
    EXPECT_EQ(&CurrentRun(), &DefaultRun());
    MakeRunCurrent(before);
    EXPECT_EQ(&CurrentRun(), before);
}

}  // namespace

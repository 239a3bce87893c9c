// Every built-in level flown for three minutes (22,500 steps) as a run flies it, by a pilot that
// finds its drum, tows it about, rams it and waits for it to grow back. Every step's world hash
// goes into a chain; the chains and last hashes are kept in tests/fixtures/app/long-run-chains.txt
// so any change to the world's code is checked against the bits the world had before it. Each
// level is flown twice: as the game flies it and headless, as the verify mode does.
// With FYQ_RECORD_LONG_RUNS naming a file, each flight appends its line there instead of checking.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/RoutePilot.h"
#include "support/StepChain.h"

namespace {

constexpr int32_t kLongRunSteps = 22500;  // three minutes of 8 ms steps
constexpr uint32_t kLongRunSeed = 0x5EED1234u;

struct KeptRun {
    std::string level;
    uint32_t chain = 0;
    uint32_t last = 0;
};

std::string FixturePath() { return std::string(FYQ_SOURCE_DIR) + "/tests/fixtures/app/long-run-chains.txt"; }

std::vector<KeptRun> KeptRuns() {
    std::vector<KeptRun> runs;
    std::ifstream in(FixturePath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        KeptRun run;
        fields >> run.level >> std::hex >> run.chain >> run.last;
        if (fields) runs.push_back(run);
    }
    return runs;
}

struct LongRun {
    bool flown = false;
    test_support::StepChain steps;
    int32_t hooks = 0;
    int32_t breaks = 0;
    int32_t rams = 0;
    double secondsTowing = 0.0;
    int32_t mostBodies = 0;
};

// Flown as the game flies it, or headless as the verify mode flies it (particles only aged).
LongRun FlyLongRun(const std::string& id, bool headless) {
    fyqtest::PointTheGameAtTheBuild();
    SetWorldSoundOutput(nullptr);
    Catalogue& catalogue = TheCatalogue();
    LongRun run;
    CLevelObject* level = catalogue.FindLevel(CTString(plat::Utf8ToUtf16(id).c_str()).c_str());
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return run;
    RunSeed() = kLongRunSeed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    fyqtest::RoutePilot pilot;
    pilot.ship = g_RunRoster.LocalShip();
    pilot.drum = g_RunRoster.LocalTowedObject();
    if (!pilot.drum && g_RunRoster.ItemCount() > 0) pilot.drum = g_RunRoster.Item(0);
    if (pilot.ship) {
        pilot.ship->SetInputSource(&pilot);
        g_World.ResetClock();
        g_World.effectsAgeOnly = headless ? 1 : 0;
        run.steps.hashes.reserve(kLongRunSteps);
        for (int32_t i = 0; i < kLongRunSteps; ++i) {
            g_World.Advance(kStepMs, &catalogue, LevelMask());
            run.steps.Add(g_World.Hash(RunSeed()));
            run.mostBodies = std::max(run.mostBodies, static_cast<int32_t>(g_World.MainList().GetCount()));
        }
        g_World.effectsAgeOnly = 0;
        pilot.ship->SetInputSource(nullptr);
        run.flown = true;
    }
    run.hooks = pilot.hooks;
    run.breaks = pilot.breaks;
    run.rams = pilot.ramsStarted;
    run.secondsTowing = pilot.stepsTowing * kStepMs / 1000.0;
    ReleaseRunWorld();
    return run;
}

void PrintTo(const KeptRun& run, std::ostream* out) { *out << run.level; }

class LongRunChain : public testing::TestWithParam<KeptRun> {};

TEST_P(LongRunChain, FliesTheSameStepByStepAsTheKeptRun) {
    const KeptRun& kept = GetParam();
    const LongRun run = FlyLongRun(kept.level, false);
    ASSERT_TRUE(run.flown) << kept.level << " could not be flown";
    ASSERT_EQ(run.steps.hashes.size(), static_cast<size_t>(kLongRunSteps));
    std::printf("%s: %d hooks, %.0f s towing, %d rams, %d breaks, up to %d bodies\n", kept.level.c_str(), run.hooks,
                run.secondsTowing, run.rams, run.breaks, run.mostBodies);
    run.steps.Write("long-run-" + kept.level);
    // What the chain stands for: the drum was found, hooked and towed.
    EXPECT_GT(run.hooks, 0);
    EXPECT_GT(run.secondsTowing, 5.0);
    if (const char* record = std::getenv("FYQ_RECORD_LONG_RUNS"); record && *record) {
        if (FILE* file = std::fopen(record, "a")) {
            std::fprintf(file, "%s %08X %08X\n", kept.level.c_str(), run.steps.chain, run.steps.hashes.back());
            std::fclose(file);
        }
        return;
    }
    EXPECT_EQ(run.steps.chain, kept.chain) << std::hex << "0x" << run.steps.chain;
    EXPECT_EQ(run.steps.hashes.back(), kept.last) << std::hex << "0x" << run.steps.hashes.back();

    // Headless, step for step the same world.
    const LongRun headless = FlyLongRun(kept.level, true);
    ASSERT_TRUE(headless.flown);
    EXPECT_EQ(headless.steps.chain, kept.chain) << std::hex << "0x" << headless.steps.chain;
    if (headless.steps.hashes != run.steps.hashes) {
        size_t i = 0;
        while (i < run.steps.hashes.size() && headless.steps.hashes[i] == run.steps.hashes[i]) ++i;
        ADD_FAILURE() << "headless, the world parts after step " << i + 1;
    }
}

std::string NameOf(const testing::TestParamInfo<KeptRun>& info) {
    std::string name;
    for (char c : info.param.level) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(BuiltInLevels, LongRunChain, testing::ValuesIn(KeptRuns()), NameOf);

// The kept runs are those of every built-in level, once each.
TEST(LongRunChain, KeepsARunOfEveryBuiltInLevel) {
    fyqtest::PointTheGameAtTheBuild();
    std::set<std::string> levels;
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o; o = o->next)
        levels.insert(plat::Utf16ToUtf8(static_cast<CLevelObject*>(o)->id.View()));
    std::set<std::string> kept;
    for (const KeptRun& run : KeptRuns()) EXPECT_TRUE(kept.insert(run.level).second) << run.level << " twice";
    EXPECT_GT(levels.size(), 30u);
    EXPECT_EQ(kept, levels);
}

}  // namespace

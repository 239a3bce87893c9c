// Finished runs queued for the world's table at their end, and the result's line about them.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "diagnostics/ScoreFixtures.h"
#include "frontend/LevelTableController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/WorldTableQueue.h"
#include "online/Outbox.h"

namespace {

using namespace flow_test;

struct WorldTableQueue : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        SetOutboxRoot(Wide(root / "outbox"));
        ServerRegistersNoNames = false;
        OnRunEnded(nullptr);
    }
    void TearDown() override {
        OnRunEnded(nullptr);
        SetOutboxRoot(CTString());
        FlowTest::TearDown();
    }
    Ghost Run(int32_t finish, const char16_t* level = u"core") {
        Ghost ghost;
        MakeTestGhost(ghost, CTString(level), CTString(kTestScorePack), RepeatedId('a'), finish, finish + 1, 1);
        return ghost;
    }
};

TEST_F(WorldTableQueue, AFinishedSoloRunIsQueuedAndTheResultSaysItGoes) {
    const Ghost run = Run(300);
    OnRunEnded(&run);
    EXPECT_EQ(CountQueuedRuns(), 1u);
    EXPECT_EQ(LastQueuedRunKey.View(), ScoreKeyOfGhost(run).KeyText().View());
    EXPECT_EQ(RunWorldLine().View(), u"Register a name online and this run goes on the world's table")
        << "no name on the server yet";

    const Ghost slower = Run(400);
    OnRunEnded(nullptr);
    OnRunEnded(&slower);
    EXPECT_EQ(CountQueuedRuns(), 1u) << "the faster run waiting keeps its place";
    EXPECT_TRUE(LastQueuedRunKey.IsEmpty());
    EXPECT_EQ(RunWorldLine().View(), u"Not sent: your faster 2.41s on this table is waiting to go");

    OnRunEnded(nullptr);
    EXPECT_EQ(RunWorldLine().View(), u"") << "the next run's end forgets what the last one queued";
    ServerRegistersNoNames = true;
    OnRunEnded(&run);
    EXPECT_EQ(RunWorldLine().View(), u"") << "a server without names has no world line";
}

TEST_F(WorldTableQueue, RunsThatMayNotBeSentStayHere) {
    struct Case {
        const char* name;
        void (*spoil)(Ghost&);
        int32_t sendScores;
    } cases[] = {
        {"sending is off", [](Ghost&) {}, 0},
        {"no name on the run", [](Ghost& g) { g.name.Empty(); }, 1},
        {"not finished", [](Ghost& g) { g.finish = -1; }, 1},
        {"no level", [](Ghost& g) { g.level.Empty(); }, 1},
        {"no inputs", [](Ghost& g) { g.inputs.clear(); }, 1},
        {"a team's run", [](Ghost& g) { g.seatTracks.resize(2); }, 1},
    };
    for (const Case& c : cases) {
        Ghost run = Run(300);
        c.spoil(run);
        g_Settings.sendScores = c.sendScores;
        OnRunEnded(&run);
        EXPECT_EQ(CountQueuedRuns(), 0u) << c.name;
        EXPECT_TRUE(LastQueuedRunKey.IsEmpty()) << c.name;
    }
    g_Settings.sendScores = 1;
}

}  // namespace

// The fixed 8 ms step: the accumulator and frame blend, dropped and capped frames, the step gate
// and the step listeners, and that frame lengths do not change what the world computes.
#include "world/World.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/BurstParticle.h"
#include "world/KinematicSprite.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TextSprite.h"
#include "world/TowObject.h"
#include "world/RockWorldFixture.h"

namespace {

// Advance writes the frame blend that g_FrameBlend() hands out by reference, and that value
// outlives any one World. The guard copies it on construction and puts it back on destruction, so
// it is restored even when a failed ASSERT leaves the test early.
class BlendGuard {
public:
    BlendGuard() : saved_(g_FrameBlend()) {}
    ~BlendGuard() { g_FrameBlend() = saved_; }

private:
    double saved_;
};

class CountingListener : public IStepListener {
public:
    std::vector<uint32_t> seen;
    // The step count is read inside the callback, so the list shows whether it was raised before
    // or after the listeners were told. The tests expect 1 for a new world's first step: the count
    // is already raised.
    void OnStep(World* world) override { seen.push_back(world->GetStep()); }
};

// Lets the world step while the step count is below the limit.
class LimitGate : public IStepGate {
public:
    // With the default of 0 even step 0 is refused, so an untouched gate holds a new world
    // completely.
    uint32_t limit = 0;
    std::vector<uint32_t> asked;
    int32_t MayStep(uint32_t step) override {
        // Recorded before the answer is worked out, so a refused step number appears in the list
        // too.
        asked.push_back(step);
        return step < limit ? 1 : 0;
    }
};

// One frame given to a new world: the time already owed and the frame's length in milliseconds,
// then what Advance must return and leave behind. A blend of -1 means that Advance must not write
// it.
struct AdvanceCase {
    double accumulatorBefore;
    double dt;
    int32_t result;
    int32_t steps;
    double accumulatorAfter;
    double blend;
};

TEST(WorldAdvance, RunsWholeStepsAndBlendsTheRest) {
    // The blend is the remainder over the 8 ms step: 12 ms gives one step and 4 left, so 0.5. A 40
    // ms frame still runs whole as five steps, but 41 and 999.9 end exactly as a 12 ms frame does.
    // At 1000 the frame is dropped: the result is 0 and the 2 ms owed stay. Time carries over, so
    // 6 + 30 = 36 gives four steps and 4 left.
    const AdvanceCase cases[] = {
        {0.0, 8.0, 1, 1, 0.0, 0.0},     {0.0, 12.0, 1, 1, 4.0, 0.5},     {0.0, 4.0, 1, 0, 4.0, 0.5},
        {0.0, 40.0, 1, 5, 0.0, 0.0},    {0.0, 41.0, 1, 1, 4.0, 0.5},     {0.0, 999.9, 1, 1, 4.0, 0.5},
        {2.0, 1000.0, 0, 0, 2.0, -1.0}, {6.0, 30.0, 1, 4, 4.0, 0.5},     {0.0, 0.0, 1, 0, 0.0, 0.0},
    };
    BlendGuard guard;
    for (const AdvanceCase& c : cases) {
        World world;
        world.accumulator = c.accumulatorBefore;
        // A value outside the blend's 0 to 1 range, so a frame that leaves the blend alone can be
        // told from one that sets it to 0.
        g_FrameBlend() = -1.0;
        EXPECT_EQ(world.Advance(c.dt, nullptr, nullptr), c.result) << c.dt;
        EXPECT_EQ(world.GetStepsThisFrame(), c.steps) << c.dt;
        EXPECT_EQ(world.GetStep(), static_cast<uint32_t>(c.steps)) << c.dt;
        EXPECT_DOUBLE_EQ(world.accumulator, c.accumulatorAfter) << c.dt;
        EXPECT_DOUBLE_EQ(g_FrameBlend(), c.blend) << c.dt;
    }
}

TEST(WorldAdvance, ResetClockZeroesTheAccumulatorAndTheBlend) {
    BlendGuard guard;
    World world;
    // 13 ms runs one step and leaves 5 ms owed with a blend of 0.625, so the three values checked
    // for zero below are all non-zero before the reset.
    world.Advance(13.0, nullptr, nullptr);
    world.ResetClock();
    EXPECT_EQ(world.accumulator, 0.0);
    EXPECT_EQ(world.GetStepsThisFrame(), 0);
    EXPECT_EQ(g_FrameBlend(), 0.0);
    EXPECT_GT(world.counterFrequency, 0);
}

TEST(WorldAdvance, TwoSecondsOfFramesIsTwoHundredFiftySteps) {
    BlendGuard guard;
    // Each pattern adds up to exactly 2000 in whole milliseconds, which doubles hold without
    // rounding, so the loop stops with nothing owed and 2000 / 8 = 250 steps. Frames such as 1, 3
    // and 5 ms are shorter than a step and must carry their time forward.
    const std::vector<std::vector<double>> patterns = {{8.0}, {16.0}, {4.0, 12.0}, {5.0, 11.0}, {1.0, 3.0}};
    for (const auto& pattern : patterns) {
        World world;
        double total = 0.0;
        int32_t summed = 0;
        for (size_t i = 0; total < 2000.0; ++i) {
            const double dt = pattern[i % pattern.size()];
            world.Advance(dt, nullptr, nullptr);
            summed += world.GetStepsThisFrame();
            total += dt;
        }
        EXPECT_EQ(summed, 250);
        EXPECT_EQ(world.GetStep(), 250u);
    }
}

TEST(WorldGate, RefusingTheFirstStepHoldsTheWorld) {
    BlendGuard guard;
    World world;
    LimitGate gate;
    world.SetStepGate(&gate);
    // A refused step is not a dropped frame: the result is still 1. Of the 20 ms only one step's
    // worth, 8 ms, stays owed, so a long hold builds up no backlog, and the blend rests at 1.0.
    EXPECT_EQ(world.Advance(20.0, nullptr, nullptr), 1);
    EXPECT_EQ(world.GetStepsThisFrame(), 0);
    EXPECT_EQ(world.accumulator, 8.0);
    EXPECT_EQ(g_FrameBlend(), 1.0);
    EXPECT_EQ(gate.asked, std::vector<uint32_t>{0});

    // Less than a step owed: the gate is not asked.
    World small;
    small.SetStepGate(&gate);
    gate.asked.clear();
    small.Advance(5.0, nullptr, nullptr);
    EXPECT_TRUE(gate.asked.empty());
    EXPECT_EQ(small.accumulator, 5.0);
}

TEST(WorldGate, RefusingTheThirdStepKeepsOneStepOwed) {
    BlendGuard guard;
    World world;
    LimitGate gate;
    gate.limit = 2;
    world.SetStepGate(&gate);
    // 32 ms owes four steps. The gate lets 0 and 1 run and refuses 2, which ends the frame without
    // asking about 3; the 16 ms left are cut to 8.
    EXPECT_EQ(world.Advance(32.0, nullptr, nullptr), 1);
    EXPECT_EQ(world.GetStepsThisFrame(), 2);
    EXPECT_EQ(world.GetStep(), 2u);
    EXPECT_EQ(world.accumulator, 8.0);
    EXPECT_EQ(g_FrameBlend(), 1.0);
    EXPECT_EQ(gate.asked, (std::vector<uint32_t>{0, 1, 2}));

    gate.limit = 100;
    world.SetStepGate(nullptr);
    // A frame of no length still runs the step that was kept owed, which takes the count from 2 to
    // 3.
    world.Advance(0.0, nullptr, nullptr);
    EXPECT_EQ(world.GetStep(), 3u);
}

TEST(WorldGate, AHeldWorldIsUnchanged) {
    BlendGuard guard;
    rock_world::RockWorld fixture;
    ASSERT_TRUE(fixture.Build(true));
    fixture.world.Advance(80.0, nullptr, nullptr);
    const uint32_t before = fixture.world.Hash(7);
    LimitGate gate;
    // The limit is read from the world, so the very next step is refused however many the first
    // Advance ran.
    gate.limit = fixture.world.GetStep();
    fixture.world.SetStepGate(&gate);
    for (int32_t i = 0; i < 10; ++i) fixture.world.Advance(16.0, nullptr, nullptr);
    EXPECT_EQ(fixture.world.Hash(7), before);
    fixture.world.SetStepGate(nullptr);
}

TEST(WorldListeners, AddIgnoresNullDuplicatesAndAFifth) {
    World world;
    CountingListener l[5];
    world.AddStepListener(nullptr);
    world.AddStepListener(&l[0]);
    world.AddStepListener(&l[0]);
    for (int32_t i = 1; i < 5; ++i) world.AddStepListener(&l[i]);
    EXPECT_EQ(world.listenerCount, 4);
    world.Advance(16.0, nullptr, nullptr);
    // Two steps in one frame give two calls, one after each step, not one call for the frame.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(l[i].seen, (std::vector<uint32_t>{1, 2})) << i;
    EXPECT_TRUE(l[4].seen.empty());

    world.RemoveStepListener(&l[1]);
    EXPECT_EQ(world.listenerCount, 3);
    // Removal closes the gap and keeps the others in the order they were added.
    EXPECT_EQ(world.listeners[0], &l[0]);
    EXPECT_EQ(world.listeners[1], &l[2]);
    EXPECT_EQ(world.listeners[2], &l[3]);

    // Unlike AddStepListener, this replaces the whole set, and null empties it.
    world.SetStepListener(&l[4]);
    EXPECT_EQ(world.listenerCount, 1);
    world.SetStepListener(nullptr);
    EXPECT_EQ(world.listenerCount, 0);
}

TEST(WorldListeners, ClearKeepsListenersAndGate) {
    World world;
    CountingListener listener;
    LimitGate gate;
    gate.limit = 1000;
    world.AddStepListener(&listener);
    world.SetStepGate(&gate);
    world.Advance(8.0, nullptr, nullptr);
    world.Clear();
    EXPECT_EQ(world.GetStep(), 0u);
    world.Advance(8.0, nullptr, nullptr);
    // The second 1 shows both that Clear set the step count back to 0 and that the listener stayed
    // registered.
    EXPECT_EQ(listener.seen, (std::vector<uint32_t>{1, 1}));
    world.SetStepGate(nullptr);
}

TEST(WorldFactory, PutsEachTypeInItsList) {
    struct FactoryCase {
        int32_t type;
        int32_t list;
    };
    // Row order matters to the casts below, which find sprites by position. The main list receives
    // types 1, 3, 4, 6, 8 and 13 in turn, so index 2 is type 4 and the tail is type 13.
    const FactoryCase cases[] = {{1, kListMain},        {2, kListSmall},       {3, kListMain},
                                 {4, kListMain},        {6, kListMain},        {7, kListText},
                                 {8, kListMain},        {9, kListDecorUnder},  {10, kListDecorOver},
                                 {11, kListBurstsUnder}, {12, kListBurstsOver}, {13, kListMain}};
    World world;
    for (const FactoryCase& c : cases) {
        const uint32_t before = world.lists[c.list].GetCount();
        CGraphicObject* sprite = world.CreateSprite(c.type, 3);
        ASSERT_NE(sprite, nullptr) << c.type;
        EXPECT_EQ(world.lists[c.list].GetCount(), before + 1) << c.type;
        EXPECT_EQ(world.lists[c.list].GetTail(), sprite) << c.type;
    }
    for (int32_t type : {0, 5, 14, -1}) EXPECT_EQ(world.CreateSprite(type, 0), nullptr) << type;

    EXPECT_NE(dynamic_cast<CShipSprite*>(static_cast<CGraphicObject*>(world.lists[kListMain].GetAt(2))), nullptr);
    auto* particle = static_cast<CBurstParticle*>(world.lists[kListBurstsOver].GetHead());
    EXPECT_EQ(particle->inSecondList, 1);
    auto* decor = static_cast<CDecorSprite*>(world.lists[kListDecorUnder].GetHead());
    EXPECT_EQ(decor->damped, 0);
    EXPECT_EQ(decor->vx, 0.0);
    auto* kinematic = static_cast<CKinematicSprite*>(world.lists[kListMain].GetTail());
    EXPECT_TRUE(kinematic->IsKinematic());
    EXPECT_TRUE(kinematic->GetDefFlag());

    world.Clear();
    for (const CLinkedList& list : world.lists) EXPECT_EQ(const_cast<CLinkedList&>(list).GetCount(), 0u);
}

TEST(WorldStep, ASpriteMayDeleteItselfInItsUpdate) {
    BlendGuard guard;
    World world;
    // Text leaves in the update in which its age passes its lifetime.
    for (int32_t life : {0, 16, 8}) {
        auto* text = static_cast<CTextSprite*>(world.CreateSprite(7, 0));
        text->Start(u"t", nullptr, 10, 10, life, 0xFFFFFF);
    }
    const uint32_t expected[] = {2, 1, 0};
    for (uint32_t want : expected) {
        world.Advance(8.0, nullptr, nullptr);
        EXPECT_EQ(world.lists[kListText].GetCount(), want);
    }
}

struct FrameRun {
    int32_t steps = 0;
    uint32_t hash = 0;
};

// Flies a newly built rock world through the repeating frame pattern until totalMs is reached.
// ASSERT macros need a void function, so a failed build returns zero steps instead, which the
// caller's check for 400 catches.
FrameRun RunWithFrames(const std::vector<double>& pattern, double totalMs) {
    rock_world::RockWorld fixture;
    FrameRun run;
    if (!fixture.Build(true)) return run;
    double total = 0.0;
    for (size_t i = 0; total < totalMs; ++i) {
        const double dt = pattern[i % pattern.size()];
        fixture.world.Advance(dt, nullptr, nullptr);
        run.steps += fixture.world.GetStepsThisFrame();
        total += dt;
    }
    run.hash = fixture.world.Hash(0x5EED);
    return run;
}

// No frame here is over 40 ms, so none is cut short, and each run ends with nothing owed: 4 + 28 =
// 32 ms is four steps, a hundred times over. Equal step counts come first, because the hashes can
// only be compared at the same step.
TEST(WorldStep, FrameLengthsDoNotChangeWhatTheWorldComputes) {
    BlendGuard guard;
    const FrameRun eight = RunWithFrames({8.0}, 3200.0);
    const FrameRun sixteen = RunWithFrames({16.0}, 3200.0);
    const FrameRun uneven = RunWithFrames({4.0, 28.0}, 3200.0);
    EXPECT_EQ(eight.steps, 400);
    EXPECT_EQ(sixteen.steps, 400);
    EXPECT_EQ(uneven.steps, 400);
    EXPECT_EQ(sixteen.hash, eight.hash);
    EXPECT_EQ(uneven.hash, eight.hash);
}

}  // namespace

// With the particle trace open, a thrusting ship on the first built-in level writes a line for
// every exhaust particle it throws and a plume summary every 40th update, as a run flies it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/FirstLevelFrame.h"
#include "world/FrameProfiler.h"
#include "world/SmallSprite.h"

namespace {

// The particles the last step threw: the ship makes them with every field 0, and the test marks
// each one it has counted.
int32_t CountNewExhaust(World& world) {
    int32_t n = 0;
    for (CLinkedListObject* e = world.lists[kListSmall].GetHead(); e; e = e->next) {
        auto* particle = static_cast<CSmallSprite*>(e);
        if (particle->active) continue;
        particle->active = 1;
        ++n;
    }
    return n;
}

int32_t CountLines(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    int32_t n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

class ParticleTrace : public ::testing::Test {
protected:
    test_support::FirstLevelFrame frame;
    std::string path;

    void SetUp() override {
        frame.SetUp();
        path = ::testing::TempDir() + "fyq-particle-trace-" + std::to_string(::getpid()) + ".txt";
        ::setenv("FYQ_TRACE_PARTICLES", path.c_str(), 1);
        ResetFrameProfiler();
    }
    void TearDown() override {
        ::unsetenv("FYQ_TRACE_PARTICLES");
        ResetFrameProfiler();
        std::remove(path.c_str());
        frame.TearDown();
    }

    // Flies the ship for the given steps with the bits held, the trace opened as a run opens it.
    std::string Fly(int32_t bits, int32_t steps, int32_t& thrown) {
        OpenParticleTrace();
        CShipSprite* ship = frame.roster.Seat(0).ship;
        ship->SetInput(bits);
        thrown = 0;
        for (int32_t i = 0; i < steps; ++i) {
            frame.world.Advance(kStepMs, frame.catalogue.get(), g_AtlasPlane().edges.data());
            thrown += CountNewExhaust(frame.world);
        }
        CloseParticleTrace();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ParticleTrace, AThrustingShipWritesEveryParticleItThrowsAndAPlumeSummaryEveryFortiethUpdate) {
    ASSERT_TRUE(frame.ready);
    int32_t thrown = 0;
    const std::string text = Fly(4, 81, thrown);
    EXPECT_EQ(text.rfind("FYQ exhaust particle trace\n", 0), 0u);
    EXPECT_GT(thrown, 0);
    EXPECT_EQ(CountLines(text, "emit pos=("), thrown) << text.substr(0, 2000);
    EXPECT_EQ(CountLines(text, "SNAP ship|v|="), 2);
    // The summary counts the particles in flight, relative speeds within the kick's range.
    const size_t snap = text.find("SNAP ship|v|=");
    ASSERT_NE(snap, std::string::npos);
    int n = 0;
    double least = 0.0, mean = 0.0, most = 0.0, along = 0.0, across = 0.0, ratio = 0.0, speed = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + snap,
                          "SNAP ship|v|=%lf n=%d rel|v| %lf/%lf/%lf  plume along=%lf across=%lf ratio=%lf", &speed, &n,
                          &least, &mean, &most, &along, &across, &ratio),
              8)
        << text.substr(snap, 200);
    EXPECT_GT(n, 40);
    EXPECT_LE(least, mean);
    EXPECT_LE(mean, most);
    EXPECT_GT(along, 16.0);
    // Each emit line gives its kick before scaling: 1500 up to 3000 for thrust.
    const size_t emit = text.find("emit pos=(");
    int px = 0, py = 0, kickDir = 0;
    double dir = 0.0, shipSpeed = 0.0, kick = 0.0, part = 0.0, rel = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + emit,
                          "emit pos=(%d,%d) dir=%lf ship|v|=%lf kickdir=%d kickamt=%lf part|v|=%lf rel|v|=%lf", &px,
                          &py, &dir, &shipSpeed, &kickDir, &kick, &part, &rel),
              8);
    EXPECT_GE(kick, 1500.0);
    EXPECT_LT(kick, 3000.0);
    EXPECT_GE(rel, 0.06 - 1e-9);
    EXPECT_LE(rel, 0.12 + 1e-9);
}

TEST_F(ParticleTrace, ACoastingShipWritesOnlyItsSummaries) {
    ASSERT_TRUE(frame.ready);
    int32_t thrown = 0;
    const std::string text = Fly(0, 120, thrown);
    EXPECT_EQ(thrown, 0);
    EXPECT_EQ(CountLines(text, "emit pos=("), 0);
    EXPECT_EQ(CountLines(text, "SNAP ship|v|="), 3);
}

}  // namespace

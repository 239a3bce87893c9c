// Loading a level for flight puts its pack's art on the current run's plane, even when something
// else used the plane since the art was last loaded there, or another run loaded it on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "support/AppTestSupport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/RunState.h"

namespace {

struct PlaneChange {
    const char* name;
    void (*change)(AtlasPlane& plane);
};

CLevelObject* RockGarden() {
    fyqtest::PointTheGameAtTheBuild();
    return TheCatalogue().FindLevel(u"rock-garden");
}

class LevelArtOnThePlane : public ::testing::TestWithParam<PlaneChange> {
protected:
    void TearDown() override { BuildLevelCollisionField(nullptr, nullptr); }
};

TEST_P(LevelArtOnThePlane, IsLoadedAgainAfterThePlaneWasChangedBehindIt) {
    CLevelObject* level = RockGarden();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    const auto edges = g_AtlasPlane().edges;

    GetParam().change(g_AtlasPlane());

    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    EXPECT_TRUE(g_AtlasPlane().edges == edges) << "the plane does not hold the level's art";
    EXPECT_TRUE(BuildLevelCollisionField(&TheCatalogue(), LevelMask()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LevelArtOnThePlane,
    ::testing::Values(PlaneChange{"Released", [](AtlasPlane& plane) { plane.Release(); }},
                      PlaneChange{"BlankSheet", [](AtlasPlane& plane) { ASSERT_TRUE(plane.CreateBlank(128)); }}),
    [](const ::testing::TestParamInfo<PlaneChange>& info) { return std::string(info.param.name); });

TEST(LevelArtOfARun, IsLoadedOnTheRunsOwnPlaneAndLeavesTheOtherRunsPlaneAlone) {
    CLevelObject* level = RockGarden();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    const auto edges = g_AtlasPlane().edges;
    ASSERT_FALSE(edges.empty());
    AtlasPlane& first = g_AtlasPlane();
    {
        FreshRun second;
        ASSERT_TRUE(LoadLevelForFlight(level));
        EXPECT_NE(&g_AtlasPlane(), &first);
        EXPECT_TRUE(g_AtlasPlane().edges == edges) << "the fresh run's plane does not hold the level's art";
        g_AtlasPlane().Release();
    }
    EXPECT_TRUE(first.edges == edges) << "the other run's plane was changed";
    EXPECT_EQ(LevelMask(), first.edges.data());
}

}  // namespace

// Loading a level for flight puts its pack's art on the plane, even when something else used
// the plane since the art was last loaded there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "support/AppTestSupport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"

namespace {

struct PlaneChange {
    const char* name;
    void (*change)(AtlasPlane& plane);
};

class LevelArtOnThePlane : public ::testing::TestWithParam<PlaneChange> {
protected:
    void TearDown() override { BuildLevelCollisionField(nullptr, nullptr); }
};

TEST_P(LevelArtOnThePlane, IsLoadedAgainAfterThePlaneWasChangedBehindIt) {
    fyqtest::PointTheGameAtTheBuild();
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    const std::vector<uint8_t> edges = g_AtlasPlane.edges;

    GetParam().change(g_AtlasPlane);

    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    EXPECT_TRUE(g_AtlasPlane.edges == edges) << "the plane does not hold the level's art";
    EXPECT_TRUE(BuildLevelCollisionField(&catalogue.level, LevelMask()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LevelArtOnThePlane,
    ::testing::Values(PlaneChange{"Released", [](AtlasPlane& plane) { plane.Release(); }},
                      PlaneChange{"BlankSheet", [](AtlasPlane& plane) { ASSERT_TRUE(plane.CreateBlank(128)); }}),
    [](const ::testing::TestParamInfo<PlaneChange>& info) { return std::string(info.param.name); });

}  // namespace

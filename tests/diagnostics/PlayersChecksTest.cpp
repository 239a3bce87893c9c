// The several-players checks of the suite guard what they use: a seat without its drum is one
// FAIL line and the end of those checks, never a crash that takes the suite's summary with it.
#include <gtest/gtest.h>

#include <string>

#include "app/RunRoster.h"
#include "diagnostics/PlayersTests.h"
#include "support/ReportCapture.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

TEST(PlayersChecks, ASeatWithoutItsDrumFailsAndEndsTheChecks) {
    BuildTrigTables();
    World world;
    RunRoster roster;
    for (int32_t i = 0; i < 3; ++i) {
        RunSeat seat;
        seat.towed = static_cast<CTowObject*>(world.CreateSprite(6, 44));
        seat.ship = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
        roster.seats.push_back(seat);
    }
    ASSERT_EQ(world.MainList().GetCount(), 6);
    roster.Seat(2).towed = nullptr;  // the world still holds six bodies; the third seat lost its drum

    fyqtest::ReportCapture report;
    CheckThreePlayers(nullptr, world, roster);
    const std::string text = report.Text();
    EXPECT_NE(text.find("each of the three players has a ship and a drum"), std::string::npos) << text;
    EXPECT_NE(text.find("FAIL"), std::string::npos) << text;
    EXPECT_EQ(g_SelfTestReport.failures, 1) << text;
    EXPECT_FALSE(SeatsAreWhole(roster, 3));
    EXPECT_TRUE(SeatsAreWhole(roster, 2));
    roster.seats.clear();
    world.Clear();
}

}  // namespace

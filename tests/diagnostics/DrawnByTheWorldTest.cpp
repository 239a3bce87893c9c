// The suite's pictures of a burst (test 25) and of a part set into a wall (test 32) are drawn by
// the world's own software passes, so a pass that lost them fails those tests' checks.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/BreakTests.h"
#include "diagnostics/SceneryTests.h"
#include "diagnostics/SelfTestReport.h"
#include "support/ReportCapture.h"
#include "world/TrigTables.h"

namespace {

TEST(DrawnByTheWorld, TheBurstAndThePartSetIntoAWallPassTheirChecks) {
    BuildTrigTables();
    const struct {
        const char* test;
        void (*run)();
        const char* drawn;  // a check that reads the drawn picture
    } cases[] = {
        {"25", RunBreakBurstTest, "  [PASS] a spark 8px long is nine pixels of streak"},
        {"32", RunKinematicSceneryTest, "  [PASS] and the part is drawn over open ground"},
    };
    for (const auto& c : cases) {
        fyqtest::ReportCapture report;
        c.run();
        const std::string text = report.Text();
        EXPECT_NE(text.find(c.drawn), std::string::npos) << "test " << c.test << "\n" << text;
        EXPECT_EQ(report.FailingLines(), "") << "test " << c.test;
        EXPECT_EQ(g_SelfTestReport.failures, 0) << "test " << c.test;
    }
}

}  // namespace

// The players-told-apart section of the suite: every measured line's verdict is what it measured
// against what it wants, within the tolerance it prints, the name tags' fade-in included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "diagnostics/PlayersToldApartTests.h"
#include "support/ReportCapture.h"
#include "world/TrigTables.h"

namespace {

struct MeasuredLine {
    bool pass = false;
    std::string label;
    double got = 0, want = 0, tolerance = 0;
};

// "  [PASS] label   got  x  want  y (+/-t)"; false for a line of another shape.
bool ReadMeasuredLine(const std::string& line, MeasuredLine& out) {
    if (line.rfind("  [PASS] ", 0) != 0 && line.rfind("  [FAIL] ", 0) != 0) return false;
    const size_t got = line.find(" got ");
    const size_t tolerance = line.find("(+/-");
    if (got == std::string::npos || tolerance == std::string::npos) return false;
    out.pass = line.compare(3, 4, "PASS") == 0;
    out.label = line.substr(9, got - 9);
    out.label.erase(out.label.find_last_not_of(' ') + 1);
    return std::sscanf(line.c_str() + got, " got %lf want %lf (+/-%lf)", &out.got, &out.want, &out.tolerance) == 3;
}

TEST(PlayersToldApart, EveryMeasuredLinesVerdictIsWhatItMeasured) {
    BuildTrigTables();
    fyqtest::ReportCapture report;
    TestPlayersToldApart();
    std::istringstream lines(report.Text());
    std::string line;
    int32_t measured = 0;
    bool spawn = false, halfIn = false;
    while (std::getline(lines, line)) {
        MeasuredLine m;
        if (!ReadMeasuredLine(line, m)) continue;
        ++measured;
        // The tolerance as printed (three decimals) is at least the one compared with.
        const bool within = std::fabs(m.got - m.want) <= m.tolerance + 1e-4;
        EXPECT_EQ(m.pass, within) << line;
        if (m.label == "nothing at the spawn") {
            spawn = true;
            EXPECT_TRUE(m.pass) << line;
        }
        if (m.label == "half in at 100ms") {
            halfIn = true;
            EXPECT_TRUE(m.pass) << line;
        }
    }
    EXPECT_GT(measured, 10);
    EXPECT_TRUE(spawn && halfIn) << "the fade-in is not measured";
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestRunner.h"
#include "support/ReportCapture.h"
#include "world/TrigTables.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The report's lines that say FAIL, and the box a changed simulation adds to its own failed
// check, counted the way a reader of the report would.
int32_t FailLines(const std::string& text) {
    int32_t n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 6, "[FAIL]") == 0) ++n;
        if (first != std::string::npos && line.compare(first, 26, "THE SIMULATION HAS CHANGED") == 0) ++n;
    }
    return n;
}

// The number in the summary line "ALL PASSED: n failure(s)" or "FAILED: n failure(s)"; -1 without one.
int32_t SummaryCount(const std::string& text) {
    for (const char* head : {"\nALL PASSED: ", "\nFAILED: "}) {
        const size_t at = text.rfind(head);
        if (at != std::string::npos) return std::atoi(text.c_str() + at + std::strlen(head));
    }
    return -1;
}

// A check set with failures of every kind a test can produce, passes between them, and a check
// written after a note left without its line end.
bool FailingChecks() {
    ReportPrintf("1. a deliberately failing set\n");
    CheckNear("near, passing", 1.0, 1.0, 0.0);
    CheckNear("near, failing", 1.0, 2.0, 0.5);
    CheckNear("near, NaN", std::nan(""), 0.0, 1.0);
    CheckFlag("flag, passing", 1, 1);
    CheckFlag("flag, failing", 0, 1);
    CheckPresent("a fixture that is missing", false, "so nothing after it runs");
    ReportCheck(false, "%-46s got %d\n", "a check of its own format", 3);
    ReportNote("a note that mentions [FAIL] in passing\n");
    ReportPrintf("  [FAIL] a check printed by hand\n");
    ReportPrintf("       a note without its end");
    CheckFlag("after the unfinished note", 0, 1);
    return true;
}

bool AbortingChecks() {
    CheckFlag("the one thing that must be there", 0, 1);
    return false;
}

using fyqtest::ReportCapture;

TEST(SelfTestChecks, NearComparesExactlyInDoublePrecision) {
    ReportCapture report;
    // |1.0 - 1.01| is 0.010000000000000009 in doubles: just outside a tolerance of 0.01.
    EXPECT_FALSE(CheckNear("just outside", 1.0, 1.01, 0.01));
    EXPECT_TRUE(CheckNear("inside", 1.0, 1.005, 0.01));
    EXPECT_FALSE(CheckNear("nan", std::nan(""), 0.0, 1e9));
    EXPECT_EQ(g_SelfTestReport.failures, 2);
    const std::string text = report.Text();
    EXPECT_NE(text.find("  [FAIL] just outside                                   got    1.0000  want    1.0100 (+/-0.010)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  [PASS] inside"), std::string::npos);
}

TEST(SelfTestChecks, FlagComparesTruthValues) {
    ReportCapture report;
    EXPECT_TRUE(CheckFlag("both true", 7, 1));
    EXPECT_TRUE(CheckFlag("both false", 0, 0));
    EXPECT_FALSE(CheckFlag("differ", 0, 3));
    EXPECT_EQ(g_SelfTestReport.failures, 1);
    const std::string text = report.Text();
    EXPECT_NE(text.find("  [PASS] both true                                      got TRUE   want TRUE\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  [FAIL] differ                                         got FALSE  want TRUE\n"), std::string::npos);
}

TEST(SelfTestRunner, UnopenableReportRunsNothing) {
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "fyq-no-such-folder" / "report.txt";
    EXPECT_EQ(RunPhysicsSelfTest(missing.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(RunPhysicsSelfTest(""), -1);
    EXPECT_EQ(g_SelfTestReport.stream, nullptr);
}

TEST(SelfTestRunner, ReportStartsWithTestOneAndEndsWithTheSummary) {
    // The suite's verdict belongs to the real run with its data folder (scripts/selftest); here the
    // report's frame is checked: its first line, and a summary that agrees with the count returned.
    BuildTrigTables();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "fyq-runner-report.txt";
    const int32_t failures = RunPhysicsSelfTest(path.c_str());
    const std::string text = ReadText(path);
    std::filesystem::remove(path);
    ASSERT_GE(failures, 0);
    EXPECT_EQ(text.rfind("1. flat floor, surface at y=128\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\n21b. CTString::Format sizes its buffer\n"), std::string::npos);
    // The summary is the report's own FAIL lines, and so is the count returned.
    const int32_t failLines = FailLines(text);
    EXPECT_EQ(failures, failLines);
    const std::string summary = std::string("\n\n") + (failLines == 0 ? "ALL PASSED" : "FAILED") + ": " +
                                std::to_string(failLines) + " failure(s)\n";
    ASSERT_GE(text.size(), summary.size());
    EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
    EXPECT_EQ(g_SelfTestReport.stream, nullptr);
}

// Runs a check set through the runner's frame; the report's text, and the count returned.
std::string RunIntoText(bool (*checks)(), int32_t& failures) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "fyq-check-set-report.txt";
    failures = RunSelfTestChecks(path.c_str(), checks);
    const std::string text = ReadText(path);
    std::filesystem::remove(path);
    return text;
}

TEST(SelfTestRunner, EveryFailLineIsCountedInTheSummary) {
    int32_t failures = 0;
    const std::string text = RunIntoText(FailingChecks, failures);
    // near x2, the failing flag, the missing fixture, the own format, the hand-printed line and
    // the check after the unfinished note.
    EXPECT_EQ(FailLines(text), 7) << text;
    EXPECT_EQ(SummaryCount(text), FailLines(text)) << text;
    EXPECT_EQ(failures, FailLines(text));
    EXPECT_NE(text.find("\nFAILED: 7 failure(s)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("       not measured: so nothing after it runs\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a note without its end\n  [FAIL] after the unfinished note"), std::string::npos) << text;
    EXPECT_EQ(g_SelfTestReport.stream, nullptr);
}

TEST(SelfTestRunner, ASuiteThatStopsEarlyWritesNoSummaryButKeepsItsCount) {
    int32_t failures = 0;
    const std::string text = RunIntoText(AbortingChecks, failures);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(FailLines(text), 1);
    EXPECT_EQ(SummaryCount(text), -1) << text;
}

TEST(SelfTestRunner, ExitCodeFitsInEightBits) {
    const struct {
        int32_t result;
        int code;
    } cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 255}, {100000, 255}, {-1, 255}};
    for (const auto& c : cases) EXPECT_EQ(SelfTestExitCode(c.result), c.code) << c.result;
}

TEST(SelfTestRunner, SheetMaskHoldsABlockAndARamp) {
    const std::vector<uint8_t> mask = MakeTestSheetMask();
    ASSERT_EQ(mask.size(), 640u * 256u);
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 640 + x]; };
    int solid = 0;
    for (uint8_t b : mask) solid += b == 254;
    // Tile 1 is 64 x 64 solid; tile 2's ramp has c < r below the diagonal: 63 * 64 / 2 pixels.
    EXPECT_EQ(solid, 64 * 64 + 63 * 64 / 2);
    EXPECT_EQ(at(64, 0), 254);
    EXPECT_EQ(at(127, 63), 254);
    EXPECT_EQ(at(0, 0), 255);      // tile 0 stays empty
    EXPECT_EQ(at(128, 1), 254);    // ramp: column 0, row 1
    EXPECT_EQ(at(129, 1), 255);    // column 1, row 1 is on the diagonal: empty
    EXPECT_EQ(at(128 + 63, 63), 255);
    EXPECT_EQ(at(192, 10), 255);   // tile 3
}

}  // namespace

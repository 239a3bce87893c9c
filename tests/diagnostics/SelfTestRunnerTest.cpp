#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestRunner.h"
#include "world/TrigTables.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a few checks into a report held in a temporary file and returns what they wrote.
class ReportCapture {
public:
    ReportCapture() {
        path_ = std::filesystem::temp_directory_path() / ("fyq-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
        g_SelfTestReport.stream = std::fopen(path_.c_str(), "w");
        g_SelfTestReport.failures = 0;
    }
    ~ReportCapture() {
        if (g_SelfTestReport.stream) std::fclose(g_SelfTestReport.stream);
        g_SelfTestReport.stream = nullptr;
        std::filesystem::remove(path_);
    }
    std::string Text() {
        std::fflush(g_SelfTestReport.stream);
        return ReadText(path_);
    }

private:
    std::filesystem::path path_;
};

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
    const std::string summary = std::string("\n\n") + (failures == 0 ? "ALL PASSED" : "FAILED") + ": " +
                                std::to_string(failures) + " failure(s)\n";
    ASSERT_GE(text.size(), summary.size());
    EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
    EXPECT_EQ(g_SelfTestReport.stream, nullptr);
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

// Test 46 as the suite runs it: the player's sounds folder and a pack's sounds are written and
// read under a temporary folder whose path is not ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diagnostics/AudioTests.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Scratch.h"
#include "support/ReportCapture.h"

namespace {

TEST(SoundLibraryChecks, RunUnderATemporaryFolderWhosePathIsNotAscii) {
    fyqtest::Scratch scratch;
    const std::filesystem::path temp = std::filesystem::path(scratch.Path()) / "tmp-\xC3\xA9\xE6\xB8\xA9";
    ASSERT_TRUE(std::filesystem::create_directory(temp));
    fyqtest::EnvGuard tmpdir("TMPDIR", temp.c_str());
    fyqtest::ReportCapture report;
    TestSoundLibrary();
    const std::string text = report.Text();
    EXPECT_NE(text.find("  [PASS] a test knock is written"), std::string::npos) << text;
    EXPECT_NE(text.find("  [PASS] one sound is the player's"), std::string::npos) << text;
    EXPECT_NE(text.find("  [PASS] the knock's first file is its 100 frames"), std::string::npos) << text;
    EXPECT_EQ(report.FailingLines(), "");
    EXPECT_EQ(g_SelfTestReport.failures, 0);
    // Everything it wrote there is gone again.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace

// Test 46 as the suite runs it: the device's pace is measured by what the device hands over
// against a clock, and a device far too slow or far too fast is told from one at its own rate,
// whatever it held before the wait; the player's sounds folder and a pack's sounds are written
// and read under a temporary folder whose path is not ASCII.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "diagnostics/AudioTests.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Scratch.h"
#include "support/ReportCapture.h"

namespace {

constexpr int32_t kRate = 48000;
constexpr uint64_t kPeriod = 480;

// A device that had taken `held` frames when the wait began and then takes them a period at a
// time at `pace` times its rate, on a clock of its own that moves only while the measuring waits.
class PacedDevice final : public DevicePace {
public:
    PacedDevice(double pace, uint64_t held, uint32_t clock) : pace_(pace), handed_(held), now_(clock) {}
    uint64_t FramesHandedOver() override { return handed_; }
    uint32_t NowMs() override { return now_; }
    void WaitMs(uint32_t ms) override {
        now_ += ms;
        owed_ += pace_ * kRate * ms / 1000.0;
        for (; owed_ >= kPeriod; owed_ -= kPeriod) handed_ += kPeriod;
    }

private:
    double pace_;
    uint64_t handed_;
    uint32_t now_;
    double owed_ = 0.0;
};

TEST(DevicePaceCheck, ADeviceAtItsOwnRateIsPlausibleAndOneFiveTimesTooSlowOrTooFastIsNot) {
    // 200 ms held is more than the wait's own 150 ms: the wait must count from what was held.
    const struct {
        const char* what;
        double pace;
        uint64_t held;
        bool plausible;
    } cases[] = {
        {"at its rate, holding 200 ms", 1.0, 9600, true},
        {"at its rate, holding nothing", 1.0, 0, true},
        {"at half its rate, holding 200 ms", 0.5, 9600, true},
        {"at a fifth of its rate, holding 200 ms", 0.2, 9600, false},
        {"at a fifth of its rate, holding nothing", 0.2, 0, false},
        {"at five times its rate, holding 200 ms", 5.0, 9600, false},
        {"at five times its rate, holding nothing", 5.0, 0, false},
    };
    // Once from an ordinary clock and once from one about to come round through zero.
    for (const uint32_t clock : {1000u, 0xFFFFFF00u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", clock from " + std::to_string(clock));
            PacedDevice device(c.pace, c.held, clock);
            const HandOver measured = MeasureHandOver(device, kRate);
            EXPECT_EQ(PlausibleRate(measured, kRate), c.plausible)
                << measured.taken << " frames taken in " << measured.elapsedMs << " ms, " << measured.handed
                << " handed in all";
        }
    }
}

TEST(DevicePaceCheck, TheWaitLastsUntil150MsOfFramesBeyondTheBufferOrThreeTimesThat) {
    PacedDevice atRate(1.0, 9600, 1000);
    const HandOver whole = MeasureHandOver(atRate, kRate);
    EXPECT_EQ(whole.taken, 7200u);
    EXPECT_EQ(whole.elapsedMs, 150u);
    PacedDevice slow(0.2, 9600, 1000);
    const HandOver cut = MeasureHandOver(slow, kRate);
    EXPECT_EQ(cut.elapsedMs, 450u);
    EXPECT_LT(cut.taken, 7200u);
}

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

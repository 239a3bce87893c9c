// The frame profiler's sections, the frame log ring and its report (median, spikes, clamp
// letters), and the timing report's window line.
#include "world/FrameProfiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <cstdlib>
#include <random>

namespace {

// Feeds the profiler invented clock readings and section times, then compares the text files it
// writes with exact strings, so no result depends on the machine's speed. The profiler is driven
// through free functions whose state outlives a test, which is why it is reset on both sides of
// each one. Within a frame the order matters: a log must be open and the sections added before the
// call that records the frame, since that call also clears them. The suite shares one folder, and
// some tests reuse a file name in it.
class FrameProfilerTest : public ::testing::Test {
protected:
    // A folder of our own under the test temporary folder; the environment is left alone.
    static void SetUpTestSuite() {
        // Unset or empty, the variable gives way to the system's temporary folder.
        const char* tmp = std::getenv("FYQ_TEST_TMP");
        const std::filesystem::path base =
            tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        std::random_device random;
        // The random number keeps two runs at the same time out of each other's folder.
        root_ = base / ("fyq-profiler-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    static void TearDownTestSuite() {
        // With an error code the removal doesn't throw, so a folder that can't be deleted fails no
        // test.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void SetUp() override { ResetFrameProfiler(); }
    void TearDown() override { ResetFrameProfiler(); }

    static std::string PathOf(const char* name) { return (root_ / name).string(); }

    // Records frames at the given intervals and returns the report.
    static std::string Report(const std::vector<double>& intervals) {
        const std::string path = PathOf("report.txt");
        std::FILE* out = std::fopen(path.c_str(), "w");
        // Intervals become running clock readings: 10 and 100 are recorded at 1010 and 1110. The
        // first record has no frame before it and reports 0.00 ms, so the first interval doesn't
        // show.
        double now = 1000.0;
        for (double interval : intervals) {
            now += interval;
            RecordFrameLogAt(now, 1, 0, 0, 0, 0, 0);
        }
        WriteFrameLogReportTo(out);
        // Closing flushes the buffered text; read any earlier, the report could be cut short.
        std::fclose(out);
        return ReadAll(path);
    }

    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::filesystem::path root_;
};

std::filesystem::path FrameProfilerTest::root_;

TEST_F(FrameProfilerTest, SectionsAddUpAndAreClearedByEachFrame) {
    ProfilerAddSection(kSectionSim, 1.5);
    ProfilerAddSection(kSectionSim, 0.5);
    ProfilerAddSection(kSectionHud, 3.0);
    ProfilerAddSection(99, 1.0);  // no such section: ignored
    EXPECT_EQ(ProfilerSectionMs(kSectionSim), 2.0);
    EXPECT_EQ(ProfilerSectionMs(kSectionHud), 3.0);
    RecordFrameLogAt(5.0, 0, 0, 0, 0, 0, 0);  // no log open: only clears
    EXPECT_EQ(ProfilerSectionMs(kSectionSim), 0.0);
    EXPECT_EQ(FrameLogRecordCount(), 0);
}

TEST_F(FrameProfilerTest, ReportLineCarriesTheFrameAndItsClampLetters) {
    ASSERT_TRUE(OpenFrameLog(PathOf("log.txt").c_str()));
    SetFrameLogDevice("quad", nullptr);
    ProfilerAddSection(kSectionSim, 1.25);
    // The two messages' times are summed, 0.5 + 0.25 = 0.75, and their numbers fill the first two
    // of four slots, the rest printing as 0000.
    ProfilerNoteMessage(0x0100, 0.5);
    ProfilerNoteMessage(0x0200, 0.25);
    ProfilerSetLoopTimes(0.1, 0.2, 0.3);
    // Clamp value 5 sets bits 0 and 2, which print as L and T with dots for the unset bits:
    // "L.T.".
    RecordFrameLogAt(10.0, 2, 320, 200, 5, 12, 34);
    const std::string path = PathOf("one.txt");
    std::FILE* out = std::fopen(path.c_str(), "w");
    WriteFrameLogReportTo(out);
    std::fclose(out);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("1 frames recorded, median 0.00 ms\n"), std::string::npos);
    EXPECT_NE(text.find("renderer: quad\nadapter:  (none)\n\n"), std::string::npos);
    EXPECT_NE(text.find("-- frames over four times the median, ignoring the first 30 --\n\n(none)\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("     0     0.00 ms | sim  1.25 bg  0.00 part  0.00 rot  0.00 rod  0.00 hud  0.00 present  "
                        "0.00 | msg   0.75 (2: 0100 0200 0000 0000) in   0.10 upd   0.20 sleep   0.30 | steps 2  "
                        "cam  320, 200  clamp L.T.  spr 12  part 34\n"),
              std::string::npos)
        << text;
}

TEST_F(FrameProfilerTest, SpikeSearchStartsAtThirtyOnlyFromSixtyOneFrames) {
    ASSERT_TRUE(OpenFrameLog(PathOf("log.txt").c_str()));
    // The median is 10 ms, so a spike must exceed 40 ms.
    std::vector<double> intervals(50, 10.0);
    intervals[1] = 100.0;  // frame 1 is a spike
    const std::string few = Report(intervals);
    EXPECT_NE(few.find("frame 1:\n"), std::string::npos);
    // Frame 1's listing is cut off at frame 0 before it and runs three frames past it, to frame 4.
    EXPECT_NE(few.find("\n        0 "), std::string::npos);
    EXPECT_NE(few.find("\n  >     1 "), std::string::npos);
    EXPECT_NE(few.find("\n        4 "), std::string::npos);
    EXPECT_EQ(few.find("\n        5 "), std::string::npos);

    // Drops the first fifty records, so the second report counts 61 frames.
    ResetFrameProfiler();
    ASSERT_TRUE(OpenFrameLog(PathOf("log.txt").c_str()));
    // One frame more than sixty makes the search skip the first 30: the spike at 1 goes
    // unreported, the one at 40 doesn't.
    intervals.assign(61, 10.0);
    intervals[1] = 100.0;
    intervals[40] = 100.0;
    const std::string many = Report(intervals);
    EXPECT_EQ(many.find("frame 1:\n"), std::string::npos);
    EXPECT_NE(many.find("frame 40:\n"), std::string::npos);
    EXPECT_NE(many.find("61 frames recorded, median 10.00 ms"), std::string::npos);
}

TEST_F(FrameProfilerTest, TheRingKeepsTheLastTwentyThousand) {
    ASSERT_TRUE(OpenFrameLog(PathOf("log.txt").c_str()));
    // The camera x carries the record's own number, which shows which records survive once the
    // report renumbers them from 0.
    for (int32_t i = 0; i < 25000; ++i) RecordFrameLogAt(i * 10.0, i % 7, i, 0, 0, 0, 0);
    EXPECT_EQ(FrameLogRecordCount(), 20000);
    const std::string path = PathOf("ring.txt");
    std::FILE* out = std::fopen(path.c_str(), "w");
    WriteFrameLogReportTo(out);
    std::fclose(out);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("20000 frames recorded"), std::string::npos);
    // Frame 0 of the report is record 5000 (its camera x), the last is record 24999.
    EXPECT_NE(text.find("\n     0    10.00 ms"), std::string::npos);
    EXPECT_NE(text.find("cam 5000,   0"), std::string::npos);
    EXPECT_NE(text.find("\n 19999    10.00 ms"), std::string::npos);
    EXPECT_EQ(text.find("\n 20000 "), std::string::npos);
}

TEST_F(FrameProfilerTest, AFileThatCannotBeOpenedLeavesTheLogOff) {
    // Opening a file for writing doesn't create its missing folder, so this fails.
    EXPECT_FALSE(OpenFrameLog(PathOf("no-such-folder/log.txt").c_str()));
    RecordFrameLogAt(1.0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(FrameLogRecordCount(), 0);
}

TEST_F(FrameProfilerTest, TimingWindowOfTenMillisecondFrames) {
    const std::string path = PathOf("timing.txt");
    ASSERT_TRUE(OpenTimingReportFile(path.c_str(), "software", "none", 0.0));
    for (int32_t frame = 1; frame <= 120; ++frame) {
        ProfilerAddSection(kSectionSim, 2.0);
        // Two calls rather than one of 1.0, because the report also counts calls: 1.00 ms in 2.0
        // draws per frame.
        ProfilerAddSection(kSectionRot, 0.5);
        ProfilerAddSection(kSectionRot, 0.5);
        ProfilerEndFrameAt(frame * 10.0);
    }
    CloseTimingReport();
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("renderer: software\nadapter:  none\n\n"), std::string::npos);
    // "other" is what the sections leave of the frame: 10 - 2 - 1 = 7 ms.
    EXPECT_NE(text.find(" 100.0 fps   10.00 ms | sim  2.00  bg  0.00  decor  0.00  part  0.00  rot  1.00 ( 2.0 "
                        "draws)  rod  0.00  hud  0.00  lock  0.00  present  0.00  other  7.00\n"),
              std::string::npos)
        << text;
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestRunner.h"
#include "support/ReportCapture.h"
#include "support/TmpfsFolder.h"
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

// Every section head of the report, in the order the runner runs them: a test the runner no longer
// calls, or calls out of its place, is missing here or out of order. The heads of the sub-tests at
// the real server end in " at " and the server's address when one is named.
const char* const kSectionHeads[] = {
    "1. flat floor, surface at y=128",
    "2. 45 degree ramp",
    "3. swept raycast",
    "4. impulse response",
    "5. penetration correction",
    "6. silhouette extraction",
    "6b. a shape that fills its own rectangle",
    "7. rotated silhouette placement",
    "7a. the picture lands where the silhouette says",
    "7c. artwork with a soft edge",
    "7b. the converted sheet against the original",
    "7d. the packed pack against the loose files",
    "7e. the pack as one file against the folder",
    "8. real artwork and level data",
    "8d. the collision map against the solidity plane",
    "8a. rotated tiles",
    "8c. the tow rod",
    "8b. rocks",
    "9. headless run of the update loop",
    "10. rotation antialiasing",
    "11. frame rate independence",
    "18. simulation cost",
    "17. particle against the real artwork",
    "13. induced spin decay",
    "14. CartToVect angle range",
    "16. impact volume",
    "12. sound resources",
    "-- text sprites --",
    "-- text --",
    "-- menus --",
    "-- the front end's kit --",
    "-- the front end's input --",
    "-- the front end's widgets --",
    "-- the slab menu --",
    "-- a field to type in --",
    "-- the pause --",
    "-- the result --",
    "-- options --",
    "-- a level's table --",
    "-- the records --",
    "-- the games online --",
    "-- the lobby --",
    "-- levels online --",
    "-- things to read --",
    "-- the HUD --",
    "-- the level select --",
    "-- screens built through the game --",
    "21. high score table",
    "21b. CTString::Format sizes its buffer",
    "22. scenery is drawn and never simulated",
    "23. a body cracks into pieces",
    "24. the drum comes apart when it is written off",
    "25. a break throws smoke, fire and sparks",
    "26. a run recorded, replayed and drawn as a ghost",
    "27. two packs with the same level id",
    "27b. a level's identity on the wire is what it is made of",
    "28. a written-off drum is gone for a moment and grows back; a delivered one goes into the pad",
    "29. several players: N ships, N drums, each with its own input and its own marker",
    "30. lockstep: two machines, one world, and the check that says when they differ",
    "31. a co-operative level: several drums, anyone's to tow, all of them home to win",
    "32. kinematic scenery: a body that moves on a script and is moved by nothing",
    "33. the build's version, and a lobby that refuses another build",
    "34. the updater: what the server says, and what the game will run",
    "35. across two homes: a room by code, the hole punch, and the relay",
    "35c. the frame's tick is not the network's: a path of 7 ms each way, games polled every 16 ms",
    "35b. two games through the real server",
    "36. who a player is online: a key, a name the server vouches for, a ticket in every room",
    "36b. names at the real server",
    "37. the physics generation: a fixed world, flown the same way, hashed",
    "38. the level repository, from the game's side: the copies chosen, a pack fetched and checked",
    "38b. the level repository at the real server",
    "-- Levels online with every pack here --",
    "39. scores: a run's time in steps, and a score sent, checked and raced",
    "39b. scores at the real server",
    "40. wide tile ids: a grid past a byte, and the files that say so",
    "41. vents: a thing that blows, on a schedule every machine agrees on",
    "42. the window: the player's size, never larger than the level",
    "43. the players told apart: a colour on each ship, a name over it at the start",
    "44. currents: ground that moves, or does not grip",
    "45. what a thing sounds like",
    "46. audio: a mixer of our own, measured",
    "-- the level behind the menus --",
};

// The report's section heads as the runner wrote them: each numbered head and named section at
// the start of a line, a sub-test's server named after " at " left off.
std::vector<std::string> SectionHeads(const std::string& text) {
    std::vector<std::string> heads;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        size_t point = digits;
        if (point < line.size() && line[point] >= 'a' && line[point] <= 'z') ++point;
        const bool numbered = digits > 0 && line.compare(point, 2, ". ") == 0;
        const bool named = line.size() > 6 && line.rfind("-- ", 0) == 0 && line.compare(line.size() - 3, 3, " --") == 0;
        if (!numbered && !named) continue;
        const size_t server = line.find("the real server at ");
        if (numbered && server != std::string::npos) line.resize(server + std::strlen("the real server"));
        heads.push_back(line);
    }
    return heads;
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

// A check set that passes, writing more than a small disk holds.
bool ManyPassingChecks() {
    ReportPrintf("1. a set that passes at length\n");
    for (int k = 0; k < 2000; ++k) CheckFlag("a check that passes", 1, 1);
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
    // Every section, once, in its place; each after a blank line but the first.
    const std::vector<std::string> heads = SectionHeads(text);
    const std::vector<std::string> expected(std::begin(kSectionHeads), std::end(kSectionHeads));
    for (size_t k = 0; k < std::max(heads.size(), expected.size()); ++k) {
        const std::string want = k < expected.size() ? expected[k] : "(no more heads)";
        const std::string got = k < heads.size() ? heads[k] : "(no more heads)";
        if (got != want) {
            ADD_FAILURE() << "section head " << k + 1 << " is \"" << got << "\", want \"" << want << "\"";
            break;
        }
    }
    for (size_t k = 1; k < expected.size(); ++k)
        EXPECT_NE(text.find("\n\n" + expected[k]), std::string::npos) << "no blank line before " << expected[k];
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

// A report that could not be written whole holds no verdict: the run fails (-1, 255 as the exit
// code) as one whose report cannot be opened does, whatever its checks said, and says why.
TEST(SelfTestRunner, AReportThatCannotBeWrittenWholeFailsTheRun) {
    for (bool (*checks)() : {ManyPassingChecks, FailingChecks}) {
        ::testing::internal::CaptureStderr();
        const int32_t result = RunSelfTestChecks("/dev/full", checks);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(SelfTestExitCode(result), 255);
        EXPECT_NE(said.find("the self-test report /dev/full could not be written whole (the disk is full)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(g_SelfTestReport.stream, nullptr);
    }
}

// The same on a real disk that fills up part of the way through: what was written stays, cut
// short, and the run fails.
TEST(SelfTestRunner, AReportCutShortByAFullDiskFailsTheRun) {
    const char* base = std::getenv("FYQ_TEST_TMP");
    const std::filesystem::path parent = base != nullptr && *base != 0 ? base : "/tmp";
    test_support::TmpfsFolder disk(parent, ("fyq-report-disk-" + std::to_string(::getpid())).c_str(), 64);
    ASSERT_TMPFS_MOUNTED(disk);
    const std::filesystem::path path = disk.Path() / "report.txt";
    ::testing::internal::CaptureStderr();
    const int32_t result = RunSelfTestChecks(path.c_str(), ManyPassingChecks);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_NE(said.find("could not be written whole (the disk is full)"), std::string::npos) << said;
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("1. a set that passes at length\n", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(SummaryCount(text), -1) << "a summary was written";
    // A report the disk has room for is whole, and its count is the run's.
    std::filesystem::remove(path);
    EXPECT_EQ(RunSelfTestChecks(path.c_str(), FailingChecks), 7);
    EXPECT_EQ(SummaryCount(ReadText(path)), 7);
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

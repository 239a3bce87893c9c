// A check of the suite states what must hold, and its line says so when it does: the sentence is
// printed with TRUE wanted and TRUE got, never as a denial of itself ("intact ... got FALSE
// want FALSE"). What a changed simulation says is counted as the failure it is, and the strip's
// area is measured, not noted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/CurrentTests.h"
#include "diagnostics/GenerationTests.h"
#include "diagnostics/GhostTests.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/ShipTests.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/ReportCapture.h"
#include "world/Physics.h"
#include "world/TrigTables.h"

namespace {

// The suite reads the levels of the build's data folder, as the game started there does.
void ReadTheBuiltData() {
    static char program[] = "quorvane";
    static char data[] = "--data";
    static char folder[] = FYQ_BUILD_DIR;
    char* argv[] = {program, data, folder, nullptr};
    plat::SetArgs(3, argv);
    BuildTrigTables();
}

// The line a passing truth check writes for label.
std::string HoldingLine(const char* label) {
    return plat::FormatA("  [PASS] %-46s got %-5s  want %s\n", label, "TRUE", "TRUE");
}

// The whole line that carries label, or what was found instead.
std::string LineOf(const std::string& text, const char* label) {
    const size_t at = text.find(std::string("] ") + label);
    if (at == std::string::npos) return std::string("no line for \"") + label + "\"";
    const size_t start = text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

TEST(ChecksSayWhatHolds, EachSentenceIsPrintedAsHoldingWhenItHolds) {
    ReadTheBuiltData();
    const struct {
        const char* test;
        void (*run)();
        std::vector<const char*> labels;
    } cases[] = {
        {"8b", [] { RunRockAndDrumTest(); }, {"an untouched drum is intact", "a nudge does not break it"}},
        {"26", RunGhostTest, {"and a corrupt one is refused"}},
        {"30", RunLockstepTest,
         {"and nobody ready: a new run is a new question", "and so does the resume", "with the worlds now different"}},
        {"37", RunPhysicsGenerationSelfTest, {"the game runs with the C runtime's FMA3 path off"}},
    };
    for (const auto& c : cases) {
        fyqtest::ReportCapture report;
        c.run();
        const std::string text = report.Text();
        for (const char* label : c.labels) EXPECT_EQ(LineOf(text, label), HoldingLine(label)) << "test " << c.test;
    }
}

TEST(ChecksSayWhatHolds, AChangedSimulationIsOneFailureMoreThanItsCheck) {
    {
        fyqtest::ReportCapture report;
        CheckStatedGeneration(kPhysicsGenerationHash ^ 1u, kPhysicsGenerationHash);
        const std::string text = report.Text();
        EXPECT_EQ(g_SelfTestReport.failures, 2) << text;
        EXPECT_NE(text.find("[FAIL] the world is the one this generation states"), std::string::npos) << text;
        const std::string box = plat::FormatA(
            "       THE SIMULATION HAS CHANGED. If that was meant, raise kPhysicsGeneration to %d\n"
            "       and set kPhysicsGenerationHash to 0x%08X in physics.h: every score table\n"
            "       online starts again under the new generation. If it was not meant, it is a bug.\n",
            kPhysicsGeneration + 1, kPhysicsGenerationHash ^ 1u);
        EXPECT_NE(text.find(box), std::string::npos) << text;
    }
    fyqtest::ReportCapture report;
    CheckStatedGeneration(kPhysicsGenerationHash, kPhysicsGenerationHash);
    const std::string text = report.Text();
    EXPECT_EQ(g_SelfTestReport.failures, 0) << text;
    EXPECT_EQ(text, HoldingLine("the world is the one this generation states"));
}

TEST(ChecksSayWhatHolds, TheStripsAreaIsAMeasuredCheck) {
    ReadTheBuiltData();
    fyqtest::ReportCapture report;
    TestCurrents();
    const std::string text = report.Text();
    EXPECT_EQ(LineOf(text, "its area is its length by its width"),
              plat::FormatA("  [PASS] %-46s got %9.4f  want %9.4f (+/-%.3f)\n", "its area is its length by its width",
                            64000.0, 64000.0, 1e-9));
}

}  // namespace

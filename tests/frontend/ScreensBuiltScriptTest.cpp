// The suite's script of screens built through the game: the flow's builders fill the screens the
// game shows, every check passing on the built data, and an empty catalogue failing the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FlowTestSupport.h"
#include "diagnostics/ScreensBuiltTests.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RecordsController.h"

namespace {

using namespace flow_test;

struct ScreensBuiltScript : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
    }
    void TearDown() override {
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    std::string Run(int& failures, const CTString& server = CTString()) {
        std::FILE* file = std::tmpfile();
        failures = TestFrontEndScreens(file, server);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        std::fclose(file);
        return text;
    }
};

TEST_F(ScreensBuiltScript, EveryCheckPassesAndTheSwitchesArePutBack) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}}),
               WritePack(root / "packs/b", "pack-b", "Icebound", {{"melt", "Meltwater"}})});
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_EQ(failures, 0) << report;
    EXPECT_EQ(report.find("\n-- screens built through the game --\n"), 0u) << report;
    EXPECT_NE(report.find("[PASS] the records: every level, and the totals"), std::string::npos) << report;
    EXPECT_FALSE(RecordsSample);
    EXPECT_TRUE(MultiplayerNotice.IsEmpty());
}

TEST_F(ScreensBuiltScript, AnEmptyCatalogueFailsTheRecords) {
    TheCatalogue().Reload({});
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_GE(failures, 1);
    EXPECT_NE(report.find("[FAIL] the records: every level, and the totals"), std::string::npos) << report;
}

TEST_F(ScreensBuiltScript, NoReportOrAServerBaseWritesNothingHere) {
    EXPECT_EQ(TestFrontEndScreens(nullptr, CTString()), 0);
    int failures = -1;
    EXPECT_EQ(Run(failures, CTString(u"http://127.0.0.1:9")), "");
    EXPECT_EQ(failures, 0);
}

}  // namespace

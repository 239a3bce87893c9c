// The suite's screens script over the mock-ups: its sections in order, every check passing, the
// layout passes written for both prompt styles at every size, and nothing written without a report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/ScreensTests.h"
#include "ScreenTestSupport.h"

namespace {

using namespace screens_test;

struct ScreensScript : ScreenTest {
    std::string Run(int& failures) {
        std::FILE* file = std::tmpfile();
        failures = TestScreens(file);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        std::fclose(file);
        return text;
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(ScreensScript, WithoutAReportItWritesNothing) { EXPECT_EQ(TestScreens(nullptr), 0); }

TEST_F(ScreensScript, EverySectionPassesOnTheMockUps) {
    InputMode = kInputController;
    int failures = -1;
    const std::string report = Run(failures);
    EXPECT_EQ(failures, 0) << report;
    EXPECT_EQ(Count(report, "[FAIL]"), 0);
    EXPECT_EQ(InputMode, kInputController) << "the prompt style is put back";
    const std::vector<std::string> heads = {
        "\n-- the slab menu --\n",    "\n-- a field to type in --\n", "\n-- the pause --\n",
        "\n-- the result --\n",       "\n-- options --\n",            "\n-- a level's table --\n",
        "\n-- the records --\n",      "\n-- the games online --\n",   "\n-- the lobby --\n",
        "\n-- levels online --\n",    "\n-- things to read --\n",     "\n-- the HUD --\n",
        "\n-- the level select --\n"};
    size_t at = 0;
    for (const std::string& head : heads) {
        const size_t found = report.find(head, at);
        ASSERT_NE(found, std::string::npos) << head << " after " << at;
        at = found;
    }
    // Twelve a pass (six sizes, two styles), six for the pause, and the options one a page and style.
    EXPECT_EQ(Count(report, ": nothing leaves the view"), 12 * 11 + 6 + 8);
    EXPECT_EQ(Count(report, "options page "), 8);
    EXPECT_EQ(Count(report, "records keys"), 18);
    EXPECT_EQ(Count(report, "records pad "), 18);
    for (const char* pass : {"field ", "rooms ", "lobby ", "library ", "reading "}) {
        EXPECT_EQ(Count(report, std::string(pass) + "keys"), Count(report, std::string(pass) + "pad ")) << pass;
        EXPECT_GE(Count(report, std::string(pass) + "keys"), 12) << pass;
    }
    EXPECT_EQ(Count(report, "HUD "), 36 + 1) << "three lines a size and drum count, and the thirteen drums";
}

}  // namespace

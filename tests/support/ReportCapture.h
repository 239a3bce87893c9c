// The self-test report pointed at a file in a scratch folder for the length of one test, and what
// the checks wrote into it.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "diagnostics/SelfTestReport.h"
#include "platform/Scratch.h"
#include "support/FileBytes.h"

namespace fyqtest {

class ReportCapture {
public:
    ReportCapture() : path_(scratch_.Join("report.txt")) {
        g_SelfTestReport.stream = std::fopen(path_.c_str(), "w");
        g_SelfTestReport.failures = 0;
        g_SelfTestReport.atLineStart = true;
    }
    ~ReportCapture() {
        if (g_SelfTestReport.stream) std::fclose(g_SelfTestReport.stream);
        g_SelfTestReport.stream = nullptr;
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::string Text() {
        std::fflush(g_SelfTestReport.stream);
        return fyqtest::ReadAll(path_);
    }
    // The lines of it that say FAIL, each with its line end.
    std::string FailingLines() {
        std::istringstream lines(Text());
        std::string failed;
        for (std::string line; std::getline(lines, line);)
            if (line.find("[FAIL]") != std::string::npos) failed += line + "\n";
        return failed;
    }

private:
    Scratch scratch_;
    std::string path_;
};

}  // namespace fyqtest

// The self-test report pointed at a file in a scratch folder for the length of one test, and what
// the checks wrote into it.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "diagnostics/SelfTestReport.h"
#include "platform/Scratch.h"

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
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    Scratch scratch_;
    std::string path_;
};

}  // namespace fyqtest

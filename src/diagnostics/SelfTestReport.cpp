#include "diagnostics/SelfTestReport.h"

#include <cmath>
#include <cstdarg>
#include <string>

#include "platform/Text.h"

SelfTestReport g_SelfTestReport;

namespace {

std::string FormatToString(const char* format, va_list args) {
    std::string text;
    plat::FormatA(text, format, args);
    return text;
}

// The report's single writer: counts every line that starts "[FAIL]" after its blanks.
void WriteReport(const std::string& text) {
    SelfTestReport& r = g_SelfTestReport;
    if (!r.stream) return;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = text.find('\n', i);
        const size_t lineEnd = end == std::string::npos ? text.size() : end;
        if (r.atLineStart) {
            size_t j = i;
            while (j < lineEnd && text[j] == ' ') ++j;
            if (text.compare(j, 6, "[FAIL]") == 0) ++r.failures;
        }
        r.atLineStart = end != std::string::npos;
        i = lineEnd + (end == std::string::npos ? 0 : 1);
    }
    std::fwrite(text.data(), 1, text.size(), r.stream);
}

}  // namespace

void ReportPrintf(const char* format, ...) {
    if (!g_SelfTestReport.stream) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatToString(format, args);
    va_end(args);
    WriteReport(text);
}

bool ReportCheck(bool pass, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = pass ? "  [PASS] " : "  [FAIL] ";
    text += FormatToString(format, args);
    va_end(args);
    // Without a report the verdict still counts, so nothing run outside a report is lost.
    if (!g_SelfTestReport.stream) {
        if (!pass) ++g_SelfTestReport.failures;
        return pass;
    }
    if (!g_SelfTestReport.atLineStart) WriteReport("\n");
    WriteReport(text);
    return pass;
}

void ReportNote(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = "       ";
    text += FormatToString(format, args);
    va_end(args);
    WriteReport(text);
}

bool CheckNear(const char* label, double got, double want, double tolerance) {
    // Written so that a NaN on either side fails: every comparison with NaN is false.
    const bool pass = tolerance >= std::fabs(got - want);
    return ReportCheck(pass, "%-46s got %9.4f  want %9.4f (+/-%.3f)\n", label, got, want, tolerance);
}

bool CheckFlag(const char* label, int32_t got, int32_t want) {
    const bool pass = (got != 0) == (want != 0);
    return ReportCheck(pass, "%-46s got %-5s  want %s\n", label, got ? "TRUE" : "FALSE", want ? "TRUE" : "FALSE");
}

bool CheckPresent(const char* label, bool present, const char* missingReason) {
    if (CheckFlag(label, present ? 1 : 0, 1)) return true;
    ReportNote("not measured: %s\n", missingReason);
    return false;
}

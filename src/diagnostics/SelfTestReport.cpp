#include "diagnostics/SelfTestReport.h"

#include <cmath>
#include <cstdarg>

#include "platform/Text.h"

SelfTestReport g_SelfTestReport;

void ReportPrintf(const char* format, ...) {
    if (!g_SelfTestReport.stream) return;
    va_list args;
    va_start(args, format);
    plat::VFprintf(g_SelfTestReport.stream, format, args);
    va_end(args);
}

bool CheckNear(const char* label, double got, double want, double tolerance) {
    // Written so that a NaN on either side fails: every comparison with NaN is false.
    const bool pass = tolerance >= std::fabs(got - want);
    if (!pass) ++g_SelfTestReport.failures;
    ReportPrintf("  [%s] %-46s got %9.4f  want %9.4f (+/-%.3f)\n", pass ? "PASS" : "FAIL", label, got, want,
                 tolerance);
    return pass;
}

bool CheckFlag(const char* label, int32_t got, int32_t want) {
    const bool pass = (got != 0) == (want != 0);
    if (!pass) ++g_SelfTestReport.failures;
    ReportPrintf("  [%s] %-46s got %-5s  want %s\n", pass ? "PASS" : "FAIL", label, got ? "TRUE" : "FALSE",
                 want ? "TRUE" : "FALSE");
    return pass;
}

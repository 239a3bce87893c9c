#include "diagnostics/SelfTestReport.h"

#include <cmath>
#include <cstdarg>

#include "platform/Text.h"

SelfTestReport g_SelfTestReport;

namespace {

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

void VPrint(std::FILE* stream, const char* format, va_list args) {
    if (stream) plat::VFprintf(stream, format, args);
}

}  // namespace

bool SelfTestReport::Begin(std::FILE* report, const char* section, bool upperCase) {
    if (!report) return false;
    stream = report;
    failures = 0;
    upperCaseTruth = upperCase;
    Printf("\n-- %s --\n", section);
    return true;
}

void SelfTestReport::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrint(stream, format, args);
    va_end(args);
}

void SelfTestReport::Note(const char* format, ...) {
    Printf("       ");
    va_list args;
    va_start(args, format);
    VPrint(stream, format, args);
    va_end(args);
}

bool SelfTestReport::Count(bool pass) {
    if (!pass) ++failures;
    return pass;
}

void SelfTestReport::BoolLine(bool pass, const char* sentence, int32_t got, int32_t want) {
    const char* yes = upperCaseTruth ? "TRUE" : "true";
    const char* no = upperCaseTruth ? "FALSE" : "false";
    Printf("  [%s] %-46s got %-5s  want %s\n", Verdict(pass), sentence, got ? yes : no, want ? yes : no);
}

void SelfTestReport::IntLine(bool pass, const char* sentence, int32_t got, int32_t want) {
    Printf("  [%s] %-46s got %9d  want %9d\n", Verdict(pass), sentence, got, want);
}

void SelfTestReport::NearLine(bool pass, const char* sentence, double got, double want, double tolerance) {
    Printf("  [%s] %-46s got %9.4f  want %9.4f (+/-%.3f)\n", Verdict(pass), sentence, got, want, tolerance);
}

bool SelfTestReport::ExpectBool(const char* sentence, int32_t got, int32_t want) {
    const bool pass = Count((got != 0) == (want != 0));
    BoolLine(pass, sentence, got, want);
    return pass;
}

bool SelfTestReport::ExpectInt(const char* sentence, int32_t got, int32_t want) {
    const bool pass = Count(got == want);
    IntLine(pass, sentence, got, want);
    return pass;
}

bool SelfTestReport::ExpectReal(const char* sentence, bool pass, double got, double want) {
    Count(pass);
    Printf("  [%s] %-46s got %9.4f  want %9.4f\n", Verdict(pass), sentence, got, want);
    return pass;
}

bool SelfTestReport::ExpectNear(const char* sentence, double got, double want, double tolerance) {
    // Written so that a NaN on either side fails: every comparison with NaN is false.
    const bool pass = Count(tolerance >= std::fabs(got - want));
    NearLine(pass, sentence, got, want, tolerance);
    return pass;
}

void ReportPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrint(g_SelfTestReport.stream, format, args);
    va_end(args);
}

bool CheckNear(const char* label, double got, double want, double tolerance) {
    return g_SelfTestReport.ExpectNear(label, got, want, tolerance);
}

bool CheckFlag(const char* label, int32_t got, int32_t want) { return g_SelfTestReport.ExpectBool(label, got, want); }

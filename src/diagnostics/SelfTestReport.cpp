/*
 * Turns verdicts and values into report lines and keeps the count of failures beside them. A check
 * such as CheckNear decides its verdict in an Expect method, a line printer formats it, and
 * VCheckOn adds the mark and passes it to Write, through which all text reaches the stream. Write
 * counts failures by finding the mark in the text itself, so other code must not count a written
 * failure again. The first write error is held in one variable shared by every report until
 * TakeReportWriteError collects it.
 */
#include "diagnostics/SelfTestReport.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <string>

#include "platform/Text.h"

SelfTestReport g_SelfTestReport;

namespace {

// The cause of the first write to a report that did not go through whole; 0 while every one did.
int g_firstWriteError = 0;

std::string FormatToString(const char* format, va_list args) {
    std::string text;
    plat::FormatA(text, format, args);
    return text;
}

// The one path of a check line into a report: the verdict, then the formatted rest. Without a
// stream the verdict still counts, so nothing run outside a report is lost.
bool VCheckOn(SelfTestReport& r, bool pass, const char* format, va_list args) {
    std::string text = pass ? "  [PASS] " : "  [FAIL] ";
    text += FormatToString(format, args);
    if (!r.stream) {
        // Write returns at once without a stream and would count nothing, so the failure is added
        // here. On the path below, Write does the counting, and adding here as well would count it
        // twice.
        if (!pass) ++r.failures;
        return pass;
    }
    // A check following text that had no line end gets a line of its own. Otherwise its mark would
    // sit in mid-line, where Write does not look for it.
    if (!r.atLineStart) r.Write("\n");
    r.Write(text);
    return pass;
}

// Seven blanks and the formatted text; nothing without a stream.
void VNoteOn(SelfTestReport& r, const char* format, va_list args) {
    if (!r.stream) return;
    r.Write("       " + FormatToString(format, args));
}

bool CheckOnArgs(SelfTestReport& r, bool pass, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VCheckOn(r, pass, format, args);
    va_end(args);
    return pass;
}

template <typename... Args>
bool CheckOn(SelfTestReport& r, bool pass, plat::NarrowFormat<Args...> format, Args... args) {
    // The arguments go on through a C ellipsis, so they must be plain values such as numbers and
    // pointers, not a std::string.
    return CheckOnArgs(r, pass, format.c_str(), args...);
}

}  // namespace

bool SelfTestReport::Begin(std::FILE* report, const char* section, bool upperCase) {
    // A null report leaves the earlier stream and count untouched.
    if (!report) return false;
    stream = report;
    failures = 0;
    atLineStart = true;
    upperCaseTruth = upperCase;
    Printf("\n-- %s --\n", section);
    return true;
}

void SelfTestReport::Write(const std::string& text) {
    if (!stream) return;
    size_t i = 0;
    while (i < text.size()) {
        // Takes one line per pass. For "a\n  [FAIL] b\n" the first pass finds no mark, and the
        // second skips two blanks and counts one failure.
        const size_t end = text.find('\n', i);
        const size_t lineEnd = end == std::string::npos ? text.size() : end;
        if (atLineStart) {
            size_t j = i;
            while (j < lineEnd && text[j] == ' ') ++j;
            // Only the piece that opens a line is examined, so the mark must arrive whole in that
            // piece. A line too short to hold it simply compares unequal.
            if (text.compare(j, 6, "[FAIL]") == 0) ++failures;
        }
        // Carried over to the next call, so text continuing an unfinished line is not taken for a
        // new one.
        atLineStart = end != std::string::npos;
        i = lineEnd + (end == std::string::npos ? 0 : 1);
    }
    // Cleared so that an old errno is not reported as the cause of this write's failure. If a
    // short write leaves it at 0, EIO stands in, because 0 means that no error happened. Later
    // errors do not replace the first.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && g_firstWriteError == 0)
        g_firstWriteError = errno != 0 ? errno : EIO;
}

int TakeReportWriteError() {
    const int error = g_firstWriteError;
    g_firstWriteError = 0;
    return error;
}

void SelfTestReport::PrintfArgs(const char* format, ...) {
    if (!stream) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatToString(format, args);
    va_end(args);
    Write(text);
}

void SelfTestReport::NoteArgs(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VNoteOn(*this, format, args);
    va_end(args);
}

// Prints got and want by truth alone, so a got of 7 appears as true. The verdict is taken as given
// and not worked out from them.
void SelfTestReport::BoolLine(bool pass, const char* sentence, int32_t got, int32_t want) {
    const char* yes = upperCaseTruth ? "TRUE" : "true";
    const char* no = upperCaseTruth ? "FALSE" : "false";
    CheckOn(*this, pass, "%-46s got %-5s  want %s\n", sentence, got ? yes : no, want ? yes : no);
}

void SelfTestReport::IntLine(bool pass, const char* sentence, int32_t got, int32_t want) {
    CheckOn(*this, pass, "%-46s got %9d  want %9d\n", sentence, got, want);
}

void SelfTestReport::NearLine(bool pass, const char* sentence, double got, double want, double tolerance) {
    CheckOn(*this, pass, "%-46s got %9.4f  want %9.4f (+/-%.3f)\n", sentence, got, want, tolerance);
}

bool SelfTestReport::ExpectBool(const char* sentence, int32_t got, int32_t want) {
    // Both sides are reduced to truth values first, so got 2 with want 1 passes, where ExpectInt
    // would fail it.
    const bool pass = (got != 0) == (want != 0);
    BoolLine(pass, sentence, got, want);
    return pass;
}

bool SelfTestReport::ExpectInt(const char* sentence, int32_t got, int32_t want) {
    const bool pass = got == want;
    IntLine(pass, sentence, got, want);
    return pass;
}

bool SelfTestReport::ExpectReal(const char* sentence, bool pass, double got, double want) {
    return CheckOn(*this, pass, "%-46s got %9.4f  want %9.4f\n", sentence, got, want);
}

// The limit itself passes: got 2.5, want 2.0 and tolerance 0.5 is a pass. Two equal infinities
// fail, because their difference is NaN.
bool SelfTestReport::ExpectNear(const char* sentence, double got, double want, double tolerance) {
    // Written so that a NaN on either side fails: every comparison with NaN is false.
    const bool pass = tolerance >= std::fabs(got - want);
    NearLine(pass, sentence, got, want, tolerance);
    return pass;
}

void ReportPrintfArgs(const char* format, ...) {
    if (!g_SelfTestReport.stream) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatToString(format, args);
    va_end(args);
    g_SelfTestReport.Write(text);
}

bool ReportCheckArgs(bool pass, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VCheckOn(g_SelfTestReport, pass, format, args);
    va_end(args);
    return pass;
}

void ReportNoteArgs(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VNoteOn(g_SelfTestReport, format, args);
    va_end(args);
}

void ReportCountedNoteArgs(const char* format, ...) {
    // Counted without a stream too, as a failed check is.
    ++g_SelfTestReport.failures;
    va_list args;
    va_start(args, format);
    VNoteOn(g_SelfTestReport, format, args);
    va_end(args);
}

bool CheckNear(const char* label, double got, double want, double tolerance) {
    return g_SelfTestReport.ExpectNear(label, got, want, tolerance);
}

bool CheckFlag(const char* label, int32_t got, int32_t want) { return g_SelfTestReport.ExpectBool(label, got, want); }

bool CheckPresent(const char* label, bool present, const char* missingReason) {
    // The failed flag is the one failure counted; the reason follows as a plain note. Callers use
    // the result to skip measurements that need the missing thing.
    if (CheckFlag(label, present ? 1 : 0, 1)) return true;
    ReportNote("not measured: %s\n", missingReason);
    return false;
}

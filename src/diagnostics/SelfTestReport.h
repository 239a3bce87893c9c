// The self-test report: a stream and the count of failed checks, with the line printers every
// test writes through. The runner and the numbered tests share one report; each front-end
// script keeps one of its own and hands its count back to the runner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/CheckedFormat.h"

struct SelfTestReport {
    std::FILE* stream = nullptr;
    // Kept by the report's writer alone: one for every "[FAIL]" line it writes and one for every
    // counted note, so the count and the report cannot disagree. Tests never add to it by hand.
    int32_t failures = 0;
    bool atLineStart = true;
    bool upperCaseTruth = true;  // "TRUE"/"FALSE" (the runner, the text script) or lower case

    // Starts a front-end script's section "\n-- name --\n" with a count of 0. Without a stream
    // nothing is written and the script has nothing to do (false).
    bool Begin(std::FILE* report, const char* section, bool upperCase);

    // The report's single writer: counts every line that starts "[FAIL]" after its blanks.
    void Write(const std::string& text);

    // Narrow printf (the game's format meaning: %S is a wide string); nothing without a stream.
    // Formats are checked against their arguments as the call compiles.
    template <typename... Args>
    void Printf(plat::NarrowFormat<Args...> format, Args... args) {
        PrintfArgs(format.c_str(), args...);
    }
    // A line for the reader only, never a verdict: seven blanks, then the text.
    template <typename... Args>
    void Note(plat::NarrowFormat<Args...> format, Args... args) {
        NoteArgs(format.c_str(), args...);
    }
    void PrintfArgs(const char* format, ...);
    void NoteArgs(const char* format, ...);

    // Counted checks. Truth values pass when both or neither are non-zero.
    bool ExpectBool(const char* sentence, int32_t got, int32_t want);
    bool ExpectInt(const char* sentence, int32_t got, int32_t want);
    // A real line whose verdict is the caller's own condition.
    bool ExpectReal(const char* sentence, bool pass, double got, double want);
    // Passes when tolerance >= |got - want|; a NaN fails.
    bool ExpectNear(const char* sentence, double got, double want, double tolerance);

    // The same lines with the caller's verdict; a failing one is counted by the writer like any.
    void BoolLine(bool pass, const char* sentence, int32_t got, int32_t want);
    void IntLine(bool pass, const char* sentence, int32_t got, int32_t want);
    void NearLine(bool pass, const char* sentence, double got, double want, double tolerance);
};

// The cause (an errno value) of the first write to any report since the last call that did not go
// through whole, or 0; the next call starts again from 0.
int TakeReportWriteError();

// The one report of a self-test run; open only while RunPhysicsSelfTest runs.
extern SelfTestReport g_SelfTestReport;

// Narrow printf into the report (the game's format meaning: %S is a wide string).
// Does nothing when no report is open. Every line it writes that starts "[FAIL]" (after blanks)
// is counted as a failure, so a check printed by hand is still counted.
// The format is checked against its arguments as the call compiles.
void ReportPrintfArgs(const char* format, ...);
template <typename... Args>
void ReportPrintf(plat::NarrowFormat<Args...> format, Args... args) {
    ReportPrintfArgs(format.c_str(), args...);
}

// The one path of a check line: "  [PASS] " or "  [FAIL] " and the formatted rest, counted
// through the writer. Returns pass.
bool ReportCheckArgs(bool pass, const char* format, ...);
template <typename... Args>
bool ReportCheck(bool pass, plat::NarrowFormat<Args...> format, Args... args) {
    return ReportCheckArgs(pass, format.c_str(), args...);
}

// A note: seven blanks and the formatted text; never a verdict.
void ReportNoteArgs(const char* format, ...);
template <typename... Args>
void ReportNote(plat::NarrowFormat<Args...> format, Args... args) {
    ReportNoteArgs(format.c_str(), args...);
}
// A note that is a failure of its own, besides the check it follows (a warning boxed in capitals):
// counted once, and written as a note.
void ReportCountedNoteArgs(const char* format, ...);
template <typename... Args>
void ReportCountedNote(plat::NarrowFormat<Args...> format, Args... args) {
    ReportCountedNoteArgs(format.c_str(), args...);
}

// A numeric check: passes when tolerance >= |got - want|; a NaN fails. Returns the verdict.
bool CheckNear(const char* label, double got, double want, double tolerance);
// A truth check: passes when both are non-zero or both are zero. Returns the verdict.
bool CheckFlag(const char* label, int32_t got, int32_t want);
// A precondition: passes when present; otherwise fails, saying why what follows is not measured.
bool CheckPresent(const char* label, bool present, const char* missingReason);

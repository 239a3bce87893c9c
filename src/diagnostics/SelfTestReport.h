// The built-in self-test suite's shared report: the stream every check writes to and the
// count of failed checks.
#pragma once

#include <cstdint>
#include <cstdio>

struct SelfTestReport {
    std::FILE* stream = nullptr;
    // Kept by the report's writer alone: one for every "[FAIL]" line it writes, so the count and
    // the report cannot disagree. Tests never add to it by hand.
    int32_t failures = 0;
    bool atLineStart = true;
};

// The one report of a self-test run; open only while RunPhysicsSelfTest runs.
extern SelfTestReport g_SelfTestReport;

// Narrow printf into the report (the game's format meaning: %S is a wide string).
// Does nothing when no report is open. Every line it writes that starts "[FAIL]" (after blanks)
// is counted as a failure, so a check printed by hand is still counted.
void ReportPrintf(const char* format, ...);

// The one path of a check line: "  [PASS] " or "  [FAIL] " and the formatted rest, counted
// through the writer. Returns pass.
bool ReportCheck(bool pass, const char* format, ...);

// A note: seven blanks and the formatted text; never a verdict.
void ReportNote(const char* format, ...);

// A numeric check: passes when tolerance >= |got - want|; a NaN fails. Returns the verdict.
bool CheckNear(const char* label, double got, double want, double tolerance);
// A truth check: passes when both are non-zero or both are zero. Returns the verdict.
bool CheckFlag(const char* label, int32_t got, int32_t want);
// A precondition: passes when present; otherwise fails, saying why what follows is not measured.
bool CheckPresent(const char* label, bool present, const char* missingReason);

// The built-in self-test suite's shared report: the stream every check writes to and the
// count of failed checks.
#pragma once

#include <cstdint>
#include <cstdio>

struct SelfTestReport {
    std::FILE* stream = nullptr;
    int32_t failures = 0;
};

// The one report of a self-test run; open only while RunPhysicsSelfTest runs.
extern SelfTestReport g_SelfTestReport;

// Narrow printf into the report (the game's format meaning: %S is a wide string).
// Does nothing when no report is open.
void ReportPrintf(const char* format, ...);

// A numeric check: passes when tolerance >= |got - want|; a NaN fails. Returns the verdict.
bool CheckNear(const char* label, double got, double want, double tolerance);
// A truth check: passes when both are non-zero or both are zero. Returns the verdict.
bool CheckFlag(const char* label, int32_t got, int32_t want);

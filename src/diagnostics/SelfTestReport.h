// The self-test report: a stream and the count of failed checks, with the line printers every
// test writes through. The runner and the numbered tests share one report; each front-end
// script keeps one of its own and hands its count back to the runner.
#pragma once

#include <cstdint>
#include <cstdio>

struct SelfTestReport {
    std::FILE* stream = nullptr;
    int32_t failures = 0;
    bool upperCaseTruth = true;  // "TRUE"/"FALSE" (the runner, the text script) or lower case

    // Starts a front-end script's section "\n-- name --\n" with a count of 0. Without a stream
    // nothing is written and the script has nothing to do (false).
    bool Begin(std::FILE* report, const char* section, bool upperCase);

    // Narrow printf (the game's format meaning: %S is a wide string); nothing without a stream.
    void Printf(const char* format, ...);
    // A line for the reader only, never counted: seven blanks, then the text.
    void Note(const char* format, ...);

    // The one place a verdict is counted: a failure adds one, before its line is written.
    bool Count(bool pass);

    // Counted checks. Truth values pass when both or neither are non-zero.
    bool ExpectBool(const char* sentence, int32_t got, int32_t want);
    bool ExpectInt(const char* sentence, int32_t got, int32_t want);
    // A real line whose verdict is the caller's own condition.
    bool ExpectReal(const char* sentence, bool pass, double got, double want);
    // Passes when tolerance >= |got - want|; a NaN fails.
    bool ExpectNear(const char* sentence, double got, double want, double tolerance);

    // The same lines with a verdict that is shown but not counted.
    void BoolLine(bool pass, const char* sentence, int32_t got, int32_t want);
    void IntLine(bool pass, const char* sentence, int32_t got, int32_t want);
    void NearLine(bool pass, const char* sentence, double got, double want, double tolerance);
};

// The one report of a self-test run; open only while RunPhysicsSelfTest runs.
extern SelfTestReport g_SelfTestReport;

// Printf, numeric and truth checks into the run's report.
void ReportPrintf(const char* format, ...);
bool CheckNear(const char* label, double got, double want, double tolerance);
bool CheckFlag(const char* label, int32_t got, int32_t want);

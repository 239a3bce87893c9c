// The built-in self-test suite: one entry point that runs every test in its fixed order.
#pragma once

#include <cstdint>
#include <vector>

// Runs the whole suite, writing the report to reportPath (a narrow path). Returns the number of
// failed checks, or -1 when the report cannot be opened (nothing then runs or is written) or could
// not be written whole (said on standard error with its cause).
int32_t RunPhysicsSelfTest(const char* reportPath);

// The runner's frame around a set of checks: opens the report (unbuffered), starts the count at
// 0, runs checks, writes the summary unless checks returned false, closes the report. Returns
// the count (the report's [FAIL] lines), or -1 when the report cannot be opened or written whole.
int32_t RunSelfTestChecks(const char* reportPath, bool (*checks)());

// The shared tile-sheet fixture of the collision tests: 640 x 256 bytes, 255 empty, 254 solid;
// tile 1 a solid block, tile 2 a 45-degree ramp solid below its diagonal.
constexpr int kTestSheetWidth = 640;
constexpr int kTestSheetHeight = 256;
std::vector<uint8_t> MakeTestSheetMask();

// The exit code of a self-test run: 8 bits, so -1 is 255 and counts above 255 are capped
// (the report keeps the true count).
int SelfTestExitCode(int32_t result);

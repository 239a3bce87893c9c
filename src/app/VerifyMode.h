// The verify mode: a recorded run re-flown headless and judged, with the verdict as one line of
// JSON. Exit codes: 0 the run matched, 1 it diverged, 2 it was refused.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

int RunVerifyMode(const CTString& ghostPath, const CTString& outPath, int32_t trace);

// The console update mode (--update): asks the server for a newer build and, when one is out
// and this copy may replace itself, has it downloaded, checked and put in place of the program.
#pragma once

enum UpdateModeResult : int {
    kUpdateModeUpdated = 0,
    kUpdateModeUpToDate = 1,
    kUpdateModeCheckFailed = 2,
    kUpdateModeMayNotReplace = 3,
    kUpdateModeFailed = 4,
};

// One line through LogLine for each stage; the exit code says how it ended.
int RunUpdateMode();

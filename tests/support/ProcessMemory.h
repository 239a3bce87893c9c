// What a running process holds, from its /proc status: the tests and benchmarks that start the
// game read its memory there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fyqtest {

// A "Name:   123 kB" line of /proc/<pid>/status (VmHWM, the most it has held; VmRSS, what it
// holds), in KiB; -1 when it is not there.
inline int64_t ProcessStatusKb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
    }
    return -1;
}

// The address checker's options for a game whose memory is measured, those already set kept: what
// it frees is given back at once (the checker's quarantine would keep up to 256 MB of freed blocks
// mapped), so that the game holds what it holds live, beside the checker's shadow of it. Without
// the checker the variable is not read.
inline std::string MeasuredMemoryAsanOptions() {
    const char* set = std::getenv("ASAN_OPTIONS");
    const std::string options = set ? set : "";
    return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") + "quarantine_size_mb=0";
}

}  // namespace fyqtest

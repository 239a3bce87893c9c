// What a running process holds, from its /proc status: the tests and benchmarks that start the
// game read its memory there.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// The processor time the process has spent so far, its own and the system's for it, in ms, from
// /proc/<pid>/stat; -1 when it cannot be read.
inline double ProcessCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = -1, system = -1;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) system = std::atoll(field.c_str());
    }
    if (user < 0 || system < 0) return -1.0;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace fyqtest

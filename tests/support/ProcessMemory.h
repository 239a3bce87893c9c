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

}  // namespace fyqtest

/*
 * Reads the same three features by two routes, cpuid and the kernel's flags line, into one struct
 * whose operator== can compare them, and turns such a struct into words.
 */
#include "platform/Processor.h"

#include <fstream>
#include <sstream>

namespace plat {

FusedMultiplyAdd DetectFusedMultiplyAdd() {
    // On other architectures all three stay false.
    FusedMultiplyAdd features;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    features.fma3 = __builtin_cpu_supports("fma");
    features.fma4 = __builtin_cpu_supports("fma4");
    features.avx512f = __builtin_cpu_supports("avx512f");
#endif
    return features;
}

// Only the first "flags" line counts, so one processor's entry stands for the machine. On false,
// out is left untouched.
bool FusedMultiplyAddFromCpuInfo(FusedMultiplyAdd& out) {
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 1));
        FusedMultiplyAdd found;
        // Whole words are compared, so "fma4" does not also set fma3.
        for (std::string flag; words >> flag;) {
            if (flag == "fma") found.fma3 = true;
            if (flag == "fma4") found.fma4 = true;
            if (flag == "avx512f") found.avx512f = true;
        }
        out = found;
        return true;
    }
    return false;
}

std::string NameFusedMultiplyAdd(const FusedMultiplyAdd& features) {
    std::string name;
    // The comma goes in only once something precedes it: fma3 and avx512f give "FMA3, AVX-512F".
    auto add = [&](bool has, const char* what) {
        if (!has) return;
        if (!name.empty()) name += ", ";
        name += what;
    };
    add(features.fma3, "FMA3");
    add(features.fma4, "FMA4");
    add(features.avx512f, "AVX-512F");
    return name.empty() ? "no fused multiply-add" : name;
}

}  // namespace plat

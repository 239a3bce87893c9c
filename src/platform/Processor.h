// What the processor offers that a compiler could use to fuse a multiply and an add: the game's
// maths must give the same bits with or without it, so the self-test names what is here.
#pragma once

#include <string>

namespace plat {

struct FusedMultiplyAdd {
    bool fma3 = false;     // FMA3 (vfmadd...), usable by the system
    bool fma4 = false;     // FMA4, older AMD processors
    bool avx512f = false;  // AVX-512 Foundation, which brings fused instructions of its own

    bool operator==(const FusedMultiplyAdd&) const = default;
};

// As the processor reports it through cpuid (with the system's support for its registers).
FusedMultiplyAdd DetectFusedMultiplyAdd();

// As the kernel lists it in /proc/cpuinfo; false when that cannot be read.
bool FusedMultiplyAddFromCpuInfo(FusedMultiplyAdd& out);

// "FMA3, AVX-512F" or "no fused multiply-add".
std::string NameFusedMultiplyAdd(const FusedMultiplyAdd& features);

}  // namespace plat

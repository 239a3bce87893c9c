# Compiler settings every target shares: warnings, determinism, sanitizers, ccache.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# lld links the programs, with their debug information, in a third of the time the default linker takes.
find_program(FYQ_LLD ld.lld)
if(FYQ_LLD)
  add_link_options(-fuse-ld=lld)
endif()

option(FYQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FYQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer harnesses (fuzz/): every library gets coverage instrumentation for them.
option(FYQ_FUZZ "Build the libFuzzer harnesses (clang)" OFF)
if(FYQ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The world must compute the same bits in every build: no contraction into fused
# multiply-add, no fast-math, plain SSE2 doubles, nothing tuned to this processor.
add_compile_options(-ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)

# What the world and the maths under it compute may not depend on the instruction set a packager
# or a player picks with -march: no fused multiply-add however the compiler arrives at one. GCC's
# straight-line vectoriser fuses "a*b - c*d" pairs into vfmaddsub/vfmsubadd even with
# -ffp-contract=off, and AVX-512F brings fused instructions of its own that -mno-fma leaves on.
# Target options come after CMAKE_CXX_FLAGS on the command line, so these win over user flags.
set(FYQ_DETERMINISTIC_OPTIONS -ffp-contract=off -fno-fast-math -fno-tree-slp-vectorize
    -mno-fma -mno-fma4 -mno-avx512f)

function(fyq_deterministic_options target)
  target_compile_options(${target} PRIVATE ${FYQ_DETERMINISTIC_OPTIONS})
endfunction()

function(fyq_target_options target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
endfunction()

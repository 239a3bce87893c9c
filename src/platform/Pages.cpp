#include "platform/Pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace plat::mem {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocatePages(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    const size_t length = Rounded(bytes);
    // One huge page more than needed, so that the buffer can start on a huge page's edge.
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (from + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (start > from) munmap(mapped, start - from);
    const size_t tail = (from + length + kHugePage) - (start + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(start + length), tail);
    // Only advice: where the system keeps huge pages off, the buffer is on small ones.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void FreePages(void* at, size_t bytes) {
    if (at != nullptr && bytes > 0) munmap(at, Rounded(bytes));
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace plat::mem

// Memory for picture-sized buffers straight from the system, on huge pages where it lends them.
// Each 4 KiB page of a fresh buffer costs a page fault when first touched, and under a
// hypervisor a fault costs more than filling the page; a 2 MiB page costs one.
//
// UnsetAllocator: for buffers whose every value is written before it is read: growing a vector
// with it leaves the new values unset instead of zeroing them first, which for a picture-sized
// buffer is a pass over megabytes that only costs.
// ZeroedAllocator: for buffers that start all zero and are written here and there: a vector made
// at its size with it starts zero without a pass over it, so the pages never written are never
// touched. Either takes a buffer of half a megabyte or more as pages of its own.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace plat::mem {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FYQ_PAGES_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(FYQ_PAGES_UNDER_ASAN)
// The address checker watches only what comes through malloc: under it every buffer does.
constexpr size_t kPagedBufferBytes = size_t(-1);
#else
// From this size on a buffer is worth pages of its own.
constexpr size_t kPagedBufferBytes = size_t(1) << 19;
#endif

// bytes of zeroed memory, aligned to 2 MiB; nullptr when the system has none (or bytes is 0).
void* AllocatePages(size_t bytes);
// Gives back what AllocatePages gave for the same bytes.
void FreePages(void* at, size_t bytes);

// n values of size bytes each, as a byte count; throws where that does not fit.
inline size_t BytesFor(size_t n, size_t size) {
    if (n > size_t(-1) / size) throw std::bad_array_new_length();
    return n * size;
}

// Memory that was given, or the throw of an allocator that got none.
inline void* Given(void* at) {
    if (at == nullptr) throw std::bad_alloc();
    return at;
}

// How a buffer's values start when a vector is grown without values for them.
enum class Start { kUnset, kZeroed };

// kZeroed is for trivial types only, and only for vectors made at their size (a vector grown
// again after it shrank would see the values it held): the memory comes zeroed.
template <typename T, Start kStart>
class PageAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = PageAllocator<U, kStart>;
    };

    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U, kStart>&) noexcept {}

    T* allocate(size_t n) {
        const size_t bytes = BytesFor(n, sizeof(T));
        if (bytes >= kPagedBufferBytes) return static_cast<T*>(Given(AllocatePages(bytes)));
        if constexpr (kStart == Start::kZeroed) return static_cast<T*>(Given(std::calloc(n == 0 ? 1 : n, sizeof(T))));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* at, size_t n) noexcept {
        if (n * sizeof(T) >= kPagedBufferBytes) {
            FreePages(at, n * sizeof(T));
        } else if constexpr (kStart == Start::kZeroed) {
            std::free(at);
        } else {
            std::allocator<T>::deallocate(at, n);
        }
    }

    // Made without a value: left unset (or as the zeroed memory came), where the plain
    // allocator would zero it.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// Gives the system back what the allocator keeps of memory freed, between the blocks still held as
// well as at the end: a large document read and let go (a level's text and what the parser made of
// it, tens of MB among the many small blocks the level keeps) is held no longer.
void GiveBackFreedMemory();

template <typename T>
using UnsetAllocator = PageAllocator<T, Start::kUnset>;
template <typename T>
using ZeroedAllocator = PageAllocator<T, Start::kZeroed>;

}  // namespace plat::mem

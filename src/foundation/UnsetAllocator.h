// An allocator for buffers whose every value is written before it is read: growing a vector
// with it leaves the new values unset instead of zeroing them first, which for a picture-sized
// buffer is a pass over megabytes that only costs.
#pragma once

#include <memory>
#include <new>
#include <utility>

template <typename T>
class UnsetAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };

    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    // Made without a value: left unset, where the plain allocator would zero it.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

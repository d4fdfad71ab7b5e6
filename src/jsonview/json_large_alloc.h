// Allocation of large buffers (the parse arena, node stores). Large requests are mapped
// directly and, on Linux, marked for transparent huge pages: filling a fresh 100 MB buffer
// page by page costs tens of thousands of page faults, which dominate the time of parsing and
// building big trees, especially on virtual machines. Small requests use malloc.
//
// Error contract: AllocateLarge throws std::bad_alloc when no memory is available.
#pragma once

#include <cstddef>
#include <new>

namespace jsonview_detail {

void* AllocateLarge(std::size_t Bytes);
// Bytes must be the size that was asked for.
void FreeLarge(void* P, std::size_t Bytes) noexcept;

// A standard allocator over AllocateLarge, for containers that can grow big.
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

} // namespace jsonview_detail

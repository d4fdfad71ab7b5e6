// Allocation of large buffers: the grid's cell store and the reply reader's view blocks. A
// request of a megabyte or more is mapped on its own and, on Linux, marked for transparent huge
// pages: filling a fresh buffer page by page costs one page fault per 4 KB, and on virtual
// machines those faults cost more than writing the data. Smaller requests go to operator new.
// Sanitizer builds use operator new throughout, so that every buffer keeps its bounds checks.
//
// Error contract: AllocateLarge throws std::bad_alloc when no memory is available; FreeLarge
// throws nothing.
#pragma once

#include <cstddef>
#include <new>

namespace halvo {

void* AllocateLarge(std::size_t bytes);
// bytes must be the size that was asked for.
void FreeLarge(void* p, std::size_t bytes) noexcept;
// Bytes currently mapped by AllocateLarge for large requests (page-rounded), for measurements.
std::size_t LargeBytesMapped() noexcept;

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

} // namespace halvo

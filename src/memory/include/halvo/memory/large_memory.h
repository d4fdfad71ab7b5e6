// Large buffers: the reply bytes and text, the parse arena, the tree's node store, the grid's
// cells. Filling fresh memory costs one page fault per 4 KB page, and for a 20 MB reply those
// faults cost more than the reading, decoding and parsing together (more so on virtual
// machines); backed by 2 MB transparent huge pages they are a few dozen.
//
// A request of at least `mapFrom` bytes is mapped on its own, starting on a huge-page boundary,
// and marked for huge pages; smaller ones go to operator new, which keeps freed memory for the
// next buffer. Sanitizer builds use operator new throughout, so that every buffer keeps its
// bounds checks. Plain C++, no Qt.
//
// Error contract: allocateLarge throws std::bad_alloc when no memory is available; freeLarge
// and adviseHugePages throw nothing, and advice that the system refuses changes nothing.
#pragma once

#include <cstddef>
#include <new>

namespace halvo {

inline constexpr std::size_t kLargeFromBytes = std::size_t{1} << 20;

void* allocateLarge(std::size_t bytes, std::size_t mapFrom = kLargeFromBytes);
// bytes and mapFrom must be those the buffer was asked for with.
void freeLarge(void* p, std::size_t bytes, std::size_t mapFrom = kLargeFromBytes) noexcept;
// Bytes currently in use in buffers mapped by allocateLarge for large requests (huge-page
// rounded); kept buffers are not counted.
std::size_t largeBytesMapped() noexcept;

// Marks the whole 2 MB pages inside [data, data + bytes), if any, for huge pages: for a buffer
// from elsewhere (a std::string, say) that is about to be filled from one end to the other.
void adviseHugePages(const void* data, std::size_t bytes) noexcept;

// A freed large buffer is kept, still mapped, and handed out again for a later request that
// fits in it: its pages are touched already, and touching fresh pages is most of what filling a
// large buffer costs. A request that fits in nothing kept first gives everything kept back, so
// kept buffers never stand beside a new mapping. returnFreedMemory gives every kept buffer and the
// heap's free pages back to the system; the program calls it when a command ends, so an idle
// program keeps nothing. Bytes kept so far (0 where nothing is mapped):
std::size_t largeBytesKept() noexcept;
void returnFreedMemory() noexcept;

// A standard allocator over allocateLarge, for containers that can grow big.
template <class T, std::size_t MapFrom = kLargeFromBytes> struct LargeAllocator {
    using value_type = T;
    template <class U> struct rebind { using other = LargeAllocator<U, MapFrom>; };
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U, MapFrom>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocateLarge(n * sizeof(T), MapFrom));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T), MapFrom); }
    template <class U> bool operator==(const LargeAllocator<U, MapFrom>&) const noexcept {
        return true;
    }
};

} // namespace halvo

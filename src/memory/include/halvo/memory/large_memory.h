// Large buffers: the one owner of every buffer that grows with the reply (the reply's bytes
// and text, the parse arena and stack, the tree's node store, the document's UTF-8 copy, the
// rates reader's buffer, the grid's cells). Filling fresh memory costs one page fault per 4 KB
// page, so a buffer whose pages are touched already is worth handing out again. The whole
// policy is here:
//
// - A request of at least kLargeFromBytes (1 MB) is mapped on its own, starting on a 2 MB
//   boundary; smaller ones go to operator new.
// - The parse's arena and value stack are mapped only from kParseLargeFromBytes (32 MB); below
//   that, operator new serves them and keeps a freed block for the next parse. In
//   bench/jsonview_bench, Parse/Halvo/number/20MB took 57 ms of processor time this way against
//   90 ms with them mapped from 1 MB (69 ms with the huge-page hint; records: 58 against 59 ms,
//   the same within noise). The tree's node store, also at 32 MB before, measured the same at
//   either threshold (TreeBuild/record/20MB 30.5 against 30.5 ms, number 38.5 against 37.8 ms),
//   so it takes the 1 MB one with every other owner.
// - Mapped buffers have ordinary 4 KB pages. The build option HALVO_HUGE_PAGES (default OFF)
//   marks them, and the buffers given to adviseHugePages, for 2 MB transparent huge pages;
//   the figures keep it off. bench/xvfb/first_call.sh beside its --huge-pages build, three
//   pairs of runs on a shared 2-core VM (transparent huge pages in madvise mode): a fresh
//   process's first 20 MB call (records, numbers, rates-like) took 0.33, 0.31, 0.31 s of
//   processor time with ordinary pages against 0.49, 0.44, 0.39 s with the hint (medians of
//   five; the other pairs: 0.35, 0.38, 0.33 against 0.61, 0.28, 0.25 and 0.33, 0.30, 0.31
//   against 0.42, 0.41, 0.28, the hinted ones the more scattered), and the process's peak was
//   206, 260, 195 MB against 213, 263, 202 MB in every pair. Presumably what the kernel
//   spends making huge pages outweighs the faults they save.
// - A freed mapped buffer is kept for the next request that fits in it (see largeBytesKept),
//   until returnFreedMemory, which the program calls when a command ends.
// - Sanitizer builds use operator new throughout, so that every buffer keeps its bounds checks.
//
// Plain C++, no Qt.
//
// Error contract: allocateLarge throws std::bad_alloc when no memory is available; freeLarge
// and adviseHugePages throw nothing, and advice that the system refuses changes nothing.
#pragma once

#include <cstddef>
#include <new>

namespace halvo {

inline constexpr std::size_t kLargeFromBytes = std::size_t{1} << 20;
inline constexpr std::size_t kParseLargeFromBytes = std::size_t{32} << 20;

// mapFrom is one of the thresholds above (tests may ask for others).
void* allocateLarge(std::size_t bytes, std::size_t mapFrom = kLargeFromBytes);
// bytes and mapFrom must be those the buffer was asked for with.
void freeLarge(void* p, std::size_t bytes, std::size_t mapFrom = kLargeFromBytes) noexcept;
// Bytes currently in use in buffers mapped by allocateLarge for large requests (huge-page
// rounded); kept buffers are not counted.
std::size_t largeBytesMapped() noexcept;

// With HALVO_HUGE_PAGES, marks the whole 2 MB pages inside [data, data + bytes), if any, for
// huge pages: for a buffer from elsewhere (a std::string, say) that is about to be filled from
// one end to the other. Without it, does nothing.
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

#include "halvo/memory/large_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALVO_ASAN 1
#endif

// The build sets it; a build that does not (a tool compiling this file alone) takes the default.
#if !defined(HALVO_HUGE_PAGES)
#define HALVO_HUGE_PAGES 0
#endif

#if defined(__linux__)
#include <sys/mman.h>
#if !defined(HALVO_ASAN)
#define HALVO_MAP_LARGE 1
#endif
#endif

namespace halvo {
namespace {

[[maybe_unused]] constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::atomic<std::size_t> gMapped{0};

[[maybe_unused]] std::size_t mappedSize(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

#if defined(HALVO_MAP_LARGE)

namespace {

// Large buffers freed since the last returnFreedMemory, still mapped. Their pages have been
// touched already, so handing them out again costs no page faults: a call that replaces a tree,
// a document and a table of the call before builds the new ones in the old ones' pages. Each
// range starts on a huge-page boundary and spans whole huge pages.
struct KeptRange {
    std::byte* start;
    std::size_t length;
};

std::mutex gKeptMutex;
std::vector<KeptRange> gKept;
std::atomic<std::size_t> gKeptBytes{0};

void unmapAll(std::vector<KeptRange>& kept) noexcept {
    for (const KeptRange& range : kept)
        munmap(range.start, range.length);
    kept.clear();
}

// The kept range that fits best, cut to length (the rest stays kept). When none fits, every
// kept range is given back before the caller maps a new one: kept buffers are to save faults
// where one can be used again as it is, not to stand beside new mappings and raise the peak.
void* takeKept(std::size_t length) {
    const std::lock_guard lock(gKeptMutex);
    auto best = gKept.end();
    for (auto it = gKept.begin(); it != gKept.end(); ++it)
        if (it->length >= length && (best == gKept.end() || it->length < best->length))
            best = it;
    if (best == gKept.end()) {
        unmapAll(gKept);
        gKeptBytes.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    std::byte* const start = best->start;
    if (best->length == length) {
        gKept.erase(best);
    } else {
        best->start += length;
        best->length -= length;
    }
    gKeptBytes.fetch_sub(length, std::memory_order_relaxed);
    return start;
}

} // namespace

void* allocateLarge(std::size_t bytes, std::size_t mapFrom) {
    if (bytes < mapFrom)
        return ::operator new(bytes);
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage)
        throw std::bad_alloc();
    const std::size_t length = mappedSize(bytes);
    if (void* kept = takeKept(length)) {
        gMapped.fetch_add(length, std::memory_order_relaxed);
        return kept;
    }
    // Map one huge page more than needed, then trim both ends so that the buffer starts on a
    // huge-page boundary: only aligned 2 MB ranges can be backed by huge pages.
    const std::size_t span = length + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = span - (aligned - start) - length;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* p = reinterpret_cast<void*>(aligned);
#if HALVO_HUGE_PAGES
    madvise(p, length, MADV_HUGEPAGE); // a hint only: refusal leaves ordinary pages
#endif
    gMapped.fetch_add(length, std::memory_order_relaxed);
    return p;
}

void freeLarge(void* p, std::size_t bytes, std::size_t mapFrom) noexcept {
    if (!p)
        return;
    if (bytes < mapFrom) {
        ::operator delete(p);
        return;
    }
    const std::size_t length = mappedSize(bytes);
    gMapped.fetch_sub(length, std::memory_order_relaxed);
    try {
        const std::lock_guard lock(gKeptMutex);
        gKept.push_back({static_cast<std::byte*>(p), length});
        gKeptBytes.fetch_add(length, std::memory_order_relaxed);
        return;
    } catch (...) {
        // No room to remember it (or no lock): give it back at once instead.
    }
    munmap(p, length);
}

std::size_t largeBytesKept() noexcept {
    return gKeptBytes.load(std::memory_order_relaxed);
}

void returnFreedMemory() noexcept {
    std::vector<KeptRange> kept;
    {
        const std::lock_guard lock(gKeptMutex);
        kept.swap(gKept);
        gKeptBytes.store(0, std::memory_order_relaxed);
    }
    unmapAll(kept);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#else

void* allocateLarge(std::size_t bytes, std::size_t) {
    return ::operator new(bytes);
}

void freeLarge(void* p, std::size_t, std::size_t) noexcept {
    ::operator delete(p);
}

std::size_t largeBytesKept() noexcept {
    return 0;
}

void returnFreedMemory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#endif

std::size_t largeBytesMapped() noexcept {
    return gMapped.load(std::memory_order_relaxed);
}

void adviseHugePages(const void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && HALVO_HUGE_PAGES
    if (data == nullptr) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    const std::uintptr_t last = (start + bytes) & ~(std::uintptr_t{kHugePage} - 1);
    if (last > first) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace halvo

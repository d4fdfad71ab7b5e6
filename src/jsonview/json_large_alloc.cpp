#include "json_large_alloc.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace jsonview_detail {

namespace {
#if defined(__linux__)
// Below this, malloc serves the request and keeps freed memory for the next large buffer.
constexpr std::size_t kMapThreshold = std::size_t{32} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t mappedLength(std::size_t bytes) {
    return (bytes + kPage - 1) & ~(kPage - 1);
}

void* mapAligned(std::size_t bytes) {
    const std::size_t length = mappedLength(bytes);
    // Over-map by one huge page and trim, so that the buffer starts on a huge-page boundary.
    const std::size_t span = length + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, length, MADV_HUGEPAGE); // a hint only: failure leaves ordinary pages
    return p;
}
#endif
} // namespace

void* AllocateLarge(std::size_t Bytes) {
#if defined(__linux__)
    if (Bytes >= kMapThreshold)
        return mapAligned(Bytes);
#endif
    void* p = std::malloc(Bytes == 0 ? 1 : Bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void FreeLarge(void* P, std::size_t Bytes) noexcept {
    if (!P)
        return;
#if defined(__linux__)
    if (Bytes >= kMapThreshold) {
        munmap(P, mappedLength(Bytes));
        return;
    }
#endif
    std::free(P);
}

} // namespace jsonview_detail

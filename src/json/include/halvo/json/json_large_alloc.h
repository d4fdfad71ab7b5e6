// The JSON model's large buffers (the parse arena and stack, node stores, the document's UTF-8
// copy). Only from 32 MB on are they mapped on their own: below that, operator new keeps a freed
// buffer for the next reply, which beats fresh pages for the replies that come most often.
#pragma once

#include "halvo/memory/large_memory.h"

#include <cstddef>

namespace halvo::json::detail {

inline constexpr std::size_t kMapFromBytes = std::size_t{32} << 20;

inline void* allocateLarge(std::size_t bytes) {
    return halvo::allocateLarge(bytes, kMapFromBytes);
}
// Bytes must be the size that was asked for.
inline void freeLarge(void* p, std::size_t bytes) noexcept {
    halvo::freeLarge(p, bytes, kMapFromBytes);
}

template <class T> using LargeAllocator = halvo::LargeAllocator<T, kMapFromBytes>;

} // namespace halvo::json::detail

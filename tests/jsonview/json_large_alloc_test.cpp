/*
 * Checks that large buffers can be written to their last byte and are 16-byte aligned, and that
 * the allocator can back a growing vector.
 */
#include "jsonview/json_large_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(JsonLargeAlloc, BuffersOfEverySizeAreUsableWholeAndAligned) {
    const std::size_t sizes[] = {0, 1, 4096, std::size_t{1} << 20, (std::size_t{40} << 20) + 3};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* p = static_cast<unsigned char*>(jsonview_detail::AllocateLarge(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        // A zero-size request still returns a pointer, but no byte of it may be touched, and size
        // - 1 would wrap around.
        if (size > 0) {
            std::memset(p, 0xAB, size);
            EXPECT_EQ(p[size - 1], 0xAB);
        }
        // The size passed back is the one requested.
        jsonview_detail::FreeLarge(p, size);
    }
}

TEST(JsonLargeAlloc, ServesStandardContainers) {
    std::vector<std::uint32_t, jsonview_detail::LargeAllocator<std::uint32_t>> v;
    for (std::uint32_t i = 0; i < 10'000'000; ++i) // grows past the mapping threshold
        v.push_back(i);
    EXPECT_EQ(v[9'999'999], 9'999'999u);
    EXPECT_EQ(v[0], 0u);
}

} // namespace

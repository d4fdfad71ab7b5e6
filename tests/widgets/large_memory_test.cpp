#include "widgets/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

TEST(LargeMemory, BuffersOfEverySizeAreUsableToTheirLastByte) {
    const struct {
        const char* name;
        std::size_t bytes;
        std::size_t mapped; // what a mapping build maps for it
    } cases[] = {
        {"Small", 100, 0},
        {"JustBelowAMegabyte", kMegabyte - 1, 0},
        {"OneMegabyte", kMegabyte, 2 * kMegabyte},
        {"ThreeMegabytes", 3 * kMegabyte, 4 * kMegabyte},
        {"JustOverFourMegabytes", 4 * kMegabyte + 1, 6 * kMegabyte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = halvo::LargeBytesMapped();
        auto* p = static_cast<unsigned char*>(halvo::AllocateLarge(c.bytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, c.bytes);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[c.bytes - 1], 0xA5);
        const std::size_t mapped = halvo::LargeBytesMapped() - before;
        // Sanitizer builds (and other systems) map nothing; where mapping is on, a large buffer
        // is mapped in whole huge pages and starts on one.
        if (mapped != 0) {
            EXPECT_EQ(mapped, c.mapped);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMegabyte), 0u);
        }
        halvo::FreeLarge(p, c.bytes);
        EXPECT_EQ(halvo::LargeBytesMapped(), before);
    }
}

TEST(LargeMemory, AllocatorServesStandardContainers) {
    std::vector<std::uint64_t, halvo::LargeAllocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i < 1'000'000; ++i)
        values.push_back(i * 3);
    EXPECT_EQ(values[999'999], 2'999'997u);
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 0u);
}

} // namespace

#include "halvo/memory/large_memory.h"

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
        std::size_t mapFrom;
        std::size_t mapped; // what a mapping build maps for it
    } cases[] = {
        {"Nothing", 0, halvo::kLargeFromBytes, 0},
        {"Small", 100, halvo::kLargeFromBytes, 0},
        {"JustBelowAMegabyte", kMegabyte - 1, halvo::kLargeFromBytes, 0},
        {"OneMegabyte", kMegabyte, halvo::kLargeFromBytes, 2 * kMegabyte},
        {"ThreeMegabytes", 3 * kMegabyte, halvo::kLargeFromBytes, 4 * kMegabyte},
        {"JustOverFourMegabytes", 4 * kMegabyte + 1, halvo::kLargeFromBytes, 6 * kMegabyte},
        {"BelowAHigherThreshold", 31 * kMegabyte, 32 * kMegabyte, 0},
        {"OverAHigherThreshold", 40 * kMegabyte + 3, 32 * kMegabyte, 42 * kMegabyte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = halvo::largeBytesMapped();
        auto* p = static_cast<unsigned char*>(halvo::allocateLarge(c.bytes, c.mapFrom));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        if (c.bytes > 0) {
            std::memset(p, 0xA5, c.bytes);
            EXPECT_EQ(p[0], 0xA5);
            EXPECT_EQ(p[c.bytes - 1], 0xA5);
        }
        const std::size_t mapped = halvo::largeBytesMapped() - before;
        // Sanitizer builds (and other systems) map nothing; where mapping is on, a large buffer
        // is mapped in whole huge pages and starts on one.
        if (mapped != 0) {
            EXPECT_EQ(mapped, c.mapped);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMegabyte), 0u);
        }
        halvo::freeLarge(p, c.bytes, c.mapFrom);
        EXPECT_EQ(halvo::largeBytesMapped(), before);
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

    // Growing past a higher threshold moves the elements into a mapped block intact.
    std::vector<std::uint32_t, halvo::LargeAllocator<std::uint32_t, 32 * kMegabyte>> many;
    for (std::uint32_t i = 0; i < 10'000'000; ++i)
        many.push_back(i);
    EXPECT_EQ(many[9'999'999], 9'999'999u);
    EXPECT_EQ(many[0], 0u);
}

// A freed large buffer is handed out again for a request that fits in it, usable to its last
// byte, and returnFreedMemory gives every kept one back.
TEST(LargeMemory, FreedBuffersAreReusedUntilReturned) {
    halvo::returnFreedMemory();
    auto* first = static_cast<unsigned char*>(halvo::allocateLarge(6 * kMegabyte));
    std::memset(first, 0x11, 6 * kMegabyte);
    halvo::freeLarge(first, 6 * kMegabyte);
    if (halvo::largeBytesKept() == 0) {
        halvo::returnFreedMemory();
        GTEST_SKIP() << "this build maps nothing";
    }
    EXPECT_EQ(halvo::largeBytesKept(), 6 * kMegabyte);

    // A smaller request takes the front of the kept range; the rest stays kept.
    const std::size_t mappedBefore = halvo::largeBytesMapped();
    auto* again = static_cast<unsigned char*>(halvo::allocateLarge(3 * kMegabyte));
    EXPECT_EQ(again, first);
    EXPECT_EQ(halvo::largeBytesKept(), 2 * kMegabyte);
    EXPECT_EQ(halvo::largeBytesMapped(), mappedBefore + 4 * kMegabyte);
    std::memset(again, 0x22, 3 * kMegabyte);
    EXPECT_EQ(again[3 * kMegabyte - 1], 0x22);

    // A request larger than anything kept is mapped afresh, and what was kept is given back
    // first, so that keeping never adds to the peak.
    auto* larger = static_cast<unsigned char*>(halvo::allocateLarge(8 * kMegabyte));
    EXPECT_NE(larger, first);
    EXPECT_EQ(halvo::largeBytesKept(), 0u);
    std::memset(larger, 0x33, 8 * kMegabyte);

    halvo::freeLarge(again, 3 * kMegabyte);
    halvo::freeLarge(larger, 8 * kMegabyte);
    EXPECT_EQ(halvo::largeBytesMapped(), mappedBefore);
    EXPECT_EQ(halvo::largeBytesKept(), 12 * kMegabyte);
    halvo::returnFreedMemory();
    EXPECT_EQ(halvo::largeBytesKept(), 0u);
}

} // namespace

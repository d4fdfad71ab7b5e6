#include "halvo/memory/memory_budget.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <limits>

namespace halvo::memory {
namespace {

TEST(MemoryBudget, ReadsMeminfoLinesInBytes) {
    const std::string_view meminfo = "MemTotal:       24576000 kB\n"
                                     "MemFree:         1000 kB\n"
                                     "MemAvailable:   20000000 kB\n"
                                     "HugePages_Total:       7\n";
    struct Case {
        const char* name;
        std::string_view field;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"available", "MemAvailable", std::uint64_t{20000000} * 1024},
        {"notAPrefixMatch", "MemA", 0},
        {"withoutUnit", "HugePages_Total", 7},
        {"absent", "SwapFree", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meminfoBytes(meminfo, c.field), c.bytes);
    }
    EXPECT_EQ(meminfoBytes("MemAvailable: 99999999999999999999 kB\n", "MemAvailable"), 0u);
}

TEST(MemoryBudget, TheLeastKnownFigureIsWhatCanBeSpared) {
    constexpr auto kNone = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        MemoryFigures figures;
        std::uint64_t spare;
    };
    const Case cases[] = {
        {"nothingKnown", {}, kNone},
        {"availableOnly", {8000, 0, 0}, 8000},
        {"groupTighter", {8000, 3000, 0}, 3000},
        {"addressTightest", {8000, 3000, 100}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spareBytes(c.figures), c.spare);
    }
    EXPECT_EQ(replyByteLimit(std::uint64_t{24} << 30), (std::uint64_t{24} << 30) / 10);
}

TEST(MemoryBudget, AnAddressSpaceLimitBoundsWhatThisProcessCanSpare) {
    EXPECT_GT(currentMemoryFigures().available, 0u); // Linux reports MemAvailable
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    if (before.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "already under an address-space limit";
    // Sanitizer builds reserve terabytes of address space, so the limit is one far above what
    // is mapped now, whatever that is; only its being counted is looked at.
    rlimit tight = before;
    tight.rlim_cur = RLIM_INFINITY - 1;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const MemoryFigures figures = currentMemoryFigures();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_GT(figures.addressHeadroom, 0u);
    EXPECT_LE(figures.addressHeadroom, RLIM_INFINITY - 1);
}

} // namespace
} // namespace halvo::memory

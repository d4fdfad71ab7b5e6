// How much memory a reply may take: what the computer can spare when a call starts, and what a
// reply costs once it is shown, per byte received. The one place of both figures: the client
// bounds a body by them, the parse bounds the model by them. Plain C++, no Qt.
//
// Error contract: nothing here throws; a figure that cannot be read counts as no limit of its
// own (the others still apply).
#pragma once

#include <cstdint>
#include <string_view>

namespace halvo::memory {

// A shown reply's peak memory over its size, from the three-call benchmark
// (bench/xvfb/first_call.sh): 6-10x for the 20 MB and 200 MB replies after their first and
// later calls. The larger figure, so that a reply let in can also be shown.
inline constexpr std::uint64_t kReplyPeakMultiple = 10;

struct MemoryFigures {
    // /proc/meminfo's MemAvailable, in bytes; 0 when unknown.
    std::uint64_t available = 0;
    // What the process's control group may still take (memory.max - memory.current), when it
    // has a limit; 0 when unknown or unlimited.
    std::uint64_t groupHeadroom = 0;
    // What the address-space limit (RLIMIT_AS) leaves beside what the process has mapped now,
    // when there is one; 0 when unlimited.
    std::uint64_t addressHeadroom = 0;
};

// The figures of this process now.
MemoryFigures currentMemoryFigures() noexcept;

// The least of the figures that are known; UINT64_MAX when none is.
std::uint64_t spareBytes(const MemoryFigures& figures) noexcept;
inline std::uint64_t spareBytes() noexcept {
    return spareBytes(currentMemoryFigures());
}

// The largest reply that can be shown with spare bytes to spare: spare / kReplyPeakMultiple.
std::uint64_t replyByteLimit(std::uint64_t spare) noexcept;
inline std::uint64_t replyByteLimit() noexcept {
    return replyByteLimit(spareBytes());
}

// The value of a "Name:   12345 kB" line of /proc/meminfo text, in bytes; 0 when absent.
std::uint64_t meminfoBytes(std::string_view meminfo, std::string_view name) noexcept;

} // namespace halvo::memory

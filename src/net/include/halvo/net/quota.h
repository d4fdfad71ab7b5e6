// The quota a rate-limited service reports in its reply's headers, read for the customer: the
// IETF httpapi draft's RateLimit and RateLimit-Policy fields (both its structured-field form,
// `RateLimit: "default";r=997;t=720` with `RateLimit-Policy: "default";q=1000;w=3600`, and the
// earlier `RateLimit-Limit`/`-Remaining`/`-Reset` and `RateLimit: limit=1000, remaining=997,
// reset=720`), the common X-RateLimit-Limit/-Remaining/-Reset (the reset in seconds or as a
// Unix time) and Retry-After (seconds or an HTTP date, RFC 9110 section 10.2.3).
//
// Header lines are the server's bytes as received; nothing in them is trusted to be well
// formed, and a field that does not parse is left out rather than guessed at.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvo::net {

struct Quota {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> remaining;
    // When the window resets, as a time on the clock (from a delay: the reply's time plus it).
    std::optional<std::chrono::system_clock::time_point> resetAt;
    // When the service asks to be called again (Retry-After).
    std::optional<std::chrono::system_clock::time_point> retryAt;
    // The policy's window, when the reply names one (RateLimit-Policy's w, say).
    std::optional<std::chrono::seconds> window;
    // The header names the figures were read from, in the order met, e.g. "X-RateLimit-Limit".
    std::vector<std::string> sources;
};

// The quota the header lines report; nullopt when they report none. receivedAt: when the reply
// came, the origin of every delay.
std::optional<Quota> readQuota(const std::vector<std::string>& headerLines,
                               std::chrono::system_clock::time_point receivedAt);

// The quota in one line for the customer, in local time:
// "997 of 1,000 calls left; resets in 12 min (14:30:00)", "Call again in 30 s (14:03:51)";
// for nullopt: "The reply reports no quota."
std::string quotaSentence(const std::optional<Quota>& quota,
                          std::chrono::system_clock::time_point receivedAt);

} // namespace halvo::net

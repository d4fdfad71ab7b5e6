// The quota a rate-limited service reports in its reply's headers, read for the customer.
// Families, in the order they are tried; the first that gives a figure is the one read, and
// figures of two families are never mixed (they may well describe two different limits):
//   1. the IETF httpapi draft (draft-ietf-httpapi-ratelimit-headers) as structured fields,
//      RFC 8941: `RateLimit: "default";r=997;t=720` with `RateLimit-Policy: "default";q=1000;
//      w=3600`. The first RateLimit item counts; its policy is the RateLimit-Policy item of the
//      same name (a String or a Token); without a RateLimit field, the first policy; a name
//      that is not listed gives no limit and no window.
//   2. the earlier draft's dictionary, `RateLimit: limit=1000, remaining=997, reset=720`;
//   3. the earlier drafts' `RateLimit-Limit` (its first item, and that item's w),
//      `RateLimit-Remaining` and `RateLimit-Reset` (seconds), each one Integer item;
//   4. `X-RateLimit-Limit`/`-Remaining`/`-Reset`, plain digits, the reset in seconds or, above
//      10^9, a Unix time; then 5. the same as `X-Rate-Limit-*`.
// Retry-After (RFC 9110 section 10.2.3) is read beside any of them: delay-seconds or an
// HTTP-date in any of its three forms (IMF-fixdate, RFC 850 with its two-digit year placed as
// section 5.6.7 says, asctime), its names case-sensitive and its weekday checked.
//
// Header lines are the server's bytes as received; nothing in them is trusted to be well
// formed. A line is a field only as "name: value" with a token for a name and the colon right
// after it; names match in any ASCII case; the value loses its optional white space (SP, HTAB)
// at both ends. A value that does not parse is left out rather than guessed at, and a repeated
// field is read from its first copy that parses. Counts that do not fit 64 bits, and Unix times
// or dates beyond 2^33 s (the year 2242) or before 1970, are refused; every delay is capped at
// 2^31 s, as HTTP caches cap delta-seconds (RFC 9111 section 1.2.2), so no time overflows the
// clock.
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
    // The fields the figures were read from, in the order their lines came, each by its usual
    // spelling (not the server's), e.g. "X-RateLimit-Limit".
    std::vector<std::string> sources;
};

// The quota the header lines report; nullopt when they give no count, no reset and no
// Retry-After (a window alone is no quota). receivedAt: when the reply came, the origin of
// every delay.
std::optional<Quota> readQuota(const std::vector<std::string>& headerLines,
                               std::chrono::system_clock::time_point receivedAt);

// The quota in one line for the customer, its parts joined by "; ":
//   counts: "997 of 1,000 calls left", "997 calls left", "Limit: 1,000 calls" ("1 call");
//     with a window: "997 of 1,000 calls left in this 1 h window", "Limit: 1,000 calls per 1 h";
//   the reset: "resets in 12 min (14:30:00)" ("Resets ..." when it comes first), "resets now"
//     for a reset not after receivedAt;
//   Retry-After: "Call again in 30 s (14:03:51)", "Call again now".
// Durations take at most two units: "45 s", "12 min 5 s", "2 h 5 min", "3 d 1 h"; from an hour
// up the smaller unit is rounded up, never telling the customer to call sooner than the service
// said. Numbers have "," between thousands. The time is local (localtime_r, so the TZ the
// process has), "HH:MM:SS", with "YYYY-MM-DD " before it when it falls on another day than
// receivedAt. For nullopt or a quota with no figure: "The reply reports no quota."
std::string quotaSentence(const std::optional<Quota>& quota,
                          std::chrono::system_clock::time_point receivedAt);

} // namespace halvo::net

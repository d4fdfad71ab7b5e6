// HTTP-date (RFC 9110 section 5.6.7) in all three of its forms: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form ("Sunday, 06-Nov-94 08:49:37
// GMT", its two-digit year placed as that section says) and asctime's ("Sun Nov  6 08:49:37
// 1994"). Read byte by byte, with no locale: the names are case-sensitive as the grammar's
// %s"..." are, and the weekday must be the date's.
//
// Error contract: nothing here throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvo::net {

// The latest time a date or a Unix time may name, 2^33 s (the year 2242): no clock we build for
// needs more, and system_clock's nanoseconds end in 2262.
inline constexpr std::uint64_t kLatestUnixTime = std::uint64_t{1} << 33;

// The moment text names; nullopt for anything else, for a date that does not exist (30 Feb,
// 24:00:00, the wrong weekday) and for one before 1970 or after kLatestUnixTime. A second of
// 60 (a leap second) is allowed by the grammar and kept. receivedAt places the two-digit year.
std::optional<std::chrono::system_clock::time_point>
httpDate(std::string_view text, std::chrono::system_clock::time_point receivedAt);

} // namespace halvo::net

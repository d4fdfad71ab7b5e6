// The facts the call details window states about a call, drawn from its record: plain
// strings and numbers, no widgets, so that each is tested on its own.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include "call_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::app {

// The value of the last header line named `name` (ASCII case-insensitive), without the
// whitespace around it; nullopt when there is none.
std::optional<std::string_view> headerValue(const halvo::net::RequestReport& request,
                                            std::string_view name);

// A Content-Type value split: the media type (before any ';'), and the charset parameter
// without its quotes (empty when not given).
struct ContentType {
    std::string mediaType;
    std::string charset;
};
ContentType splitContentType(std::string_view value);

// From the start of the first request to the end of the last.
halvo::net::Milliseconds callDuration(const halvo::net::CallReport& report);
// Every byte that came back, all requests together.
std::uint64_t bytesOnTheWire(const halvo::net::CallReport& report);

// "56.7 ms" below a second, "1.25 s" from there.
std::string durationText(halvo::net::Milliseconds duration);

// The token the call's first request carried in its target, as written; empty when none.
std::string sentToken(const halvo::net::CallReport& report);

// What diagnose() is told of the call: Retry-After comes from the final reply's quota.
CallOutcome outcomeOf(const TCallRecord& record);

} // namespace halvo::app

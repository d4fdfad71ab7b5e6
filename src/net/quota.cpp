#include "halvo/net/quota.h"

#include "halvo/net/call_report.h"
#include "halvo/text/ascii.h"
#include "http_date.h"
#include "http_token.h"
#include "structured_field.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <type_traits>
#include <utility>

namespace halvo::net {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::seconds;

// Delays longer than this are taken as this, as HTTP caches take delta-seconds (RFC 9111
// section 1.2.2): a clock of nanoseconds in 64 bits holds it from any date it can hold at all.
constexpr std::uint64_t kLongestDelay = std::uint64_t{1} << 31;
// X-RateLimit-Reset above this (2001-09-09) is a Unix time: no window lasts 31 years.
constexpr std::uint64_t kUnixTimeFrom = 1'000'000'000;

struct Field {
    std::string_view name;
    std::string_view value;
    std::size_t line = 0; // its place among the header lines
};

// A header line as a field (headerField), with its place among the lines.
std::optional<Field> fieldOf(std::string_view line, std::size_t index) {
    const std::optional<HeaderField> field = headerField(line);
    if (!field) {
        return std::nullopt;
    }
    return Field{field->name, field->value, index};
}

std::vector<Field> fieldsOf(const std::vector<std::string>& headerLines) {
    std::vector<Field> fields;
    for (std::size_t i = 0; i < headerLines.size(); ++i) {
        if (auto field = fieldOf(headerLines[i], i)) {
            fields.push_back(*field);
        }
    }
    return fields;
}

// 1*DIGIT. A number over 2^64 - 1 is refused, or taken as that when saturate is set.
std::optional<std::uint64_t> digitsOf(std::string_view text, bool saturate = false) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) {
            if (!saturate) {
                return std::nullopt;
            }
            value = kMax;
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

Clock::time_point after(Clock::time_point from, std::uint64_t delay) {
    return from + seconds(static_cast<seconds::rep>(std::min(delay, kLongestDelay)));
}

// ---- The families of fields ----

template <class T> struct Found {
    T value;
    std::size_t line = 0;
};

// The first field of the name whose value parse reads; a repeated field's later copies only
// stand in for one that does not parse.
template <class Parse>
auto firstValid(const std::vector<Field>& fields, std::string_view name, Parse&& parse) {
    using Value = typename std::invoke_result_t<Parse, std::string_view>::value_type;
    for (const Field& field : fields) {
        if (text::equalsIgnoringAsciiCase(field.name, name)) {
            if (auto value = parse(field.value)) {
                return std::optional<Found<Value>>(Found<Value>{std::move(*value), field.line});
            }
        }
    }
    return std::optional<Found<Value>>();
}

struct Reading {
    Quota quota;
    std::vector<std::pair<std::size_t, std::string_view>> sources; // line, canonical name

    void source(std::size_t line, std::string_view name) { sources.emplace_back(line, name); }
    bool counts() const { return quota.limit || quota.remaining || quota.resetAt; }
};

// The present draft: RateLimit's first item, and the policy it names in RateLimit-Policy (the
// first policy when there is no RateLimit; none when the one it names is not listed).
Reading readDraft(const std::vector<Field>& fields, Clock::time_point receivedAt) {
    Reading reading;
    const auto limits = firstValid(fields, "RateLimit", sfList);
    const auto policies = firstValid(fields, "RateLimit-Policy", sfList);
    const SfItem* policy = nullptr;
    if (limits) {
        const SfItem& item = limits->value.front();
        reading.quota.remaining = parameterOf(item, "r");
        if (const auto reset = parameterOf(item, "t")) {
            reading.quota.resetAt = after(receivedAt, *reset);
        }
        if (reading.quota.remaining || reading.quota.resetAt) {
            reading.source(limits->line, "RateLimit");
        }
        const bool named =
            item.value.kind == SfValue::Kind::String || item.value.kind == SfValue::Kind::Token;
        for (std::size_t i = 0; named && policies && i < policies->value.size(); ++i) {
            if (policies->value[i].value.kind == item.value.kind &&
                policies->value[i].value.text == item.value.text) {
                policy = &policies->value[i];
                break;
            }
        }
    } else if (policies) {
        policy = &policies->value.front();
    }
    if (policy) {
        reading.quota.limit = parameterOf(*policy, "q");
        if (const auto window = parameterOf(*policy, "w")) {
            reading.quota.window = seconds(std::min(*window, kLongestDelay));
        }
        if (reading.quota.limit || reading.quota.window) {
            reading.source(policies->line, "RateLimit-Policy");
        }
    }
    return reading;
}

// An earlier draft's one field: "RateLimit: limit=100, remaining=50, reset=50".
Reading readDictionary(const std::vector<Field>& fields, Clock::time_point receivedAt) {
    Reading reading;
    const auto members = firstValid(fields, "RateLimit", sfDictionary);
    if (!members) {
        return reading;
    }
    for (const SfItem& member : members->value) { // a repeated key: the last wins (RFC 8941)
        if (member.key == "limit") {
            reading.quota.limit = countOf(member.value);
        } else if (member.key == "remaining") {
            reading.quota.remaining = countOf(member.value);
        } else if (member.key == "reset") {
            const auto reset = countOf(member.value);
            reading.quota.resetAt = reset ? std::optional(after(receivedAt, *reset)) : std::nullopt;
        }
    }
    if (reading.counts()) {
        reading.source(members->line, "RateLimit");
    }
    return reading;
}

struct SeparateFields {
    std::string_view limit;
    std::string_view remaining;
    std::string_view reset;
};

constexpr SeparateFields kDraftFields{"RateLimit-Limit", "RateLimit-Remaining", "RateLimit-Reset"};
constexpr SeparateFields kXFields{"X-RateLimit-Limit", "X-RateLimit-Remaining",
                                  "X-RateLimit-Reset"};
constexpr SeparateFields kXDashFields{"X-Rate-Limit-Limit", "X-Rate-Limit-Remaining",
                                      "X-Rate-Limit-Reset"};

// A field that is one Integer item, as the earlier drafts' RateLimit-Remaining and -Reset are.
std::optional<std::uint64_t> sfCount(std::string_view value) {
    const auto items = sfList(value);
    if (!items || items->size() != 1 || !items->front().parameters.empty()) {
        return std::nullopt;
    }
    return countOf(items->front().value);
}

// The earlier drafts' RateLimit-Limit, "100" or "100, 100;w=60, 1000;w=3600": the first item is
// the limit, and its w, when it has one, the window.
Reading readDraftSeparate(const std::vector<Field>& fields, Clock::time_point receivedAt) {
    Reading reading;
    const auto limits = firstValid(fields, kDraftFields.limit, [](std::string_view value) {
        auto items = sfList(value);
        return items && countOf(items->front().value) ? items : std::nullopt;
    });
    if (limits) {
        const SfItem& first = limits->value.front();
        reading.quota.limit = countOf(first.value);
        if (const auto window = parameterOf(first, "w")) {
            reading.quota.window = seconds(std::min(*window, kLongestDelay));
        }
        reading.source(limits->line, kDraftFields.limit);
    }
    if (const auto remaining = firstValid(fields, kDraftFields.remaining, sfCount)) {
        reading.quota.remaining = remaining->value;
        reading.source(remaining->line, kDraftFields.remaining);
    }
    if (const auto reset = firstValid(fields, kDraftFields.reset, sfCount)) {
        reading.quota.resetAt = after(receivedAt, reset->value);
        reading.source(reset->line, kDraftFields.reset);
    }
    return reading;
}

// Seconds to wait, or (above kUnixTimeFrom) the Unix time of the reset.
std::optional<Clock::time_point> legacyReset(std::string_view value, Clock::time_point receivedAt) {
    const std::optional<std::uint64_t> number = digitsOf(value);
    if (!number || *number > kLatestUnixTime) {
        return std::nullopt;
    }
    if (*number <= kUnixTimeFrom) {
        return after(receivedAt, *number);
    }
    return Clock::time_point{
        std::chrono::duration_cast<Clock::duration>(seconds(static_cast<seconds::rep>(*number)))};
}

std::optional<std::uint64_t> plainCount(std::string_view value) {
    return digitsOf(value);
}

// X-RateLimit-* and X-Rate-Limit-*: plain digits, no structure.
Reading readLegacy(const std::vector<Field>& fields, const SeparateFields& names,
                   Clock::time_point receivedAt) {
    Reading reading;
    if (const auto limit = firstValid(fields, names.limit, plainCount)) {
        reading.quota.limit = limit->value;
        reading.source(limit->line, names.limit);
    }
    if (const auto remaining = firstValid(fields, names.remaining, plainCount)) {
        reading.quota.remaining = remaining->value;
        reading.source(remaining->line, names.remaining);
    }
    const auto reset = firstValid(fields, names.reset, [receivedAt](std::string_view value) {
        return legacyReset(value, receivedAt);
    });
    if (reset) {
        reading.quota.resetAt = reset->value;
        reading.source(reset->line, names.reset);
    }
    return reading;
}

// delay-seconds (any number of digits, capped) or an HTTP-date.
std::optional<Clock::time_point> retryOf(std::string_view value, Clock::time_point receivedAt) {
    if (const std::optional<std::uint64_t> delay = digitsOf(value, true)) {
        return after(receivedAt, *delay);
    }
    return httpDate(value, receivedAt);
}

// The first family, in this order, that reports a figure; figures of two families are never
// mixed, since two families may well describe two different limits.
Reading readCounts(const std::vector<Field>& fields, Clock::time_point receivedAt) {
    Reading reading = readDraft(fields, receivedAt);
    if (!reading.counts()) {
        reading = readDictionary(fields, receivedAt);
    }
    if (!reading.counts()) {
        reading = readDraftSeparate(fields, receivedAt);
    }
    if (!reading.counts()) {
        reading = readLegacy(fields, kXFields, receivedAt);
    }
    if (!reading.counts()) {
        reading = readLegacy(fields, kXDashFields, receivedAt);
    }
    return reading.counts() ? reading : Reading{};
}

// ---- The sentence ----

std::string durationText(std::uint64_t total) {
    constexpr std::uint64_t kMinute = 60, kHour = 3600, kDay = 86400;
    const auto pair = [](std::uint64_t big, const char* bigUnit, std::uint64_t small,
                         const char* smallUnit) {
        std::string text = withThousands(big) + bigUnit;
        return small == 0 ? text : text + " " + withThousands(small) + smallUnit;
    };
    if (total < kMinute) {
        return std::to_string(total) + " s";
    }
    if (total < kHour) {
        return pair(total / kMinute, " min", total % kMinute, " s");
    }
    // Above an hour the seconds (above a day the minutes) go, rounded up: never sooner than
    // the service said.
    if (total < kDay) {
        const std::uint64_t minutes = (total + kMinute - 1) / kMinute;
        return pair(minutes / 60, " h", minutes % 60, " min");
    }
    const std::uint64_t hours = (total + kHour - 1) / kHour;
    return pair(hours / 24, " d", hours % 24, " h");
}

std::tm localOf(Clock::time_point time) {
    const std::time_t seconds = Clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// "14:30:00", with the date in front when it is not the day the reply came.
std::string clockText(Clock::time_point time, Clock::time_point receivedAt) {
    const std::tm local = localOf(time);
    const std::tm received = localOf(receivedAt);
    char text[80]; // room for any int the fields may hold, as the compiler checks

    if (local.tm_year == received.tm_year && local.tm_yday == received.tm_yday) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    return text;
}

// "in 12 min (14:30:00)", or "now" for a moment not after the reply.
std::string whenText(Clock::time_point time, Clock::time_point receivedAt) {
    const auto delay = std::chrono::ceil<seconds>(time - receivedAt).count();
    if (delay <= 0) {
        return "now";
    }
    return "in " + durationText(static_cast<std::uint64_t>(delay)) + " (" +
           clockText(time, receivedAt) + ")";
}

std::string callsText(std::uint64_t count) {
    return withThousands(count) + (count == 1 ? " call" : " calls");
}

std::string countsText(const Quota& quota) {
    const std::string window = quota.window ? durationText(static_cast<std::uint64_t>(
                                                  std::max<seconds::rep>(quota.window->count(), 0)))
                                            : std::string();
    std::string text;
    if (quota.remaining) {
        text = quota.limit ? withThousands(*quota.remaining) + " of " + callsText(*quota.limit)
                           : callsText(*quota.remaining);
        text += " left";
        if (!window.empty()) {
            text += " in this " + window + " window";
        }
    } else if (quota.limit) {
        text = "Limit: " + callsText(*quota.limit);
        if (!window.empty()) {
            text += " per " + window;
        }
    }
    return text;
}

} // namespace

std::optional<Quota> readQuota(const std::vector<std::string>& headerLines,
                               std::chrono::system_clock::time_point receivedAt) {
    const std::vector<Field> fields = fieldsOf(headerLines);
    Reading reading = readCounts(fields, receivedAt);
    const auto retry = firstValid(fields, "Retry-After", [receivedAt](std::string_view value) {
        return retryOf(value, receivedAt);
    });
    if (retry) {
        reading.quota.retryAt = retry->value;
        reading.source(retry->line, "Retry-After");
    }
    if (!reading.counts() && !reading.quota.retryAt) {
        return std::nullopt;
    }
    std::sort(reading.sources.begin(), reading.sources.end());
    for (const auto& [line, name] : reading.sources) {
        reading.quota.sources.emplace_back(name);
    }
    return std::move(reading.quota);
}

std::string quotaSentence(const std::optional<Quota>& quota,
                          std::chrono::system_clock::time_point receivedAt) {
    if (!quota) {
        return "The reply reports no quota.";
    }
    std::vector<std::string> parts;
    if (std::string counts = countsText(*quota); !counts.empty()) {
        parts.push_back(std::move(counts));
    }
    if (quota->resetAt) {
        parts.push_back((parts.empty() ? "Resets " : "resets ") +
                        whenText(*quota->resetAt, receivedAt));
    }
    if (quota->retryAt) {
        parts.push_back("Call again " + whenText(*quota->retryAt, receivedAt));
    }
    if (parts.empty()) {
        return "The reply reports no quota.";
    }
    std::string sentence = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        sentence += "; " + parts[i];
    }
    return sentence;
}

} // namespace halvo::net

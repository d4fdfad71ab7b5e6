#include "halvo/net/quota.h"

#include "halvo/net/call_report.h"
#include "halvo/text/ascii.h"
#include "http_token.h"

#include <algorithm>
#include <array>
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
// A reset given as a Unix time beyond the year 2242 is refused: no clock we build for needs it,
// and system_clock's nanoseconds end in 2262.
constexpr std::uint64_t kLatestUnixTime = std::uint64_t{1} << 33;
// X-RateLimit-Reset above this (2001-09-09) is a Unix time: no window lasts 31 years.
constexpr std::uint64_t kUnixTimeFrom = 1'000'000'000;

struct Field {
    std::string_view name;
    std::string_view value;
    std::size_t line = 0; // its place among the header lines
};

// "Name: value" with a token for a name, the colon right after it (RFC 9112 section 5.1
// refuses white space before it) and the value without its OWS; nullopt for any other line.
std::optional<Field> fieldOf(std::string_view line, std::size_t index) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(0, colon);
    if (!isToken(name)) {
        return std::nullopt;
    }
    return Field{name, text::trimWhitespace(line.substr(colon + 1)), index};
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

// ---- Structured fields (RFC 8941), as far as the RateLimit fields use them ----

struct SfValue {
    enum class Kind { Integer, String, Token, Other } kind = Kind::Other;
    std::int64_t integer = 0;
    std::string text; // of a String (unescaped) or a Token
};

struct SfItem {
    SfValue value;
    std::vector<std::pair<std::string, SfValue>> parameters;
    std::string key; // a dictionary member's
};

class SfReader {
public:
    explicit SfReader(std::string_view text) : FText(text) {}

    // A List (section 4.2.1), or a Dictionary (4.2.2) when dictionary is set.
    std::optional<std::vector<SfItem>> members(bool dictionary) {
        std::vector<SfItem> items;
        skipSpaces();
        while (!FText.empty()) {
            std::optional<SfItem> item = dictionary ? member() : this->item();
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
            skipOws();
            if (FText.empty()) {
                return items;
            }
            if (!take(',')) {
                return std::nullopt;
            }
            skipOws();
            if (FText.empty()) {
                return std::nullopt; // a trailing comma
            }
        }
        return items.empty() ? std::nullopt : std::optional(std::move(items));
    }

private:
    bool take(char c) {
        if (FText.empty() || FText.front() != c) {
            return false;
        }
        FText.remove_prefix(1);
        return true;
    }
    void skipSpaces() {
        while (take(' ')) {
        }
    }
    void skipOws() {
        while (take(' ') || take('\t')) {
        }
    }

    std::optional<SfItem> member() {
        std::optional<std::string> name = key();
        if (!name) {
            return std::nullopt;
        }
        SfItem item;
        if (take('=')) {
            std::optional<SfItem> value = this->item();
            if (!value) {
                return std::nullopt;
            }
            item = std::move(*value);
        } else if (!parameters(item)) { // a bare key is Boolean true
            return std::nullopt;
        }
        item.key = std::move(*name);
        return item;
    }

    std::optional<SfItem> item() {
        SfItem item;
        std::optional<SfValue> value = bareItem();
        if (!value || !parameters(item)) {
            return std::nullopt;
        }
        item.value = std::move(*value);
        return item;
    }

    bool parameters(SfItem& item) {
        while (take(';')) {
            skipSpaces();
            std::optional<std::string> name = key();
            if (!name) {
                return false;
            }
            SfValue value; // Boolean true when there is no value
            if (take('=')) {
                std::optional<SfValue> given = bareItem();
                if (!given) {
                    return false;
                }
                value = std::move(*given);
            }
            item.parameters.emplace_back(std::move(*name), std::move(value));
        }
        return true;
    }

    std::optional<std::string> key() {
        const auto lcalpha = [](char c) { return c >= 'a' && c <= 'z'; };
        if (FText.empty() || !(lcalpha(FText.front()) || FText.front() == '*')) {
            return std::nullopt;
        }
        std::size_t end = 1;
        while (end < FText.size() &&
               (lcalpha(FText[end]) || (FText[end] >= '0' && FText[end] <= '9') ||
                std::string_view("_-.*").find(FText[end]) != std::string_view::npos)) {
            ++end;
        }
        std::string name(FText.substr(0, end));
        FText.remove_prefix(end);
        return name;
    }

    std::optional<SfValue> bareItem() {
        if (FText.empty()) {
            return std::nullopt;
        }
        const char c = FText.front();
        if (c == '-' || (c >= '0' && c <= '9')) {
            return number();
        }
        if (c == '"') {
            return string();
        }
        if (c == '*' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return token();
        }
        if (c == '?') {
            FText.remove_prefix(1);
            return take('0') || take('1') ? std::optional(SfValue{}) : std::nullopt;
        }
        if (c == ':') {
            return byteSequence();
        }
        return std::nullopt;
    }

    // An Integer has at most 15 digits, a Decimal at most 12 before its point and 3 after.
    std::optional<SfValue> number() {
        const bool negative = take('-');
        std::size_t digits = 0;
        while (digits < FText.size() && FText[digits] >= '0' && FText[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > 15) {
            return std::nullopt;
        }
        SfValue value;
        value.integer = static_cast<std::int64_t>(*digitsOf(FText.substr(0, digits)));
        FText.remove_prefix(digits);
        if (take('.')) {
            std::size_t fraction = 0;
            while (fraction < FText.size() && FText[fraction] >= '0' && FText[fraction] <= '9') {
                ++fraction;
            }
            if (digits > 12 || fraction == 0 || fraction > 3) {
                return std::nullopt;
            }
            FText.remove_prefix(fraction);
            return SfValue{}; // a Decimal: no RateLimit figure is one
        }
        value.kind = SfValue::Kind::Integer;
        value.integer = negative ? -value.integer : value.integer;
        return value;
    }

    std::optional<SfValue> string() {
        FText.remove_prefix(1);
        SfValue value;
        value.kind = SfValue::Kind::String;
        while (!FText.empty()) {
            char c = FText.front();
            FText.remove_prefix(1);
            if (c == '"') {
                return value;
            }
            if (c == '\\') {
                if (FText.empty() || (FText.front() != '"' && FText.front() != '\\')) {
                    return std::nullopt;
                }
                c = FText.front();
                FText.remove_prefix(1);
            } else if (c < 0x20 || c > 0x7E) {
                return std::nullopt;
            }
            value.text += c;
        }
        return std::nullopt; // no closing quote
    }

    std::optional<SfValue> token() {
        std::size_t end = 1;
        while (end < FText.size() &&
               (isTokenChar(FText[end]) || FText[end] == ':' || FText[end] == '/')) {
            ++end;
        }
        SfValue value;
        value.kind = SfValue::Kind::Token;
        value.text = std::string(FText.substr(0, end));
        FText.remove_prefix(end);
        return value;
    }

    std::optional<SfValue> byteSequence() {
        FText.remove_prefix(1);
        const std::size_t end = FText.find(':');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        for (const char c : FText.substr(0, end)) {
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!alnum && c != '+' && c != '/' && c != '=') {
                return std::nullopt;
            }
        }
        FText.remove_prefix(end + 1);
        return SfValue{};
    }

    std::string_view FText;
};

// A non-negative Integer; the figures of these fields are never negative.
std::optional<std::uint64_t> countOf(const SfValue& value) {
    if (value.kind != SfValue::Kind::Integer || value.integer < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value.integer);
}

std::optional<std::uint64_t> parameterOf(const SfItem& item, std::string_view name) {
    for (auto it = item.parameters.rbegin(); it != item.parameters.rend(); ++it) {
        if (it->first == name) {
            return countOf(it->second); // the last of a repeated key wins (section 4.2.3.2)
        }
    }
    return std::nullopt;
}

// ---- HTTP-date (RFC 9110 section 5.6.7) ----

constexpr std::array<std::string_view, 7> kDayNames{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct DateParts {
    int weekday = 0; // 0 for Sunday, as std::chrono::weekday counts
    int day = 0;
    int month = 0; // 1..12
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The grammar's names are case-sensitive (%s"Sun"), and so is this reader.
class DateReader {
public:
    explicit DateReader(std::string_view text) : FText(text) {}

    bool literal(std::string_view text) {
        if (FText.substr(0, text.size()) != text) {
            return false;
        }
        FText.remove_prefix(text.size());
        return true;
    }
    bool number(std::size_t digits, int& out) {
        if (FText.size() < digits) {
            return false;
        }
        const std::optional<std::uint64_t> value = digitsOf(FText.substr(0, digits));
        FText.remove_prefix(digits);
        out = value ? static_cast<int>(*value) : -1;
        return value.has_value();
    }
    template <std::size_t N> bool name(const std::array<std::string_view, N>& names, int& out) {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                out = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    // time-of-day = hour ":" minute ":" second
    bool time(DateParts& parts) {
        return number(2, parts.hour) && literal(":") && number(2, parts.minute) && literal(":") &&
               number(2, parts.second);
    }
    bool atEnd() const { return FText.empty(); }

private:
    std::string_view FText;
};

// IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<DateParts> imfFixdate(std::string_view text) {
    DateReader in(text);
    DateParts parts;
    int month = 0;
    if (in.name(kDayNames, parts.weekday) && in.literal(", ") && in.number(2, parts.day) &&
        in.literal(" ") && in.name(kMonthNames, month) && in.literal(" ") &&
        in.number(4, parts.year) && in.literal(" ") && in.time(parts) && in.literal(" GMT") &&
        in.atEnd()) {
        parts.month = month + 1;
        return parts;
    }
    return std::nullopt;
}

// rfc850-date: "Sunday, 06-Nov-94 08:49:37 GMT"; the year is two digits, placed by the caller.
std::optional<DateParts> rfc850Date(std::string_view text) {
    DateReader in(text);
    DateParts parts;
    int month = 0;
    if (in.name(kLongDayNames, parts.weekday) && in.literal(", ") && in.number(2, parts.day) &&
        in.literal("-") && in.name(kMonthNames, month) && in.literal("-") &&
        in.number(2, parts.year) && in.literal(" ") && in.time(parts) && in.literal(" GMT") &&
        in.atEnd()) {
        parts.month = month + 1;
        return parts;
    }
    return std::nullopt;
}

// asctime-date: "Sun Nov  6 08:49:37 1994" (a day under 10 after a space).
std::optional<DateParts> asctimeDate(std::string_view text) {
    DateReader in(text);
    DateParts parts;
    int month = 0;
    if (!(in.name(kDayNames, parts.weekday) && in.literal(" ") && in.name(kMonthNames, month) &&
          in.literal(" "))) {
        return std::nullopt;
    }
    const bool day = in.literal(" ") ? in.number(1, parts.day) : in.number(2, parts.day);
    if (day && in.literal(" ") && in.time(parts) && in.literal(" ") && in.number(4, parts.year) &&
        in.atEnd()) {
        parts.month = month + 1;
        return parts;
    }
    return std::nullopt;
}

int yearOf(Clock::time_point time) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
    return static_cast<int>(date.year());
}

// RFC 9110: a two-digit year more than 50 years ahead is the latest such year in the past.
int fullYear(int twoDigits, Clock::time_point receivedAt) {
    const int now = yearOf(receivedAt);
    int year = now / 100 * 100 + twoDigits;
    if (year > now + 50) {
        year -= 100;
    } else if (year + 100 <= now + 50) {
        year += 100;
    }
    return year;
}

// The moment the parts name, when they name one: a real date, on the weekday it gives, between
// 1970 and what the clock holds. A leap second (60) is allowed by the grammar and kept.
std::optional<Clock::time_point> momentOf(const DateParts& parts) {
    using namespace std::chrono;
    const year_month_day date{year{parts.year}, month{static_cast<unsigned>(parts.month)},
                              day{static_cast<unsigned>(parts.day)}};
    if (!date.ok() || parts.hour > 23 || parts.minute > 59 || parts.second > 60) {
        return std::nullopt;
    }
    const sys_days days{date};
    if (weekday{days}.c_encoding() != static_cast<unsigned>(parts.weekday)) {
        return std::nullopt;
    }
    const seconds since =
        days.time_since_epoch() + hours{parts.hour} + minutes{parts.minute} + seconds{parts.second};
    if (since.count() < 0 || static_cast<std::uint64_t>(since.count()) > kLatestUnixTime) {
        return std::nullopt;
    }
    return Clock::time_point{duration_cast<Clock::duration>(since)};
}

std::optional<Clock::time_point> httpDate(std::string_view text, Clock::time_point receivedAt) {
    if (std::optional<DateParts> parts = imfFixdate(text)) {
        return momentOf(*parts);
    }
    if (std::optional<DateParts> parts = rfc850Date(text)) {
        parts->year = fullYear(parts->year, receivedAt);
        return momentOf(*parts);
    }
    if (std::optional<DateParts> parts = asctimeDate(text)) {
        return momentOf(*parts);
    }
    return std::nullopt;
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

std::optional<std::vector<SfItem>> sfList(std::string_view value) {
    return SfReader(value).members(false);
}

std::optional<std::vector<SfItem>> sfDictionary(std::string_view value) {
    return SfReader(value).members(true);
}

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

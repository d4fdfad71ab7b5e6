#include "http_date.h"

#include <array>
#include <string_view>

namespace halvo::net {
namespace {

using Clock = std::chrono::system_clock;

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
        out = 0;
        for (const char c : FText.substr(0, digits)) {
            if (c < '0' || c > '9') {
                return false;
            }
            out = out * 10 + (c - '0');
        }
        FText.remove_prefix(digits);
        return true;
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

} // namespace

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

} // namespace halvo::net

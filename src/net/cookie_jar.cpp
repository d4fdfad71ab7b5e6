#include "cookie_jar.h"

#include "halvo/text/ascii.h"

#include <algorithm>
#include <array>
#include <optional>

namespace halvo::net {
namespace {

using Clock = std::chrono::system_clock;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// RFC 6265 5.1.1: the date delimiters.
bool isDateDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Reads 1..maxDigits digits at the start of token, which may be followed by a non-digit.
std::optional<int> leadingNumber(std::string_view& token, std::size_t minDigits,
                                 std::size_t maxDigits) {
    std::size_t n = 0;
    int value = 0;
    while (n < token.size() && isDigit(token[n])) {
        // Past maxDigits the run is refused below; stop adding so the value cannot overflow.
        if (n < maxDigits) {
            value = value * 10 + (token[n] - '0');
        }
        ++n;
    }
    if (n < minDigits || n > maxDigits) {
        return std::nullopt;
    }
    token.remove_prefix(n);
    return value;
}

std::optional<std::array<int, 3>> parseTime(std::string_view token) {
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto part = leadingNumber(token, 1, 2);
        if (!part) {
            return std::nullopt;
        }
        parts[i] = *part;
        if (i < 2) {
            if (token.empty() || token.front() != ':') {
                return std::nullopt;
            }
            token.remove_prefix(1);
        }
    }
    return parts;
}

std::optional<int> parseMonth(std::string_view token) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) {
        return std::nullopt;
    }
    const std::string prefix = text::lowerAscii(token.substr(0, 3));
    for (int i = 0; i < 12; ++i) {
        if (prefix == kMonths[i]) {
            return i + 1;
        }
    }
    return std::nullopt;
}

// RFC 6265 5.1.1 cookie-date.
std::optional<Clock::time_point> parseCookieDate(std::string_view text) {
    std::optional<std::array<int, 3>> time;
    std::optional<int> day, month, year;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const std::string_view token = text.substr(start, i - start);
        if (token.empty()) {
            continue;
        }
        std::string_view rest = token;
        if (!time && (time = parseTime(token))) {
            continue;
        }
        if (!day && (day = leadingNumber(rest = token, 1, 2))) {
            continue;
        }
        if (!month && (month = parseMonth(token))) {
            continue;
        }
        if (!year) {
            year = leadingNumber(rest = token, 2, 4);
        }
    }
    if (!time || !day || !month || !year) {
        return std::nullopt;
    }
    int y = *year;
    if (y >= 70 && y <= 99) {
        y += 1900;
    } else if (y >= 0 && y <= 69) {
        y += 2000;
    }
    const auto& [hour, minute, second] = *time;
    if (*day < 1 || *day > 31 || y < 1601 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{y},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::chrono::sys_seconds when = std::chrono::sys_days{date} + std::chrono::hours{hour} +
                                          std::chrono::minutes{minute} +
                                          std::chrono::seconds{second};
    // The clock counts nanoseconds and ends in 2262: a later date means "as late as can be"
    // rather than overflowing into the past.
    if (when >= std::chrono::floor<std::chrono::seconds>(Clock::time_point::max()))
        return Clock::time_point::max();
    return Clock::time_point{when};
}

std::optional<long long> parseMaxAge(std::string_view value) {
    if (value.empty() || !(isDigit(value.front()) || value.front() == '-')) {
        return std::nullopt;
    }
    const bool negative = value.front() == '-';
    if (negative) {
        value.remove_prefix(1);
    }
    if (value.empty() || !std::all_of(value.begin(), value.end(), isDigit)) {
        return std::nullopt;
    }
    long long seconds = 0;
    for (const char c : value) {
        // Anything beyond a century is as good as forever within one call.
        seconds = std::min(seconds * 10 + (c - '0'), 100LL * 365 * 24 * 3600);
    }
    return negative ? -seconds : seconds;
}

bool domainMatches(std::string_view host, std::string_view domain, bool hostIsAddress) {
    if (host == domain) {
        return true;
    }
    return !hostIsAddress && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) {
        return true;
    }
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

// RFC 6265 5.1.4: the directory of the request path.
std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return "/";
    }
    const std::size_t lastSlash = requestPath.rfind('/');
    return lastSlash == 0 ? "/" : std::string(requestPath.substr(0, lastSlash));
}

// The attributes of one Set-Cookie value that the jar keeps (RFC 6265 5.2), each as its last
// valid occurrence gave it.
struct CookieAttributes {
    std::optional<Clock::time_point> expires;
    std::optional<long long> maxAge;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    bool secure = false;
};

CookieAttributes readAttributes(std::string_view attributes) {
    CookieAttributes read;
    while (!attributes.empty()) {
        const std::size_t end = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, end);
        attributes =
            end == std::string_view::npos ? std::string_view{} : attributes.substr(end + 1);
        const std::size_t eq = attribute.find('=');
        const std::string name = text::lowerAscii(text::trimWhitespace(attribute.substr(0, eq)));
        const std::string_view value = eq == std::string_view::npos
                                           ? std::string_view{}
                                           : text::trimWhitespace(attribute.substr(eq + 1));
        if (name == "expires") {
            if (auto date = parseCookieDate(value)) {
                read.expires = date;
            }
        } else if (name == "max-age") {
            if (auto seconds = parseMaxAge(value)) {
                read.maxAge = seconds;
            }
        } else if (name == "domain" && !value.empty()) {
            std::string_view domain = value;
            if (domain.front() == '.') {
                domain.remove_prefix(1);
            }
            read.domain = text::lowerAscii(domain);
        } else if (name == "path") {
            read.path = (!value.empty() && value.front() == '/') ? std::optional<std::string>(value)
                                                                 : std::nullopt;
        } else if (name == "secure") {
            read.secure = true;
        }
    }
    return read;
}

} // namespace

void CookieJar::store(std::string_view setCookie, const RequestUrl& origin) {
    const std::size_t pairEnd = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, pairEnd);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    Cookie cookie;
    cookie.name = text::trimWhitespace(pair.substr(0, equals));
    cookie.value = text::trimWhitespace(pair.substr(equals + 1));
    if (cookie.name.empty()) {
        return;
    }

    const std::string host = text::lowerAscii(origin.hostName);
    const CookieAttributes attributes = readAttributes(
        pairEnd == std::string_view::npos ? std::string_view{} : setCookie.substr(pairEnd + 1));
    cookie.secure = attributes.secure;

    const auto now = Clock::now();
    if (attributes.maxAge) {
        cookie.expires = *attributes.maxAge <= 0 ? Clock::time_point::min()
                                                 : now + std::chrono::seconds{*attributes.maxAge};
    } else if (attributes.expires) {
        cookie.expires = *attributes.expires;
    }
    if (attributes.domain && !attributes.domain->empty()) {
        if (!domainMatches(host, *attributes.domain, origin.hostIsAddress)) {
            return;
        }
        cookie.hostOnly = false;
        cookie.domain = *attributes.domain;
    } else {
        cookie.domain = host;
    }
    cookie.path = attributes.path ? *attributes.path : defaultPath(origin.path());

    const auto same = std::find_if(FCookies.begin(), FCookies.end(), [&](const Cookie& old) {
        return old.name == cookie.name && old.domain == cookie.domain && old.path == cookie.path;
    });
    cookie.created = same != FCookies.end() ? same->created : FNextCreated++;
    if (same != FCookies.end()) {
        FCookies.erase(same);
    }
    if (cookie.expires > now) {
        FCookies.push_back(std::move(cookie));
    }
}

std::string CookieJar::cookieHeader(const RequestUrl& destination) const {
    const std::string host = text::lowerAscii(destination.hostName);
    const std::string_view path = destination.path();
    const auto now = Clock::now();
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : FCookies) {
        const bool domainOk = cookie.hostOnly
                                  ? host == cookie.domain
                                  : domainMatches(host, cookie.domain, destination.hostIsAddress);
        if (domainOk && pathMatches(path, cookie.path) && (!cookie.secure || destination.secure) &&
            cookie.expires > now) {
            matching.push_back(&cookie);
        }
    }
    // RFC 6265 5.4: longer paths first, then the older cookie first.
    std::sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) {
            return a->path.size() > b->path.size();
        }
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

} // namespace halvo::net

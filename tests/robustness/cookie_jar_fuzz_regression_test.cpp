// Inputs found by fuzz_http_reply that broke the cookie jar's Expires dates, kept as regression
// cases; the UBSan build reports the signed overflows that they caused.
//   - A run of more digits than any date field can hold: the date must be rejected (so the
//     attribute is ignored and the cookie lives for the call) without the digit reader
//     overflowing an int.
//   - A year past 2262, beyond what the system clock's nanoseconds can count: the date means
//     "as late as can be", so the cookie is kept, rather than overflowing into the past.
#include "cookie_jar.h"

#include "request_url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct OverlongDateCase {
    const char* name;
    std::string_view setCookie;
    std::string_view cookieHeader;
};

constexpr OverlongDateCase kOverlongDateCases[] = {
    // Found by the fuzzer (shortened): eleven and more digits in the minutes of the time.
    {"DigitsInTheTime", "s=1; Expires=Thu, 01 Jan 2099 00:88888888888888888888:00 GMT", "s=1"},
    {"DigitsInTheDay", "s=1; Expires=Thu, 99999999999 Jan 2099 00:00:00 GMT", "s=1"},
    {"DigitsInTheYear", "s=1; Expires=Thu, 01 Jan 20999999999 00:00:00 GMT", "s=1"},
    // The same date with ordinary fields still counts: a date in the past removes the cookie.
    {"OrdinaryPastDate", "s=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", ""},
};

TEST(CookieJarFuzzRegression, OverlongDigitRunsInExpiresAreIgnored) {
    halvo::net::NetError error;
    const auto origin = halvo::net::parseRequestUrl("http://127.0.0.1/apijsonv2.php", error);
    ASSERT_TRUE(origin.has_value());
    for (const OverlongDateCase& c : kOverlongDateCases) {
        SCOPED_TRACE(c.name);
        halvo::net::CookieJar jar;
        jar.store(c.setCookie, *origin);
        EXPECT_EQ(jar.cookieHeader(*origin), c.cookieHeader);
    }
}

constexpr OverlongDateCase kFarFutureCases[] = {
    // Found by the fuzzer: a year 7020 put together from the tokens of a mangled date.
    {"YearFoundByFuzzer", "s=1; Expires=Th\x95, 01 Jan 2+9@ 00:00:00 GMT]7020", "s=1"},
    {"LastSecondOfYear9999", "s=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "s=1"},
    {"FirstYearPastTheClock", "s=1; Expires=Sat, 01 Jan 2263 00:00:00 GMT", "s=1"},
};

TEST(CookieJarFuzzRegression, ExpiresPastTheClockRangeKeepsTheCookie) {
    halvo::net::NetError error;
    const auto origin = halvo::net::parseRequestUrl("http://127.0.0.1/apijsonv2.php", error);
    ASSERT_TRUE(origin.has_value());
    for (const OverlongDateCase& c : kFarFutureCases) {
        SCOPED_TRACE(c.name);
        halvo::net::CookieJar jar;
        jar.store(c.setCookie, *origin);
        EXPECT_EQ(jar.cookieHeader(*origin), c.cookieHeader);
    }
}

} // namespace

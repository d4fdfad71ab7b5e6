// Inputs found by fuzz_http_reply that broke the cookie jar, kept as regression cases. Each
// Set-Cookie value carries an Expires date with a run of more digits than any date field can
// hold; the date must be rejected (so the attribute is ignored and the cookie lives for the
// call) without the digit reader overflowing an int, which the UBSan build reports.
#include "net/cookie_jar.h"

#include "net/request_url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct OverlongDateCase {
    const char* name;
    std::string_view setCookie;
    std::string_view cookieHeader;
};

constexpr OverlongDateCase overlongDateCases[] = {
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
    for (const OverlongDateCase& c : overlongDateCases) {
        SCOPED_TRACE(c.name);
        halvo::net::CookieJar jar;
        jar.store(c.setCookie, *origin);
        EXPECT_EQ(jar.cookieHeader(*origin), c.cookieHeader);
    }
}

} // namespace

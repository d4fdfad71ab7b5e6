/*
 * Checks, byte for byte, the request text made from a URL and a cookie string. Each URL goes
 * through parseRequestUrl first, so the expected texts cover the parsed host, port and target as
 * well as the fixed headers.
 */
#include "request_writer.h"

#include <gtest/gtest.h>

namespace halvo::net {
namespace {

struct WriterCase {
    const char* name;
    std::string_view url;
    std::string_view cookies;
    std::string_view expected;
};

TEST(BuildRequest, WritesTheFixedHeadersInOrder) {
    // Neither URL names a port, so the Host line shows the scheme's own: 443 for https, 80 for
    // http. Empty cookies leave out the Cookie line.
    const WriterCase cases[] = {
        {"first request of a call", "https://api.halvo.example/apijsonv2.php?token=T0k", "",
         "GET /apijsonv2.php?token=T0k HTTP/1.1\r\n"
         "Content-Version: application/json\r\n"
         "Content-Encoding: utf-8\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
         "Host: api.halvo.example:443\r\n"
         "Accept: application/json\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Mozilla/4.0\r\n"
         "\r\n"},
        {"redirect with cookies to an ipv6 host", "http://[::1]/next", "a=1; b=2",
         "GET /next HTTP/1.1\r\n"
         "Content-Version: application/json\r\n"
         "Content-Encoding: utf-8\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
         "Host: [::1]:80\r\n"
         "Accept: application/json\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Mozilla/4.0\r\n"
         "Cookie: a=1; b=2\r\n"
         "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetError error;
        const auto url = parseRequestUrl(c.url, error);
        // Stops here on a failed parse, since *url below needs a value.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(buildRequest(*url, c.cookies), c.expected);
    }
}

} // namespace
} // namespace halvo::net

#include "cookie_jar.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvo::net {
namespace {

RequestUrl urlOf(std::string_view text) {
    NetError error;
    auto url = parseRequestUrl(text, error);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(RequestUrl{});
}

struct SetCookie {
    std::string_view from;
    std::string_view header;
};

struct JarCase {
    const char* name;
    std::vector<SetCookie> received;
    std::string_view to;
    std::string_view cookieHeader;
};

TEST(CookieJar, SendsCookiesWhereDomainPathSecureAndExpiryAllow) {
    const JarCase cases[] = {
        {"host-only to the same host",
         {{"https://127.0.0.1:9/a", "sid=1"}},
         "https://127.0.0.1:9/b",
         "sid=1"},
        {"host-only not to another host",
         {{"https://127.0.0.1:9/a", "sid=1"}},
         "https://localhost:9/a",
         ""},
        {"host-only not to a subdomain",
         {{"https://halvo.example/", "sid=1"}},
         "https://api.halvo.example/",
         ""},
        {"domain attribute reaches subdomains",
         {{"https://www.halvo.example/", "sid=1; Domain=.Halvo.Example"}},
         "https://api.halvo.example/",
         "sid=1"},
        {"foreign domain attribute is refused",
         {{"https://www.halvo.example/", "sid=1; Domain=other.example"}},
         "https://www.halvo.example/",
         ""},
        {"domain attribute on an address must be exact",
         {{"https://127.0.0.1/", "sid=1; Domain=0.0.1"}},
         "https://127.0.0.1/",
         ""},
        {"default path is the directory",
         {{"https://h.example/api/v2/call", "sid=1"}},
         "https://h.example/api/v2/other",
         "sid=1"},
        {"not outside the default path",
         {{"https://h.example/api/v2/call", "sid=1"}},
         "https://h.example/api/v3",
         ""},
        {"path prefix must end at a slash",
         {{"https://h.example/", "sid=1; Path=/api"}},
         "https://h.example/apix",
         ""},
        {"secure cookie not over http",
         {{"https://h.example/", "sid=1; Secure"}},
         "http://h.example/",
         ""},
        {"secure cookie over https",
         {{"https://h.example/", "sid=1; secure"}},
         "https://h.example/",
         "sid=1"},
        {"max-age zero removes",
         {{"https://h.example/", "sid=1"}, {"https://h.example/", "sid=1; Max-Age=0"}},
         "https://h.example/",
         ""},
        {"expires in the past removes",
         {{"https://h.example/", "sid=1"},
          {"https://h.example/", "sid=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}},
         "https://h.example/",
         ""},
        {"expires in the future keeps",
         {{"https://h.example/", "sid=1; Expires=Fri, 31 Dec 2100 23:59:59 GMT"}},
         "https://h.example/",
         "sid=1"},
        {"max-age wins over expires",
         {{"https://h.example/", "sid=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=60"}},
         "https://h.example/",
         "sid=1"},
        {"later value replaces",
         {{"https://h.example/", "a=1"}, {"https://h.example/", "a=2"}},
         "https://h.example/",
         "a=2"},
        {"longer paths first, then older",
         {{"https://h.example/", "a=1; Path=/"},
          {"https://h.example/", "b=2; Path=/api"},
          {"https://h.example/", "c=3; Path=/"}},
         "https://h.example/api/x",
         "b=2; a=1; c=3"},
        {"malformed values are ignored",
         {{"https://h.example/", "novalue"}, {"https://h.example/", "=x"}},
         "https://h.example/",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieJar jar;
        for (const auto& cookie : c.received) {
            jar.store(cookie.header, urlOf(cookie.from));
        }
        EXPECT_EQ(jar.cookieHeader(urlOf(c.to)), c.cookieHeader);
    }
}

} // namespace
} // namespace halvo::net

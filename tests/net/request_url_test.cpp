/*
 * Tables of cases check how a typed URL becomes something that can be requested: escapeForTarget
 * encodes characters, parseRequestUrl splits a URL into its parts, and resolveLocation turns a
 * redirect's location into the next URL. The last one needs a base that parseRequestUrl has
 * already accepted, so its tests parse one first. Failures come back as an empty optional plus a
 * NetError filled through a reference, whose kind, step and message are compared.
 */
#include "request_url.h"

#include <gtest/gtest.h>

namespace halvo::net {
namespace {

struct EscapeCase {
    const char* name;
    std::string_view text;
    std::string_view escaped;
};

TEST(EscapeForTarget, EncodesOnlyWhatCannotStandInATarget) {
    // A percent sign is left alone even when no valid escape follows ("%zz"), so text that is
    // already escaped is not escaped twice. Line breaks become %0D%0A, which keeps "Host: x"
    // inside the target instead of starting a header line. The row of controls passes its length,
    // 4, because a view built from the bare literal would end at the leading zero byte and be
    // empty.
    const EscapeCase cases[] = {
        {"plain token stays", "/apijsonv2.php?token=AbC-1_2.3~", "/apijsonv2.php?token=AbC-1_2.3~"},
        {"existing escapes stay", "/p?token=%41%zz", "/p?token=%41%zz"},
        {"space and line breaks", "/p?token=a b\r\nHost: x", "/p?token=a%20b%0D%0AHost:%20x"},
        {"controls and delete", std::string_view("\x00\x01\x1f\x7f", 4), "%00%01%1F%7F"},
        {"unsafe punctuation", "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"reserved punctuation stays", "!$&'()*+,;=:@/?[]", "!$&'()*+,;=:@/?[]"},
        {"non-ASCII as UTF-8 bytes", "t=\xDB\xB1\xD8\xB3", "t=%DB%B1%D8%B3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeForTarget(c.text), c.escaped);
    }
}

struct ParseCase {
    const char* name;
    std::string_view url;
    bool secure;
    std::string_view host;
    // Differs from host for an IPv6 literal, which loses its brackets here: "[::1]" gives "::1".
    std::string_view hostName;
    bool hostIsAddress;
    // Taken from the scheme, 443 or 80, when the URL has no port or nothing after the colon.
    int port;
    // Path and query, escaped. A missing path becomes "/", so "?token=1" right after the port
    // gives "/?token=1".
    std::string_view target;
};

TEST(ParseRequestUrl, SplitsSchemeHostPortAndTarget) {
    // Where a '#' stands decides its fate. Directly after the host or port it begins a fragment,
    // and everything from there is dropped, even a "?token=x" behind it. Once a path or query has
    // begun it counts as typed text and is sent as %23, so the token "ab#cd" arrives whole.
    const ParseCase cases[] = {
        {"https default port", "https://api.halvo.example/apijsonv2.php?token=x", true,
         "api.halvo.example", "api.halvo.example", false, 443, "/apijsonv2.php?token=x"},
        {"http default port", "http://Example.COM", false, "Example.COM", "Example.COM", false, 80,
         "/"},
        {"explicit port and query only", "HTTPS://127.0.0.1:8443?token=1", true, "127.0.0.1",
         "127.0.0.1", true, 8443, "/?token=1"},
        {"ipv6 literal", "https://[::1]:9000/a", true, "[::1]", "::1", true, 9000, "/a"},
        {"user info is not sent", "https://user:pw@host.example/a", true, "host.example",
         "host.example", false, 443, "/a"},
        {"hash in the token is sent escaped", "https://h.example/p?token=ab#cd", true, "h.example",
         "h.example", false, 443, "/p?token=ab%23cd"},
        {"every hash in the token", "https://h.example/p?token=#a##", true, "h.example",
         "h.example", false, 443, "/p?token=%23a%23%23"},
        {"hash in the path", "https://h.example/a#b?token=c", true, "h.example", "h.example", false,
         443, "/a%23b?token=c"},
        {"fragment right after the host is not sent", "https://h.example#frag", true, "h.example",
         "h.example", false, 443, "/"},
        {"fragment right after the port is not sent", "https://h.example:8443#f?token=x", true,
         "h.example", "h.example", false, 8443, "/"},
        {"typed token escaped", "https://h.example/p?token=a b\r\n", true, "h.example", "h.example",
         false, 443, "/p?token=a%20b%0D%0A"},
        {"percent-encoded token sent unchanged",
         "https://h.example/p?token=%2541%26x%3Dy%20%D8%AA%F0%9F%98%80~-._", true, "h.example",
         "h.example", false, 443, "/p?token=%2541%26x%3Dy%20%D8%AA%F0%9F%98%80~-._"},
        {"empty port is the default", "https://h.example:/", true, "h.example", "h.example", false,
         443, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetError error;
        const auto url = parseRequestUrl(c.url, error);
        // Stops the test here on failure, since the checks below dereference the optional.
        ASSERT_TRUE(url.has_value()) << errorMessage(error);
        EXPECT_EQ(url->secure, c.secure);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->hostName, c.hostName);
        EXPECT_EQ(url->hostIsAddress, c.hostIsAddress);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->target, c.target);
    }
}

struct RejectCase {
    const char* name;
    std::string_view url;
    NetErrorKind kind;
    std::string_view message;
};

TEST(ParseRequestUrl, RejectsWhatCannotBeRequested) {
    // Ports run from 1 to 65535, so the rows try 0 and 65536, just outside each end.
    const RejectCase cases[] = {
        {"no scheme", "api.halvo.example/x", NetErrorKind::InvalidUrl,
         "Invalid URL: no scheme in \"api.halvo.example/x\""},
        {"other scheme", "ftp://h.example/", NetErrorKind::UnsupportedScheme,
         "Unsupported protocol: ftp"},
        {"no host", "https:///path", NetErrorKind::InvalidUrl,
         "Invalid URL: no host in \"https:///path\""},
        {"port out of range", "https://h.example:65536/", NetErrorKind::InvalidUrl,
         "Invalid URL: bad port in \"https://h.example:65536/\""},
        {"port zero", "https://h.example:0/", NetErrorKind::InvalidUrl,
         "Invalid URL: bad port in \"https://h.example:0/\""},
        {"empty", "", NetErrorKind::InvalidUrl, "Invalid URL: no scheme in \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a kind or message left by the previous row cannot satisfy the
        // checks.
        NetError error;
        EXPECT_FALSE(parseRequestUrl(c.url, error).has_value());
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.step, NetStep::Url);
        EXPECT_EQ(errorMessage(error), c.message);
    }
}

struct LocationCase {
    const char* name;
    std::string_view location;
    std::string_view resolved;
};

TEST(ResolveLocation, FollowsRfc3986AgainstTheCurrentUrl) {
    NetError error;
    // The port, directory and query show what each location inherits. "?token=2" keeps the path,
    // "next" replaces only "page", and "//other.example/a" keeps just the scheme, so its port is
    // 443 and not 8443.
    const auto base = parseRequestUrl("https://h.example:8443/dir/page?token=%41", error);
    ASSERT_TRUE(base.has_value());
    // Unlike in a typed URL, a '#' after the path or query is cut off here: "/x#frag" becomes
    // "/x", not "/x%23frag".
    const LocationCase cases[] = {
        {"sibling path", "next?token=%41", "https://h.example:8443/dir/next?token=%41"},
        {"absolute path", "/other", "https://h.example:8443/other"},
        {"dot segments", "../up/./x", "https://h.example:8443/up/x"},
        {"query only", "?token=2", "https://h.example:8443/dir/page?token=2"},
        {"network path", "//other.example/a", "https://other.example:443/a"},
        {"absolute url", "http://plain.example:81/b", "http://plain.example:81/b"},
        {"raw space escaped", "/a b", "https://h.example:8443/a%20b"},
        {"fragment of a relative location not sent", "/next?token=1#top",
         "https://h.example:8443/next?token=1"},
        {"fragment of an absolute location not sent", "https://o.example/x#frag",
         "https://o.example:443/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = resolveLocation(*base, c.location, error);
        ASSERT_TRUE(next.has_value()) << errorMessage(error);
        // The text spells out the port even when it is the scheme's default, hence ":443" in the
        // expected values.
        EXPECT_EQ(next->text(), c.resolved);
    }
}

TEST(ResolveLocation, ReportsAnUnusableLocationAsARedirectFailure) {
    NetError error;
    const auto base = parseRequestUrl("https://h.example/", error);
    ASSERT_TRUE(base.has_value());
    EXPECT_FALSE(resolveLocation(*base, "ftp://files.example/x", error).has_value());
    EXPECT_EQ(error.kind, NetErrorKind::UnsupportedScheme);
    EXPECT_EQ(error.step, NetStep::Redirect);
    EXPECT_FALSE(resolveLocation(*base, "http://[bad/", error).has_value());
    // The step was already Redirect after the first call; the message below, which quotes this
    // location, shows that the second call filled in the error anew.
    EXPECT_EQ(error.step, NetStep::Redirect);
    EXPECT_EQ(errorMessage(error), "Invalid redirect location: http://[bad/");
}

} // namespace
} // namespace halvo::net

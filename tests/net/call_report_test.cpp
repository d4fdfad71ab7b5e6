#include "halvo/net/call_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::net {
namespace {

TEST(MaskedUrl, ReplacesTheTokenValueWhereverItIsCarried) {
    struct Case {
        const char* name;
        const char* url;
        const char* secret;
        const char* masked;
    };
    const Case cases[] = {
        {"endpoint", "https://h:443/apijsonv2.php?token=s3cret", "",
         "https://h:443/apijsonv2.php?token=\u2026"},
        {"empty token", "https://h:443/a?token=", "", "https://h:443/a?token=\u2026"},
        {"among other parameters", "https://h:443/a?x=1&Token=abc&y=2#frag", "",
         "https://h:443/a?x=1&Token=\u2026&y=2#frag"},
        {"no query", "https://h:443/a/b", "", "https://h:443/a/b"},
        {"a name that only ends in token", "https://h:443/a?mytoken=1", "",
         "https://h:443/a?mytoken=1"},
        {"in the path of a redirect", "https://h:443/t/abcdef/x?token=abcdef", "abcdef",
         "https://h:443/t/\u2026/x?token=\u2026"},
        {"never in the authority", "https://127.0.0.1:8443/x?token=1", "1",
         "https://127.0.0.1:8443/x?token=\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskedUrl(c.url, c.secret), c.masked);
    }
}

TEST(MaskedRequest, MasksTheTokenOfTheFirstRequestInEveryRequest) {
    const std::string fixed = "Accept: application/json\r\n";
    CallReport call;
    call.requests.resize(3);
    call.requests[0].requestBytes =
        "GET /a?x=1&token=abc&Token=zz HTTP/1.1\r\nHost: abc:443\r\n" + fixed + "\r\n";
    call.requests[1].requestBytes =
        "GET /abc/b?t=abc HTTP/1.1\r\nHost: h:1\r\n" + fixed + "Cookie: s=abc; u=xabcx\r\n\r\n";
    call.requests[2].requestBytes = "GET /a?token=abc HTT"; // cut short by a failed write
    const struct {
        const char* name;
        std::size_t index;
        std::string masked;
    } cases[] = {
        {"every token parameter, the authority alone", 0,
         "GET /a?x=1&token=\u2026&Token=\u2026 HTTP/1.1\r\nHost: abc:443\r\n" + fixed + "\r\n"},
        {"the first token in the target and the cookie", 1,
         "GET /\u2026/b?t=\u2026 HTTP/1.1\r\nHost: h:1\r\n" + fixed +
             "Cookie: s=\u2026; u=x\u2026x\r\n\r\n"},
        {"a request line cut short", 2, "GET /a?token=\u2026 HTT"},
        {"out of range", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskedRequest(call, c.index), c.masked);
    }
    EXPECT_EQ(maskedRequest(CallReport{}, 0), "");
}

TEST(TokenOf, TakesTheFirstTokenParameterAsWritten) {
    EXPECT_EQ(tokenOf("https://h:443/a?token=a%20b&token=c"), "a%20b");
    EXPECT_EQ(tokenOf("https://h:443/a?x=1"), "");
}

TEST(WithThousands, GroupsDigitsByThree) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {20000051, "20,000,051"}, {1234567, "1,234,567"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(withThousands(value), text);
    }
}

TEST(DescribeCall, WritesOneLinePerRequestWithWhatWasKnown) {
    using namespace std::chrono_literals;
    RequestReport redirect;
    redirect.url = "https://localhost:8443/a?token=\u2026";
    redirect.resolve = Milliseconds(0.31);
    redirect.connect = Milliseconds(0.5);
    redirect.handshake = Milliseconds(12.34);
    redirect.firstByte = Milliseconds(3.1);
    redirect.rest = Milliseconds(40.2);
    redirect.total = Milliseconds(56.7);
    redirect.headBytes = 312;
    redirect.bodyBytes = 20000051;
    redirect.receivedBytes = 20000363;
    redirect.status = 302;
    redirect.tls = TlsSession{"TLSv1.3", "TLS_AES_256_GCM_SHA384", true,
                              PeerCertificate{"CN=localhost",
                                              "CN=Test CA",
                                              {"DNS:localhost", "IP:127.0.0.1"},
                                              "2030-01-02 03:04:05 UTC"}};
    RequestReport refused;
    refused.url = "https://127.0.0.1:1/b";
    refused.resolve = Milliseconds(0.04);
    refused.connect = Milliseconds(0.2);
    refused.total = Milliseconds(0.3);
    refused.failedStep = "connect";
    RequestReport plain;
    plain.url = "http://127.0.0.1:80/c";
    plain.total = Milliseconds(1);
    plain.receivedBytes = 1500;
    plain.failedStep = "read";

    const std::vector<std::string> lines = describeCall(CallReport{{redirect, refused, plain}, {}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "1. GET https://localhost:8443/a?token=\u2026 : resolve 0.3 ms, connect 0.5 ms, "
              "TLS 12.3 ms, first byte 3.1 ms, rest 40.2 ms, total 56.7 ms; 312 + 20,000,051 "
              "bytes; TLSv1.3 TLS_AES_256_GCM_SHA384; certificate CN=localhost, issued by "
              "CN=Test CA, names DNS:localhost, IP:127.0.0.1, valid until 2030-01-02 03:04:05 "
              "UTC; SNI sent; status 302");
    EXPECT_EQ(lines[1], "2. GET https://127.0.0.1:1/b : resolve 0.0 ms, connect 0.2 ms, total "
                        "0.3 ms; failed at connect");
    EXPECT_EQ(lines[2],
              "3. GET http://127.0.0.1:80/c : total 1.0 ms; 1,500 bytes received; failed at read");
}

// An error reply's kept body is read as a result would be: by the charset of its last
// Content-Type, whatever the header's case, JSON without one as UTF-8.
TEST(KeptBodyText, ReadsTheBodyByItsCharset) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        std::string body;
        std::string text;
        bool changed;
    };
    // U+0645 U+062B (ARABIC LETTER MEEM, THEH) are E3 CB in windows-1256 (iconv agrees).
    const std::vector<Case> cases = {
        {"windows-1256",
         {"Content-Type: application/json; charset=windows-1256"},
         "{\"e\":\"\xE3\xCB\"}",
         "{\"e\":\"\xD9\x85\xD8\xAB\"}",
         true},
        {"header name in another case, the last one counts",
         {"content-type: text/plain; charset=utf-8",
          "CONTENT-TYPE: text/plain; charset=windows-1256"},
         "\xE3",
         "\xD9\x85",
         true},
        {"UTF-8 as it came",
         {"Content-Type: application/json"},
         "{\"e\":\"\xD9\x85\"}",
         "{\"e\":\"\xD9\x85\"}",
         false},
        {"ill-formed UTF-8 repaired",
         {"Content-Type: application/json"},
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         true},
        {"no Content-Type: each byte a character", {}, "\xE9", "\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestReport request;
        request.headerLines = c.headers;
        request.body = c.body;
        bool changed = !c.changed;
        EXPECT_EQ(keptBodyText(request, &changed), c.text);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(DescribeCall, SaysNothingForACallWithoutRequests) {
    EXPECT_TRUE(describeCall(CallReport{}).empty());
}

} // namespace
} // namespace halvo::net

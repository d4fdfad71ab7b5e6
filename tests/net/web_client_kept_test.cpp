// What a call keeps of each request and its reply, against local servers: the request bytes as
// written, the reply's status line and header lines as received, the body of a reply that is
// not the result up to its bound, and the request shown with its token masked.
#include "halvo/net/web_client.h"

#include "halvo/testkit/scripted_server.h"
#include "support/body_text.h"
#include "support/expected_request.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

using test::bodyText;
using test::expectedRequest;
using test::withLength;
using testkit::ConnectionScript;
using testkit::ScriptedServer;
using Lines = std::vector<std::string>;

constexpr const char* kToken = "Sup3rSecretToken";

// The bound on a kept body, spelled out: 1 MiB.
constexpr std::size_t kMiB = 1024 * 1024;

std::string head(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

class KeptOfACall : public test::TlsServerTest {
protected:
    static std::string target() { return std::string("/apijsonv2.php?token=") + kToken; }
    static std::string hostPort(const ScriptedServer& server) {
        return "127.0.0.1:" + std::to_string(server.port());
    }
};

TEST_F(KeptOfACall, EveryHeaderLineOfASuccessAsReceived) {
    struct Case {
        const char* name;
        Lines lines; // the status line, then the header lines; a Content-Length follows
    };
    const Case cases[] = {
        {"rate limits of every family and repeated cookies",
         {"HTTP/1.1 200 OK", "Content-Type: application/json", "X-RateLimit-Limit: 1000",
          "X-RateLimit-Remaining: 997", "X-RateLimit-Reset: 1766154600",
          "RateLimit: \"default\";r=997;t=720", "RateLimit-Policy: \"default\";q=1000;w=3600",
          "Set-Cookie: a=1; Path=/", "Set-Cookie: b=2; HttpOnly", "set-cookie: a=3"}},
        {"names in any case, spaces and repeated names kept",
         {"HTTP/1.1 200 Fine  by me", "x-ratelimit-remaining:0", "Retry-After:   120  ",
          "Vary: Accept", "Vary: Cookie"}},
        {"markup and bidirectional controls",
         {"HTTP/1.1 200 OK", "X-Note: <b>bold</b> <a href=\"https://x.example/\">link</a>",
          "X-Name: abc\xE2\x80\xAE"
          "def",
          "X-Isolate: \xE2\x81\xA6"
          "1\xE2\x81\xA9"}},
        {"bytes that are not UTF-8", {"HTTP/1.1 200 OK", "X-Latin: caf\xE9", "X-Bad: \xFF\xFE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{withLength(head(c.lines), "{}")}}, tls());
        const auto result = callWebApi(server.url("127.0.0.1", target()), options());
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(bodyText(result), u"{}");
        ASSERT_EQ(result.report.requests.size(), 1u);
        const RequestReport& request = result.report.requests[0];
        EXPECT_EQ(request.statusLine, c.lines[0]);
        Lines expected(c.lines.begin() + 1, c.lines.end());
        expected.push_back("Content-Length: 2");
        EXPECT_EQ(request.headerLines, expected);
        // The result is the body; the report keeps none of it.
        EXPECT_EQ(request.body, "");
        EXPECT_FALSE(request.bodyCut);
        EXPECT_EQ(request.requestBytes, expectedRequest(target(), hostPort(server)));
    }
}

TEST_F(KeptOfACall, TheBodyOfEveryReplyThatIsNotTheResultUpToOneMebibyte) {
    const std::string big = std::string(3 * kMiB - 5, 'e') + "tail.";
    struct Case {
        const char* name;
        std::string reply;
        std::u16string text; // of the call, as today
        int status;
        std::string kept;
        bool cut;
    };
    const Case cases[] = {
        {"401 with a JSON error",
         withLength("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n",
                    "{\"error\":\"unknown token\",\"code\":401}\n"),
         u"Error on request: HTTP/1.1 401 Unauthorized [ 0 ]", 0,
         "{\"error\":\"unknown token\",\"code\":401}\n", false},
        {"403 with a JSON error",
         withLength("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n",
                    "{ \"message\" : \"quota used up\\u0021\", \"plan\": \"free\" }"),
         u"Error on request: HTTP/1.1 403 Forbidden [ 0 ]", 0,
         "{ \"message\" : \"quota used up\\u0021\", \"plan\": \"free\" }", false},
        {"404 of 3 MiB", withLength("HTTP/1.1 404 Not Found\r\n", big),
         u"Error on request: HTTP/1.1 404 Not Found [ 0 ]", 0, big.substr(0, kMiB), true},
        {"404 of exactly 1 MiB", withLength("HTTP/1.1 404 Not Found\r\n", big.substr(0, kMiB)),
         u"Error on request: HTTP/1.1 404 Not Found [ 0 ]", 0, big.substr(0, kMiB), false},
        {"chunked 500",
         "HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nover \r\n4\r\nload\r\n0\r\n\r\n",
         u"Error on request: HTTP/1.1 500 Internal Server Error [ 0 ]", 0, "over load", false},
        {"201 refused with its body", withLength("HTTP/1.1 201 Created\r\n", "{\"id\":7}"),
         u"Error on request: 201 [ 201 ]", 201, "{\"id\":7}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.reply}}, tls());
        const auto result = callWebApi(server.url("127.0.0.1", target()), options());
        EXPECT_EQ(bodyText(result), c.text);
        EXPECT_EQ(result.status, c.status);
        ASSERT_EQ(result.report.requests.size(), 1u);
        const RequestReport& request = result.report.requests[0];
        EXPECT_EQ(request.body.size(), c.kept.size());
        EXPECT_TRUE(request.body == c.kept); // not printed: up to a mebibyte
        EXPECT_EQ(request.bodyCut, c.cut);
        EXPECT_EQ(request.statusLine + "\r\n", c.reply.substr(0, c.reply.find("\r\n") + 2));
    }
}

TEST_F(KeptOfACall, EachHopOfARedirectChainInOrder) {
    const std::string hop1 = "HTTP/1.1 302 Found\r\nLocation: /next/" + std::string(kToken) +
                             "?token=" + kToken + "\r\nSet-Cookie: s=1\r\n";
    const std::string hop2 = "HTTP/1.1 301 Moved Permanently\r\nLocation: /last\r\n";
    ScriptedServer server({{withLength(hop1, "moved")},
                           {withLength(hop2, "")},
                           {withLength("HTTP/1.1 200 OK\r\nX-Final: yes\r\n", "[1]")}},
                          tls());
    const auto result = callWebApi(server.url("127.0.0.1", target()), options());
    EXPECT_EQ(bodyText(result), u"[1]");
    const std::string next = "/next/" + std::string(kToken) + "?token=" + kToken;
    struct Hop {
        std::string statusLine;
        Lines headerLines;
        std::string request;
        std::string body;
    };
    const Hop hops[] = {
        {"HTTP/1.1 302 Found",
         {"Location: " + next, "Set-Cookie: s=1", "Content-Length: 5"},
         expectedRequest(target(), hostPort(server)),
         "moved"},
        {"HTTP/1.1 301 Moved Permanently",
         {"Location: /last", "Content-Length: 0"},
         expectedRequest(next, hostPort(server), "s=1"),
         ""},
        {"HTTP/1.1 200 OK",
         {"X-Final: yes", "Content-Length: 3"},
         expectedRequest("/last", hostPort(server), "s=1"),
         ""},
    };
    ASSERT_EQ(result.report.requests.size(), std::size(hops));
    const auto onTheWire = server.requests();
    ASSERT_EQ(onTheWire.size(), std::size(hops));
    for (std::size_t i = 0; i < std::size(hops); ++i) {
        SCOPED_TRACE("hop " + std::to_string(i + 1));
        const RequestReport& request = result.report.requests[i];
        EXPECT_EQ(request.statusLine, hops[i].statusLine);
        EXPECT_EQ(request.headerLines, hops[i].headerLines);
        EXPECT_EQ(request.requestBytes, hops[i].request);
        EXPECT_EQ(request.requestBytes, onTheWire[i]);
        EXPECT_EQ(request.body, hops[i].body);
    }
}

TEST_F(KeptOfACall, TheRequestShownHasNoTokenLeft) {
    ScriptedServer server({{withLength("HTTP/1.1 302 Found\r\nLocation: /t/" + std::string(kToken) +
                                           "\r\nSet-Cookie: k=" + kToken + "\r\n",
                                       "")},
                           {withLength("HTTP/1.1 200 OK\r\n", "{}")}},
                          tls());
    const auto result = callWebApi(server.url("127.0.0.1", target()), options());
    ASSERT_EQ(result.report.requests.size(), 2u);
    const std::string masked[] = {
        expectedRequest("/apijsonv2.php?token=\u2026", hostPort(server)),
        expectedRequest("/t/\u2026", hostPort(server), "k=\u2026"),
    };
    const std::u32string token32 = U"Sup3rSecretToken";
    for (std::size_t i = 0; i < std::size(masked); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        const std::string shown = maskedRequest(result.report, i);
        EXPECT_EQ(shown, masked[i]);
        std::u32string points;
        for (const char c : shown) {
            // The request is ASCII but for the ellipsis; each of its bytes stands for itself.
            points += static_cast<char32_t>(static_cast<unsigned char>(c));
        }
        EXPECT_EQ(points.find(token32), std::u32string::npos);
        EXPECT_NE(result.report.requests[i].requestBytes.find(kToken), std::string::npos);
    }
    EXPECT_EQ(maskedRequest(result.report, 2), "");
}

TEST_F(KeptOfACall, TheHeadOfAReplyWhoseBodyNeverComes) {
    ScriptedServer server(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", ConnectionScript::End::Stall}},
        tls());
    CallOptions stalled = options();
    stalled.idleTimeout = std::chrono::milliseconds(300);
    const auto result = callWebApi(server.url("127.0.0.1", target()), stalled);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.report.requests.size(), 1u);
    const RequestReport& request = result.report.requests[0];
    EXPECT_EQ(request.failedStep, "read");
    EXPECT_EQ(request.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(request.headerLines, Lines{"Content-Length: 100"});
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.requestBytes, expectedRequest(target(), hostPort(server)));
}

TEST_F(KeptOfACall, NothingOfARequestThatNeverConnected) {
    std::uint16_t closedPort = 0;
    {
        ScriptedServer gone(std::vector<ConnectionScript>{});
        closedPort = gone.port();
    }
    const auto result =
        callWebApi("https://127.0.0.1:" + std::to_string(closedPort) + target(), options());
    ASSERT_EQ(result.report.requests.size(), 1u);
    const RequestReport& request = result.report.requests[0];
    EXPECT_EQ(request.requestBytes, "");
    EXPECT_EQ(request.statusLine, "");
    EXPECT_TRUE(request.headerLines.empty());
    EXPECT_EQ(maskedRequest(result.report, 0), "");
}

} // namespace
} // namespace halvo::net

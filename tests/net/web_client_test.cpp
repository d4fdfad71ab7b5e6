/*
 * Drives callWebApi against a scripted local server and checks what comes back: the decoded body,
 * the status and the status line, or the error text that takes the body's place. A typical test
 * gives ScriptedServer the replies to play in order, builds the URL from that server's port, makes
 * the call and then compares the result, and often the requests the server recorded too. Failures
 * are read from the result, not caught: the body starts with "Error on request: " and ends with a
 * number in brackets. The fixture supplies options() and tls(); a test that needs other limits or
 * a cancel handle changes its own copy of the options.
 */
#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/body_text.h"
#include "support/expected_request.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace halvo::net {
namespace {

using test::bodyText;
using test::expectedRequest;
using test::withLength;
using testkit::CertFiles;
using testkit::CertIssuer;
using testkit::CertOptions;
using testkit::CertValidity;
using testkit::ConnectionScript;
using testkit::KeyType;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using testkit::TlsIdentity;
using End = ConnectionScript::End;

// Takes options(), tls() and pki from the base fixture and adds nothing but a suite name of its
// own.
class WebApiCall : public test::TlsServerTest {};

TEST_F(WebApiCall, SendsTheFixedRequestWithTheTypedTokenEscaped) {
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "{}")}}, tls());
    // The token holds a space, a line end followed by a header line, a ready-made escape and two
    // non-ASCII digits in UTF-8. In the expected target the space becomes %20 and the line end
    // %0D%0A, so no second header line can arise, and each byte above 0x7F is escaped by itself.
    // The colon stays as it is, and so does the typed %41, which must not turn into %2541.
    const std::string token = "a b\r\nX-Injected: 1%41\xDB\xB1\xDB\xB2";
    // The white space around the URL is to be dropped, not escaped: the expected target shows
    // nothing of it. The line end inside the token is not at either end of the string, so it stays
    // and is escaped.
    const auto result = callWebApi(
        " \t" + server.url("127.0.0.1", "/apijsonv2.php?token=") + token + "\r\n ", options());
    EXPECT_EQ(result.status, 200);
    const auto requests = server.requests();
    // An assertion, because indexing requests[0] below is undefined when nothing arrived.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              expectedRequest("/apijsonv2.php?token=a%20b%0D%0AX-Injected:%201%41%DB%B1%DB%B2",
                              "127.0.0.1:" + std::to_string(server.port())));
}

// One exchange and the three result fields it must give.
struct ReplyCase {
    const char* name;
    // Holds a second script only where the first reply sends the client on to another URL.
    std::vector<ConnectionScript> scripts;
    // The decoded body for a success, the complete error text otherwise.
    std::u16string body;
    // 0 in the error rows, except for 201 and 204, which keep their own number.
    int status;
    // Filled only in the rows that deliver a body; an error leaves it empty even when its text
    // quotes the line.
    std::string statusLine;
};

// Refused replies come in two forms. A 304, 4xx, 5xx, a 300 without a location or an interim 102
// quotes the status line and ends in [ 0 ]. A 201 or 204 gives the bare number twice and also
// returns it as the status. A 200 is a success, unless it carries a location, which is then
// followed.
TEST_F(WebApiCall, TurnsEachKindOfReplyIntoBodyStatusAndStatusLine) {
    // The filling alone is exactly 1 MiB, so the header's name and line end push it 9 bytes over
    // the limit before the status line is counted.
    const std::string bigHeader = "X-Big: " + std::string(1024 * 1024, 'a') + "\r\n";
    // Rows with End::Stall keep the connection open after the last byte, so the two that succeed
    // prove that the client stops where the framing ends instead of waiting for a close. In the
    // chunked one, "4;name=value" and "5;q=..." yield 4 and 5 bytes, "Wiki" and "pedia", and
    // neither the extensions nor the trailer reach the body. Where the close itself comes too
    // early for the framing, the bytes already received are dropped and only the error is
    // returned.
    const ReplyCase cases[] = {
        {"json 200",
         {{withLength("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n",
                      "{\"total\":1,\"t\":\"\xD8\xB3\"}")}},
         u"{\"total\":1,\"t\":\"\u0633\"}",
         200,
         "HTTP/1.1 200 OK"},
        {"status line as received",
         {{withLength("HTTP/1.1 200 Fine  by me\r\n", "ok")}},
         u"ok",
         200,
         "HTTP/1.1 200 Fine  by me"},
        {"404",
         {{withLength("HTTP/1.1 404 Not Found\r\n", "missing")}},
         u"Error on request: HTTP/1.1 404 Not Found [ 0 ]",
         0,
         ""},
        {"500",
         {{withLength("HTTP/1.1 500 Internal Server Error\r\n", "oops")}},
         u"Error on request: HTTP/1.1 500 Internal Server Error [ 0 ]",
         0,
         ""},
        {"401 offers no credentials",
         {{withLength("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n", "")}},
         u"Error on request: HTTP/1.1 401 Unauthorized [ 0 ]",
         0,
         ""},
        {"304",
         {{"HTTP/1.1 304 Not Modified\r\n\r\n"}},
         u"Error on request: HTTP/1.1 304 Not Modified [ 0 ]",
         0,
         ""},
        {"204", {{"HTTP/1.1 204 No Content\r\n\r\n"}}, u"Error on request: 204 [ 204 ]", 204, ""},
        {"any other status with a location redirects",
         {{withLength("HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\n", "first")},
          {withLength("HTTP/1.1 200 OK\r\n", "second")}},
         u"second",
         200,
         "HTTP/1.1 200 OK"},
        {"redirect status without a location fails",
         {{withLength("HTTP/1.1 300 Multiple Choices\r\n", "")}},
         u"Error on request: HTTP/1.1 300 Multiple Choices [ 0 ]",
         0,
         ""},
        {"201 with a location is no redirect",
         {{withLength("HTTP/1.1 201 Created\r\nLocation: /made\r\n", "")}},
         u"Error on request: 201 [ 201 ]",
         201,
         ""},
        {"100 then 200",
         {{"HTTP/1.1 100 Continue\r\n\r\n" + withLength("HTTP/1.1 200 OK\r\n", "after")}},
         u"after",
         200,
         "HTTP/1.1 200 OK"},
        {"other interim status fails",
         {{"HTTP/1.1 102 Processing\r\n\r\n" + withLength("HTTP/1.1 200 OK\r\n", "after")}},
         u"Error on request: HTTP/1.1 102 Processing [ 0 ]",
         0,
         ""},
        {"chunked with extensions",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
           "4;name=value\r\nWiki\r\n5;q=\"x\"\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n",
           End::Stall}},
         u"Wikipedia",
         200,
         "HTTP/1.1 200 OK"},
        {"content length with the connection kept open",
         {{withLength("HTTP/1.1 200 OK\r\n", "exactly"), End::Stall}},
         u"exactly",
         200,
         "HTTP/1.1 200 OK"},
        {"until close",
         {{"HTTP/1.1 200 OK\r\n\r\nall of it"}},
         u"all of it",
         200,
         "HTTP/1.1 200 OK"},
        {"gzip is not decoded",
         {{withLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", "\x1F\x8B")}},
         u"\u001F\u008B",
         200,
         "HTTP/1.1 200 OK"},
        {"content length cut short",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}},
         u"Error on request: Connection Closed Gracefully. [ 0 ]",
         0,
         ""},
        {"chunked cut short",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabcd"}},
         u"Error on request: Connection Closed Gracefully. [ 0 ]",
         0,
         ""},
        {"until close reset midway",
         {{"HTTP/1.1 200 OK\r\n\r\npart", End::Reset}},
         u"Error on request: Socket Error # 10054\r\nConnection reset by peer. [ 0 ]",
         0,
         ""},
        {"close before the status line",
         {{""}},
         u"Error on request: Connection Closed Gracefully. [ 0 ]",
         0,
         ""},
        {"close inside the status line",
         {{"HTTP/1.1 20"}},
         u"Error on request: Connection Closed Gracefully. [ 0 ]",
         0,
         ""},
        {"reset before the reply",
         {{"", End::Reset}},
         u"Error on request: Socket Error # 10054\r\nConnection reset by peer. [ 0 ]",
         0,
         ""},
        {"headers over 1 MiB",
         {{"HTTP/1.1 200 OK\r\n" + bigHeader + "\r\n", End::Stall}},
         u"Error on request: Reply headers larger than 1 MiB. [ 0 ]",
         0,
         ""},
        {"malformed status line",
         {{"HTTP/1.1 2x0 OK\r\n\r\n"}},
         u"Error on request: Invalid HTTP reply: bad status [ 0 ]",
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so that a script one row left unplayed cannot answer the
        // next.
        ScriptedServer server(c.scripts, tls());
        const auto result =
            callWebApi(server.url("localhost", "/apijsonv2.php?token=t"), options());
        EXPECT_EQ(bodyText(result), c.body);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.statusLine, c.statusLine);
    }
}

// The same reply under different content types: bytes go out as the body, and body is the text
// they must be read as.
struct CharsetCase {
    const char* name;
    std::string contentType;
    std::string bytes;
    std::u16string body;
};

TEST_F(WebApiCall, DecodesTheBodyByItsContentType) {
    // Four Arabic letters, eight bytes in UTF-8 but four in windows-1256. JSON without a charset
    // is read as UTF-8 and gives the four letters. HTML without one is read a byte to a character,
    // so the same input gives eight, 0x84 becoming U+0084. An unknown charset falls back the same
    // way: 0xE9 gives U+00E9.
    const std::string salamUtf8 = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
    const CharsetCase cases[] = {
        {"utf-8", "text/plain; charset=utf-8", salamUtf8, u"\u0633\u0644\u0627\u0645"},
        {"windows-1256", "text/plain; charset=windows-1256", "\xD3\xE1\xC7\xE3",
         u"\u0633\u0644\u0627\u0645"},
        {"json without charset", "application/json", salamUtf8, u"\u0633\u0644\u0627\u0645"},
        {"html without charset", "text/html", salamUtf8,
         u"\u00D8\u00B3\u00D9\u0084\u00D8\u00A7\u00D9\u0085"},
        {"unknown charset", "text/plain; charset=klingon", "\xE9", u"\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(
            {{withLength("HTTP/1.1 200 OK\r\nContent-Type: " + c.contentType + "\r\n", c.bytes)}},
            tls());
        const auto result = callWebApi(server.url("localhost", "/"), options());
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(bodyText(result), c.body);
    }
}

// Big replies come in many TLS records, read ahead of the parser; every framing must still end
// with the last record, whether the server then closes or keeps the connection open.
TEST_F(WebApiCall, ReadsLargeRepliesWholeInEveryFraming) {
    std::string body;
    std::u16string text;
    // Builds the bytes to send and the text to expect side by side, until the bytes pass 3 MiB.
    // Each of the two Persian digits takes two bytes in body but one unit in text, so the lengths
    // differ and only text can be compared with the decoded result.
    for (int i = 0; body.size() < 3 * 1024 * 1024 + 5; ++i) {
        const std::string number = std::to_string(i);
        body += "{\"n\":" + number + ",\"t\":\"\xDB\xB1\xDB\xB4\"},";
        // Widening char by char is right here because to_string gives ASCII digits only.
        text += u"{\"n\":" + std::u16string(number.begin(), number.end()) +
                u",\"t\":\"\u06F1\u06F4\"},";
    }
    std::string chunkedBody;
    // Cuts by bytes without regard to characters, so a two-byte digit may be split between chunks
    // and must still decode as one. The last chunk is shorter, since substr stops at the end of
    // the body.
    for (std::size_t at = 0; at < body.size(); at += 70001) {
        const std::string chunk = body.substr(at, 70001);
        std::ostringstream size;
        // Chunk sizes are written in hex: a full chunk of 70001 bytes is announced as "11171".
        size << std::hex << chunk.size();
        chunkedBody += size.str() + "\r\n" + chunk + "\r\n";
    }
    // The chunk of size zero ends the body; without it the kept-open case would have no end to
    // find.
    chunkedBody += "0\r\n\r\n";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Reading until close has no kept-open partner, since there the close is the only mark of the
    // end.
    const struct {
        const char* name;
        ConnectionScript script;
    } cases[] = {
        {"content length, then close", {withLength(head, body)}},
        {"content length, kept open", {withLength(head, body), End::Stall}},
        {"chunked, then close", {head + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody}},
        {"chunked, kept open",
         {head + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody, End::Stall}},
        {"until close", {head + "\r\n" + body}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.script}, tls());
        const auto result = callWebApi(server.url("localhost", "/"), options());
        EXPECT_EQ(result.status, 200);
        // The sizes are compared first because they print briefly. The texts are compared inside
        // EXPECT_TRUE, which keeps two strings of several megabytes out of a failure message.
        EXPECT_EQ(bodyText(result).size(), text.size());
        EXPECT_TRUE(bodyText(result) == text);
    }
}

TEST_F(WebApiCall, FollowsOneRedirectWithTheSameHeaders) {
    // The first reply has a body of its own, "moved", which must not show up in the result. Its
    // location holds an escape that has to reach the second request as written, neither decoded to
    // "A" nor escaped again.
    ScriptedServer server(
        {{"HTTP/1.1 302 Found\r\nLocation: /second?token=%41\r\nContent-Length: 5\r\n\r\nmoved"},
         {withLength("HTTP/1.1 200 OK\r\n", "second")}},
        tls());
    const auto result = callWebApi(server.url("localhost", "/dir/first"), options());
    EXPECT_EQ(bodyText(result), u"second");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
    const std::string hostPort = "localhost:" + std::to_string(server.port());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests are compared in full, so a header lost, added or changed on the way through
    // the redirect fails here.
    EXPECT_EQ(requests[0], expectedRequest("/dir/first", hostPort));
    EXPECT_EQ(requests[1], expectedRequest("/second?token=%41", hostPort));
}

TEST_F(WebApiCall, ResolvesARelativeLocationAgainstTheCurrentUrl) {
    // Worked from /a/b/c: dropping the last segment leaves /a/b/, ".." goes up to /a/, and the
    // rest makes /a/up/next. The query is the location's own.
    ScriptedServer server({{withLength("HTTP/1.1 301 Moved\r\nLocation: ../up/next?x=1\r\n", "")},
                           {withLength("HTTP/1.1 200 OK\r\n", "there")}},
                          tls());
    const auto result = callWebApi(server.url("localhost", "/a/b/c"), options());
    EXPECT_EQ(bodyText(result), u"there");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /a/up/next?x=1 HTTP/1.1\r\n")) << requests[1];
}

TEST_F(WebApiCall, EndsWithTheFifteenthRedirectReply) {
    // One script has to answer all the requests, hence the extra true in the server options. The
    // location leads back to the same reply without end, so only the client's own count can stop
    // the call.
    ScriptedServer server({{withLength("HTTP/1.1 302 Found\r\nLocation: /again\r\n", "x")}},
                          ServerOptions{tls().tls, true});
    const auto result = callWebApi(server.url("localhost", "/"), options());
    // The first request and fourteen followed redirects make fifteen. The fifteenth 302 is not
    // followed but reported, by number and not by status line, and the status stays 302 where
    // other failures give 0.
    EXPECT_EQ(bodyText(result), u"Error on request: 302 [ 302 ]");
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.statusLine, "");
    EXPECT_EQ(server.requests().size(), 15u);
}

TEST_F(WebApiCall, SendsCookiesOnlyToTheHostThatSetThem) {
    // The scripts come from a callback because the second location must name the server's own
    // port, which is not known before the server has one.
    ScriptedServer server(
        [](std::uint16_t port) {
            return std::vector<ConnectionScript>{
                {withLength("HTTP/1.1 302 Found\r\nSet-Cookie: sid=s1; Path=/\r\n"
                            "Location: /same-host\r\n",
                            "")},
                {withLength("HTTP/1.1 302 Found\r\nLocation: https://localhost:" +
                                std::to_string(port) + "/other-host\r\n",
                            "")},
                {withLength("HTTP/1.1 200 OK\r\n", "done")}};
        },
        tls());
    const auto result = callWebApi(server.url("127.0.0.1", "/first"), options());
    EXPECT_EQ(bodyText(result), u"done");
    const std::string port = std::to_string(server.port());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], expectedRequest("/first", "127.0.0.1:" + port));
    // The cookie goes back to the host that set it; Path=/ makes it cover this other path.
    EXPECT_EQ(requests[1], expectedRequest("/same-host", "127.0.0.1:" + port, "sid=s1"));
    EXPECT_EQ(requests[2], expectedRequest("/other-host", "localhost:" + port));
}

TEST_F(WebApiCall, RefusesARedirectFromHttpsToHttp) {
    // A real listener stands at the http address. If the client followed the redirect, the body
    // would read "insecure" and the request would be on record here, which the last check rules
    // out.
    ScriptedServer plain({{withLength("HTTP/1.1 200 OK\r\n", "insecure")}});
    const std::string target = plain.url("127.0.0.1", "/plain");
    ScriptedServer server({{withLength("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\n", "")}},
                          tls());
    const auto result = callWebApi(server.url("localhost", "/"), options());
    // The target has no token in it, so the message quotes it unchanged.
    EXPECT_EQ(bodyText(result), u"Error on request: Redirect from https to http refused: " +
                                    std::u16string(target.begin(), target.end()) + u" [ 0 ]");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(plain.requests().empty());
}

// Error texts are shown and copied where the token must not be: every URL or location they
// quote has the token masked as the call report masks it.
TEST_F(WebApiCall, MasksTheTokenInEveryUrlItsErrorsQuote) {
    // The rows show two rules together. The value of a token parameter is masked whatever it is,
    // as with "token=2", and the text of the call's own token is masked wherever else it stands,
    // as in the path and in "id=". This has to hold for locations that cannot be parsed too, so
    // the masking cannot depend on a valid URL.
    const struct {
        const char* name;
        std::string location; // "<port>" stands for the server's port
        // Only the middle of the expected text: the loop adds the common start and the closing [ 0
        // ].
        std::u16string message;
    } cases[] = {
        {"to http, with the token", "http://127.0.0.1:<port>/plain?token=SeCrEt",
         u"Redirect from https to http refused: http://127.0.0.1:<port>/plain?token=\u2026"},
        {"to http, the token elsewhere", "http://127.0.0.1:<port>/SeCrEt/x?id=SeCrEt&token=2",
         u"Redirect from https to http refused: http://127.0.0.1:<port>/\u2026/x?id=\u2026&token="
         u"\u2026"},
        {"unparsable location", "http://[bad/?token=SeCrEt",
         u"Invalid redirect location: http://[bad/?token=\u2026"},
        {"bad port", "https://h.example:99999/SeCrEt?token=SeCrEt",
         u"Invalid redirect location: bad port in \"https://h.example:99999/\u2026?token=\u2026\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(
            [&](std::uint16_t port) {
                std::string location = c.location;
                // Two of the locations have no placeholder and are sent as they stand. The 6 is
                // the length of "<port>".
                if (const auto at = location.find("<port>"); at != std::string::npos) {
                    location.replace(at, 6, std::to_string(port));
                }
                return std::vector<ConnectionScript>{
                    {withLength("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "")}};
            },
            tls());
        std::u16string message = c.message;
        const std::string port = std::to_string(server.port());
        // The same replacement for the expected text, with the port's ASCII digits widened to
        // UTF-16.
        if (const auto at = message.find(u"<port>"); at != std::u16string::npos) {
            message.replace(at, 6, std::u16string(port.begin(), port.end()));
        }
        const auto result =
            callWebApi(server.url("localhost", "/apijsonv2.php?token=SeCrEt"), options());
        EXPECT_EQ(bodyText(result), u"Error on request: " + message + u" [ 0 ]");
        // Searches the body as the result holds it, so a token left anywhere in it fails even if
        // the expected text were wrong in the same way.
        EXPECT_EQ(result.body.find("SeCrEt"), std::string::npos);
        EXPECT_EQ(result.status, 0);
    }

    // With no scheme the call fails on the URL itself, and no server is started for it. The "#2"
    // disappears along with the token: what follows a # may be part of what the user typed as the
    // token, so the mask runs on to the end.
    const auto typed = callWebApi("rates.halvo.example/apijsonv2.php?token=SeCrEt#2", options());
    EXPECT_EQ(bodyText(typed), u"Error on request: Invalid URL: no scheme in "
                               u"\"rates.halvo.example/apijsonv2.php?token=\u2026\" [ 0 ]");
}

TEST_F(WebApiCall, ReportsNameAndConnectionFailuresAsSocketErrors) {
    std::uint16_t closedPort = 0;
    {
        // Started only to be given a port. Once the block ends the server is gone, and a
        // connection to that port is refused as long as nothing else has taken it meanwhile.
        ScriptedServer gone(std::vector<ConnectionScript>{});
        closedPort = gone.port();
    }
    const auto refused =
        callWebApi("https://127.0.0.1:" + std::to_string(closedPort) + "/", options());
    // 10061 is Winsock's number for a refused connection, as 11001 below is for a host that was
    // not found.
    EXPECT_EQ(bodyText(refused),
              u"Error on request: Socket Error # 10061\r\nConnection refused. [ 0 ]");
    EXPECT_EQ(refused.status, 0);

    // Names under .invalid never resolve (RFC 6761); the client does not even ask.
    const auto unknown = callWebApi("https://rates.halvo.invalid/apijsonv2.php?token=t", options());
    EXPECT_EQ(bodyText(unknown),
              u"Error on request: Socket Error # 11001\r\nHost not found. [ 0 ]");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.statusLine, "");
}

TEST_F(WebApiCall, TimesOutAStalledServerWithOurOwnLimits) {
    const std::u16string timedOut =
        u"Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]";

    CallOptions idle = options();
    idle.idleTimeout = std::chrono::milliseconds(200);
    // The head is complete and 3 of the 10 promised bytes arrive, so the call is waiting for body
    // data when the 200 ms run out. The "abc" already read is not handed back.
    ScriptedServer silent({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", End::Stall}},
                          tls());
    EXPECT_EQ(bodyText(callWebApi(silent.url("localhost", "/"), idle)), timedOut);

    // A plain server waits for a request head that a TLS client never sends: the handshake
    // stalls, and the connect limit covers it.
    CallOptions connect = options();
    connect.connectTimeout = std::chrono::milliseconds(200);
    // No TLS options, so this server speaks plain HTTP.
    ScriptedServer noTls({{"", End::Stall}});
    EXPECT_EQ(
        bodyText(callWebApi("https://127.0.0.1:" + std::to_string(noTls.port()) + "/", connect)),
        timedOut);
}

// A reply whose head would take `headTime` if sent one byte at a time: the pause per byte.
std::chrono::milliseconds pacedOver(std::string_view head, std::chrono::milliseconds headTime) {
    // Whole milliseconds, rounded down, so the real time falls a little short of headTime. The 38
    // bytes of okHead below over 4000 ms give 105 ms each, 3.99 s in all. The head must not be
    // empty, and one with more bytes than headTime has milliseconds gives no pause at all.
    return headTime / static_cast<int>(head.size());
}

// The head of a reply must be whole within the head limit of its request being sent, however
// steadily its bytes come; the idle limit alone restarts with every byte. Each case paces the
// server's bytes well under the idle limit, so only the head limit can end a call.
TEST_F(WebApiCall, EndsAHeadThatTricklesPastItsLimitAsATimeOut) {
    const std::u16string timedOut =
        u"Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]";
    const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nX-Pad: 0123\r\nContent-Length: 0\r\n\r\n";
    using std::chrono::milliseconds;
    CallOptions limits = options();
    limits.idleTimeout = milliseconds(1500);
    limits.headTimeout = milliseconds(1000);
    // The whole head would take 4 s at 100 ms a byte.
    const milliseconds slow = pacedOver(okHead, milliseconds(4000));

    struct Case {
        const char* name;
        std::vector<ConnectionScript> scripts;
    };
    // The pause is worked out from okHead but also used for the 71 bytes of the redirect, which
    // would then take about 7.5 s. Either way only some nine or ten bytes are in when the limit of
    // one second strikes.
    const Case cases[] = {
        {"one request", {{okHead + "{}", End::Close, slow}}},
        // The second request is timed from its own sending, and is held to it all the same.
        {"after a redirect", {{redirect, End::Close}, {okHead + "{}", End::Close, slow}}},
        {"a redirect's own head", {{redirect, End::Close, slow}, {okHead + "{}", End::Close}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.scripts, tls());
        const auto result = callWebApi(server.url("localhost", "/"), limits);
        EXPECT_EQ(bodyText(result), timedOut);
        EXPECT_EQ(result.status, 0);
        // Empty in the redirect cases as well: nothing of an earlier 302 may remain in the result.
        EXPECT_EQ(result.statusLine, "");
    }
}

TEST_F(WebApiCall, TakesASlowHeadThatEndsWithinItsLimit) {
    using std::chrono::milliseconds;
    const std::string longHead = "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n";
    const std::string shortHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n";
    CallOptions limits = options();
    limits.idleTimeout = milliseconds(1500);
    // Each case lasts longer than this in total while every single head stays below it. With
    // pauses rounded down, the redirect's 58 bytes at 22 ms take 1.28 s and the 38 of shortHead at
    // 34 ms take 1.29 s, 2.57 s together. Changing a head's length or this limit means checking
    // those sums again.
    limits.headTimeout = milliseconds(2000);

    struct Case {
        const char* name;
        std::vector<ConnectionScript> scripts;
        // ASCII only, since it is widened char by char for the comparison.
        std::string body;
    };
    const Case cases[] = {
        // 0.4 s of head, then 2 s of body at the same pace: the limit is the head's alone.
        {"a body slower than the head limit",
         {{longHead + std::string(200, '7'), End::Close, pacedOver(longHead, milliseconds(400))}},
         std::string(200, '7')},
        // Two heads of 1.3 s each: over the limit together, within it each.
        {"two slow heads of a redirect",
         {{redirect, End::Close, pacedOver(redirect, milliseconds(1300))},
          {shortHead + "77", End::Close, pacedOver(shortHead, milliseconds(1300))}},
         "77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.scripts, tls());
        const auto result = callWebApi(server.url("localhost", "/"), limits);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(bodyText(result), std::u16string(c.body.begin(), c.body.end()));
    }
}

// A server that sends the end of a chunked body slowly: each of its bytes, the last chunk and
// the final CRLF included, comes in a read of its own. Every build reads it as a success (with
// Boost's assertions on, Beast 1.81 has one that is wrong here).
TEST_F(WebApiCall, TakesAChunkedReplyWhoseEndComesAByteAtATime) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        // Sent as written after the head, so each row must include its own closing chunk.
        std::string chunks;
        std::string body;
    };
    const Case cases[] = {
        {"no chunk before the last", "0\r\n\r\n", ""},
        {"one chunk, then the last", "2\r\n{}\r\n0\r\n\r\n", "{}"},
        {"the last with a trailer", "2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Because the server stalls afterwards, no close can end the body for the client: it has
        // to recognise the final line end itself, or the call would run into the idle limit.
        ScriptedServer server({{head + c.chunks, End::Stall, std::chrono::milliseconds(2)}}, tls());
        const auto result = callWebApi(server.url("localhost", "/"), options());
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(bodyText(result), std::u16string(c.body.begin(), c.body.end()));
    }
}

// Closing the window cancels the call from the GUI thread while a worker thread is inside it:
// the call must come back at once from whatever wait it is in, under the default limits (which
// alone would hold it for 30 or 60 s), and say that it was cancelled.
TEST_F(WebApiCall, ACancelEndsTheCallAtOnceFromAnotherThread) {
    using namespace std::chrono_literals;
    const std::u16string cancelledText = u"Error on request: Request cancelled. [ 0 ]";
    // Promises 100 bytes so that a body of a few stays unfinished.
    const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<ConnectionScript> scripts;
        bool tlsServer;
        // False where the handshake never completes: the server then has no request to record, and
        // waiting for one would fail.
        bool requestArrives;
    };
    // At 200 ms a byte the 40 bytes of okHead need 8 s, so the trickling head is still incomplete
    // when the cancel comes.
    const Case cases[] = {
        {"no answer to the request", {{"", End::Stall}}, true, true},
        {"half a body", {{okHead + "{\"a\":", End::Stall}}, true, true},
        {"a head that trickles", {{okHead, End::Close, 200ms}}, true, true},
        // A plain server waits for a request head that the TLS client never sends.
        {"no answer to the TLS handshake", {{"", End::Stall}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.scripts, c.tlsServer ? tls() : ServerOptions{});
        CallOptions cancellable = options();
        // The handle is shared between the options the worker uses and this thread, which calls
        // cancel() on it.
        cancellable.cancel = std::make_shared<CallCancel>();
        // Written out with https so that the client starts a TLS handshake even against the plain
        // server.
        const std::string url =
            "https://127.0.0.1:" + std::to_string(server.port()) + "/apijsonv2.php?token=t";
        // Atomic because it is read while the worker may still be running. The result needs no
        // such care: it is read only after join().
        std::atomic<bool> returned{false};
        WebApiResult result;
        std::thread caller([&] {
            result = callWebApi(url, cancellable);
            returned = true;
        });
        if (c.requestArrives) {
            // Waits up to 5 s for the request to be on record, which shows that the call has got
            // past connecting and sending.
            for (int i = 0; i < 500 && server.requests().empty(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
            ASSERT_EQ(server.requests().size(), 1u);
        }
        // Gives the call time to settle into its wait; in the handshake case this pause is all
        // there is to go by.
        std::this_thread::sleep_for(200ms);
        // If the call had already returned, the cancel below would prove nothing.
        EXPECT_FALSE(returned.load());
        const auto cancelledAt = std::chrono::steady_clock::now();
        cancellable.cancel->cancel();
        caller.join();
        // Far below the default limits, so a call that is back by now was ended by the cancel and
        // not by a time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 2s);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.statusLine, "");
        EXPECT_EQ(bodyText(result), cancelledText);
    }
}

TEST_F(WebApiCall, ACallCancelledBeforeItStartsMakesNoConnection) {
    // The script is ready to give a 200, so a call that went ahead would show it in both the
    // result and the recorded requests.
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "{}")}}, tls());
    CallOptions cancellable = options();
    cancellable.cancel = std::make_shared<CallCancel>();
    // The cancel is remembered: it comes before any call has seen the handle and must still hold
    // for the one that follows.
    cancellable.cancel->cancel();
    const auto result = callWebApi(server.url("127.0.0.1", "/"), cancellable);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(bodyText(result), u"Error on request: Request cancelled. [ 0 ]");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(server.serverNames().empty());
}

TEST_F(WebApiCall, ACancelAfterTheCallChangesNothing) {
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "{}")}}, tls());
    CallOptions cancellable = options();
    cancellable.cancel = std::make_shared<CallCancel>();
    const auto result = callWebApi(server.url("127.0.0.1", "/"), cancellable);
    // The handle outlives the call here, so cancelling it must be harmless once there is nothing
    // left to stop.
    cancellable.cancel->cancel();
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(bodyText(result), u"{}");
}

// One certificate, the host it is presented for and the complete body text expected.
struct CertificateCase {
    const char* name;
    CertOptions cert;
    const char* host;
    std::u16string body;
};

TEST_F(WebApiCall, RejectsCertificatesThatDoNotProveTheHost) {
    const std::u16string sslError = u"Error on request: Error connecting with SSL.\r\n";
    // Each set of options departs from the defaults in one respect, so that the reason given can
    // only come from that change. The RSA one is the counterpart that must succeed, and shows that
    // the same path works when nothing is wrong with the certificate.
    CertOptions expired, notYet, otherName, otherAddress, selfSigned, untrusted, rsa;
    expired.validity = CertValidity::Expired;
    notYet.validity = CertValidity::NotYetValid;
    otherName.dnsNames = {"other.example"};
    // Cleared so that "other.example" is the only name the certificate vouches for.
    otherName.ipAddresses = {};
    otherAddress.ipAddresses = {"127.0.0.2"};
    selfSigned.issuer = CertIssuer::SelfSigned;
    untrusted.issuer = CertIssuer::UntrustedCa;
    rsa.key = KeyType::Rsa2048;
    // The reasons are OpenSSL's own verification texts in the wording of version 3, so a change of
    // library can alter them. A host given as an address is checked against the certificate's
    // addresses, which is why its mismatch reads differently from that of a name.
    const CertificateCase cases[] = {
        {"expired", expired, "localhost", sslError + u"certificate has expired [ 0 ]"},
        {"not yet valid", notYet, "localhost", sslError + u"certificate is not yet valid [ 0 ]"},
        {"wrong host name", otherName, "localhost", sslError + u"hostname mismatch [ 0 ]"},
        {"wrong address", otherAddress, "127.0.0.1", sslError + u"IP address mismatch [ 0 ]"},
        {"self-signed", selfSigned, "localhost", sslError + u"self-signed certificate [ 0 ]"},
        {"untrusted CA", untrusted, "localhost",
         sslError + u"unable to get local issuer certificate [ 0 ]"},
        {"valid RSA certificate", rsa, "127.0.0.1", u"fine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CertFiles files = pki->issue("case", c.cert);
        // Presents the certificate just issued in place of the fixture's own.
        ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "fine")}},
                              ServerOptions{TlsIdentity{files.certFile, files.keyFile}});
        const auto result = callWebApi(server.url(c.host, "/"), options());
        EXPECT_EQ(bodyText(result), c.body);
        // One check for both outcomes: the status line is empty exactly when the status is not
        // 200.
        EXPECT_EQ(result.statusLine.empty(), result.status != 200);
    }
}

// Needs no server, hence no fixture. Only the major version of OpenSSL is fixed, so minor updates
// pass, and the " / " before it settles the order of the two names.
TEST(VersionText, NamesTheHttpAndTlsLibraries) {
    const std::string text = versionText();
    EXPECT_TRUE(text.starts_with("Boost.Beast ")) << text;
    EXPECT_NE(text.find(" / OpenSSL 3."), std::string::npos) << text;
}

} // namespace
} // namespace halvo::net

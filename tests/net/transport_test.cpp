/*
 * Runs a Transport over plain local connections to a scripted server and checks what it makes of
 * the raw replies: body framings, collected headers and header limits. Each test scripts a reply
 * and passes it through exchange, which opens, sends and receives in that order and hands back the
 * first error. An empty optional therefore means that all three steps succeeded, and only then is
 * the RawReply compared in full.
 */
#include "transport.h"

#include "halvo/testkit/scripted_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace halvo::net {
namespace {

using testkit::ConnectionScript;
using testkit::ScriptedServer;

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns one. After a failed parse the caller goes on with a default RequestUrl and
// the test is already marked failed.
RequestUrl urlOf(const std::string& text) {
    NetError error;
    auto url = parseRequestUrl(text, error);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(RequestUrl{});
}

// Opens a plain connection to server, sends a request and reads one reply.
std::optional<NetError> exchange(const ScriptedServer& server, RawReply& reply) {
    Transport transport(CallOptions{});
    const RequestUrl url = urlOf(server.url("127.0.0.1", "/"));
    if (auto error = transport.open(url)) {
        return error;
    }
    if (auto error = transport.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) {
        return error;
    }
    return transport.receive(reply);
}

// The body in chunks of at most chunkSize bytes, with the last chunk and the end.
std::string chunked(std::string_view body, std::size_t chunkSize) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += chunkSize) {
        const std::string_view chunk = body.substr(at, chunkSize);
        char size[32];
        // Chunk sizes go out in hexadecimal: a full chunk of 1000003 bytes is announced as f4243,
        // and the 437164 bytes left after nine of them as 6abac.
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        out += size;
        out += chunk;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

TEST(TransportReceive, TakesBodiesBeyondBeastsDefaultLimitInEveryFraming) {
    // 9437191 bytes, over the 8 MiB that Beast's parser allows a response body by default.
    std::string body(9 * 1024 * 1024 + 7, 'x');
    // Letters spread through the run of x make lost or misplaced data show up in the comparison,
    // even where the length is right.
    for (std::size_t i = 0; i < body.size(); i += 4093) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"content length",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body, 1000003)},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.reply}});
        RawReply reply;
        const auto error = exchange(server, reply);
        ASSERT_FALSE(error.has_value()) << errorMessage(*error);
        EXPECT_EQ(reply.body.size(), body.size());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two bodies of 9 MiB.
        EXPECT_TRUE(reply.body == body);
    }
}

TEST(TransportReceive, CollectsTheHeadersTheClientActsOn) {
    // The two cookie headers differ in case and have other headers between them; both must be
    // collected, in the order they came.
    ScriptedServer server({{"HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\nLocation: /x\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\nset-cookie: b=2\r\n"
                            "Content-Length: 4\r\n\r\nbody"}});
    RawReply reply;
    ASSERT_FALSE(exchange(server, reply).has_value());
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(reply.location, "/x");
    EXPECT_EQ(reply.setCookies, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, "body");
}

struct LimitCase {
    const char* name;
    std::string reply;
    // Empty when the reply must be accepted.
    std::optional<NetErrorKind> kind;
    std::string detail;
};

TEST(TransportReceive, LimitsTheHeadersOfAReplyAndItsInterimReplies) {
    // Each pad field stays below 64 KiB, so only the sum can break a limit. One interim reply is
    // 122923 bytes: eight make 983384, under the 1048576 of 1 MiB, and ten make 1229230, over it.
    const std::string pad = "X-Pad: " + std::string(60 * 1024, 'p') + "\r\n";
    const std::string interim = "HTTP/1.1 100 Continue\r\n" + pad + pad + "\r\n";
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    std::string eightInterims, tenInterims;
    for (int i = 0; i < 8; ++i) {
        eightInterims += interim;
    }
    tenInterims = eightInterims + interim + interim;
    const LimitCase cases[] = {
        {"under 1 MiB in all", eightInterims + ok, std::nullopt, ""},
        {"over 1 MiB in all", tenInterims + ok, NetErrorKind::HeadersTooLarge, ""},
        {"one field over 64 KiB",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70 * 1024, 'b') +
             "\r\nContent-Length: 0\r\n\r\n",
         NetErrorKind::MalformedReply, "field value too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.reply, ConnectionScript::End::Stall}});
        RawReply reply;
        const auto error = exchange(server, reply);
        EXPECT_EQ(error.has_value(), c.kind.has_value());
        // Reads both optionals only when both are set; the check above has already reported a
        // mismatch.
        if (error && c.kind) {
            EXPECT_EQ(error->kind, *c.kind);
            EXPECT_EQ(error->step, NetStep::Read);
            EXPECT_EQ(error->detail, c.detail);
        }
    }
}

} // namespace
} // namespace halvo::net

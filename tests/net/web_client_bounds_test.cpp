// What a call holds a reply to and tells of it while it runs: the body's limit, its floor rate,
// and the progress of each request. Each case runs against a scripted local TLS server.
#include "halvo/memory/memory_budget.h"
#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include "halvo/testkit/scripted_server.h"
#include "support/body_text.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvo::net {
namespace {

using test::bodyText;
using test::withLength;
using testkit::ConnectionScript;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using End = ConnectionScript::End;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::u16string kTimedOut =
    u"Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]";

class CallBounds : public test::TlsServerTest {
protected:
    ServerOptions flooding(std::string flood) {
        ServerOptions server = tls();
        server.flood = std::move(flood);
        return server;
    }
};

// A limit of 1000 bytes, shown as the 1 MB it rounds to.
TEST_F(CallBounds, EndsABodyOverItsLimitInEveryFraming) {
    const std::u16string tooLarge =
        u"Error on request: Reply larger than 1 MB, the memory this computer can spare. [ 0 ]";
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string fourK(4096, 'x');
    const struct {
        const char* name;
        std::string reply;
        End end;
        std::string flood;
    } cases[] = {
        {"announced 50 GB, then an endless body", ok + "Content-Length: 50000000000\r\n\r\n",
         End::Flood, fourK},
        {"endless until close", ok + "\r\n", End::Flood, fourK},
        {"endless chunked", chunked, End::Flood, "1000\r\n" + fourK + "\r\n"},
        {"chunked past the limit, then stalled",
         chunked + "3e8\r\n" + std::string(1000, 'x') + "\r\n1\r\nx\r\n", End::Stall, ""},
    };
    CallOptions limited = options();
    limited.bodyLimit = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.reply, c.end}}, flooding(c.flood));
        const auto start = Clock::now();
        const auto result = callWebApi(server.url("localhost", "/"), limited);
        EXPECT_LT(Clock::now() - start, 10s);
        EXPECT_EQ(bodyText(result), tooLarge);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.statusLine, "");
        ASSERT_EQ(result.report.requests.size(), 1u);
        EXPECT_EQ(result.report.requests[0].failedStep, "read");
        // At most one read ahead of the parser: the client stops where the limit is passed.
        EXPECT_LT(result.report.requests[0].receivedBytes, 1024u * 1024u);
    }
}

TEST_F(CallBounds, RefusesAnAnnouncedLengthOverTheLimitBeforeItsBody) {
    ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 50000000000\r\n\r\n", End::Flood}},
                          flooding(std::string(64 * 1024, 'x')));
    CallOptions limited = options();
    limited.bodyLimit = 5 * 1000 * 1000;
    std::vector<CallProgress::Step> steps;
    limited.progress = [&](const CallProgress& progress) { steps.push_back(progress.step); };
    const auto result = callWebApi(server.url("localhost", "/"), limited);
    EXPECT_EQ(bodyText(result),
              u"Error on request: Reply larger than 5 MB, the memory this computer can spare. "
              u"[ 0 ]");
    // The body never began: no progress of it was told, and what the server got out before the
    // client went is what the sockets' buffers hold, not the gigabytes announced.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), CallProgress::Step::Receiving), 0);
    EXPECT_LT(server.bytesSent(), 64u * 1024u * 1024u);
}

TEST_F(CallBounds, TakesABodyAtItsLimitInEveryFraming) {
    const std::string body(1000, 'k');
    std::string chunks;
    for (std::size_t at = 0; at < body.size(); at += 300) {
        const std::string piece = body.substr(at, 300);
        chunks += (piece.size() == 300 ? "12c" : "64") + std::string("\r\n") + piece + "\r\n";
    }
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"content length", withLength("HTTP/1.1 200 OK\r\n", body)},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n"},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body},
    };
    CallOptions limited = options();
    limited.bodyLimit = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.reply}}, tls());
        const auto result = callWebApi(server.url("localhost", "/"), limited);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, body);
    }
}

// Unset, the limit is what this computer can spare when the call starts, over a shown reply's
// peak multiple: an announced 50 TB is more than any computer this runs on can spare.
TEST_F(CallBounds, DerivesTheLimitFromTheMemoryFreeWhenUnset) {
    ScriptedServer server(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 50000000000000\r\n\r\n", End::Stall}}, tls());
    const std::uint64_t before = halvo::memory::replyByteLimit() / 1000000;
    const auto result = callWebApi(server.url("localhost", "/"), options());
    const std::uint64_t after = halvo::memory::replyByteLimit() / 1000000;
    const std::string prefix = "Error on request: Reply larger than ";
    const std::string suffix = " MB, the memory this computer can spare. [ 0 ]";
    ASSERT_TRUE(result.body.starts_with(prefix)) << result.body;
    ASSERT_TRUE(result.body.ends_with(suffix)) << result.body;
    const std::uint64_t shown = std::stoull(
        result.body.substr(prefix.size(), result.body.size() - prefix.size() - suffix.size()));
    // Free memory moves while the call runs; the figure is of the same order as the budget's.
    EXPECT_GE(shown, std::max<std::uint64_t>(std::min(before, after) / 2, 1));
    EXPECT_LE(shown, std::max(before, after) * 2 + 1);
}

// Memory that cannot be had while the reply is read ends the call with a text, not the
// program; the progress function runs inside the reading, where a growing body would throw.
TEST_F(CallBounds, EndsAnAllocationFailureWhileReadingAsAnErrorText) {
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "{\"a\":1}")}}, tls());
    CallOptions failing = options();
    failing.progress = [](const CallProgress& progress) {
        if (progress.step == CallProgress::Step::Receiving) {
            throw std::bad_alloc();
        }
    };
    const auto result = callWebApi(server.url("localhost", "/"), failing);
    EXPECT_EQ(bodyText(result), u"Error on request: Out of memory. [ 0 ]");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.statusLine, "");
    EXPECT_FALSE(result.cancelled);
}

// The floor, scaled down: 1 KiB in each 300 ms window, where the server trickles 2 bytes every
// 50 ms of a body that would take 25 s. The idle limit, which restarts with each byte, and the
// head's limit, long passed, would let it run.
TEST_F(CallBounds, EndsABodyBelowTheFloorRateAsATimeOut) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"announced length", head + std::string(1000, 't')},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 't')},
    };
    CallOptions floor = options();
    floor.bodyFloorBytes = 1024;
    floor.bodyFloorWindow = 300ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionScript script{c.reply, End::Close, 50ms};
        script.piece = 2;
        script.atOnce = c.reply.find("\r\n\r\n") + 4;
        ScriptedServer server({script}, tls());
        const auto start = Clock::now();
        const auto result = callWebApi(server.url("localhost", "/"), floor);
        EXPECT_LT(Clock::now() - start, 10s);
        EXPECT_EQ(bodyText(result), kTimedOut);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.statusLine, "");
    }
}

// What a call keeps of replies that are not its result is bounded too: a mebibyte of each body,
// over no more requests than the redirect limit, and nothing of a body that never ends.
TEST_F(CallBounds, KeepsABoundedPartOfEveryBodyThatIsNotTheResult) {
    const std::size_t mebibyte = 1024 * 1024;
    const std::string moved =
        withLength("HTTP/1.1 302 Found\r\nLocation: /again\r\n", std::string(2 * mebibyte, 'r'));
    ScriptedServer server({{moved}}, ServerOptions{tls().tls, true});
    const auto result = callWebApi(server.url("localhost", "/"), options());
    EXPECT_EQ(bodyText(result), u"Error on request: 302 [ 302 ]");
    ASSERT_EQ(result.report.requests.size(), 15u);
    for (const RequestReport& request : result.report.requests) {
        EXPECT_EQ(request.body.size(), mebibyte);
        EXPECT_TRUE(request.bodyCut);
        EXPECT_EQ(request.statusLine, "HTTP/1.1 302 Found");
    }
}

TEST_F(CallBounds, AnErrorBodyBelowTheFloorRateStillEndsAsATimeOut) {
    const std::string reply =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 't');
    CallOptions floor = options();
    floor.bodyFloorBytes = 1024;
    floor.bodyFloorWindow = 300ms;
    ConnectionScript script{reply, End::Close, 50ms};
    script.piece = 2;
    script.atOnce = reply.find("\r\n\r\n") + 4;
    ScriptedServer server({script}, tls());
    const auto start = Clock::now();
    const auto result = callWebApi(server.url("localhost", "/"), floor);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(bodyText(result), kTimedOut);
    ASSERT_EQ(result.report.requests.size(), 1u);
    EXPECT_EQ(result.report.requests[0].statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(result.report.requests[0].body, "");
}

// 5 bytes every 10 ms against a floor of 10 bytes per 100 ms window: a body of 400 bytes comes
// over some eight windows, each with several times its due.
TEST_F(CallBounds, TakesASlowButSteadyBodyOverManyWindows) {
    const std::string body(400, 's');
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"announced length", withLength("HTTP/1.1 200 OK\r\n", body)},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body},
    };
    CallOptions floor = options();
    floor.bodyFloorBytes = 10;
    floor.bodyFloorWindow = 100ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionScript script{c.reply, End::Close, 10ms};
        script.piece = 5;
        script.atOnce = c.reply.find("\r\n\r\n") + 4;
        ScriptedServer server({script}, tls());
        const auto result = callWebApi(server.url("localhost", "/"), floor);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, body);
    }
}

// Every wait of a body, under its floor and its limit, breaks off at once at a cancel from
// another thread; the default floor alone would hold a trickle for 30 s.
TEST_F(CallBounds, ACancelEndsABodyWaitAtOnce) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    ConnectionScript trickle{head + std::string(100000, 'c'), End::Close, 100ms};
    trickle.atOnce = head.size();
    const struct {
        const char* name;
        ConnectionScript script;
    } cases[] = {
        {"a trickling body", trickle},
        {"a body that stops", {head + "{\"a\":", End::Stall}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.script}, tls());
        CallOptions cancellable = options();
        cancellable.cancel = std::make_shared<CallCancel>();
        std::atomic<bool> receiving{false};
        cancellable.progress = [&](const CallProgress& progress) {
            if (progress.step == CallProgress::Step::Receiving) {
                receiving = true;
            }
        };
        WebApiResult result;
        std::thread caller([&] { result = callWebApi(server.url("localhost", "/"), cancellable); });
        for (int i = 0; i < 500 && !receiving; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(200ms);
        const auto cancelledAt = Clock::now();
        cancellable.cancel->cancel();
        caller.join();
        EXPECT_LT(Clock::now() - cancelledAt, 2s);
        EXPECT_TRUE(receiving.load());
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(bodyText(result), u"Error on request: Request cancelled. [ 0 ]");
    }
}

struct Told {
    CallProgress progress;
    std::thread::id thread;
};

// A redirect, then a body of 60 bytes in pieces of 6: each request is told from connecting to
// its last byte, in order, on the call's own thread.
TEST_F(CallBounds, TellsTheProgressOfEachRequest) {
    const std::string body(60, 'p');
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n";
    const struct {
        const char* name;
        std::string reply;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"announced length", withLength("HTTP/1.1 200 OK\r\n", body), 60},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionScript paced{c.reply, End::Close, 10ms};
        paced.piece = 6;
        paced.atOnce = c.reply.find("\r\n\r\n") + 4;
        ScriptedServer server({{redirect}, paced}, tls());
        std::vector<Told> told;
        CallOptions watched = options();
        watched.progress = [&](const CallProgress& progress) {
            told.push_back({progress, std::this_thread::get_id()});
        };
        const auto result = callWebApi(server.url("localhost", "/"), watched);
        ASSERT_EQ(result.status, 200);
        ASSERT_GE(told.size(), 6u);

        // The first request: connecting, waiting, and its empty body.
        EXPECT_EQ(told[0].progress.step, CallProgress::Step::Connecting);
        EXPECT_EQ(told[0].progress.request, 0);
        EXPECT_EQ(told[1].progress.step, CallProgress::Step::Waiting);
        EXPECT_EQ(told[1].progress.request, 0);
        EXPECT_EQ(told[2].progress.step, CallProgress::Step::Receiving);
        EXPECT_EQ(told[2].progress.request, 0);
        EXPECT_EQ(told[2].progress.received, 0u);
        EXPECT_EQ(told[2].progress.expected, std::optional<std::uint64_t>(0));
        // Then the second, after the redirect.
        EXPECT_EQ(told[3].progress.step, CallProgress::Step::Connecting);
        EXPECT_EQ(told[3].progress.request, 1);
        EXPECT_EQ(told[4].progress.step, CallProgress::Step::Waiting);
        EXPECT_EQ(told[4].progress.request, 1);
        std::uint64_t received = 0;
        int receivings = 0;
        for (std::size_t i = 5; i < told.size(); ++i) {
            SCOPED_TRACE(i);
            const CallProgress& p = told[i].progress;
            EXPECT_EQ(p.step, CallProgress::Step::Receiving);
            EXPECT_EQ(p.request, 1);
            EXPECT_EQ(p.expected, c.expected);
            EXPECT_GE(p.received, received);
            received = p.received;
            ++receivings;
        }
        EXPECT_EQ(told[5].progress.received, 0u);
        EXPECT_EQ(received, body.size());
        // The body came in pieces and was told as it grew, not only at its end.
        EXPECT_GE(receivings, 4);
        const std::thread::id caller = std::this_thread::get_id();
        EXPECT_TRUE(std::all_of(told.begin(), told.end(),
                                [&](const Told& t) { return t.thread == caller; }));
    }
}

} // namespace
} // namespace halvo::net

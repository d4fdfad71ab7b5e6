// Servers that break the protocol on purpose: every reply below must end the call with its own
// exact text, soon, and never by waiting out a limit that the case does not reach for.
#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/body_text.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"
#include "support/under_asan.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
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

// Resident set size of a process in bytes (second field of /proc/<pid>/statm).
std::uint64_t residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::u16string utf16(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

std::u16string failed(std::string_view message) {
    return u"Error on request: " + utf16(message) + u" [ 0 ]";
}

class HostileServer : public test::TlsServerTest {
protected:
    // Short limits, so that a case that wrongly waits fails in seconds with the time-out text
    // instead of hanging the suite.
    static CallOptions options() {
        CallOptions options = TlsServerTest::options();
        options.connectTimeout = std::chrono::milliseconds(5000);
        options.idleTimeout = std::chrono::milliseconds(1500);
        // These cases are about what a head holds, not how long it takes: under valgrind's
        // slowdown the endless head would reach the head's time limit before its 1 MiB.
        options.headTimeout = std::chrono::minutes(10);
        // A fixed body limit, so that the texts of replies larger than it do not depend on
        // this machine's memory.
        options.bodyLimit = 100'000'000;
        return options;
    }
};

// A reply head of exactly `size` bytes made of header lines of about 8 KB; complete ends it
// with the empty line (counted in size).
std::string headOfSize(std::size_t size, bool complete) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    const std::size_t end = complete ? size - 2 : size;
    while (head.size() < end) {
        std::string line = "X-Filler-" + std::to_string(head.size()) + ": ";
        const std::size_t room = end - head.size();
        const bool last = room < 2 * (line.size() + 2) + 8000;
        line += std::string(last ? room - line.size() - 2 : 8000, 'h') + "\r\n";
        head += line;
    }
    return complete ? head + "\r\n" : head;
}

struct HostileCase {
    const char* name;
    std::vector<ConnectionScript> scripts;
    std::u16string body;
    std::string flood = {};
};

TEST_F(HostileServer, EachBrokenReplyEndsTheCallWithItsOwnText) {
    const std::u16string timedOut = failed("Socket Error # 10060\r\nConnection timed out.");
    const std::u16string tooLarge =
        failed("Reply larger than 100 MB, the memory this computer can spare.");
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    const HostileCase cases[] = {
        {"head one byte over 1 MiB, then the server waits",
         {{headOfSize(1024 * 1024 + 1, false), End::Stall}},
         failed("Reply headers larger than 1 MiB.")},
        {"head one byte over 1 MiB, complete",
         {{headOfSize(1024 * 1024 + 1, true), End::Stall}},
         failed("Reply headers larger than 1 MiB.")},
        {"endless header lines",
         {{"HTTP/1.1 200 OK\r\n", End::Flood}},
         failed("Reply headers larger than 1 MiB."),
         "X-Again: and again\r\n"},
        {"chunk size beyond 64 bits",
         {{chunked + "\r\n10000000000000000\r\nabc", End::Stall}},
         failed("Invalid HTTP reply: bad chunk")},
        {"chunk size of twenty digits",
         {{chunked + "\r\nffffffffffffffffffff\r\nabc", End::Stall}},
         failed("Invalid HTTP reply: bad chunk")},
        {"largest chunk size, then the server stops",
         {{chunked + "\r\nffffffffffffffff\r\nabc", End::Stall}},
         tooLarge},
        {"chunked and a content length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
           "3\r\nabc\r\n0\r\n\r\n",
           End::Stall}},
         failed("Invalid HTTP reply: bad Transfer-Encoding")},
        {"content length, then chunked",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
           "3\r\nabc\r\n0\r\n\r\n",
           End::Stall}},
         failed("Invalid HTTP reply: bad Content-Length")},
        {"two different content lengths",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", End::Stall}},
         failed("Invalid HTTP reply: multiple Content-Length")},
        {"two content lengths in one field",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\nabcd", End::Stall}},
         failed("Invalid HTTP reply: multiple Content-Length")},
        {"negative content length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabcd", End::Stall}},
         failed("Invalid HTTP reply: bad Content-Length")},
        {"garbage content length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nabcd", End::Stall}},
         failed("Invalid HTTP reply: bad Content-Length")},
        {"content length beyond 64 bits",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabcd", End::Stall}},
         failed("Invalid HTTP reply: bad Content-Length")},
        {"content length of 16 EiB",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabcd", End::Stall}},
         tooLarge},
        {"content length of 1 TB, then the server stops",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nabcd", End::Stall}},
         tooLarge},
        {"malformed status code",
         {{"HTTP/1.1 2x0 OK\r\n\r\n", End::Stall}},
         failed("Invalid HTTP reply: bad status")},
        {"unknown protocol version",
         {{"HTTP/9.9 200 OK\r\n\r\n", End::Stall}},
         failed("Invalid HTTP reply: bad version")},
        {"no HTTP at all",
         {{"SSH-2.0-OpenSSH_9.2\r\n\r\n", End::Stall}},
         failed("Invalid HTTP reply: bad version")},
        {"status line without an end",
         {{"HTTP/1.1 200 OK", End::Flood}},
         failed("Reply headers larger than 1 MiB."),
         "OK"},
        {"server stops mid-body",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"total\":", End::Stall}},
         timedOut},
        {"server stops mid-chunk", {{chunked + "\r\n64\r\n{\"total\":", End::Stall}}, timedOut},
        {"redirect to plain http",
         {{withLength("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\n", "")}},
         failed("Redirect from https to http refused: http://127.0.0.1:1/")},
        {"redirect to ftp",
         {{withLength("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/rates\r\n", "")}},
         failed("Unsupported protocol: ftp")},
        {"redirect to a file",
         {{withLength("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n", "")}},
         failed("Unsupported protocol: file")},
        {"redirect to script",
         {{withLength("HTTP/1.1 302 Found\r\nLocation: javascript:alert(1)\r\n", "")}},
         failed("Unsupported protocol: javascript")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions serverOptions = tls();
        serverOptions.flood = c.flood;
        ScriptedServer server(c.scripts, serverOptions);
        const auto result =
            callWebApi(server.url("localhost", "/apijsonv2.php?token=t"), options());
        EXPECT_EQ(bodyText(result), c.body);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.statusLine, "");
    }
}

TEST_F(HostileServer, AHeadOfExactly1MiBIsTaken) {
    ScriptedServer server({{headOfSize(1024 * 1024, true) + "body"}}, tls());
    const auto result = callWebApi(server.url("localhost", "/"), options());
    EXPECT_EQ(bodyText(result), u"body");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
}

// A loop between two addresses ends, like any chain of redirects, with the fifteenth reply.
TEST_F(HostileServer, ARedirectLoopEndsAtTheFifteenthReply) {
    std::vector<ConnectionScript> scripts;
    for (int i = 0; i < 20; ++i) {
        scripts.push_back({withLength(std::string("HTTP/1.1 302 Found\r\nLocation: ") +
                                          (i % 2 == 0 ? "/b" : "/a") + "\r\n",
                                      "x")});
    }
    ScriptedServer server(scripts, tls());
    const auto result = callWebApi(server.url("localhost", "/a"), options());
    EXPECT_EQ(bodyText(result), u"Error on request: 302 [ 302 ]");
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.statusLine, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 15u);
    EXPECT_TRUE(requests[13].starts_with("GET /b HTTP/1.1\r\n")) << requests[13];
    EXPECT_TRUE(requests[14].starts_with("GET /a HTTP/1.1\r\n")) << requests[14];
}

// The client asks for the identity encoding only; a compressed body sent anyway reaches the
// window as the text its bytes make, which is then no JSON, rather than being unpacked.
TEST_F(HostileServer, ACompressedBodyThatWasNotAskedForIsNotUnpacked) {
    const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xAB\xAE\x05\x00"
                           "\x43\xBF\xA6\xA3\x02\x00\x00\x00",
                           22);
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                       "Content-Encoding: gzip\r\n",
                                       gzip)}},
                          tls());
    const auto result = callWebApi(server.url("localhost", "/"), options());
    const std::u16string asUtf8{0x1F,   0xFFFD, 0x08,   0,      0,    0, 0,    0,
                                0,      0x03,   0xFFFD, 0xFFFD, 0x05, 0, u'C', 0xFFFD,
                                0xFFFD, 0xFFFD, 0x02,   0,      0,    0};
    EXPECT_EQ(bodyText(result), asUtf8);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
}

// A body that never ends while data keeps coming. There is no limit on the size of a reply, so
// the client keeps what arrives; its memory must grow with the bytes received and no faster,
// and the process must stay easy to end meanwhile. The client runs in a child process, which
// the test ends the way a desktop does.
TEST_F(HostileServer, AnEndlessBodyCostsOnlyWhatArrivedAndTheCallerCanBeEnded) {
    int urlPipe[2];
    ASSERT_EQ(::pipe(urlPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(urlPipe[1]);
        std::string url;
        char c = 0;
        while (::read(urlPipe[0], &c, 1) == 1 && c != '\n') {
            url += c;
        }
        // The body limit is what this test lets the body run past: it is about memory.
        CallOptions unbounded = options();
        unbounded.bodyLimit = std::uint64_t{1} << 40;
        const auto result = callWebApi(url, unbounded);
        ::_exit(result.status == 200 ? 0 : 1);
    }
    ::close(urlPipe[0]);

    ServerOptions serverOptions = tls();
    serverOptions.flood = std::string(64 * 1024, 'x');
    ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", End::Flood}},
                          serverOptions);
    [[maybe_unused]] const std::uint64_t before = residentBytes(child);
    const std::string line = server.url("localhost", "/") + "\n";
    ASSERT_EQ(::write(urlPipe[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(urlPipe[1]);

    constexpr std::uint64_t kTarget = 192ull * 1024 * 1024;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (server.bytesSent() < kTarget && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::uint64_t sent = server.bytesSent();
    [[maybe_unused]] const std::uint64_t resident = residentBytes(child);
    EXPECT_GE(sent, kTarget) << "the client stopped reading";
#ifndef HALVO_UNDER_ASAN
    // The body, at most once more while it moves to a larger block, and the read buffers.
    EXPECT_LE(resident - std::min(resident, before), 2 * sent + 32 * 1024 * 1024)
        << "resident " << resident << " bytes after " << sent << " bytes sent";
#endif

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the calling process did not end on SIGTERM";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

} // namespace
} // namespace halvo::net

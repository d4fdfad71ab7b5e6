#include "halvo/testkit/scripted_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::testkit {
namespace {

// A plain client over one connection to the server, as bare as the fuzzer's client may be.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : FFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        FConnected =
            FFd >= 0 && ::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (FFd >= 0)
            ::close(FFd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return FConnected; }
    bool send(std::string_view bytes) const {
        return ::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Whether bytes (or the end of the stream) can be read without waiting.
    bool hasData() const {
        char byte = 0;
        return ::recv(FFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
    }
    // Everything until the server's end of stream; the errno of a failed read, else 0.
    int readToEnd(std::string& into) const {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(FFd, chunk, sizeof chunk, 0);
            if (n == 0)
                return 0;
            if (n < 0)
                return errno;
            into.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int FFd;
    bool FConnected = false;
};

std::string replyTo(const ScriptedServer& server, std::string_view request) {
    const RawClient client(server.port());
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(client.send(request));
    std::string reply;
    EXPECT_EQ(client.readToEnd(reply), 0);
    return reply;
}

constexpr std::string_view kGet = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

// The fuzzer's use: one server for all its inputs, each connection served with the script that
// was current when it was accepted, and no record kept of what the clients sent.
TEST(ScriptedServer, LaterConnectionsFollowTheScriptGivenLast) {
    ServerOptions options;
    options.recordRequests = false;
    ScriptedServer server({ConnectionScript{"first"}}, std::move(options));
    EXPECT_EQ(replyTo(server, kGet), "first");
    server.serveLaterConnectionsWith({"second"});
    EXPECT_EQ(replyTo(server, kGet), "second");
    EXPECT_EQ(replyTo(server, kGet), "second");
    server.serveLaterConnectionsWith({std::string("\0third", 6)});
    EXPECT_EQ(replyTo(server, kGet), std::string("\0third", 6));
    EXPECT_TRUE(server.requests().empty());
}

// By default every head is recorded, also with a later script.
TEST(ScriptedServer, RecordsEveryHeadUnlessToldNot) {
    ScriptedServer server({ConnectionScript{"one"}});
    server.serveLaterConnectionsWith({"two"});
    EXPECT_EQ(replyTo(server, kGet), "two");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], kGet);
}

// A TLS client hello to the plain server never ends in an empty line: with answerAnyGreeting it
// gets the reply while its greeting is still open (the client has not closed its side).
TEST(ScriptedServer, AnswersAGreetingThatIsNoRequestAtOnceWhenAsked) {
    ServerOptions options;
    options.answerAnyGreeting = true;
    options.repeatLastScript = true;
    ScriptedServer server({ConnectionScript{"HTTP/1.1 200 OK\r\n\r\n"}}, std::move(options));
    const RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(std::string_view("\x16\x03\x01\x00\x05hello", 10)));
    std::string reply;
    EXPECT_EQ(client.readToEnd(reply), 0);
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\n\r\n");
    // A request still gets its reply only once its head is whole.
    EXPECT_EQ(replyTo(server, kGet), "HTTP/1.1 200 OK\r\n\r\n");
}

// Linger closes only after the client has: the client may still send (nothing it has not read
// is cut short by a reset), and the next connection waits until then. The server is stuck on
// the first connection, so the second one's reply cannot have come before it closes.
TEST(ScriptedServer, LingerClosesOnlyAfterTheClientHas) {
    ServerOptions options;
    options.repeatLastScript = true;
    ScriptedServer server({ConnectionScript{"reply", ConnectionScript::End::Linger}},
                          std::move(options));
    auto first = std::make_unique<RawClient>(server.port());
    ASSERT_TRUE(first->connected());
    ASSERT_TRUE(first->send(kGet));
    std::string reply;
    ASSERT_EQ(first->readToEnd(reply), 0);
    EXPECT_EQ(reply, "reply");
    EXPECT_TRUE(first->send("late bytes"));

    const RawClient second(server.port());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(second.send(kGet));
    EXPECT_FALSE(second.hasData());
    first.reset();
    std::string secondReply;
    EXPECT_EQ(second.readToEnd(secondReply), 0);
    EXPECT_EQ(secondReply, "reply");
}

} // namespace
} // namespace halvo::testkit

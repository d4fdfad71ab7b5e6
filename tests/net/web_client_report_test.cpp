// What callWebApi reports of each request, against local servers: the steps, bytes and TLS
// session of every outcome, and that the token never shows.
#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/body_text.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::net {
namespace {

using test::bodyText;
using test::withLength;
using testkit::CertFiles;
using testkit::CertIssuer;
using testkit::CertOptions;
using testkit::ConnectionScript;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using testkit::TlsIdentity;

constexpr const char* kSecretToken = "Sup3rSecretToken";

// Every step is >= 0 and the steps, which never overlap, add up to no more than the total.
void expectPlausibleTimes(const RequestReport& request) {
    double steps = 0;
    for (const auto& step :
         {request.resolve, request.connect, request.handshake, request.firstByte, request.rest}) {
        if (step) {
            EXPECT_GE(step->count(), 0.0);
            steps += step->count();
        }
    }
    EXPECT_GT(request.total.count(), 0.0);
    EXPECT_LE(steps, request.total.count());
}

struct Expected {
    int status = 0; // of the request
    const char* failedStep = "";
    bool replyRead = false; // whole reply: head and body bytes known
    bool sessionKnown = false;
    const char* issuer = nullptr; // peer certificate expected (of localhost), from this issuer
};

class CallReportOnTheWire : public test::TlsServerTest {
protected:
    void check(const WebApiResult& result, const std::vector<Expected>& expected,
               const std::string& port) {
        ASSERT_EQ(result.report.requests.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i + 1));
            const RequestReport& request = result.report.requests[i];
            const Expected& e = expected[i];
            EXPECT_EQ(request.method, "GET");
            EXPECT_NE(request.url.find(":" + port + "/"), std::string::npos) << request.url;
            EXPECT_EQ(request.url.find(kSecretToken), std::string::npos) << request.url;
            EXPECT_EQ(request.status, e.status);
            EXPECT_EQ(request.failedStep, e.failedStep);
            expectPlausibleTimes(request);
            EXPECT_TRUE(request.resolve.has_value());
            EXPECT_TRUE(request.connect.has_value());
            if (e.replyRead) {
                EXPECT_TRUE(request.firstByte.has_value());
                EXPECT_TRUE(request.rest.has_value());
                EXPECT_GT(request.headBytes, 0u);
                EXPECT_EQ(request.headBytes + request.bodyBytes, request.receivedBytes);
            } else {
                EXPECT_FALSE(request.firstByte.has_value());
                EXPECT_EQ(request.headBytes + request.bodyBytes, 0u);
            }
            if (!e.issuer) {
                continue;
            }
            ASSERT_TRUE(request.tls.has_value());
            EXPECT_TRUE(request.handshake.has_value());
            // The servers here are reached by address, which gets no server name indication.
            EXPECT_FALSE(request.tls->serverNameSent);
            EXPECT_EQ(request.tls->version.empty(), !e.sessionKnown);
            EXPECT_EQ(request.tls->cipher.empty(), !e.sessionKnown);
            ASSERT_TRUE(request.tls->peer.has_value());
            EXPECT_EQ(request.tls->peer->subject, "CN=localhost");
            EXPECT_EQ(request.tls->peer->issuer, e.issuer);
            EXPECT_EQ(request.tls->peer->names,
                      (std::vector<std::string>{"DNS:localhost", "IP:127.0.0.1"}));
            EXPECT_EQ(request.tls->peer->notAfter.size(), 23u) << request.tls->peer->notAfter;
        }
        for (const std::string& line : describeCall(result.report)) {
            EXPECT_EQ(line.find(kSecretToken), std::string::npos) << line;
        }
    }

    static std::string target() { return std::string("/apijsonv2.php?token=") + kSecretToken; }
};

TEST_F(CallReportOnTheWire, SuccessNamesEveryStepAndTheSession) {
    const std::string body(20000, 'x');
    ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", body)}}, tls());
    const auto result = callWebApi(server.url("127.0.0.1", target()), options());
    ASSERT_EQ(result.status, 200);
    check(result, {{200, "", true, true, "CN=Halvo Test Root CA"}}, std::to_string(server.port()));
    EXPECT_EQ(result.report.requests[0].bodyBytes, body.size());
    EXPECT_EQ(result.report.requests[0].headBytes,
              std::string("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n").size());
}

TEST_F(CallReportOnTheWire, EachRedirectIsARequestOfItsOwnInOrder) {
    ScriptedServer server({{withLength(std::string("HTTP/1.1 302 Found\r\nLocation: /next/") +
                                           kSecretToken + "?token=" + kSecretToken + "\r\n",
                                       "moved")},
                           {withLength("HTTP/1.1 200 OK\r\n", "{}")}},
                          tls());
    const auto result = callWebApi(server.url("127.0.0.1", target()), options());
    ASSERT_EQ(result.status, 200);
    check(result,
          {{302, "", true, true, "CN=Halvo Test Root CA"},
           {200, "", true, true, "CN=Halvo Test Root CA"}},
          std::to_string(server.port()));
    EXPECT_NE(result.report.requests[1].url.find("/next/\u2026?token=\u2026"), std::string::npos)
        << result.report.requests[1].url;
}

TEST_F(CallReportOnTheWire, OutcomesWithoutAnAcceptedReply) {
    std::uint16_t closedPort = 0;
    {
        ScriptedServer gone(std::vector<ConnectionScript>{});
        closedPort = gone.port();
    }
    CertOptions untrusted;
    untrusted.issuer = CertIssuer::UntrustedCa;
    const CertFiles untrustedFiles = pki->issue("untrusted", untrusted);
    ScriptedServer notFound({{withLength("HTTP/1.1 404 Not Found\r\n", "no")}}, tls());
    ScriptedServer refusing(
        {{"HTTP/1.1 200 OK\r\n\r\n"}},
        ServerOptions{TlsIdentity{untrustedFiles.certFile, untrustedFiles.keyFile}});
    struct Case {
        const char* name;
        std::string port;
        std::u16string body;
        Expected expected;
    };
    const Case cases[] = {
        {"404",
         std::to_string(notFound.port()),
         u"Error on request: HTTP/1.1 404 Not Found [ 0 ]",
         {404, "", true, true, "CN=Halvo Test Root CA"}},
        {"refused port",
         std::to_string(closedPort),
         u"Error on request: Socket Error # 10061\r\nConnection refused. [ 0 ]",
         {0, "connect", false, false, nullptr}},
        {"untrusted certificate",
         std::to_string(refusing.port()),
         u"Error on request: Error connecting with SSL.\r\nunable to get local issuer "
         u"certificate [ 0 ]",
         {0, "TLS", false, true, "CN=Halvo Untrusted CA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = callWebApi("https://127.0.0.1:" + c.port + target(), options());
        EXPECT_EQ(bodyText(result), c.body);
        check(result, {c.expected}, c.port);
    }
}

} // namespace
} // namespace halvo::net

// What callWebApi keeps of a failure in facts, against local servers: its kind and step, which
// limit ran out and how long it was, the certificate check's verdict, a refused protocol
// version; when each request of a call started; and a 200's bytes as received beside the text
// they were decoded to.
#include "halvo/net/web_client.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/body_text.h"
#include "support/reply_text.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

using namespace std::chrono_literals;
using test::bodyText;
using test::withLength;
using testkit::CertFiles;
using testkit::CertIssuer;
using testkit::CertOptions;
using testkit::CertValidity;
using testkit::ConnectionScript;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using testkit::TlsIdentity;
using End = ConnectionScript::End;

// The facts of one case: its kind and step, and those facts the kind has (none by default).
struct ExpectedFailure {
    ExpectedFailure(FailureKind kindOf, std::string stepOf, std::size_t requestCount = 1)
        : kind(kindOf), step(std::move(stepOf)), requests(requestCount) {}
    ExpectedFailure socket(int number) const {
        ExpectedFailure e = *this;
        e.socketError = number;
        return e;
    }
    ExpectedFailure timedOut(TimedOutStep which, Milliseconds after) const {
        ExpectedFailure e = *this;
        e.timedOutStep = which;
        e.limit = after;
        return e;
    }
    ExpectedFailure overLimit(std::uint64_t bytes) const {
        ExpectedFailure e = *this;
        e.limitBytes = bytes;
        return e;
    }
    ExpectedFailure certificate(long error, std::string text) const {
        ExpectedFailure e = *this;
        e.certificateError = error;
        e.certificateErrorText = std::move(text);
        return e;
    }
    ExpectedFailure withProtocol(std::string name) const {
        ExpectedFailure e = *this;
        e.protocol = std::move(name);
        return e;
    }

    FailureKind kind = FailureKind::None;
    std::string step;
    std::size_t requests = 1;
    int socketError = 0;
    TimedOutStep timedOutStep = TimedOutStep::None;
    std::optional<Milliseconds> limit;
    std::uint64_t limitBytes = 0;
    long certificateError = 0;
    std::string certificateErrorText;
    std::string protocol;
};

struct FailureCase {
    const char* name;
    std::function<WebApiResult()> call;
    ExpectedFailure expected;
};

class CallFailureFacts : public test::TlsServerTest {
protected:
    static void expectFacts(const WebApiResult& result, const ExpectedFailure& e) {
        const CallFailure& failure = result.report.failure;
        EXPECT_EQ(failure.kind, e.kind);
        EXPECT_EQ(failure.step, e.step);
        EXPECT_EQ(result.report.requests.size(), e.requests);
        if (!result.report.requests.empty() && e.kind != FailureKind::RedirectLoop &&
            e.kind != FailureKind::InsecureRedirect) {
            EXPECT_EQ(result.report.requests.back().failedStep, e.step);
        }
        EXPECT_EQ(failure.socketError, e.socketError);
        EXPECT_EQ(failure.timedOutStep, e.timedOutStep);
        EXPECT_EQ(failure.limit, e.limit);
        EXPECT_EQ(failure.limitBytes, e.limitBytes);
        EXPECT_EQ(failure.certificateError, e.certificateError);
        EXPECT_EQ(failure.certificateErrorText, e.certificateErrorText);
        EXPECT_EQ(failure.protocol, e.protocol);
    }

    // A call to a server with the given certificate, for the cases of refused ones.
    static WebApiResult withCertificate(const CertOptions& cert, const char* host,
                                        int maxTlsVersion = 0) {
        const CertFiles files = pki->issue("case", cert);
        ServerOptions serverOptions(TlsIdentity{files.certFile, files.keyFile});
        serverOptions.maxTlsVersion = maxTlsVersion;
        serverOptions.weakTls = maxTlsVersion != 0;
        ScriptedServer server({{withLength("HTTP/1.1 200 OK\r\n", "fine")}}, serverOptions);
        return callWebApi(server.url(host, "/apijsonv2.php?token=t"), options());
    }

    static WebApiResult withScripts(std::vector<ConnectionScript> scripts,
                                    const CallOptions& callOptions, bool repeatLast = false) {
        ScriptedServer server(std::move(scripts), ServerOptions{tls().tls, repeatLast});
        return callWebApi(server.url("localhost", "/"), callOptions);
    }
};

TEST_F(CallFailureFacts, OfEachFailureToConnect) {
    const FailureCase cases[] = {
        {"refused port",
         [] {
             std::uint16_t closedPort = 0;
             {
                 ScriptedServer gone(std::vector<ConnectionScript>{});
                 closedPort = gone.port();
             }
             return callWebApi("https://127.0.0.1:" + std::to_string(closedPort) + "/", options());
         },
         ExpectedFailure(FailureKind::Refused, "connect").socket(10061)},
        // Names under .invalid never resolve (RFC 6761); the client does not even ask.
        {"name that does not resolve",
         [] { return callWebApi("https://rates.halvo.invalid/apijsonv2.php?token=t", options()); },
         ExpectedFailure(FailureKind::NameNotFound, "resolve").socket(11001)},
        {"invalid URL", [] { return callWebApi("rates.halvo.example/apijsonv2.php?token=t"); },
         ExpectedFailure(FailureKind::InvalidUrl, "the URL", 0)},
        {"unsupported scheme", [] { return callWebApi("ftp://rates.halvo.example/"); },
         ExpectedFailure(FailureKind::UnsupportedScheme, "the URL", 0)},
        {"cancelled before it started",
         [] {
             CallOptions cancelled = options();
             cancelled.cancel = std::make_shared<CallCancel>();
             cancelled.cancel->cancel();
             return callWebApi("https://127.0.0.1:9/", cancelled);
         },
         ExpectedFailure(FailureKind::Cancelled, "connect")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectFacts(c.call(), c.expected);
    }
}

TEST_F(CallFailureFacts, OfEachLimitThatRunsOut) {
    const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    CallOptions connect = options();
    connect.connectTimeout = 200ms;
    CallOptions head = options();
    head.headTimeout = 300ms;
    head.idleTimeout = 5s;
    CallOptions idle = options();
    idle.idleTimeout = 200ms;
    CallOptions floor = options();
    floor.bodyFloorBytes = 1024;
    floor.bodyFloorWindow = 300ms;
    ConnectionScript trickle{okHead + std::string(1000, 't'), End::Close, 50ms};
    trickle.piece = 2;
    trickle.atOnce = okHead.size();
    const FailureCase cases[] = {
        // A plain server waits for a request head that a TLS client never sends.
        {"handshake",
         [&] {
             ScriptedServer noTls({{"", End::Stall}});
             return callWebApi("https://127.0.0.1:" + std::to_string(noTls.port()) + "/", connect);
         },
         ExpectedFailure(FailureKind::TimedOut, "TLS").timedOut(TimedOutStep::Handshake, 200ms)},
        {"head",
         [&] {
             return withScripts({{okHead, End::Close, 100ms}}, head);
         },
         ExpectedFailure(FailureKind::TimedOut, "read").timedOut(TimedOutStep::Head, 300ms)},
        {"silence in the head",
         [&] {
             return withScripts({{"HTTP/1.1 200", End::Stall}}, idle);
         },
         ExpectedFailure(FailureKind::TimedOut, "read").timedOut(TimedOutStep::Idle, 200ms)},
        {"silence in the body",
         [&] {
             return withScripts({{okHead + "abc", End::Stall}}, idle);
         },
         ExpectedFailure(FailureKind::TimedOut, "read").timedOut(TimedOutStep::Idle, 200ms)},
        {"body below its floor", [&] { return withScripts({trickle}, floor); },
         ExpectedFailure(FailureKind::TimedOut, "read").timedOut(TimedOutStep::Body, 300ms)},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WebApiResult result = c.call();
        EXPECT_EQ(bodyText(result),
                  u"Error on request: Socket Error # 10060\r\nConnection timed out. [ 0 ]");
        expectFacts(result, c.expected);
    }
}

TEST_F(CallFailureFacts, OfEachRefusedCertificateWithThePeerKept) {
    CertOptions expired, notYet, otherName, selfSigned, untrusted;
    expired.validity = CertValidity::Expired;
    notYet.validity = CertValidity::NotYetValid;
    otherName.dnsNames = {"other.example"};
    otherName.ipAddresses = {};
    selfSigned.issuer = CertIssuer::SelfSigned;
    untrusted.issuer = CertIssuer::UntrustedCa;
    const std::vector<std::string> localNames{"DNS:localhost", "IP:127.0.0.1"};
    const struct {
        const char* name;
        const CertOptions& cert;
        long error;
        const char* text;
        std::vector<std::string> peerNames;
    } cases[] = {
        {"expired", expired, X509_V_ERR_CERT_HAS_EXPIRED, "certificate has expired", localNames},
        {"not yet valid", notYet, X509_V_ERR_CERT_NOT_YET_VALID, "certificate is not yet valid",
         localNames},
        {"issued for another name",
         otherName,
         X509_V_ERR_HOSTNAME_MISMATCH,
         "hostname mismatch",
         {"DNS:other.example"}},
        {"self-signed", selfSigned, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         "self-signed certificate", localNames},
        {"unknown issuer", untrusted, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "unable to get local issuer certificate", localNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebApiResult result = withCertificate(c.cert, "localhost");
        expectFacts(
            result,
            ExpectedFailure(FailureKind::CertificateRefused, "TLS").certificate(c.error, c.text));
        ASSERT_EQ(result.report.requests.size(), 1u);
        const auto& tls = result.report.requests[0].tls;
        ASSERT_TRUE(tls.has_value());
        ASSERT_TRUE(tls->peer.has_value());
        EXPECT_EQ(tls->peer->names, c.peerNames);
        EXPECT_FALSE(tls->peer->notAfter.empty());
    }
}

// The client offers TLS 1.2 and 1.3; a server that speaks only older versions says so.
TEST_F(CallFailureFacts, OfAServerThatSpeaksOnlyAnOldProtocol) {
    for (const int version : {TLS1_1_VERSION, TLS1_VERSION}) {
        SCOPED_TRACE(version);
        const WebApiResult result = withCertificate({}, "localhost", version);
        expectFacts(result,
                    ExpectedFailure(FailureKind::Tls, "TLS").withProtocol("TLSv1.1 or older"));
        EXPECT_EQ(result.report.failure.detail, "tlsv1 alert protocol version");
    }
}

TEST_F(CallFailureFacts, OfRepliesThatEndTheCall) {
    CallOptions limited = options();
    limited.bodyLimit = 1000;
    ScriptedServer plain({{withLength("HTTP/1.1 200 OK\r\n", "insecure")}});
    const std::string insecure = plain.url("127.0.0.1", "/plain");
    const FailureCase cases[] = {
        {"too large",
         [&] {
             return withScripts({{withLength("HTTP/1.1 200 OK\r\n", std::string(2000, 'x'))}},
                                limited);
         },
         ExpectedFailure(FailureKind::ReplyTooLarge, "read").overLimit(1000)},
        {"closed by the peer",
         [&] {
             return withScripts({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}}, options());
         },
         ExpectedFailure(FailureKind::ClosedByPeer, "read")},
        {"an error status is a reply, not a failure",
         [&] { return withScripts({{withLength("HTTP/1.1 404 Not Found\r\n", "no")}}, options()); },
         ExpectedFailure(FailureKind::None, "")},
        {"redirect from https to http",
         [&] {
             return withScripts(
                 {{withLength("HTTP/1.1 302 Found\r\nLocation: " + insecure + "\r\n", "")}},
                 options());
         },
         ExpectedFailure(FailureKind::InsecureRedirect, "redirect")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectFacts(c.call(), c.expected);
    }
}

// The 15th redirect still ends the call with its own status, as it always has; only the facts
// say it was a loop.
TEST_F(CallFailureFacts, OfARedirectLoopWithTheResultUnchanged) {
    const WebApiResult result = withScripts(
        {{withLength("HTTP/1.1 302 Found\r\nLocation: /again\r\n", "x")}}, options(), true);
    EXPECT_EQ(bodyText(result), u"Error on request: 302 [ 302 ]");
    EXPECT_EQ(result.status, 302);
    expectFacts(result, ExpectedFailure(FailureKind::RedirectLoop, "redirect", 15));
}

TEST_F(CallFailureFacts, EachRequestStartsAfterTheOneBefore) {
    const std::string redirect = withLength("HTTP/1.1 302 Found\r\nLocation: /next\r\n", "");
    const WebApiResult result =
        withScripts({{redirect}, {redirect}, {withLength("HTTP/1.1 200 OK\r\n", "{}")}}, options());
    ASSERT_EQ(result.status, 200);
    const auto& requests = result.report.requests;
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_GE(requests[0].start.count(), 0.0);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(requests[i].start.count(),
                  requests[i - 1].start.count() + requests[i - 1].total.count() - 1e-6);
    }
}

TEST_F(CallFailureFacts, ABodyIsKeptAsReceivedOnlyWhenItsTextDiffers) {
    struct Case {
        const char* name;
        std::string contentType;
        std::string bytes;
        bool kept;
    };
    const Case cases[] = {
        // U+0645 U+0631 (Arabic meem, reh) in windows-1256.
        {"windows-1256", "text/plain; charset=windows-1256", "{\"\xE3\xD1\"}", true},
        {"ISO-8859-1", "text/plain; charset=ISO-8859-1", "{\"caf\xE9\"}", true},
        {"ill-formed UTF-8", "application/json", "{\"a\xFF\"}", true},
        {"well-formed UTF-8", "application/json; charset=utf-8", "{\"\xD9\x85\"}", false},
        {"ASCII in ISO-8859-1", "text/plain; charset=ISO-8859-1", "{\"a\":1}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebApiResult result = withScripts(
            {{withLength("HTTP/1.1 200 OK\r\nContent-Type: " + c.contentType + "\r\n", c.bytes)}},
            options());
        ASSERT_EQ(result.status, 200);
        EXPECT_EQ(result.receivedBody.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(*result.receivedBody, c.bytes);
            EXPECT_NE(result.body, c.bytes);
        } else {
            EXPECT_EQ(result.body, c.bytes);
        }
    }
}

} // namespace
} // namespace halvo::net

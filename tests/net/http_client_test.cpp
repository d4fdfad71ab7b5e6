#include "http_client.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/tls_server_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvo::net {
namespace {

using testkit::CertFiles;
using testkit::CertIssuer;
using testkit::CertOptions;
using testkit::ConnectionScript;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using testkit::TlsIdentity;

const std::string kRedirectReply =
    "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n";
const std::string kOkReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

class HttpClientGet : public test::TlsServerTest {};

struct RedirectCase {
    const char* name;
    int redirectsBeforeOk;
    int status;
    int redirects;
    std::string body;
    std::size_t requests;
};

TEST_F(HttpClientGet, FollowsFourteenRedirectsAndStopsAtTheFifteenth) {
    const RedirectCase cases[] = {
        {"three redirects", 3, 200, 3, "ok", 4},
        {"fourteen redirects", 14, 200, 14, "ok", 15},
        {"fifteen redirects", 15, 302, 15, "", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConnectionScript> scripts(static_cast<std::size_t>(c.redirectsBeforeOk),
                                              ConnectionScript{kRedirectReply});
        scripts.push_back({kOkReply});
        ScriptedServer server(scripts, tls());
        HttpClient client(options());
        const HttpOutcome outcome = client.get(server.url("localhost", "/"));
        EXPECT_FALSE(outcome.error.has_value());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.redirects, c.redirects);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST_F(HttpClientGet, ReportsTheStepAndKindOfEachFailure) {
    ScriptedServer notFound({{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}, tls());
    ScriptedServer stalled({{"", ConnectionScript::End::Stall}}, tls());
    ScriptedServer toFtp({{"HTTP/1.1 301 Moved\r\nLocation: ftp://files.example/\r\n\r\n"}}, tls());
    CertOptions selfSigned;
    selfSigned.issuer = CertIssuer::SelfSigned;
    const CertFiles selfSignedFiles = pki->issue("self-signed", selfSigned);
    ScriptedServer untrusted({{kOkReply}}, ServerOptions{TlsIdentity{selfSignedFiles.certFile,
                                                                     selfSignedFiles.keyFile}});

    struct FailureCase {
        const char* name;
        std::string url;
        NetErrorKind kind;
        NetStep step;
        std::string detail;
    };
    const FailureCase cases[] = {
        {"bad url", "halvo", NetErrorKind::InvalidUrl, NetStep::Url, "no scheme in \"halvo\""},
        {"unresolvable", "https://x.invalid/", NetErrorKind::Socket, NetStep::Resolve, ""},
        {"untrusted", untrusted.url("localhost"), NetErrorKind::Tls, NetStep::Handshake,
         "self-signed certificate"},
        {"http status", notFound.url("localhost"), NetErrorKind::HttpStatus, NetStep::Read,
         "HTTP/1.1 404 Not Found"},
        {"stalled", stalled.url("localhost"), NetErrorKind::TimedOut, NetStep::Read, ""},
        {"redirect elsewhere", toFtp.url("localhost"), NetErrorKind::UnsupportedScheme,
         NetStep::Redirect, "ftp"},
    };
    CallOptions quick = options();
    quick.idleTimeout = std::chrono::milliseconds(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client(quick);
        const HttpOutcome outcome = client.get(c.url);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->kind, c.kind);
        EXPECT_EQ(outcome.error->step, c.step);
        EXPECT_EQ(outcome.error->detail, c.detail);
        EXPECT_EQ(outcome.status, 0);
    }
}

} // namespace
} // namespace halvo::net

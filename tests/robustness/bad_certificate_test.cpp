// Servers whose certificate or protocol must not be accepted: each is refused during the
// handshake with the reason named, while a sound certificate, directly under the trusted root
// or through an intermediate, passes.
#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "support/body_text.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace halvo::net {
namespace {

using test::bodyText;
using testkit::CertFiles;
using testkit::CertIssuer;
using testkit::CertOptions;
using testkit::CertValidity;
using testkit::ConnectionScript;
using testkit::KeyType;
using testkit::ScriptedServer;
using testkit::ServerOptions;
using testkit::TestPki;
using testkit::TlsIdentity;

const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfine";

std::u16string refused(std::u16string_view reason) {
    return u"Error on request: Error connecting with SSL.\r\n" + std::u16string(reason) + u" [ 0 ]";
}

CertOptions with(void (*change)(CertOptions&)) {
    CertOptions options;
    change(options);
    return options;
}

struct CertificateCase {
    const char* name;
    CertOptions cert;
    std::u16string body;
    int maxTlsVersion = 0;
    bool weakTls = false;
};

TEST(BadCertificates, EachIsRefusedWithItsReasonAndSoundOnesPass) {
    TestPki pki;
    const CertificateCase cases[] = {
        {"sound, under the root", {}, u"fine"},
        {"sound, through an intermediate",
         with([](CertOptions& o) { o.issuer = CertIssuer::Intermediate; }), u"fine"},
        {"expired", with([](CertOptions& o) { o.validity = CertValidity::Expired; }),
         refused(u"certificate has expired")},
        {"not yet valid", with([](CertOptions& o) { o.validity = CertValidity::NotYetValid; }),
         refused(u"certificate is not yet valid")},
        {"another host's name", with([](CertOptions& o) {
             o.dnsNames = {"rates.other.example"};
             o.ipAddresses = {};
         }),
         refused(u"hostname mismatch")},
        {"self-signed", with([](CertOptions& o) { o.issuer = CertIssuer::SelfSigned; }),
         refused(u"self-signed certificate")},
        {"signed by an untrusted CA",
         with([](CertOptions& o) { o.issuer = CertIssuer::UntrustedCa; }),
         refused(u"unable to get local issuer certificate")},
        {"intermediate missing from the chain", with([](CertOptions& o) {
             o.issuer = CertIssuer::Intermediate;
             o.includeChain = false;
         }),
         refused(u"unable to get local issuer certificate")},
        {"intermediate without CA rights",
         with([](CertOptions& o) { o.issuer = CertIssuer::NonCaIntermediate; }),
         refused(u"invalid CA certificate")},
        {"RSA key of 1024 bits", with([](CertOptions& o) { o.key = KeyType::Rsa1024; }),
         refused(u"EE certificate key too weak"), 0, true},
        {"server offers TLS 1.1 at most",
         {},
         refused(u"tlsv1 alert protocol version"),
         TLS1_1_VERSION,
         true},
        {"server offers TLS 1.0 only",
         {},
         refused(u"tlsv1 alert protocol version"),
         TLS1_VERSION,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CertFiles files = pki.issue("case", c.cert);
        ServerOptions serverOptions(TlsIdentity{files.certFile, files.keyFile});
        serverOptions.maxTlsVersion = c.maxTlsVersion;
        serverOptions.weakTls = c.weakTls;
        ScriptedServer server({{kOkReply}}, serverOptions);
        CallOptions options;
        options.caFile = pki.caFile();
        const auto result = callWebApi(server.url("localhost", "/apijsonv2.php?token=t"), options);
        EXPECT_EQ(bodyText(result), c.body);
        EXPECT_EQ(result.status, c.body == u"fine" ? 200 : 0);
        // A refused peer never gets to see the request, and with it the token.
        EXPECT_EQ(server.requests().size(), c.body == u"fine" ? 1u : 0u);
    }
}

// The server learns which name the client wants (RFC 6066) when the URL names a host, and no
// name for an address, where server name indication does not apply.
TEST(BadCertificates, TheServerSeesTheHostNameTheClientAsksFor) {
    TestPki pki;
    const CertFiles files = pki.issue("server");
    ScriptedServer server({{kOkReply}, {kOkReply}},
                          ServerOptions(TlsIdentity{files.certFile, files.keyFile}));
    CallOptions options;
    options.caFile = pki.caFile();
    EXPECT_EQ(bodyText(callWebApi(server.url("localhost", "/"), options)), u"fine");
    EXPECT_EQ(bodyText(callWebApi(server.url("127.0.0.1", "/"), options)), u"fine");
    EXPECT_EQ(server.serverNames(), (std::vector<std::string>{"localhost", ""}));
}

} // namespace
} // namespace halvo::net

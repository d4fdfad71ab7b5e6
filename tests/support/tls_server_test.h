// Fixture for suites that run the client against local TLS servers: one test PKI and one server
// certificate (localhost, 127.0.0.1) for the whole suite, server options that use it, and call
// options that trust its root.
#pragma once

#include "halvo/net/web_client.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvo::test {

class TlsServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = std::make_unique<testkit::TestPki>();
        cert = pki->issue("server");
    }
    static void TearDownTestSuite() { pki.reset(); }

    static testkit::ServerOptions tls(bool repeatLastScript = false) {
        return testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile},
                                      repeatLastScript};
    }

    static net::CallOptions options() {
        net::CallOptions options;
        options.caFile = pki->caFile();
        return options;
    }

    static inline std::unique_ptr<testkit::TestPki> pki;
    static inline testkit::CertFiles cert;
};

} // namespace halvo::test

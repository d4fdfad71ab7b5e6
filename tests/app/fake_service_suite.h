// Fixture base for window suites that press Call WebAPI against the local HTTPS rates service:
// one test PKI and one service for the whole suite (making keys and starting TLS is the slow
// part), the endpoint prefix that points at it, and call options that trust its root.
#pragma once

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/net/web_client.h"
#include "halvo/testkit/test_pki.h"

#include <QString>
#include <gtest/gtest.h>

namespace halvo::app {

class FakeServiceSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new testkit::TestPki();
        const testkit::CertFiles cert = pki->issue("rates");
        service = new fake::FakeRatesService(
            {testkit::readTextFile(cert.certFile), testkit::readTextFile(cert.keyFile)});
    }
    static void TearDownTestSuite() {
        delete service;
        delete pki;
        service = nullptr;
        pki = nullptr;
    }

    static QString prefix() {
        return QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(service->port());
    }

    static net::CallOptions trustingOptions() {
        net::CallOptions options;
        options.caFile = pki->caFile();
        return options;
    }

    static inline testkit::TestPki* pki = nullptr;
    static inline fake::FakeRatesService* service = nullptr;
};

} // namespace halvo::app

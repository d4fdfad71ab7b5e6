// fake-rates-service: runs the local HTTPS rates service until it is interrupted.
//
//   fake-rates-service [--port N] [--ca-out FILE] [--log-served]
//   fake-rates-service --tokens      (prints the tokens it answers and what each gives)
//
// It makes a fresh CA and a certificate for 127.0.0.1 and localhost at every start, writes the
// CA to FILE (default ./fake-rates-ca.pem) and prints how to point the tool at it. With
// --log-served it also prints "served <status> <body bytes> <target>" once each reply is sent,
// which tells a benchmark watching the client from outside that the whole reply is out.
#include "halvo/fake_service/fake_rates_service.h"

#include "halvo/testkit/test_pki.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: fake-rates-service [--port N] [--ca-out FILE] [--log-served]\n"
                 "       fake-rates-service --tokens\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 8443;
    std::string caOut = "fake-rates-ca.pem";
    bool logServed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || port > 65535)
                return usage();
        } else if (arg == "--ca-out" && i + 1 < argc) {
            caOut = argv[++i];
        } else if (arg == "--tokens" && argc == 2) {
            std::cout << halvo::fake::tokenGuide();
            return 0;
        } else if (arg == "--log-served") {
            logServed = true;
        } else {
            return usage();
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the serving threads inherit the mask

    std::mutex outMutex; // outlives the service, whose threads print under it
    try {
        halvo::testkit::TestPki pki;
        const halvo::testkit::CertFiles cert = pki.issue("fake-rates-service");
        std::filesystem::copy_file(pki.caFile(), caOut,
                                   std::filesystem::copy_options::overwrite_existing);
        halvo::fake::FakeRatesService service({halvo::testkit::readTextFile(cert.certFile),
                                               halvo::testkit::readTextFile(cert.keyFile)},
                                              static_cast<std::uint16_t>(port));
        if (logServed) {
            service.onServed([&outMutex](const std::string& target, int status, std::size_t bytes) {
                const std::lock_guard lock(outMutex);
                std::cout << "served " << status << ' ' << bytes << ' ' << target << std::endl;
            });
        }

        std::cout << "fake rates service on https://127.0.0.1:" << service.port()
                  << "/apijsonv2.php?token=demo\n"
                  << "CA certificate: " << std::filesystem::absolute(caOut).string() << "\n"
                  << "Try the tool against it:\n"
                  << "  cmake -S . -B build-local -G Ninja -DHALVO_API_HOST=127.0.0.1:"
                  << service.port() << "\n"
                  << "  cmake --build build-local --target halvo-api-tester\n"
                  << "  SSL_CERT_FILE=" << std::filesystem::absolute(caOut).string()
                  << " build-local/src/app/halvo-api-tester\n"
                  << "Tokens to try:\n"
                  << halvo::fake::tokenGuide() << "Press Ctrl+C to stop." << std::endl;

        int received = 0;
        sigwait(&signals, &received);
        service.stop();
        std::cout << "stopped after " << service.requestsServed() << " requests" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "fake-rates-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

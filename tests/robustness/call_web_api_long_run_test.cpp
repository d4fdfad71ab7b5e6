// Many successive calls of the rates service client in one process, against the local HTTPS
// service: after a warm-up the resident memory stays flat and no file descriptor is left open.
//
// The service runs in a child process, forked before the first call, so that the figures are
// the client's alone: the service keeps one finished thread (and its stack) per connection
// until it stops, which would otherwise swamp what the client does.
#include "halvo/net/web_client.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/testkit/test_pki.h"
#include "support/under_asan.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Resident set size in pages (second field of /proc/self/statm).
long residentPages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident;
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The rates service in a forked child. It serves until the parent closes the stop pipe.
class ServiceProcess {
public:
    explicit ServiceProcess(const halvo::fake::ServiceIdentity& identity) {
        int portPipe[2];
        int stopPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0)
            throw std::runtime_error("pipe failed");
        FPid = ::fork();
        if (FPid < 0)
            throw std::runtime_error("fork failed");
        if (FPid == 0) {
            ::close(portPipe[0]);
            ::close(stopPipe[1]);
            serveUntilStopped(identity, portPipe[1], stopPipe[0]);
        }
        ::close(portPipe[1]);
        ::close(stopPipe[0]);
        FStopFd = stopPipe[1];
        const bool gotPort = ::read(portPipe[0], &FPort, sizeof FPort) == sizeof FPort;
        ::close(portPipe[0]);
        if (!gotPort)
            throw std::runtime_error("the service did not start");
    }

    ~ServiceProcess() {
        ::close(FStopFd);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }

    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    std::uint16_t port() const { return FPort; }

private:
    [[noreturn]] static void serveUntilStopped(const halvo::fake::ServiceIdentity& identity,
                                               int portFd, int stopFd) {
        int code = 0;
        try {
            halvo::fake::FakeRatesService service(identity);
            const std::uint16_t port = service.port();
            if (::write(portFd, &port, sizeof port) != sizeof port)
                code = 1;
            char ignored = 0;
            while (::read(stopFd, &ignored, 1) > 0) {
            }
            service.stop();
        } catch (const std::exception&) {
            code = 1;
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit(code);
    }

    pid_t FPid = -1;
    int FStopFd = -1;
    std::uint16_t FPort = 0;
};

constexpr int kCalls = 1000;

} // namespace

TEST(CallWebApiLongRun, ThousandCallsKeepMemoryAndDescriptorsFlat) {
    halvo::testkit::TestPki pki;
    const halvo::testkit::CertFiles cert = pki.issue("rates");
    ServiceProcess service(
        {halvo::testkit::readTextFile(cert.certFile), halvo::testkit::readTextFile(cert.keyFile)});
    halvo::net::CallOptions options;
    options.caFile = pki.caFile();
    const std::string url =
        "https://127.0.0.1:" + std::to_string(service.port()) + "/apijsonv2.php?token=demo";

    const std::size_t descriptorsBefore = openDescriptors();
    std::string firstBody;
    long residentAt100 = 0;
    for (int call = 1; call <= kCalls; ++call) {
        const halvo::net::WebApiResult result = halvo::net::callWebApi(url, options);
        ASSERT_EQ(result.status, 200) << "call " << call;
        if (call == 1) {
            firstBody = result.body;
            ASSERT_TRUE(firstBody.starts_with("{\"total\":"));
        }
        ASSERT_EQ(result.body, firstBody) << "call " << call;
        if (call == 100)
            residentAt100 = residentPages();
    }
    const long residentAtEnd = residentPages();
    const std::size_t descriptorsAfter = openDescriptors();
    std::cout << "resident pages at call 100: " << residentAt100 << ", at call " << kCalls << ": "
              << residentAtEnd << "; descriptors before: " << descriptorsBefore
              << ", after: " << descriptorsAfter << std::endl;

    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
#ifndef HALVO_UNDER_ASAN
    // ASan's quarantine holds freed memory back on purpose, so only plain builds judge RSS.
    EXPECT_LT(residentAtEnd * 100, residentAt100 * 105);
#endif
}

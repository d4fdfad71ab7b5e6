// The benchmarks' local HTTPS rates service: tools' fake-rates-service run as a child process
// on a free port of 127.0.0.1, with the CA certificate it was issued under, and the client
// options that trust it. The end-to-end and client benchmarks both call it, so that they
// measure against the same service set up the same way.
//
// Error contract: a service that cannot be started is reported by ok() (nothing throws but
// std::bad_alloc); the child is stopped and its files removed when the object goes.
#pragma once

#include "halvo/net/web_client.h"

#include <sys/types.h>

#include <string>

namespace halvo::bench {

// The request target of the service's reply for token.
std::string targetFor(const std::string& token);
// The URL before the token for a service on port of 127.0.0.1, as the window's endpoint prefix
// takes it.
std::string urlPrefix(int port);
// A client that trusts the CA certificate in caFile besides the system's, nothing else changed.
halvo::net::CallOptions clientOptions(const std::string& caFile);

class LocalService {
public:
    // program: the fake-rates-service executable.
    explicit LocalService(const std::string& program);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    bool ok() const { return FPort > 0; }
    int port() const { return FPort; }
    const std::string& caFile() const { return FCaFile; }
    std::string prefix() const { return urlPrefix(FPort); }
    std::string url(const std::string& token) const { return prefix() + token; }
    halvo::net::CallOptions callOptions() const { return clientOptions(FCaFile); }

private:
    pid_t FPid = 0;
    int FPort = 0;
    std::string FDir;
    std::string FCaFile;
};

} // namespace halvo::bench

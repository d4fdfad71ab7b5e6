// The network side of one call: name resolution, the TCP connection, TLS with peer and host
// verification, writing request bytes and reading one reply with Beast's parser. It owns the
// call's I/O context and its single TLS context; one connection is open at a time. Each request
// is measured as it goes (see RequestReport).
//
// Error contract: no member throws for a network failure; each returns the NetError of the
// failing step (std::nullopt on success), and NetErrorKind::Cancelled once the call's
// CallCancel has been cancelled, which breaks off any wait at once. Only allocation failures
// may throw.
#pragma once

#include "halvo/net/call_report.h"
#include "halvo/net/web_client.h"
#include "net_error.h"
#include "reply_reader.h"
#include "request_url.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::net {

// What a request's failure was beyond its NetError, for CallFailure: which of the limits was
// running, what the peer's certificate check said and, for a refused protocol version, which
// one the server chose.
struct FailureFacts {
    TimedOutStep armed = TimedOutStep::None; // the limit the last wait ran under
    long certificateError = 0;               // X509_V_OK when the certificate passed
    std::string protocol;
};

class Transport {
public:
    explicit Transport(CallOptions options);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Closes any earlier connection, then resolves, connects and (for https) shakes hands,
    // all within the connect time-out.
    std::optional<NetError> open(const RequestUrl& url);
    // Sending starts the clock of the reply's head (CallOptions::headTimeout).
    std::optional<NetError> send(std::string_view bytes);
    // Reads the next reply; the reply headers may take at most 1 MiB, the body at most
    // bodyLimit bytes (none when empty), and bodyRead is told of it as it grows. The head must
    // be whole by the head time-out, each read by the idle time-out, and the body must keep to
    // the floor of CallOptions::bodyFloorBytes per bodyFloorWindow.
    std::optional<NetError> receive(RawReply& reply,
                                    std::optional<std::uint64_t> bodyLimit = std::nullopt,
                                    const BodyRead& bodyRead = {});
    void close();

    // What this request has shown so far: its steps' times, bytes and TLS session. open()
    // starts a new one; every member brings the total up to date. The URL, status and failed
    // step are the caller's to fill.
    const RequestReport& report() const;
    // Of the request open() started, kept as report() is.
    const FailureFacts& failureFacts() const;
    // When open() started this request, which its report's steps are timed from.
    std::chrono::steady_clock::time_point started() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace halvo::net

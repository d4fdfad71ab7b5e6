// The rates service client: one HTTP(S) GET of a typed URL, with the program's fixed request
// headers, redirects, an in-call cookie jar and peer-verified TLS, turned into the body text
// (or the user-visible error text, both as UTF-8) and the status code that the window shows.
//
// Error contract: callWebApi does not throw. Every failure of the request, an exception inside
// the client included, is reported through WebApiResult (status 0, or the reply's code for a
// 2xx other than 200 and the 15th redirect; body = the error text). versionText does not throw.
#pragma once

#include "halvo/net/call_report.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::net {

// Ends a call from another thread, as closing the window does. cancel() may come at any time:
// before the call, during it (the wait the call is in is broken off at once) or after it. A
// cancelled call returns WebApiResult::cancelled. Every member is thread-safe.
class CallCancel {
public:
    void cancel();
    bool cancelled() const;

    // For the call's connection: `stop` breaks off the wait the call is in, from any thread. It
    // is run by the first cancel(), or at once when the call was cancelled before. detach()
    // returns only once no `stop` is running, so what `stop` refers to may go after it.
    void attach(std::function<void()> stop);
    void detach();

private:
    mutable std::mutex FMutex;
    std::atomic<bool> FCancelled{false};
    std::function<void()> FStop; // guarded by FMutex
};

// Where a call stands, for a window that shows it while it runs.
struct CallProgress {
    enum class Step {
        Connecting, // name resolution, TCP connect and TLS handshake
        Waiting,    // the request is sent, the reply's head not yet whole
        Receiving,  // the head is in; the body is arriving
    };
    Step step = Step::Connecting;
    int request = 0;                       // 0 for the first request, n after the nth redirect
    std::uint64_t received = 0;            // body bytes so far, framing removed, not yet decoded
    std::optional<std::uint64_t> expected; // the reply's Content-Length, when it gave one
};

struct CallOptions {
    // Extra trusted CA certificate (PEM) for tests; the program passes none.
    std::string caFile;
    // TCP connect and TLS handshake together.
    std::chrono::milliseconds connectTimeout{30000};
    // No data at all while reading (or writing): like the head's limit, so that 30 s of silence
    // ends a call at any stage.
    std::chrono::milliseconds idleTimeout{30000};
    // From the start of sending a request to the end of its reply's head (the status line and
    // every header): the idle limit restarts with each byte, so a server that trickles its head
    // would otherwise hold the call for as long as it liked. Each request of a redirect chain
    // has its own.
    std::chrono::milliseconds headTimeout{30000};
    // A body must keep moving: in each window of bodyFloorWindow from the end of its head, at
    // least bodyFloorBytes of it must arrive (1 KiB/s over 30 s), or the call ends as a
    // time-out. The idle limit restarts with each byte, so a server trickling a body would
    // otherwise hold the call for as long as it liked; this floor does not. 0 bytes: no floor.
    std::uint64_t bodyFloorBytes = 30 * 1024;
    std::chrono::milliseconds bodyFloorWindow{30000};
    // The most body bytes (framing removed) a reply may bring. Unset: the memory this computer
    // can spare when the call starts, over what a shown reply takes per byte
    // (halvo::memory::replyByteLimit), so that a reply let in can also be shown.
    std::optional<std::uint64_t> bodyLimit;
    // When set, the call can be cancelled through it; one per call.
    std::shared_ptr<CallCancel> cancel;
    // When set, told of every change of step and of the body's bytes as they arrive, on the
    // call's own thread, so it must only store what it is given and return.
    std::function<void(const CallProgress&)> progress;
};

struct WebApiResult {
    // The reply text when status == 200, otherwise "Error on request: <msg> [ <status> ]"; as
    // UTF-8, always well-formed.
    std::string body;
    // 200; the final code for 2xx other than 200 and for the 15th redirect; 0 for every client
    // failure (HTTP error statuses included).
    int status = 0;
    // First line of the final reply without its line end, exactly as received; empty after any
    // failure.
    std::string statusLine;
    // How each request of the call went, for whoever wants to explain it: its times, the
    // request as written and the reply's head as received, and the body of a reply that is not
    // the result (an error reply's, say). The token is masked everywhere but in each
    // RequestReport::requestBytes, which must not be shown (see maskedRequest).
    CallReport report;
    // A 200's body as it came off the wire (framing removed), when it differs from `body`: the
    // reply was in another charset, or held bytes that are not UTF-8. Unset when `body` is
    // those bytes, as for every well-formed UTF-8 reply, so that a reply is held once.
    std::optional<std::string> receivedBody;
    // The call was cancelled (CallOptions::cancel); body and status then say so, but nothing of
    // the call is meant to be shown.
    bool cancelled = false;
};

// Performs the whole of one call: trims the URL (code points <= U+0020 at both ends), one GET
// with redirects, and maps every failure to the error text. Never throws for a failed request.
WebApiResult callWebApi(std::string_view urlUtf8, const CallOptions& options = {});

// Version text of the HTTP stack actually in use, e.g. "Boost.Beast 345 / OpenSSL 3.0.x ...".
std::string versionText();

} // namespace halvo::net

// What one call did on the wire, request by request (redirects included): how long each step
// took, how many bytes came back and, under TLS, what was negotiated and whom the peer claimed
// to be. Filled by the client as it goes, so a failed request reports what was known when it
// failed. Timed with std::chrono::steady_clock.
//
// The URL of a request is kept with the token's value replaced: a report can be shown where
// the token must not be. The one exception is RequestReport::requestBytes, the request as
// written, which carries the token (see maskedRequest).
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::net {

using Milliseconds = std::chrono::duration<double, std::milli>;

struct PeerCertificate {
    std::string subject;            // RFC 2253 form, non-printable characters escaped
    std::string issuer;             // likewise
    std::vector<std::string> names; // subject alternative names, e.g. "DNS:host", "IP:127.0.0.1"
    std::string notAfter;           // "YYYY-MM-DD HH:MM:SS UTC"
};

struct TlsSession {
    std::string version; // e.g. "TLSv1.3"; empty when the server's hello never came
    std::string cipher;  // e.g. "TLS_AES_256_GCM_SHA384"; likewise
    bool serverNameSent = false;
    std::optional<PeerCertificate> peer; // also for a certificate that was refused
};

// The most of a reply's body a report keeps when that body is not the call's result (an error
// reply, a redirect, a 2xx other than 200): enough for any error text a service writes. With
// the reader's bound on a head (1 MiB) and the redirect limit (15 requests), a report holds at
// most some 30 MiB however the server behaves. The body of an accepted 200 is the call's
// result and has the memory budget's limit instead.
inline constexpr std::size_t kKeptBodyLimit = 1024 * 1024;

struct RequestReport {
    std::string method = "GET";
    // When the request started, from the start of the call: its bar's place on a timeline.
    Milliseconds start{0};
    std::string url; // absolute, the token's value replaced by "…"
    // Steps in the order they happen; a step not reached (or not taken, TLS under http) is
    // empty. firstByte runs from the start of writing the request to the first reply byte.
    std::optional<Milliseconds> resolve;
    std::optional<Milliseconds> connect;
    std::optional<Milliseconds> handshake;
    std::optional<Milliseconds> firstByte;
    std::optional<Milliseconds> rest;
    Milliseconds total{0}; // from the start of the request to its end, failed or not
    // Of a reply read whole: its heads (interim ones included) and its body as framed.
    std::uint64_t headBytes = 0;
    std::uint64_t bodyBytes = 0;
    // Every byte of the reply that arrived, whole or not.
    std::uint64_t receivedBytes = 0;
    std::optional<TlsSession> tls; // https only
    int status = 0;                // the reply's code; 0 when no reply was read whole
    std::string failedStep;        // e.g. "connect"; empty when the request got its reply

    // The request exactly as the client wrote it (or began to write it), request line to the
    // empty line; empty when no connection was made. It holds the token, unmasked: these bytes
    // must never reach a screen or a log. Show maskedRequest instead.
    std::string requestBytes;
    // The reply's head as received, once it was whole (also when its body then failed): the
    // status line and every header line in order, repeated names kept, each without its line
    // end and otherwise byte for byte (a folded line stays a line of its own). An interim
    // 100 Continue is not kept. Header values are the server's bytes: the token may come back
    // in them (a Location, say), and nothing in them is known to be text.
    std::string statusLine;
    std::vector<std::string> headerLines;
    // The body of a reply that is not the call's result, framing removed, its first
    // kKeptBodyLimit bytes; bodyCut when there was more.
    std::string body;
    bool bodyCut = false;
};

// What made a call fail, in facts rather than in the error text's words: enough to explain it
// and say what to try. Requests before the failed one (redirects) succeeded.
enum class FailureKind {
    None,               // the call got a reply (which may still be an error status)
    InvalidUrl,         // the URL could not be read (detail: why); no request was made
    UnsupportedScheme,  // detail: the scheme
    InsecureRedirect,   // a redirect would leave https; detail: its location
    RedirectLoop,       // the redirect limit was reached
    NameNotFound,       // the host name does not resolve
    Refused,            // nothing listens at the address (or a firewall says so)
    Unreachable,        // no route to the host or its network
    Socket,             // any other socket error (socketError)
    TimedOut,           // one of the call's limits ran out (timedOutStep, limit)
    ClosedByPeer,       // the server closed before its reply was complete
    CertificateRefused, // the peer's certificate failed verification (certificateError)
    Tls,                // any other TLS failure (detail: the library's reason)
    HeadersTooLarge,    // the reply's head was over its bound
    MalformedReply,     // detail: what the reply parser refused
    ReplyTooLarge,      // the body was over its limit (limitBytes)
    OutOfMemory,        // memory for the reply could not be had
    Cancelled,          // the caller cancelled the call
    Other,              // detail: the library's own description
};

// Which of the call's limits a time-out was: establishing the connection (TCP and TLS
// together), the reply's head, the body's floor, or silence at any stage.
enum class TimedOutStep { None, Connect, Handshake, Head, Body, Idle };

struct CallFailure {
    FailureKind kind = FailureKind::None;
    std::string step;    // as RequestReport::failedStep names it; empty for None
    int socketError = 0; // the Windows Sockets number of a socket error; 0 otherwise
    std::string detail;  // the library's or the client's own reason, as the error text has it
    TimedOutStep timedOutStep = TimedOutStep::None;
    std::optional<Milliseconds> limit; // the limit that ran out, for a time-out
    std::uint64_t limitBytes = 0;      // the body's limit, for ReplyTooLarge
    // For CertificateRefused: OpenSSL's verification result (an X509_V_ERR_* value) and its
    // text; the certificate itself is the failed request's TlsSession::peer.
    long certificateError = 0;
    std::string certificateErrorText;
    // The TLS version the server offered or insisted on, when the failure was about it: the
    // version of its hello ("TLSv1"), or "TLSv1.1 or older" when it only answered that it
    // speaks none of the client's (TLS 1.2 and 1.3, the newest there are).
    std::string protocol;
};

struct CallReport {
    std::vector<RequestReport> requests;
    CallFailure failure{}; // given, so that a report written as CallReport{requests} may omit it
};

// url with the value of every "token" query parameter replaced by "…", and then every further
// occurrence of `secret` (the token as the first request carried it) in the path and query.
std::string maskedUrl(std::string_view url, std::string_view secret = {});

// report.requests[index].requestBytes with the token masked as RequestReport::url masks it:
// in the request line's target, then in every header line but Host (the authority, as in a
// URL), the token being the one the first request carried. Empty for an index out of range.
std::string maskedRequest(const CallReport& report, std::size_t index);

// The value of the first "token" query parameter of url, as written; empty when there is none.
std::string tokenOf(std::string_view url);

// request.body as text, read by the charset of the request's last Content-Type header line as
// a call's result is read (UTF-8, always well-formed); `changed` says whether that text differs
// from the bytes (another charset, or ill-formed UTF-8 repaired).
std::string keptBodyText(const RequestReport& request, bool* changed = nullptr);

// "1,234,567".
std::string withThousands(std::uint64_t value);

// One line per request, in order, without a trailing line end:
// "1. GET <url> : resolve 0.3 ms, connect 0.5 ms, TLS 12.3 ms, first byte 3.1 ms, rest 40.2 ms,
// total 56.7 ms; 312 + 20,000,051 bytes; TLSv1.3 TLS_AES_256_GCM_SHA384; certificate <subject>,
// issued by <issuer>, names <names>, valid until <date>; SNI sent; status 200".
std::vector<std::string> describeCall(const CallReport& report);

} // namespace halvo::net

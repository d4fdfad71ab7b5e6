// The plain words a call's outcome is explained in: one table of outcomes, each with the
// sentences it must read, as a user reads them.
#include "call_diagnosis.h"

#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::app {
namespace {

using namespace std::chrono_literals;
using halvo::net::CallFailure;
using halvo::net::CallReport;
using halvo::net::FailureKind;
using halvo::net::Milliseconds;
using halvo::net::PeerCertificate;
using halvo::net::RequestReport;
using halvo::net::TimedOutStep;
using halvo::net::TlsSession;

constexpr const char* kRatesUrl = "https://rates.halvo.example/apijsonv2.php?token=\u2026";

RequestReport request(std::string url, int status = 0, std::string statusLine = {}) {
    RequestReport r;
    r.url = std::move(url);
    r.status = status;
    r.statusLine = std::move(statusLine);
    return r;
}

RequestReport replied(int status, std::string statusLine, std::uint64_t bodyBytes = 0) {
    RequestReport r = request(kRatesUrl, status, std::move(statusLine));
    r.bodyBytes = bodyBytes;
    return r;
}

RequestReport withPeer(RequestReport r, std::vector<std::string> names, std::string issuer,
                       std::string notAfter) {
    r.tls.emplace();
    r.tls->peer = PeerCertificate{"CN=rates.halvo.example", std::move(issuer), std::move(names),
                                  std::move(notAfter)};
    return r;
}

CallFailure failure(FailureKind kind, std::string step = {}, std::string detail = {}) {
    CallFailure f;
    f.kind = kind;
    f.step = std::move(step);
    f.detail = std::move(detail);
    return f;
}

CallFailure timedOut(TimedOutStep which, Milliseconds after) {
    CallFailure f = failure(FailureKind::TimedOut, "read");
    f.timedOutStep = which;
    f.limit = after;
    return f;
}

CallFailure certificate(long error, std::string text) {
    CallFailure f = failure(FailureKind::CertificateRefused, "TLS", text);
    f.certificateError = error;
    f.certificateErrorText = std::move(text);
    return f;
}

struct Case {
    const char* name;
    CallReport report;
    CallOutcome outcome; // its report is the case's
    std::string expected;
};

CallOutcome status(int code, std::optional<std::chrono::seconds> retryAfter = std::nullopt) {
    CallOutcome o;
    o.status = code;
    o.retryAfter = retryAfter;
    return o;
}

CallOutcome ok(ReplyVerdict::Kind kind, std::optional<std::size_t> position = std::nullopt,
               std::string detail = {}) {
    CallOutcome o = status(200);
    o.verdict.kind = kind;
    o.verdict.position = position;
    o.verdict.detail = std::move(detail);
    return o;
}

// A call that failed: no reply came whole, so the outcome has no status.
Case failedCase(const char* name, RequestReport last, CallFailure f, std::string expected) {
    return {name, CallReport{{std::move(last)}, std::move(f)}, status(0), std::move(expected)};
}

void expectDiagnoses(std::vector<Case> cases) {
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.outcome.report = &c.report;
        EXPECT_EQ(diagnose(c.outcome), c.expected);
    }
}

TEST(Diagnose, ATwoHundredByWhatTheReplyCheckMadeOfIt) {
    const auto one = [](RequestReport r) { return CallReport{{std::move(r)}}; };
    const RequestReport twoHundred = replied(200, "HTTP/1.1 200 OK", 1234);
    expectDiagnoses({
        {"an object", one(twoHundred), ok(ReplyVerdict::Kind::Json),
         "The call worked: the service answered 200 OK with 1,234 bytes of JSON."},
        {"not JSON, where it stopped", one(twoHundred),
         ok(ReplyVerdict::Kind::NotJson, 17, "unexpected character"),
         "The service answered 200 OK, but the reply is not JSON: reading stopped after 17 "
         "bytes (unexpected character). Check the API chosen and the URL."},
        {"not JSON from its first byte", one(twoHundred), ok(ReplyVerdict::Kind::NotJson, 0),
         "The service answered 200 OK, but the reply is not JSON: reading stopped at its first "
         "byte. Check the API chosen and the URL."},
        {"not JSON, nowhere known", one(twoHundred), ok(ReplyVerdict::Kind::NotJson),
         "The service answered 200 OK, but the reply is not JSON. Check the API chosen and the "
         "URL."},
        {"not an object", one(twoHundred), ok(ReplyVerdict::Kind::NotObject),
         "The service answered 200 OK, but the reply is JSON that is not an object, so there "
         "are no rates to show. Check the API chosen."},
        {"too large", one(twoHundred),
         ok(ReplyVerdict::Kind::TooLarge, std::nullopt, "It needs 9 GB; 2 GB are free."),
         "The service answered 200 OK with 1,234 bytes, too large to show. It needs 9 GB; 2 GB "
         "are free."},
        {"not checked", one(twoHundred), ok(ReplyVerdict::Kind::NotChecked),
         "The service answered 200 OK with 1,234 bytes."},
    });
}

TEST(Diagnose, AnErrorStatusSaysWhatToTry) {
    const auto one = [](int code, std::string line) {
        return CallReport{{replied(code, std::move(line))}};
    };
    expectDiagnoses({
        {"401", one(401, "HTTP/1.1 401 Unauthorized"), status(401),
         "The service refused the token (401 Unauthorized). Check the token you typed, or "
         "whether your plan covers this API."},
        {"403 without a reason", one(403, "HTTP/1.1 403"), status(403),
         "The service refused the token (403). Check the token you typed, or whether your plan "
         "covers this API."},
        {"404", one(404, "HTTP/1.1 404 Not Found"), status(404),
         "The address is wrong: the service has nothing there (404 Not Found). Check the API "
         "chosen and the URL."},
        {"429 with Retry-After", one(429, "HTTP/1.1 429 Too Many Requests"), status(429, 30s),
         "Too many calls: the service takes no more for now (429 Too Many Requests). Wait 30 "
         "seconds, then call again."},
        {"429 without", one(429, "HTTP/1.1 429 Too Many Requests"), status(429),
         "Too many calls: the service takes no more for now (429 Too Many Requests). Wait a "
         "while, then call again."},
        {"another 4xx", one(400, "HTTP/1.1 400 Bad Request"), status(400),
         "The service refused the call (400 Bad Request). Check the URL and the token."},
        {"500", one(500, "HTTP/1.1 500 Internal Server Error"), status(500),
         "The service failed to answer the call (500 Internal Server Error). Try again later."},
        {"503 with Retry-After", one(503, "HTTP/1.1 503 Service Unavailable"), status(503, 1s),
         "The service failed to answer the call (503 Service Unavailable). Wait 1 second, then "
         "try again."},
        {"a 2xx other than 200", one(204, "HTTP/1.1 204 No Content"), status(204),
         "The service answered 204 No Content rather than 200 OK, so there is no reply to show. "
         "Check the API chosen."},
        {"a redirect with nowhere to go", one(304, "HTTP/1.1 304 Not Modified"), status(304),
         "The service answered 304 Not Modified, not a reply to show. Check the URL."},
        // The reason is the server's text: passed on as it came, marks and all, for the window
        // to show as plain text with its controls made visible.
        {"a reason phrase is data", one(401, "HTTP/1.1 401 <b>No</b>\u202E"), status(401),
         "The service refused the token (401 <b>No</b>\u202E). Check the token you typed, or "
         "whether your plan covers this API."},
    });
}

TEST(Diagnose, EachTimeOutByItsStepAndLimit) {
    const RequestReport last = request(kRatesUrl);
    expectDiagnoses({
        failedCase("connect", last, timedOut(TimedOutStep::Connect, 30000ms),
                   "Connecting to rates.halvo.example took longer than 30 s, so the call "
                   "stopped. Check the address and your network connection."),
        failedCase("handshake", last, timedOut(TimedOutStep::Handshake, 200ms),
                   "The secure (TLS) handshake with rates.halvo.example took longer than "
                   "200 ms, so the call stopped. Check that port 443 speaks https."),
        failedCase("head", last, timedOut(TimedOutStep::Head, 1500ms),
                   "The service did not begin its reply within 1.5 s, so the call stopped. Try "
                   "again later."),
        failedCase("body", last, timedOut(TimedOutStep::Body, 30000ms),
                   "The reply came too slowly: too little of it arrived in 30 s, so the call "
                   "stopped. Try again later."),
        failedCase("silence", last, timedOut(TimedOutStep::Idle, 30000ms),
                   "The service sent nothing for 30 s, so the call stopped. Try again later."),
    });
}

TEST(Diagnose, AConnectionThatCouldNotBeMadeNamesTheHost) {
    CallFailure socket = failure(FailureKind::Socket, "read");
    socket.socketError = 10054;
    expectDiagnoses({
        failedCase("name", request("https://rates.halvo.invalid/apijsonv2.php?token=\u2026"),
                   failure(FailureKind::NameNotFound, "resolve"),
                   "The name rates.halvo.invalid does not resolve: no such host is known. Check "
                   "the host name in the URL and your network connection."),
        failedCase("refused", request("https://127.0.0.1:8443/x"),
                   failure(FailureKind::Refused, "connect"),
                   "The connection to 127.0.0.1 port 8443 was refused: nothing answers there. "
                   "Check the host and the port in the URL."),
        failedCase("refused, IPv6", request("http://[::1]:8080/"),
                   failure(FailureKind::Refused, "connect"),
                   "The connection to [::1] port 8080 was refused: nothing answers there. Check "
                   "the host and the port in the URL."),
        failedCase("unreachable", request(kRatesUrl), failure(FailureKind::Unreachable, "connect"),
                   "There is no route to rates.halvo.example: the host or its network cannot be "
                   "reached. Check your network connection."),
        failedCase("another socket error", request(kRatesUrl), socket,
                   "The connection to rates.halvo.example failed with socket error 10054. Check "
                   "your network connection."),
        failedCase("closed by the peer", request(kRatesUrl),
                   failure(FailureKind::ClosedByPeer, "read"),
                   "The service closed the connection before its reply was complete. Try again "
                   "later."),
    });
}

TEST(Diagnose, EachRefusedCertificateWithItsFacts) {
    const RequestReport peer = withPeer(request(kRatesUrl), {"DNS:other.example", "IP:127.0.0.2"},
                                        "CN=Halvo Untrusted CA", "2020-01-01 00:00:00 UTC");
    CallFailure oldProtocol = failure(FailureKind::Tls, "TLS", "tlsv1 alert protocol version");
    oldProtocol.protocol = "TLSv1.1 or older";
    expectDiagnoses({
        failedCase("expired", peer,
                   certificate(X509_V_ERR_CERT_HAS_EXPIRED, "certificate has expired"),
                   "The certificate of rates.halvo.example expired on 2020-01-01 00:00:00 UTC, "
                   "so the program refused the connection. The service has to renew it; check "
                   "this computer's date and time too."),
        failedCase("not yet valid", peer,
                   certificate(X509_V_ERR_CERT_NOT_YET_VALID, "certificate is not yet valid"),
                   "The certificate of rates.halvo.example is not valid yet, so the program "
                   "refused the connection. Check this computer's date and time."),
        failedCase("other names", peer,
                   certificate(X509_V_ERR_HOSTNAME_MISMATCH, "hostname mismatch"),
                   "The certificate of rates.halvo.example was issued for other.example, "
                   "127.0.0.2, not for rates.halvo.example, so the program refused the "
                   "connection. Check the host name in the URL."),
        failedCase("unknown issuer", peer,
                   certificate(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
                               "unable to get local issuer certificate"),
                   "The certificate of rates.halvo.example was issued by CN=Halvo Untrusted CA, "
                   "which this computer does not trust, so the program refused the connection. "
                   "The service may have left out its intermediate certificate."),
        failedCase("self-signed", peer,
                   certificate(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "self-signed certificate"),
                   "The certificate of rates.halvo.example is self-signed: nothing this computer "
                   "trusts vouches for it, so the program refused the connection. Use the "
                   "service's public address."),
        failedCase("another refusal", peer,
                   certificate(X509_V_ERR_INVALID_CA, "invalid CA certificate"),
                   "The certificate of rates.halvo.example was refused: invalid CA certificate. "
                   "Ask the service about its certificate."),
        failedCase("expired, no certificate kept", request(kRatesUrl),
                   certificate(X509_V_ERR_CERT_HAS_EXPIRED, "certificate has expired"),
                   "The certificate of rates.halvo.example has expired, so the program refused "
                   "the connection. The service has to renew it; check this computer's date and "
                   "time too."),
        failedCase("too old a protocol", request(kRatesUrl), oldProtocol,
                   "rates.halvo.example speaks only TLSv1.1 or older, too old a protocol to be "
                   "safe (the program needs TLS 1.2 or newer), so the program refused the "
                   "connection. The service has to update its server."),
        failedCase("another TLS failure", request("https://127.0.0.1:8443/"),
                   failure(FailureKind::Tls, "TLS", "wrong version number"),
                   "The secure (TLS) connection to 127.0.0.1 failed: wrong version number. Check "
                   "that port 8443 speaks https."),
    });
}

TEST(Diagnose, RepliesTheCallCouldNotTake) {
    CallFailure tooLarge = failure(FailureKind::ReplyTooLarge, "read", "20");
    tooLarge.limitBytes = 20'000'000;
    std::vector<RequestReport> loop(15, replied(302, "HTTP/1.1 302 Found"));
    expectDiagnoses({
        {"redirect loop", CallReport{loop, failure(FailureKind::RedirectLoop, "redirect")},
         status(302),
         "The service redirected the call 15 times without answering it, so the call stopped. "
         "Check the URL."},
        failedCase("from https to http", replied(302, "HTTP/1.1 302 Found"),
                   failure(FailureKind::InsecureRedirect, "redirect", "http://rates.example/"),
                   "The service redirected the call from https to http (http://rates.example/), "
                   "where the token would travel unprotected, so the call stopped. Use the "
                   "service's https address."),
        failedCase("malformed", request(kRatesUrl),
                   failure(FailureKind::MalformedReply, "read", "bad version"),
                   "The reply is not valid HTTP (bad version), so the call stopped. Check that "
                   "the URL names a web service."),
        failedCase("headers too large", request(kRatesUrl),
                   failure(FailureKind::HeadersTooLarge, "read"),
                   "The reply's headers were larger than 1 MiB, more than the program accepts, "
                   "so the call stopped."),
        failedCase("too large", request(kRatesUrl), tooLarge,
                   "The reply was larger than 20,000,000 bytes, the memory this computer can "
                   "spare, so the call stopped. Close other programs, then try again."),
        failedCase("out of memory", request(kRatesUrl), failure(FailureKind::OutOfMemory, "read"),
                   "The computer ran out of memory while reading the reply. Close other "
                   "programs, then try again."),
        failedCase("another failure", request(kRatesUrl),
                   failure(FailureKind::Other, "read", "stream error"),
                   "The call failed: stream error."),
    });
}

TEST(Diagnose, AUrlThatCannotBeCalledAndACancelledCall) {
    const auto none = [](CallFailure f) { return CallReport{{}, std::move(f)}; };
    CallOutcome stopped = status(0);
    stopped.stopped = true;
    expectDiagnoses({
        {"invalid URL",
         none(failure(FailureKind::InvalidUrl, "the URL", "no scheme in \"rates.example/\"")),
         status(0),
         "The URL cannot be read: no scheme in \"rates.example/\". Check what you typed."},
        {"unsupported scheme", none(failure(FailureKind::UnsupportedScheme, "the URL", "ftp")),
         status(0), "The program cannot call \"ftp\" addresses. Use an https:// URL."},
        {"redirected to an unsupported scheme",
         CallReport{{replied(302, "HTTP/1.1 302 Found")},
                    failure(FailureKind::UnsupportedScheme, "redirect", "ftp")},
         status(0),
         "The service redirected the call to a \"ftp\" address, which the program does not "
         "follow."},
        {"cancelled", CallReport{{request(kRatesUrl)}, failure(FailureKind::Cancelled, "read")},
         status(0), "You cancelled the call."},
        {"stopped by Escape", CallReport{{request(kRatesUrl)}}, stopped, "You cancelled the call."},
    });
    EXPECT_EQ(diagnose(CallOutcome{}), "No call was made yet.");
}

} // namespace
} // namespace halvo::app

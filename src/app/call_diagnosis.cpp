#include "call_diagnosis.h"

#include <openssl/x509_vfy.h>

#include <cmath>
#include <string_view>

namespace halvo::app {
namespace {

using halvo::net::CallFailure;
using halvo::net::CallReport;
using halvo::net::FailureKind;
using halvo::net::RequestReport;
using halvo::net::TimedOutStep;

// Where the call went, read from a report's URL (already masked): the host as written between
// the scheme and the path, and the port it names or its scheme's own.
struct Address {
    std::string host;
    std::string port;
};

Address addressOf(std::string_view url) {
    Address address;
    const std::size_t schemeEnd = url.find("://");
    const bool secure = url.starts_with("https:");
    std::string_view rest = schemeEnd == std::string_view::npos ? url : url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // An IPv6 literal keeps its brackets, whose colons are no port's.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        address.host = authority.substr(0, colon);
        address.port = authority.substr(colon + 1);
    } else {
        address.host = authority;
    }
    if (address.port.empty()) {
        address.port = secure ? "443" : "80";
    }
    return address;
}

// "30 s", "1.5 s", "200 ms".
std::string duration(halvo::net::Milliseconds length) {
    const double ms = length.count();
    if (ms < 1000) {
        return std::to_string(static_cast<long long>(std::llround(ms))) + " ms";
    }
    const long long tenths = std::llround(ms / 100);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "." + std::to_string(tenths % 10);
    }
    return text + " s";
}

std::string seconds(std::chrono::seconds wait) {
    const long long n = wait.count();
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

// The code and reason of a status line as received ("401 Unauthorized"), or the code alone when
// the line gives no reason; the reason is the server's text, passed on as it came.
std::string statusText(const RequestReport* request, int status) {
    std::string text = std::to_string(status);
    if (!request) {
        return text;
    }
    std::string_view line = request->statusLine;
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) {
        return text;
    }
    line.remove_prefix(first + 1);
    const std::size_t second = line.find(' ');
    if (second != std::string_view::npos && line.substr(0, second) == text &&
        second + 1 < line.size()) {
        text += " ";
        text += line.substr(second + 1);
    }
    return text;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        std::string_view shown = name;
        for (const std::string_view prefix : {"DNS:", "IP:"}) {
            if (shown.starts_with(prefix)) {
                shown.remove_prefix(prefix.size());
            }
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += shown;
    }
    return text;
}

struct Context {
    const CallReport* report = nullptr;
    const RequestReport* last = nullptr;
    Address address;
};

std::string certificateRefused(const CallFailure& failure, const Context& c) {
    const std::string& host = c.address.host;
    const halvo::net::PeerCertificate* peer =
        c.last && c.last->tls && c.last->tls->peer ? &*c.last->tls->peer : nullptr;
    const std::string refused = ", so the program refused the connection.";
    switch (failure.certificateError) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "The certificate of " + host +
               (peer ? " expired on " + peer->notAfter : std::string(" has expired")) + refused +
               " The service has to renew it; check this computer's date and time too.";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "The certificate of " + host + " is not valid yet" + refused +
               " Check this computer's date and time.";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "The certificate of " + host + " was issued for " +
               (peer ? joinedNames(peer->names) : std::string("other names")) + ", not for " +
               host + refused + " Check the host name in the URL.";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "The certificate of " + host + " was issued by " +
               (peer ? peer->issuer : std::string("an issuer")) +
               ", which this computer does not trust" + refused +
               " The service may have left out its intermediate certificate.";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "The certificate of " + host +
               " is self-signed: nothing this computer trusts vouches for it" + refused +
               " Use the service's public address.";
    default:
        return "The certificate of " + host + " was refused: " + failure.certificateErrorText +
               ". Ask the service about its certificate.";
    }
}

std::string timedOut(const CallFailure& failure, const Context& c) {
    const std::string after = failure.limit ? duration(*failure.limit) : std::string("too long");
    const std::string stopped = ", so the call stopped.";
    switch (failure.timedOutStep) {
    case TimedOutStep::Connect:
        return "Connecting to " + c.address.host + " took longer than " + after + stopped +
               " Check the address and your network connection.";
    case TimedOutStep::Handshake:
        return "The secure (TLS) handshake with " + c.address.host + " took longer than " + after +
               stopped + " Check that port " + c.address.port + " speaks https.";
    case TimedOutStep::Head:
        return "The service did not begin its reply within " + after + stopped +
               " Try again later.";
    case TimedOutStep::Body:
        return "The reply came too slowly: too little of it arrived in " + after + stopped +
               " Try again later.";
    case TimedOutStep::Idle:
        return "The service sent nothing for " + after + stopped + " Try again later.";
    case TimedOutStep::None:
        break;
    }
    return "The call took too long and stopped. Try again later.";
}

std::string connectionFailed(const CallFailure& failure, const Context& c) {
    const std::string& host = c.address.host;
    switch (failure.kind) {
    case FailureKind::NameNotFound:
        return "The name " + host +
               " does not resolve: no such host is known. Check the host name in the URL and "
               "your network connection.";
    case FailureKind::Refused:
        return "The connection to " + host + " port " + c.address.port +
               " was refused: nothing answers there. Check the host and the port in the URL.";
    case FailureKind::Unreachable:
        return "There is no route to " + host +
               ": the host or its network cannot be reached. Check your network connection.";
    case FailureKind::ClosedByPeer:
        return "The service closed the connection before its reply was complete. Try again "
               "later.";
    default:
        return "The connection to " + host + " failed with socket error " +
               std::to_string(failure.socketError) + ". Check your network connection.";
    }
}

std::string tlsFailed(const CallFailure& failure, const Context& c) {
    if (!failure.protocol.empty()) {
        return c.address.host + " speaks only " + failure.protocol +
               ", too old a protocol to be safe (the program needs TLS 1.2 or newer), so the "
               "program refused the connection. The service has to update its server.";
    }
    return "The secure (TLS) connection to " + c.address.host + " failed: " + failure.detail +
           ". Check that port " + c.address.port + " speaks https.";
}

std::string urlRefused(const CallFailure& failure) {
    const bool redirected = failure.step == "redirect";
    if (failure.kind == FailureKind::UnsupportedScheme) {
        return redirected ? "The service redirected the call to a \"" + failure.detail +
                                "\" address, which the program does not follow."
                          : "The program cannot call \"" + failure.detail +
                                "\" addresses. Use an https:// URL.";
    }
    return redirected ? "The service redirected the call to an address that cannot be read (" +
                            failure.detail + ")."
                      : "The URL cannot be read: " + failure.detail + ". Check what you typed.";
}

std::string replyRefused(const CallFailure& failure) {
    switch (failure.kind) {
    case FailureKind::HeadersTooLarge:
        return "The reply's headers were larger than 1 MiB, more than the program accepts, so "
               "the call stopped.";
    case FailureKind::MalformedReply:
        return "The reply is not valid HTTP (" + failure.detail +
               "), so the call stopped. Check that the URL names a web service.";
    case FailureKind::ReplyTooLarge:
        return "The reply was larger than " + halvo::net::withThousands(failure.limitBytes) +
               " bytes, the memory this computer can spare, so the call stopped. Close other "
               "programs, then try again.";
    case FailureKind::OutOfMemory:
        return "The computer ran out of memory while reading the reply. Close other programs, "
               "then try again.";
    default:
        return "The call failed: " + failure.detail + ".";
    }
}

std::string failed(const CallFailure& failure, const Context& c) {
    switch (failure.kind) {
    case FailureKind::InvalidUrl:
    case FailureKind::UnsupportedScheme:
        return urlRefused(failure);
    case FailureKind::InsecureRedirect:
        return "The service redirected the call from https to http (" + failure.detail +
               "), where the token would travel unprotected, so the call stopped. Use the "
               "service's https address.";
    case FailureKind::RedirectLoop:
        return "The service redirected the call " + std::to_string(c.report->requests.size()) +
               " times without answering it, so the call stopped. Check the URL.";
    case FailureKind::NameNotFound:
    case FailureKind::Refused:
    case FailureKind::Unreachable:
    case FailureKind::Socket:
    case FailureKind::ClosedByPeer:
        return connectionFailed(failure, c);
    case FailureKind::TimedOut:
        return timedOut(failure, c);
    case FailureKind::CertificateRefused:
        return certificateRefused(failure, c);
    case FailureKind::Tls:
        return tlsFailed(failure, c);
    case FailureKind::Cancelled:
        return "You cancelled the call.";
    default:
        return replyRefused(failure);
    }
}

std::string answered200(const CallOutcome& outcome, const Context& c) {
    const std::string answered = "The service answered " + statusText(c.last, 200);
    const std::string bytes =
        c.last ? " with " + halvo::net::withThousands(c.last->bodyBytes) + " bytes" : "";
    const ReplyVerdict& verdict = outcome.verdict;
    switch (verdict.kind) {
    case ReplyVerdict::Kind::Json:
        return "The call worked: the service answered " + statusText(c.last, 200) + bytes +
               " of JSON.";
    case ReplyVerdict::Kind::NotObject:
        return answered + ", but the reply is JSON that is not an object, so there are no rates "
                          "to show. Check the API chosen.";
    case ReplyVerdict::Kind::NotJson: {
        std::string text = answered + ", but the reply is not JSON";
        if (verdict.position) {
            text += *verdict.position == 0
                        ? ": reading stopped at its first byte"
                        : ": reading stopped after " +
                              halvo::net::withThousands(*verdict.position) + " bytes";
            if (!verdict.detail.empty()) {
                text += " (" + verdict.detail + ")";
            }
        }
        return text + ". Check the API chosen and the URL.";
    }
    case ReplyVerdict::Kind::TooLarge:
        return answered + bytes + ", too large to show." +
               (verdict.detail.empty() ? "" : " " + verdict.detail);
    case ReplyVerdict::Kind::NotChecked:
        break;
    }
    return answered + bytes + ".";
}

std::string answered(const CallOutcome& outcome, const Context& c, int status) {
    const std::string code = statusText(c.last, status);
    if (status == 200) {
        return answered200(outcome, c);
    }
    if (status == 401 || status == 403) {
        return "The service refused the token (" + code +
               "). Check the token you typed, or whether your plan covers this API.";
    }
    if (status == 404) {
        return "The address is wrong: the service has nothing there (" + code +
               "). Check the API chosen and the URL.";
    }
    const std::string wait =
        outcome.retryAfter ? "Wait " + seconds(*outcome.retryAfter) : std::string("Wait a while");
    if (status == 429) {
        return "Too many calls: the service takes no more for now (" + code + "). " + wait +
               ", then call again.";
    }
    if (status / 100 == 5) {
        return "The service failed to answer the call (" + code + "). " +
               (outcome.retryAfter ? wait + ", then try again." : std::string("Try again later."));
    }
    if (status / 100 == 4) {
        return "The service refused the call (" + code + "). Check the URL and the token.";
    }
    if (status / 100 == 2) {
        return "The service answered " + code +
               " rather than 200 OK, so there is no reply to show. Check the API chosen.";
    }
    return "The service answered " + code + ", not a reply to show. Check the URL.";
}

} // namespace

std::string diagnose(const CallOutcome& outcome) {
    if (outcome.stopped) {
        return "You cancelled the call.";
    }
    if (!outcome.report) {
        return "No call was made yet.";
    }
    Context c;
    c.report = outcome.report;
    if (!outcome.report->requests.empty()) {
        c.last = &outcome.report->requests.back();
        c.address = addressOf(c.last->url);
    }
    if (outcome.report->failure.kind != FailureKind::None) {
        return failed(outcome.report->failure, c);
    }
    const int status = outcome.status != 0 ? outcome.status : (c.last ? c.last->status : 0);
    if (status == 0) {
        return "The call got no reply.";
    }
    return answered(outcome, c, status);
}

} // namespace halvo::app

#include "http_client.h"

#include "cookie_jar.h"
#include "halvo/memory/memory_budget.h"
#include "request_url.h"
#include "request_writer.h"
#include "transport.h"

#include <openssl/x509.h>

namespace halvo::net {
namespace {

// The 15th redirect reply ends the GET as the final reply.
constexpr int kRedirectLimit = 15;

bool isRedirect(const RawReply& reply) {
    const bool redirectStatus = reply.status / 100 == 3 && reply.status != 304;
    return redirectStatus || (reply.location.has_value() && reply.status != 201);
}

// The final reply, taken as the GET's result; a redirect's body is discarded.
HttpOutcome accepted(RawReply& reply, int redirects, bool keepBody, CallReport report) {
    HttpOutcome outcome;
    outcome.report = std::move(report);
    outcome.status = reply.status;
    outcome.statusLine = std::move(reply.statusLine);
    outcome.contentType = std::move(reply.contentType);
    if (keepBody) {
        outcome.body = std::move(reply.body);
    }
    outcome.redirects = redirects;
    return outcome;
}

// Splits a head at its line ends, and only there: the status line, then every header line.
void keepHead(RequestReport& request, std::string_view head) {
    std::size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        if (end == at) {
            break; // the empty line that ends the head
        }
        const std::string_view line = head.substr(at, end - at);
        if (first) {
            request.statusLine = line;
            first = false;
        } else {
            request.headerLines.emplace_back(line);
        }
        at = end + 2;
    }
}

// The limits a time-out can be, kept from the call's options (the transport keeps them all).
struct Limits {
    explicit Limits(const CallOptions& options)
        : connect(options.connectTimeout), idle(options.idleTimeout), head(options.headTimeout),
          bodyFloorWindow(options.bodyFloorWindow) {}

    std::optional<Milliseconds> of(TimedOutStep step) const {
        switch (step) {
        case TimedOutStep::Connect:
        case TimedOutStep::Handshake:
            return connect; // one deadline for both
        case TimedOutStep::Head:
            return head;
        case TimedOutStep::Body:
            return bodyFloorWindow;
        case TimedOutStep::Idle:
            return idle;
        case TimedOutStep::None:
            break;
        }
        return std::nullopt;
    }

    std::chrono::milliseconds connect;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds head;
    std::chrono::milliseconds bodyFloorWindow;
};

// The facts of a failure: the error's own, and those only the transport saw (which limit
// was running, the certificate check's verdict, the protocol version) where they explain it.
CallFailure failureOf(const NetError& error, const FailureFacts& facts, const Limits& limits,
                      std::uint64_t bodyLimit) {
    CallFailure failure;
    failure.kind = failureKind(error);
    if (failure.kind == FailureKind::None) {
        return failure;
    }
    failure.step = stepName(error.step);
    failure.socketError = error.socketError;
    failure.detail = error.detail;
    if (failure.kind == FailureKind::TimedOut) {
        failure.timedOutStep = facts.armed;
        failure.limit = limits.of(facts.armed);
    } else if (failure.kind == FailureKind::ReplyTooLarge) {
        failure.limitBytes = bodyLimit;
    } else if (failure.kind == FailureKind::Tls) {
        failure.protocol = facts.protocol;
        if (facts.certificateError != X509_V_OK) {
            failure.kind = FailureKind::CertificateRefused;
            failure.certificateError = facts.certificateError;
            failure.certificateErrorText = X509_verify_cert_error_string(facts.certificateError);
        }
    }
    return failure;
}

// The reply met at the redirect limit ends the call as its result, as it always has; the
// report says why.
HttpOutcome endOfRedirects(RawReply& reply, int redirects, CallReport report) {
    report.failure.kind = FailureKind::RedirectLoop;
    report.failure.step = stepName(NetStep::Redirect);
    return accepted(reply, redirects, false, std::move(report));
}

HttpOutcome failed(NetError error, int redirects, CallReport report = {}) {
    HttpOutcome outcome;
    outcome.report = std::move(report);
    outcome.error = std::move(error);
    outcome.redirects = redirects;
    return outcome;
}

} // namespace

void keepReplyBody(RequestReport& request, std::string_view body) {
    request.bodyCut = body.size() > kKeptBodyLimit;
    request.body = body.substr(0, kKeptBodyLimit);
}

struct HttpClient::Impl {
    explicit Impl(CallOptions options)
        : progress(options.progress), bodyLimit(options.bodyLimit), limits(options),
          transport(std::move(options)) {}

    std::function<void(const CallProgress&)> progress;
    std::optional<std::uint64_t> bodyLimit;
    Limits limits;
    Transport transport;
    CookieJar cookies;
    CallReport report;
    std::string token; // as the first request carried it, kept out of the report
    std::chrono::steady_clock::time_point callStarted;

    // Files the transport's account of the request just made, with the bytes it wrote (none
    // when it never got a connection) and the head of its reply, if one came whole.
    void record(const RequestUrl& url, int status, std::optional<NetStep> failedAt,
                std::string requestBytes = {}, const RawReply* reply = nullptr) {
        RequestReport request = transport.report();
        request.start = std::chrono::duration_cast<Milliseconds>(transport.started() - callStarted);
        request.url = maskedUrl(url.text(), token);
        request.status = status;
        if (failedAt) {
            request.failedStep = std::string(stepName(*failedAt));
        }
        request.requestBytes = std::move(requestBytes);
        if (reply) {
            keepHead(request, reply->head);
        }
        report.requests.push_back(std::move(request));
    }
};

HttpClient::HttpClient(CallOptions options) : FImpl(std::make_unique<Impl>(std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::get(std::string_view urlText) {
    Impl& d = *FImpl;
    d.report = {};
    d.callStarted = std::chrono::steady_clock::now();
    NetError error;
    std::optional<RequestUrl> url = parseRequestUrl(urlText, error);
    if (!url) {
        d.report.failure = failureOf(error, FailureFacts{}, d.limits, 0);
        return failed(std::move(error), 0, std::move(d.report));
    }
    d.token = tokenOf(url->text());
    // What can be spared now holds for the whole call: a redirect is no reason to ask again.
    const std::uint64_t bodyLimit = d.bodyLimit ? *d.bodyLimit : halvo::memory::replyByteLimit();
    int redirects = 0;
    const auto fail = [&](NetError failure) {
        d.report.failure = failureOf(failure, d.transport.failureFacts(), d.limits, bodyLimit);
        return failed(std::move(failure), redirects, std::move(d.report));
    };
    const auto tell = [&](CallProgress::Step step, std::uint64_t received = 0,
                          std::optional<std::uint64_t> expected = std::nullopt) {
        if (d.progress) {
            d.progress(CallProgress{step, redirects, received, expected});
        }
    };
    const BodyRead bodyRead = [&](std::uint64_t stored, std::optional<std::uint64_t> length) {
        tell(CallProgress::Step::Receiving, stored, length);
    };
    for (;;) {
        tell(CallProgress::Step::Connecting);
        if (auto failure = d.transport.open(*url)) {
            d.record(*url, 0, failure->step);
            return fail(std::move(*failure));
        }
        std::string request = buildRequest(*url, d.cookies.cookieHeader(*url));
        if (auto failure = d.transport.send(request)) {
            d.record(*url, 0, failure->step, std::move(request));
            return fail(std::move(*failure));
        }
        tell(CallProgress::Step::Waiting);
        RawReply reply;
        if (auto failure = d.transport.receive(reply, bodyLimit, d.progress ? bodyRead : nullptr)) {
            d.record(*url, 0, failure->step, std::move(request), &reply);
            return fail(std::move(*failure));
        }
        d.record(*url, reply.status, std::nullopt, std::move(request), &reply);
        // Only an accepted 2xx has its body as the call's result; any other is the report's.
        if (reply.status / 100 != 2 || isRedirect(reply)) {
            keepReplyBody(d.report.requests.back(), reply.body);
        }
        // Each request gets its own connection; the next one opens anew.
        d.transport.close();
        for (const std::string& setCookie : reply.setCookies) {
            d.cookies.store(setCookie, *url);
        }

        if (isRedirect(reply) && reply.location) {
            ++redirects;
            if (redirects >= kRedirectLimit) {
                return endOfRedirects(reply, redirects, std::move(d.report));
            }
            std::optional<RequestUrl> next = resolveLocation(*url, *reply.location, error, d.token);
            if (!next) {
                return fail(std::move(error));
            }
            if (url->secure && !next->secure) {
                // Shown as the report shows URLs: a location may carry the token elsewhere.
                return fail(NetError{NetErrorKind::InsecureRedirect, NetStep::Redirect, 0,
                                     maskedUrl(next->text(), d.token)});
            }
            url = std::move(next);
            continue;
        }
        if (reply.status / 100 == 2) {
            return accepted(reply, redirects, true, std::move(d.report));
        }
        // 1xx other than 100, 304, 4xx, 5xx, and a redirect status with nowhere to go.
        return fail(NetError{NetErrorKind::HttpStatus, NetStep::Read, 0, reply.statusLine});
    }
}

} // namespace halvo::net

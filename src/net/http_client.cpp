#include "net/http_client.h"

#include "net/cookie_jar.h"
#include "net/request_url.h"
#include "net/request_writer.h"
#include "net/transport.h"

namespace halvo::net {
namespace {

// The 15th redirect reply ends the GET as the final reply.
constexpr int redirectLimit = 15;

bool isRedirect(const RawReply& reply) {
    const bool redirectStatus = reply.status / 100 == 3 && reply.status != 304;
    return redirectStatus || (reply.location.has_value() && reply.status != 201);
}

// The final reply, taken as the GET's result; a redirect's body is discarded.
HttpOutcome accepted(RawReply& reply, int redirects, bool keepBody) {
    HttpOutcome outcome;
    outcome.status = reply.status;
    outcome.statusLine = std::move(reply.statusLine);
    outcome.contentType = std::move(reply.contentType);
    if (keepBody) {
        outcome.body = std::move(reply.body);
    }
    outcome.redirects = redirects;
    return outcome;
}

HttpOutcome failed(NetError error, int redirects) {
    HttpOutcome outcome;
    outcome.error = std::move(error);
    outcome.redirects = redirects;
    return outcome;
}

} // namespace

struct HttpClient::Impl {
    explicit Impl(CallOptions options) : transport(std::move(options)) {}

    Transport transport;
    CookieJar cookies;
};

HttpClient::HttpClient(CallOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::get(std::string_view urlText) {
    NetError error;
    std::optional<RequestUrl> url = parseRequestUrl(urlText, error);
    if (!url) {
        return failed(std::move(error), 0);
    }
    int redirects = 0;
    for (;;) {
        if (auto failure = impl_->transport.open(*url)) {
            return failed(std::move(*failure), redirects);
        }
        if (auto failure =
                impl_->transport.send(buildRequest(*url, impl_->cookies.cookieHeader(*url)))) {
            return failed(std::move(*failure), redirects);
        }
        RawReply reply;
        if (auto failure = impl_->transport.receive(reply)) {
            return failed(std::move(*failure), redirects);
        }
        // Each request gets its own connection; the next one opens anew.
        impl_->transport.close();
        for (const std::string& setCookie : reply.setCookies) {
            impl_->cookies.store(setCookie, *url);
        }

        if (isRedirect(reply) && reply.location) {
            ++redirects;
            if (redirects >= redirectLimit) {
                return accepted(reply, redirects, false);
            }
            std::optional<RequestUrl> next = resolveLocation(*url, *reply.location, error);
            if (!next) {
                return failed(std::move(error), redirects);
            }
            if (url->secure && !next->secure) {
                return failed(
                    NetError{NetErrorKind::InsecureRedirect, NetStep::Redirect, 0, next->text()},
                    redirects);
            }
            url = std::move(next);
            continue;
        }
        if (reply.status / 100 == 2) {
            return accepted(reply, redirects, true);
        }
        // 1xx other than 100, 304, 4xx, 5xx, and a redirect status with nowhere to go.
        return failed(NetError{NetErrorKind::HttpStatus, NetStep::Read, 0, reply.statusLine},
                      redirects);
    }
}

} // namespace halvo::net

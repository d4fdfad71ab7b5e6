#include "halvo/net/web_client.h"

#include "body_decoder.h"
#include "halvo/text/trim.h"
#include "halvo/text/utf.h"
#include "http_client.h"
#include "net_error.h"

#include <boost/beast/version.hpp>

#include <openssl/crypto.h>

#include <exception>
#include <new>

namespace halvo::net {
namespace {

WebApiResult failure(std::string_view message, int status) {
    WebApiResult result;
    result.status = status;
    result.body = halvo::text::repairedUtf8(errorText(message, status));
    return result;
}

// A refused status names the reply's own status line, which is bytes of the server's, not
// UTF-8: read byte per character, as the status label shows a status line.
WebApiResult failure(const NetError& error) {
    if (error.kind != NetErrorKind::HttpStatus) {
        return failure(errorMessage(error), 0);
    }
    WebApiResult result;
    result.status = 0;
    result.body = halvo::text::latin1ToUtf8(errorText(errorMessage(error), 0));
    return result;
}

} // namespace

void CallCancel::cancel() {
    const std::lock_guard lock(FMutex);
    if (FCancelled.exchange(true)) {
        return;
    }
    if (FStop) {
        FStop();
    }
}

bool CallCancel::cancelled() const {
    return FCancelled.load();
}

void CallCancel::attach(std::function<void()> stop) {
    const std::lock_guard lock(FMutex);
    FStop = std::move(stop);
    if (FCancelled.load() && FStop) {
        FStop();
    }
}

void CallCancel::detach() {
    const std::lock_guard lock(FMutex);
    FStop = nullptr;
}

WebApiResult callWebApi(std::string_view urlUtf8, const CallOptions& options) {
    try {
        HttpClient client(options);
        HttpOutcome outcome = client.get(halvo::text::trimControls(urlUtf8));
        if (outcome.error) {
            WebApiResult result = failure(*outcome.error);
            result.cancelled = outcome.error->kind == NetErrorKind::Cancelled;
            result.report = std::move(outcome.report);
            return result;
        }
        if (outcome.status != 200) {
            WebApiResult result = failure(std::to_string(outcome.status), outcome.status);
            if (!outcome.body.empty() && !outcome.report.requests.empty()) {
                // A 2xx other than 200 is refused, its body with it: only the report keeps it.
                keepReplyBody(outcome.report.requests.back(), outcome.body);
            }
            result.report = std::move(outcome.report);
            return result;
        }
        WebApiResult result;
        result.report = std::move(outcome.report);
        result.status = outcome.status;
        result.statusLine = std::move(outcome.statusLine);
        result.body = decodeBody(std::move(outcome.body), outcome.contentType, result.receivedBody);
        return result;
    } catch (const std::bad_alloc&) {
        // Most likely the reply's own growth, outside the body's bound (a decoded text, say);
        // what it took is freed by now, so the text can still be made.
        WebApiResult result = failure(NetError{NetErrorKind::OutOfMemory, NetStep::Read, 0, {}});
        result.report.failure.kind = FailureKind::OutOfMemory;
        result.report.failure.step = stepName(NetStep::Read);
        return result;
    } catch (const std::exception& e) {
        // The boundary of the request: whatever went wrong inside becomes the error text.
        WebApiResult result = failure(e.what(), 0);
        result.report.failure.kind = FailureKind::Other;
        result.report.failure.detail = e.what();
        return result;
    }
}

std::string versionText() {
    return "Boost.Beast " + std::to_string(BOOST_BEAST_VERSION) + " / " +
           OpenSSL_version(OPENSSL_VERSION);
}

} // namespace halvo::net

// One GET as the rates service client performs it: the request, up to 14 redirects with the
// call's cookies, and the classification of the final reply. The structured layer under
// callWebApi, for callers and tests that want the failing step and kind rather than text.
//
// Error contract: get() does not throw for any failure of the request; the failure is in
// HttpOutcome::error. Only allocation failures, and what CallOptions::progress throws, may
// throw.
#pragma once

#include "halvo/net/call_report.h"
#include "halvo/net/web_client.h"
#include "net_error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::net {

struct HttpOutcome {
    std::optional<NetError> error; // set when the client failed (HTTP error statuses included)
    int status = 0;          // the accepted final reply's code (2xx, or 3xx at the 15th redirect)
    std::string statusLine;  // of the accepted final reply
    std::string contentType; // of the accepted final reply
    std::string body;        // raw bytes of an accepted 2xx reply; empty for a redirect
    int redirects = 0;       // redirect replies met
    CallReport report;       // every request made, the failed one included
};

// Keeps the first kKeptBodyLimit bytes of a reply body that is not the call's result.
void keepReplyBody(RequestReport& request, std::string_view body);

class HttpClient {
public:
    explicit HttpClient(CallOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GETs an absolute http or https URL (already trimmed).
    HttpOutcome get(std::string_view url);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace halvo::net

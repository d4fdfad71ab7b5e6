// The rates service client: one HTTP(S) GET of a typed URL, with the program's fixed request
// headers, redirects, an in-call cookie jar and peer-verified TLS, turned into the body text
// (or the user-visible error text) and the status code that the window shows.
//
// Error contract: callWebApi never throws for a failed request; every failure of the request
// is reported through WebApiResult (status 0 or the reply's 2xx/3xx code, body = error text).
// Only std::bad_alloc-like failures outside the request itself may escape.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace halvo::net {

struct CallOptions {
    std::string caFile;                              // extra trusted CA (PEM) for tests; the program passes none
    std::chrono::milliseconds connectTimeout{30000}; // TCP + TLS
    std::chrono::milliseconds idleTimeout{60000};    // no data at all while reading
};

struct WebApiResult {
    std::u16string body;    // reply text when status == 200, otherwise "Error on request: <msg> [ <status> ]"
    int status = 0;         // 200; the final code for 2xx other than 200 and for the 15th redirect; 0 for client failures
    std::string statusLine; // first line of the final reply without line end, exactly as received; empty after any failure
};

// Performs the whole of one call: trims the URL (code points <= U+0020 at both ends), one GET
// with redirects, and maps every failure to the error text. Never throws for a failed request.
WebApiResult callWebApi(std::string_view urlUtf8, const CallOptions& options = {});

// Version text of the HTTP stack actually in use, e.g. "Boost.Beast 345 / OpenSSL 3.0.x ...".
std::string versionText();

} // namespace halvo::net

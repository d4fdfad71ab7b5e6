// The cookies of one call: what the replies of a call set is sent on its later requests where
// the RFC 6265 rules for domain, path, Secure and expiry allow. Nothing outlives the call.
//
// Not implemented: the public-suffix check (a Domain attribute of "com" is taken as given),
// SameSite and the cookie prefixes of later drafts; a call only talks to hosts it is sent to.
//
// Error contract: never throws except on allocation failure; a Set-Cookie value that does not
// parse is ignored, as RFC 6265 asks.
#pragma once

#include "request_url.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::net {

class CookieJar {
public:
    // Takes one Set-Cookie header value received in the reply to a request of `origin`.
    void store(std::string_view setCookie, const RequestUrl& origin);

    // The Cookie header value for a request of `destination`, e.g. "a=1; b=2"; empty if none.
    std::string cookieHeader(const RequestUrl& destination) const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case, no leading dot
        std::string path;
        bool hostOnly = true;
        bool secure = false;
        std::chrono::system_clock::time_point expires =
            std::chrono::system_clock::time_point::max();
        std::uint64_t created = 0; // order of creation, for the order of the header
    };

    std::vector<Cookie> FCookies;
    std::uint64_t FNextCreated = 0;
};

} // namespace halvo::net

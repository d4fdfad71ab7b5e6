// The bytes of one GET request exactly as the rates service client sends them: the request
// line, the program's fixed headers in their fixed order, an optional Cookie header, and the
// empty line. No body.
//
// Error contract: never throws except on allocation failure. The URL's target and host are
// already escaped by RequestUrl, so nothing typed can end a line early.
#pragma once

#include "request_url.h"

#include <string>
#include <string_view>

namespace halvo::net {

// cookieHeader is the value of the Cookie header; empty leaves the header out.
std::string buildRequest(const RequestUrl& url, std::string_view cookieHeader = {});

} // namespace halvo::net

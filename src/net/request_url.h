// The URL of one request as the client uses it: scheme, host, port and the request target,
// taken from text the user typed (or a server's Location) without letting that text break the
// request line or inject a header.
//
// Error contract: parsing never throws except on allocation failure; a URL that cannot be used
// gives std::nullopt and fills the NetError (InvalidUrl or UnsupportedScheme).
#pragma once

#include "net_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::net {

struct RequestUrl {
    bool secure = false;  // https
    std::string host;     // as written, for the Host header; an IPv6 literal keeps its brackets
    std::string hostName; // percent-decoded, for resolving and certificate checks; no brackets
    bool hostIsAddress = false; // an IPv4 or IPv6 literal
    std::uint16_t port = 0;     // explicit, or 80 / 443 by scheme
    std::string target;         // path and query as sent on the request line, starting with "/"

    std::string_view scheme() const { return secure ? "https" : "http"; }
    std::string_view path() const; // the target up to its query
    std::string text() const;      // the absolute URL, with the port always written
};

// Whether a '#' starts a fragment (kept as it is) or is a character of the text (escaped).
enum class HashSign { Keep, Escape };

// Percent-encodes (as UTF-8 bytes) every character that cannot stand in an HTTP request
// target: controls, space, DEL, '"' '<' '>' '\' '^' '`' '{' '|' '}' and non-ASCII, and '#'
// when asked. Everything else, an existing percent sign included, stays exactly as it was.
std::string escapeForTarget(std::string_view text, HashSign hash = HashSign::Keep);

// Parses an absolute http or https URL as the user typed it. A '#' is sent as "%23": the URL is
// the endpoint followed by the user's token, and every character of the token reaches the
// service. An error that quotes the URL masks the token as the call report does (maskedUrl).
std::optional<RequestUrl> parseRequestUrl(std::string_view url, NetError& error);

// Resolves a Location header value (absolute or relative, RFC 3986) against the current URL.
// The result may have any scheme the parse accepts; whether to follow it is the caller's rule.
// An error that quotes the location masks it as maskedUrl(location, secret) does.
std::optional<RequestUrl> resolveLocation(const RequestUrl& base, std::string_view location,
                                          NetError& error, std::string_view secret = {});

} // namespace halvo::net

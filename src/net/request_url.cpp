#include "request_url.h"

#include "halvo/net/call_report.h"
#include "halvo/text/ascii.h"

#include <boost/url/authority_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <charconv>

namespace halvo::net {
namespace {

bool mustEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) {
        return true;
    }
    constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
    return kUnsafe.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return alpha;
    }
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::optional<RequestUrl> fail(NetError& error, NetErrorKind kind, NetStep step,
                               std::string detail) {
    error = NetError{kind, step, 0, std::move(detail)};
    return std::nullopt;
}

std::optional<std::uint16_t> parsePort(std::string_view text, bool secure) {
    if (text.empty()) {
        return static_cast<std::uint16_t>(secure ? 443 : 80);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The scheme before the first ':', in lower case; empty when the text starts with none.
std::string schemeOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(text[i], i == 0)) {
            return {};
        }
        scheme += text::asciiLower(text[i]);
    }
    return scheme;
}

// A typed URL is the endpoint followed by the token the user typed: a '#' in its path or query
// is part of the token, and cutting there would send a shorter token than the one typed, so it
// is sent as "%23". A Location is a server's URL, whose fragment is never sent (RFC 9110,
// 10.2.2); so is a fragment right after a typed host. The escaped text, where one is made, is
// kept in storage.
std::string_view targetToSend(std::string_view target, bool typed, std::string& storage) {
    if (typed && !target.empty() && target.front() != '#') {
        storage = escapeForTarget(target, HashSign::Escape);
        return storage;
    }
    return target.substr(0, target.find('#'));
}

// Takes the host of the authority into result; what is wrong with it, or nullptr when nothing.
const char* takeHost(const boost::urls::authority_view& authority, RequestUrl& result) {
    switch (authority.host_type()) {
    case boost::urls::host_type::ipv4:
        result.hostIsAddress = true;
        result.hostName = authority.host_ipv4_address().to_string();
        break;
    case boost::urls::host_type::ipv6:
        result.hostIsAddress = true;
        result.hostName = authority.host_ipv6_address().to_string();
        break;
    case boost::urls::host_type::name:
        result.hostName = authority.host_name();
        break;
    default:
        return "unsupported host";
    }
    const bool badName = std::any_of(result.hostName.begin(), result.hostName.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    if (result.hostName.empty() || badName) {
        return "no host";
    }
    result.host = std::string(authority.encoded_host());
    return nullptr;
}

std::optional<RequestUrl> parseAt(std::string_view url, NetStep step, NetError& error,
                                  std::string_view secret) {
    const bool typed = step == NetStep::Url;
    const std::string escaped = escapeForTarget(url);
    // Errors are shown, the token must not be: they quote the URL masked. A typed '#' is part
    // of the token (see targetToSend), so it is quoted as it would be sent, inside the masked
    // value.
    const std::string quoted = typed ? maskedUrl(escapeForTarget(url, HashSign::Escape), secret)
                                     : maskedUrl(escaped, secret);
    const auto invalid = [&](std::string_view problem) {
        return fail(error, NetErrorKind::InvalidUrl, step,
                    std::string(problem) + " in \"" + quoted + "\"");
    };
    std::string_view rest = escaped;

    const std::string scheme = schemeOf(rest);
    if (scheme.empty()) {
        return invalid("no scheme");
    }
    if (scheme != "http" && scheme != "https") {
        return fail(error, NetErrorKind::UnsupportedScheme, step, scheme);
    }
    rest.remove_prefix(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") {
        return invalid("no host");
    }
    rest.remove_prefix(2);

    const std::size_t authorityEnd = std::min({rest.find('/'), rest.find('?'), rest.find('#')});
    const std::string_view authorityText = rest.substr(0, authorityEnd);
    std::string typedTarget;
    const std::string_view target = targetToSend(
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd),
        typed, typedTarget);

    RequestUrl result;
    result.secure = scheme == "https";
    const auto authority = boost::urls::parse_authority(authorityText);
    if (!authority) {
        return invalid("bad host or port");
    }
    const auto port = parsePort(authority->port(), result.secure);
    if (!port) {
        return invalid("bad port");
    }
    result.port = *port;
    if (const char* problem = takeHost(*authority, result)) {
        return invalid(problem);
    }
    // Built in place: for "/" + target GCC 12 at -O3 warns of an overlapping copy (-Wrestrict).
    if (target.empty() || target.front() != '/') {
        result.target.push_back('/');
    }
    result.target += target;
    return result;
}

} // namespace

std::string_view RequestUrl::path() const {
    const std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string RequestUrl::text() const {
    return std::string(scheme()) + "://" + host + ":" + std::to_string(port) + target;
}

std::string escapeForTarget(std::string_view text, HashSign hash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustEscape(c) || (ch == '#' && hash == HashSign::Escape)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<RequestUrl> parseRequestUrl(std::string_view url, NetError& error) {
    return parseAt(url, NetStep::Url, error, tokenOf(escapeForTarget(url, HashSign::Escape)));
}

std::optional<RequestUrl> resolveLocation(const RequestUrl& base, std::string_view location,
                                          NetError& error, std::string_view secret) {
    const std::string escaped = escapeForTarget(location);
    const auto reference = boost::urls::parse_uri_reference(escaped);
    if (!reference) {
        return fail(error, NetErrorKind::InvalidUrl, NetStep::Redirect, maskedUrl(escaped, secret));
    }
    if (reference->has_scheme()) {
        return parseAt(escaped, NetStep::Redirect, error, secret);
    }
    const std::string baseText = base.text();
    const auto baseUrl = boost::urls::parse_uri(baseText);
    boost::urls::url resolved;
    if (!baseUrl || !boost::urls::resolve(*baseUrl, *reference, resolved)) {
        return fail(error, NetErrorKind::InvalidUrl, NetStep::Redirect, maskedUrl(escaped, secret));
    }
    return parseAt(resolved.buffer(), NetStep::Redirect, error, secret);
}

} // namespace halvo::net

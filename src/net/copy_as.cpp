#include "halvo/net/copy_as.h"

#include "halvo/text/ascii.h"
#include "http_token.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace halvo::net {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

struct Header {
    std::string_view name;
    std::string_view value; // without its optional white space
};

struct Request {
    std::string_view target;
    std::string_view host;
    std::vector<Header> headers; // in order, Host included
};

bool isVisibleAscii(char c) {
    return c > 0x20 && c < 0x7F;
}

// Neither shell can hand a NUL to a program, and a lone CR or LF would be a line end of its own
// on the wire: a request holding one cannot be sent again as it was.
bool isSendableValue(std::string_view value) {
    return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// The target goes into a URL as it is: curl's URL parser (and .NET's) refuses a space, a
// control or a byte above 0x7E there, and takes a '#' for a fragment, which is never sent.
bool isSendableTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') {
        return false;
    }
    for (const char c : target) {
        if (!isVisibleAscii(c) || c == '#') {
            return false;
        }
    }
    return true;
}

// An authority that cannot become anything else inside a URL: no user info ('@'), no path,
// query or fragment, no backslash (which URL parsers read as '/').
bool isSendableHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("-._~%!$&'()*+,;=:[]").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::optional<Header> headerOf(std::string_view line) {
    const std::optional<HeaderField> field = headerField(line);
    if (!field || !isSendableValue(field->value)) {
        return std::nullopt;
    }
    return Header{field->name, field->value};
}

// "GET <target> HTTP/1.1", header lines, the empty line, and nothing after it.
std::optional<Request> parseRequest(std::string_view bytes) {
    constexpr std::string_view kMethod = "GET ";
    constexpr std::string_view kVersion = " HTTP/1.1";
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos || headEnd + 4 != bytes.size()) {
        return std::nullopt;
    }
    std::string_view rest = bytes.substr(0, headEnd + 2);
    const std::size_t lineEnd = rest.find(kLineEnd);
    const std::string_view requestLine = rest.substr(0, lineEnd);
    if (requestLine.substr(0, kMethod.size()) != kMethod || requestLine.size() < 13 ||
        requestLine.substr(requestLine.size() - kVersion.size()) != kVersion) {
        return std::nullopt;
    }
    Request request;
    request.target =
        requestLine.substr(kMethod.size(), requestLine.size() - kMethod.size() - kVersion.size());
    if (!isSendableTarget(request.target)) {
        return std::nullopt;
    }
    rest.remove_prefix(lineEnd + kLineEnd.size());
    bool hostSeen = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find(kLineEnd);
        const std::optional<Header> header = headerOf(rest.substr(0, end));
        if (!header) {
            return std::nullopt;
        }
        if (text::equalsIgnoringAsciiCase(header->name, "Host")) {
            if (hostSeen || !isSendableHost(header->value)) {
                return std::nullopt;
            }
            hostSeen = true;
            request.host = header->value;
        }
        request.headers.push_back(*header);
        rest.remove_prefix(end + kLineEnd.size());
    }
    return hostSeen ? std::optional(std::move(request)) : std::nullopt;
}

std::string hexByte(unsigned char byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

bool isPlain(char c) {
    return c >= 0x20 && c < 0x7F;
}

// One word for a POSIX shell: runs of printable ASCII in single quotes (a quote as '\''), and
// runs of every other byte as bash's $'\xHH', each run closed before the next begins, so that
// no hex digit can follow an escape inside one.
std::string shellWord(std::string_view bytes) {
    if (bytes.empty()) {
        return "''";
    }
    std::string word;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const bool plain = isPlain(bytes[at]);
        std::size_t end = at;
        while (end < bytes.size() && isPlain(bytes[end]) == plain) {
            ++end;
        }
        word += plain ? "'" : "$'";
        for (const char c : bytes.substr(at, end - at)) {
            if (!plain) {
                word += "\\x" + hexByte(static_cast<unsigned char>(c));
            } else {
                word += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
        }
        word += "'";
        at = end;
    }
    return word;
}

// A PowerShell expression of the same characters, a byte above 0x7E standing for the
// character of its number: printable ASCII in single quotes (a quote as ''), every other byte
// as [char]0xHH, joined by +. The left and right single quotation marks, which PowerShell also
// takes for quotes, are never written as themselves.
std::string powerShellString(std::string_view bytes) {
    if (bytes.empty()) {
        return "''";
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (!isPlain(bytes[at])) {
            parts.push_back("[char]0x" + hexByte(static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        std::string part = "'";
        for (; at < bytes.size() && isPlain(bytes[at]); ++at) {
            part += bytes[at] == '\'' ? std::string("''") : std::string(1, bytes[at]);
        }
        parts.push_back(part + "'");
    }
    if (parts.size() == 1) {
        return parts.front();
    }
    std::string expression = "(" + parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        expression += " + " + parts[i];
    }
    return expression + ")";
}

std::string urlOf(const Request& request, bool https) {
    return std::string(https ? "https://" : "http://") + std::string(request.host) +
           std::string(request.target);
}

bool sends(const Request& request, std::string_view name) {
    for (const Header& header : request.headers) {
        if (text::equalsIgnoringAsciiCase(header.name, name)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string curlCommand(std::string_view requestBytes, bool https) {
    const std::optional<Request> request = parseRequest(requestBytes);
    if (!request) {
        return {};
    }
    std::string command = "curl --http1.1 -sS --path-as-is -g";
    for (const Header& header : request->headers) {
        // "Name:" would tell curl to drop the header; "Name;" is how it sends one empty.
        const std::string argument =
            header.value.empty() ? std::string(header.name) + ";"
                                 : std::string(header.name) + ": " + std::string(header.value);
        command += " -H " + shellWord(argument);
    }
    // curl's own headers that this request does not send (Host it always does).
    for (const std::string_view own : {"User-Agent", "Accept"}) {
        if (!sends(*request, own)) {
            command += " -H " + shellWord(std::string(own) + ":");
        }
    }
    return command + " " + shellWord(urlOf(*request, https));
}

std::string powerShellCommand(std::string_view requestBytes, bool https) {
    const std::optional<Request> request = parseRequest(requestBytes);
    if (!request) {
        return {};
    }
    std::string command =
        "Invoke-WebRequest -UseBasicParsing -Uri " + powerShellString(urlOf(*request, https));
    // A hashtable holds a name once: a repeated header goes as one, its values joined as
    // RFC 9110 section 5.3 allows (Cookie's by "; ", as RFC 6265 section 5.4 writes them).
    std::vector<std::pair<std::string_view, std::string>> headers;
    for (const Header& header : request->headers) {
        if (text::equalsIgnoringAsciiCase(header.name, "Host")) {
            continue; // .NET writes it from the URL and refuses one of ours
        }
        if (text::equalsIgnoringAsciiCase(header.name, "User-Agent")) {
            command += " -UserAgent " + powerShellString(header.value);
            continue;
        }
        auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& kept) {
            return text::equalsIgnoringAsciiCase(kept.first, header.name);
        });
        if (same == headers.end()) {
            headers.emplace_back(header.name, std::string(header.value));
        } else {
            same->second += text::equalsIgnoringAsciiCase(header.name, "Cookie") ? "; " : ", ";
            same->second += header.value;
        }
    }
    if (!headers.empty()) {
        command += " -Headers @{";
        for (std::size_t i = 0; i < headers.size(); ++i) {
            command += (i == 0 ? " " : "; ") + powerShellString(headers[i].first) + " = " +
                       powerShellString(headers[i].second);
        }
        command += " }";
    }
    return command;
}

} // namespace halvo::net

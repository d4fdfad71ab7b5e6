#include "halvo/net/call_report.h"

#include "body_decoder.h"
#include "halvo/text/ascii.h"
#include "http_token.h"
#include "net_error.h"

#include <cstdio>

namespace halvo::net {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

struct QueryPart {
    std::size_t begin = std::string_view::npos; // after '?'
    std::size_t end = std::string_view::npos;   // at '#' or the end
};

QueryPart queryOf(std::string_view url) {
    QueryPart part;
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos) {
        return part;
    }
    part.begin = question + 1;
    part.end = std::min(url.find('#', part.begin), url.size());
    return part;
}

bool isTokenName(std::string_view name) {
    return text::lowerAscii(std::string(name)) == "token";
}

// Calls visit(valueBegin, valueEnd) for every "token" parameter of url's query.
template <class Visit> void forEachToken(std::string_view url, Visit&& visit) {
    const QueryPart query = queryOf(url);
    if (query.begin == std::string_view::npos) {
        return;
    }
    std::size_t at = query.begin;
    while (at <= query.end) {
        std::size_t next = url.find('&', at);
        if (next == std::string_view::npos || next > query.end) {
            next = query.end;
        }
        const std::string_view parameter = url.substr(at, next - at);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && isTokenName(parameter.substr(0, equals))) {
            visit(at + equals + 1, next);
        }
        at = next + 1;
    }
}

std::string millis(Milliseconds value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", value.count());
    return text;
}

void addStep(std::string& line, bool& first, std::string_view name,
             const std::optional<Milliseconds>& value) {
    if (!value) {
        return;
    }
    line += first ? "" : ", ";
    line += name;
    line += ' ';
    line += millis(*value);
    first = false;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += text.empty() ? "" : ", ";
        text += part;
    }
    return text;
}

void addTls(std::string& line, const TlsSession& tls) {
    if (!tls.version.empty()) {
        line += "; " + tls.version;
        if (!tls.cipher.empty()) {
            line += ' ' + tls.cipher;
        }
    }
    if (tls.peer) {
        const PeerCertificate& peer = *tls.peer;
        line += "; certificate " + peer.subject + ", issued by " + peer.issuer;
        if (!peer.names.empty()) {
            line += ", names " + joined(peer.names);
        }
        line += ", valid until " + peer.notAfter;
    }
    line += tls.serverNameSent ? "; SNI sent" : "; SNI not sent";
}

// Replaces every occurrence of secret in text from `from` on (npos: none) with the ellipsis.
void maskFrom(std::string& text, std::size_t from, std::string_view secret) {
    if (secret.empty()) {
        return;
    }
    std::size_t at = from;
    while (at != std::string::npos && (at = text.find(secret, at)) != std::string::npos) {
        text.replace(at, secret.size(), kEllipsis);
        at += kEllipsis.size();
    }
}

// The target of a request's first line ("GET <target> HTTP/1.1"); empty when it has none.
std::string_view requestTarget(std::string_view request) {
    const std::string_view line = request.substr(0, request.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last <= first) {
        return {};
    }
    return line.substr(first + 1, last - first - 1);
}

bool isHostLine(std::string_view line) {
    return text::lowerAscii(std::string(line.substr(0, 5))) == "host:";
}

} // namespace

std::string maskedUrl(std::string_view url, std::string_view secret) {
    std::string masked;
    std::size_t copied = 0;
    forEachToken(url, [&](std::size_t begin, std::size_t end) {
        masked.append(url.substr(copied, begin - copied));
        masked.append(kEllipsis);
        copied = end;
    });
    masked.append(url.substr(copied));
    // A redirect may carry the token elsewhere; the authority is left alone, where a short
    // token would only blot out digits of the port.
    const std::size_t scheme = masked.find("://");
    maskFrom(masked, masked.find('/', scheme == std::string::npos ? 0 : scheme + 3), secret);
    return masked;
}

std::string maskedRequest(const CallReport& report, std::size_t index) {
    if (index >= report.requests.size()) {
        return {};
    }
    const std::string secret = tokenOf(requestTarget(report.requests.front().requestBytes));
    const std::string_view bytes = report.requests[index].requestBytes;
    std::string masked;
    masked.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        end = end == std::string_view::npos ? bytes.size() : end + 2;
        std::string line(bytes.substr(at, end - at));
        const std::string_view target = at == 0 ? requestTarget(line) : std::string_view();
        if (!target.empty()) {
            const auto begin = static_cast<std::size_t>(target.data() - line.data());
            const std::string maskedTarget = maskedUrl(target, secret);
            line.replace(begin, target.size(), maskedTarget);
        } else if (!isHostLine(line)) {
            maskFrom(line, 0, secret);
        }
        masked += line;
        at = end;
    }
    return masked;
}

std::string tokenOf(std::string_view url) {
    std::string token;
    bool found = false;
    forEachToken(url, [&](std::size_t begin, std::size_t end) {
        if (!found) {
            token = std::string(url.substr(begin, end - begin));
            found = true;
        }
    });
    return token;
}

std::string keptBodyText(const RequestReport& request, bool* changed) {
    std::string_view contentType;
    for (const std::string& line : request.headerLines) {
        const std::optional<HeaderField> field = headerField(line);
        if (field && text::equalsIgnoringAsciiCase(field->name, "Content-Type")) {
            contentType = field->value;
        }
    }
    std::optional<std::string> received;
    std::string text = decodeBody(request.body, contentType, received);
    if (changed) {
        *changed = received.has_value();
    }
    return text;
}

std::string withThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

std::vector<std::string> describeCall(const CallReport& report) {
    std::vector<std::string> lines;
    int number = 0;
    for (const RequestReport& request : report.requests) {
        std::string line =
            std::to_string(++number) + ". " + request.method + ' ' + request.url + " : ";
        bool first = true;
        addStep(line, first, stepName(NetStep::Resolve), request.resolve);
        addStep(line, first, stepName(NetStep::Connect), request.connect);
        addStep(line, first, stepName(NetStep::Handshake), request.handshake);
        addStep(line, first, "first byte", request.firstByte);
        addStep(line, first, "rest", request.rest);
        addStep(line, first, "total", request.total);
        if (request.status != 0) {
            line += "; " + withThousands(request.headBytes) + " + " +
                    withThousands(request.bodyBytes) + " bytes";
        } else if (request.receivedBytes != 0) {
            line += "; " + withThousands(request.receivedBytes) + " bytes received";
        }
        if (request.tls) {
            addTls(line, *request.tls);
        }
        if (request.status != 0) {
            line += "; status " + std::to_string(request.status);
        } else if (!request.failedStep.empty()) {
            line += "; failed at " + request.failedStep;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace halvo::net

#include "halvo/net/call_report.h"

#include "halvo/text/ascii.h"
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
    if (secret.empty()) {
        return masked;
    }
    // A redirect may carry the token elsewhere; the authority is left alone, where a short
    // token would only blot out digits of the port.
    const std::size_t scheme = masked.find("://");
    std::size_t at = masked.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    while (at != std::string::npos && (at = masked.find(secret, at)) != std::string::npos) {
        masked.replace(at, secret.size(), kEllipsis);
        at += kEllipsis.size();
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

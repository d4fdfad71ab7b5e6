#include "call_facts.h"

#include "halvo/net/quota.h"

#include <algorithm>
#include <cstdio>

namespace halvo::app {

namespace {

constexpr std::string_view kSpaces = " \t";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kSpaces);
    return text.substr(first, last - first + 1);
}

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

} // namespace

std::optional<std::string_view> headerValue(const halvo::net::RequestReport& request,
                                            std::string_view name) {
    std::optional<std::string_view> found;
    for (const std::string& line : request.headerLines) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos &&
            sameAscii(trimmed(std::string_view(line).substr(0, colon)), name))
            found = trimmed(std::string_view(line).substr(colon + 1));
    }
    return found;
}

ContentType splitContentType(std::string_view value) {
    ContentType result;
    const std::size_t semicolon = value.find(';');
    result.mediaType = trimmed(value.substr(0, semicolon));
    std::size_t at = semicolon;
    while (at != std::string_view::npos) {
        const std::size_t next = value.find(';', at + 1);
        const std::string_view parameter = trimmed(value.substr(at + 1, next - at - 1));
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            sameAscii(trimmed(parameter.substr(0, equals)), "charset")) {
            std::string_view charset = trimmed(parameter.substr(equals + 1));
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
            result.charset = charset;
            break;
        }
        at = next;
    }
    return result;
}

halvo::net::Milliseconds callDuration(const halvo::net::CallReport& report) {
    halvo::net::Milliseconds end{0};
    for (const halvo::net::RequestReport& request : report.requests)
        end = std::max(end, request.start + request.total);
    return end;
}

std::uint64_t bytesOnTheWire(const halvo::net::CallReport& report) {
    std::uint64_t sum = 0;
    for (const halvo::net::RequestReport& request : report.requests)
        sum += request.receivedBytes;
    return sum;
}

std::string durationText(halvo::net::Milliseconds duration) {
    char text[32];
    if (duration.count() < 1000)
        std::snprintf(text, sizeof text, "%.1f ms", duration.count());
    else
        std::snprintf(text, sizeof text, "%.2f s", duration.count() / 1000);
    return text;
}

std::string sentToken(const halvo::net::CallReport& report) {
    if (report.requests.empty())
        return {};
    const std::string_view request = report.requests.front().requestBytes;
    const std::size_t space = request.find(' ');
    if (space == std::string_view::npos)
        return {};
    const std::size_t end = request.find_first_of(" \r\n", space + 1);
    return halvo::net::tokenOf(request.substr(space + 1, end - space - 1));
}

CallOutcome outcomeOf(const TCallRecord& record) {
    CallOutcome outcome;
    outcome.report = &record.report;
    outcome.status = record.report.requests.empty() ? 0 : record.report.requests.back().status;
    outcome.stopped = record.stopped;
    outcome.verdict = record.verdict;
    if (!record.report.requests.empty()) {
        const std::optional<halvo::net::Quota> quota =
            halvo::net::readQuota(record.report.requests.back().headerLines, record.endedAt);
        if (quota && quota->retryAt) {
            const auto wait =
                std::chrono::ceil<std::chrono::seconds>(*quota->retryAt - record.endedAt);
            outcome.retryAfter = std::max(wait, std::chrono::seconds(0));
        }
    }
    return outcome;
}

} // namespace halvo::app

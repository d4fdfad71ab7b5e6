/*
 * Turns a request target into the complete answer to send for it. tokenOf takes the token out of
 * the query, numberAfter recognises tokens that carry a number, and answerFor walks a chain of
 * cases in which the first match fills in the Answer. A target that fits no case, even one that
 * cannot be parsed, gets the realistic reply. The functions here keep no state of their own, which
 * lets the caller cache an answer under its target.
 */
#include "halvo/fake_service/fake_rates_service.h"

#include "halvo/fake_service/rates_reply.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace halvo::fake {
namespace {

// Matches only when decimal digits follow the prefix right up to the token's end. With "size-",
// "size-20" gives 20, while "size-", "size-20x", "size--5" and a number too large for 64 bits give
// nullopt, so the caller moves on to its next case.
std::optional<std::uint64_t> numberAfter(const std::string& token, std::string_view prefix) {
    if (token.size() <= prefix.size() || token.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::uint64_t value = 0;
    const char* first = token.data() + prefix.size();
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Codes not listed share one phrase: status-418 is answered with the body "418 Status".
const char* reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string tokenOf(const std::string& target) {
    // Origin form is a path starting with "/" plus an optional query. Anything else yields an
    // empty token, the same as a missing one.
    const auto url = boost::urls::parse_origin_form(target);
    if (!url)
        return {};
    const auto params = url->params();
    const auto it = params.find("token");
    if (it == params.end())
        return {};
    // params() percent-decodes, so "status%2D404" arrives here as "status-404". Of repeated token
    // parameters the first one counts.
    return std::string((*it).value);
}

} // namespace

Answer answerFor(const std::string& target) {
    // 536,870,912 bytes. The generated sizes are cut to it before the cast: size-600000000 asks
    // recordReply for 536870912.
    constexpr std::uint64_t kMaxSize = 512ull << 20;
    const std::string token = tokenOf(target);
    Answer answer;
    // The range check comes before the cast to int. A code outside it, such as status-700, matches
    // no later case either and ends at the realistic reply.
    if (const auto code = numberAfter(token, "status-"); code && *code >= 200 && *code <= 599) {
        answer.status = static_cast<int>(*code);
        answer.reason = reasonFor(answer.status);
        answer.contentType = "text/plain; charset=utf-8";
        // HTTP allows no body with these two statuses.
        if (answer.status != 204 && answer.status != 304)
            answer.body = std::to_string(*code) + " " + answer.reason + "\n";
    } else if (const auto hops = numberAfter(token, "redirect-"); hops && *hops > 0) {
        answer.status = 302;
        answer.reason = "Found";
        answer.contentType = "text/plain; charset=utf-8";
        // Each hop counts down by one: redirect-2 leads to redirect-1, then to redirect-0, which
        // fails the test above and gets the realistic reply. That test also keeps the unsigned
        // subtraction from wrapping at zero.
        answer.location = "/apijsonv2.php?token=redirect-" + std::to_string(*hops - 1);
        answer.body = "moved\n";
    } else if (token == "html") {
        answer.contentType = "text/html; charset=utf-8";
        answer.body = "<!DOCTYPE html>\n<html><head><title>Maintenance</title></head>\n"
                      "<body><h1>Service under maintenance</h1></body></html>\n";
    } else if (token == "array") {
        answer.body = "[{\"slug\":\"usd\",\"p\":\"497,300\"}]";
    } else if (token == "string") {
        answer.body = "\"token expired\"";
    } else if (token == "nbsp") {
        // JSON only once a no-break space between tokens is taken for whitespace.
        answer.body = "{\"total\":0,\xc2\xa0\"items\":[]}";
    } else if (token == "markup") {
        // The literals are split after \xAE because a hex escape takes in every hex digit that
        // follows, so the digits of "0001" and "497,300" would otherwise become part of it.
        answer.body = "{\"total\":2,\"items\":["
                      "{\"slug\":\"usd\",\"title\":\"<b>dollar</b><img src=\\\"/dev/zero\\\">\","
                      "\"p\":\"\xE2\x80\xAE"
                      "0001\",\"t\":\"=HYPERLINK(\\\"http://x/\\\")\"},"
                      "{\"slug\":\"eur\",\"title\":\"<a href=\\\"http://x/\\\">euro</a>\","
                      "\"p\":\"\xE2\x81\xA6\xE2\x80\xAE"
                      "497,300\xE2\x81\xA9\",\"t\":\"+1+1\"}],"
                      "\"<h1>name</h1>\":\"" +
                      std::string(300, 'w') + "\"}";
    } else if (token == "nul-after") {
        // The NULs come from the count constructor, since a plain literal would end at the first
        // one. The body is 22 bytes of JSON plus 4, 26 in all.
        answer.body = "{\"total\":0,\"items\":[]}" + std::string(4, '\0');
    } else if (token == "empty") {
        answer.body.clear();
    } else if (const auto bytes = numberAfter(token, "size-")) {
        answer.body = recordReply(static_cast<std::size_t>(std::min(*bytes, kMaxSize)));
    } else if (const auto bytes = numberAfter(token, "rates-")) {
        answer.body = ratesLikeReply(static_cast<std::size_t>(std::min(*bytes, kMaxSize)));
    } else if (const auto bytes = numberAfter(token, "numbers-")) {
        answer.body = numberReply(static_cast<std::size_t>(std::min(*bytes, kMaxSize)));
    } else {
        // A pause is the only thing that sets slow- apart: slow-90000 waits 60000 ms and then gets
        // the same body as an unknown token.
        if (const auto ms = numberAfter(token, "slow-"))
            answer.delayMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(*ms, 60'000));
        answer.body = realisticReply();
    }
    return answer;
}

std::string tokenGuide() {
    return "  demo               a realistic reply: the tree and the rates (any other token too)\n"
           "  status-404         an HTTP error (any status-NNN from 200 to 599)\n"
           "  redirect-3         three redirects, then the reply\n"
           "  html, empty        replies that are not JSON\n"
           "  array, string      JSON that is not an object\n"
           "  nbsp, nul-after    JSON the check takes and the rates reader does not\n"
           "  markup             markup, bidirectional controls and formulas in the reply's text\n"
           "  slow-2000          the reply after two seconds (at most 60 s)\n"
           "  size-20000000      a record-like reply of about that many bytes (at most 512 MB)\n"
           "  numbers-1000000    a number-heavy reply of about that many bytes\n"
           "  rates-20000000     a reply shaped like the live one, Persian titles, that many "
           "bytes\n";
}

} // namespace halvo::fake

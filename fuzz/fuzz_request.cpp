// What the user types and what a server puts in a Location must never change the shape of the
// request: whatever the text, a URL that parses gives a request line and headers with no byte
// that could end a line, split the target or start a header, in the fixed number of lines.
//
// Input: a first byte choosing the form (even: a token after the program's endpoint prefix,
// odd: a whole typed URL), then that text, a line feed, and a Location to resolve against it.
#include "request_url.h"
#include "request_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool isTargetByte(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
           c != '`' && c != '{' && c != '|' && c != '}';
}

void checkRequest(const halvo::net::RequestUrl& url, std::string_view cookie) {
    if (url.target.empty() || url.target.front() != '/')
        __builtin_trap();
    for (const unsigned char c : url.target) {
        if (!isTargetByte(c))
            __builtin_trap();
    }
    for (const unsigned char c : url.host) {
        if (c <= 0x20 || c >= 0x7F)
            __builtin_trap();
    }
    const std::string request = halvo::net::buildRequest(url, cookie);
    if (!request.starts_with("GET " + url.target + " HTTP/1.1\r\n") ||
        !request.ends_with("\r\n\r\n"))
        __builtin_trap();
    // Request line, seven fixed headers, the cookie when there is one, and the empty line.
    std::size_t lines = 0;
    for (std::size_t at = request.find("\r\n"); at != std::string::npos;
         at = request.find("\r\n", at + 2)) {
        ++lines;
    }
    const std::size_t expected = 1 + 7 + (cookie.empty() ? 0 : 1) + 1;
    if (lines != expected || request.find('\0') != std::string::npos)
        __builtin_trap();
    for (std::size_t at = 0; (at = request.find('\n', at)) != std::string::npos; ++at) {
        if (at == 0 || request[at - 1] != '\r')
            __builtin_trap(); // a bare line feed
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool wholeUrl = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\n');
    const std::string_view typed = rest.substr(0, split);
    const std::string_view location =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    const std::string url =
        wholeUrl ? std::string(typed)
                 : "https://api.halvo.example/apijsonv2.php?token=" + std::string(typed);
    halvo::net::NetError error;
    const auto parsed = halvo::net::parseRequestUrl(url, error);
    if (!parsed)
        return 0;
    checkRequest(*parsed, {});
    checkRequest(*parsed, "sid=1");
    if (const auto next = halvo::net::resolveLocation(*parsed, location, error))
        checkRequest(*next, {});
    return 0;
}

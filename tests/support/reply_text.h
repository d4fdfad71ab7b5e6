// Building blocks of scripted server replies.
#pragma once

#include <string>
#include <string_view>

namespace halvo::test {

// A reply head (status line and header lines) with a Content-Length for body, then body.
inline std::string withLength(std::string_view head, std::string_view body) {
    return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

} // namespace halvo::test

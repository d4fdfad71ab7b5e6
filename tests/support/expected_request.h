// The request head the client must send for a target to a host and port, spelled out byte for
// byte here rather than taken from the request writer, so that a change of the bytes on the wire
// shows in every test that reads them.
#pragma once

#include <string>
#include <string_view>

namespace halvo::test {

inline std::string expectedRequest(std::string_view target, std::string_view hostPort,
                                   std::string_view cookie = {}) {
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\n" +
                          "Content-Version: application/json\r\n"
                          "Content-Encoding: utf-8\r\n"
                          "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
                          "Host: " +
                          std::string(hostPort) +
                          "\r\n"
                          "Accept: application/json\r\n"
                          "Accept-Encoding: identity\r\n"
                          "User-Agent: Mozilla/4.0\r\n";
    if (!cookie.empty()) {
        request += "Cookie: " + std::string(cookie) + "\r\n";
    }
    return request + "\r\n";
}

} // namespace halvo::test

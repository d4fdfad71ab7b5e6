#include "request_writer.h"

namespace halvo::net {

std::string buildRequest(const RequestUrl& url, std::string_view cookieHeader) {
    std::string request;
    request.reserve(320 + url.target.size() + cookieHeader.size());
    request += "GET ";
    request += url.target;
    request += " HTTP/1.1\r\n";
    request += "Content-Version: application/json\r\n";
    request += "Content-Encoding: utf-8\r\n";
    request += "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n";
    // The port is written even when it is the scheme's default.
    request += "Host: " + url.host + ":" + std::to_string(url.port) + "\r\n";
    request += "Accept: application/json\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += "User-Agent: Mozilla/4.0\r\n";
    if (!cookieHeader.empty()) {
        request += "Cookie: ";
        request += cookieHeader;
        request += "\r\n";
    }
    request += "\r\n";
    return request;
}

} // namespace halvo::net

// HTTP's token (RFC 9110 section 5.6.2), the grammar of a field name and of a method, and a
// header line read as a field: one spelling for every reader of header lines in this library.
// Plain C++; nothing here fails.
#pragma once

#include "halvo/text/ascii.h"

#include <optional>
#include <string_view>

namespace halvo::net {

// tchar: "!" / "#" / "$" / "%" / "&" / "'" / "*" / "+" / "-" / "." / "^" / "_" / "`" / "|" /
// "~" / DIGIT / ALPHA.
constexpr bool isTokenChar(char c) noexcept {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alnum || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

constexpr bool isToken(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// A header line as received, read as a field.
struct HeaderField {
    std::string_view name;
    std::string_view value;
};

// "Name: value" with a token for a name, the colon right after it (RFC 9112 section 5.1
// refuses white space before it) and the value without its optional white space (SP, HTAB);
// nullopt for any other line.
inline std::optional<HeaderField> headerField(std::string_view line) noexcept {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
        return std::nullopt;
    }
    return HeaderField{line.substr(0, colon), text::trimWhitespace(line.substr(colon + 1))};
}

} // namespace halvo::net

// Small ASCII helpers for protocol and query text (header values, cookie attributes, charset
// names, URL schemes, a find's ASCII fast path), where case folding and white space follow the
// protocol, not the user's locale: only A..Z change case. Plain C++, no Qt. They do not throw
// except on allocation failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvo::text {

// c in lower case when it is A..Z, else c itself; a byte or a UTF-16 unit.
template <class Char> constexpr Char asciiLower(Char c) noexcept {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = asciiLower(c);
    }
    return out;
}

// Whether a and b are the same but for the case of A..Z (header names, say).
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Strips spaces and horizontal tabs (HTTP's optional white space) from both ends.
inline std::string_view trimWhitespace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace halvo::text

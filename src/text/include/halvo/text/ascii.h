// Small ASCII helpers for protocol text (header values, cookie attributes, charset names),
// where case folding and white space follow the protocol, not the user's locale. They do not
// throw except on allocation failure.
#pragma once

#include <string>
#include <string_view>

namespace halvo::net {

inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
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

} // namespace halvo::net

// The query's text as code points, for the parser to count positions in characters.
#include "query_parse.h"

#include "halvo/text/utf.h"

namespace halvo::json::query {

bool decode(std::string_view utf8, std::u32string& out, std::size_t& bad) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char32_t>(*p++);
            continue;
        }
        const auto* start = p;
        const char32_t cp = halvo::text::decodeUtf8Char(p, end);
        if (cp == halvo::text::kReplacementCharacter &&
            !(p - start == 3 && start[0] == 0xEF && start[1] == 0xBF && start[2] == 0xBD)) {
            bad = out.size();
            return false;
        }
        out += cp;
    }
    return true;
}

bool decode(std::u16string_view utf16, std::u32string& out, std::size_t& bad) {
    for (std::size_t i = 0; i < utf16.size();) {
        const char32_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            out += 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            i += 2;
            continue;
        }
        if (isHighSurrogate(u) || isLowSurrogate(u)) {
            bad = out.size();
            return false;
        }
        out += u;
        ++i;
    }
    return true;
}

} // namespace halvo::json::query

// The query's text as code points, for the parser to count positions in characters.
#include "query_parse.h"

#include "halvo/text/utf.h"

namespace halvo::json::query {

// The first ill-formed sequence is the error, at the count of characters before it.
bool decode(std::string_view utf8, std::u32string& out, std::size_t& bad) {
    const std::string_view good = utf8.substr(0, halvo::text::wellFormedUtf8Prefix(utf8));
    for (std::size_t i = 0; i < good.size();)
        out += halvo::text::nextCodePoint(good, i);
    if (good.size() == utf8.size())
        return true;
    bad = out.size();
    return false;
}

// A lone surrogate is the error, at the count of characters before it.
bool decode(std::u16string_view utf16, std::u32string& out, std::size_t& bad) {
    for (std::size_t i = 0; i < utf16.size();) {
        const char32_t cp = halvo::text::nextCodePoint(utf16, i);
        if (halvo::text::isSurrogate(cp)) {
            bad = out.size();
            return false;
        }
        out += cp;
    }
    return true;
}

} // namespace halvo::json::query

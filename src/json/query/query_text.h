// The one place where the query engine touches the model's string representation: member names,
// string values, number literals and the query's own string literals are all Text here. The
// model holds UTF-16 today; a change to UTF-8 views changes this header (and the ICU input in
// query_regex.cpp, which takes Text through openText) and nothing else.
#pragma once

#include "json_access.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/utext.h>

namespace halvo::json::query {

using Unit = char16_t;
using Text = std::u16string_view;
using OwnedText = std::u16string;

inline Text stringText(const detail::ValueRep& r) noexcept {
    return detail::ValueAccess::text(r);
}

inline Text memberName(const TJSONPair& p) noexcept {
    return detail::ValueAccess::text(detail::ValueAccess::rep(*detail::ValueAccess::pairName(p)));
}

inline bool isHighSurrogate(char32_t u) noexcept {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t u) noexcept {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at I, advancing I past it; a lone surrogate comes back as itself.
inline char32_t nextCodePoint(Text t, std::size_t& i) noexcept {
    const char32_t u = t[i++];
    if (isHighSurrogate(u) && i < t.size() && isLowSurrogate(t[i])) {
        const char32_t low = t[i++];
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return u;
}

inline std::size_t codePointCount(Text t) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size(); ++n)
        nextCodePoint(t, i);
    return n;
}

// Orders by code point (UTF-16 unit order puts U+10000 and above before U+E000..U+FFFF).
inline int compareCodePoints(Text a, Text b) noexcept {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextCodePoint(a, i);
        const char32_t y = nextCodePoint(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

inline void appendCodePoint(OwnedText& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<Unit>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<Unit>(0xD800 + (cp >> 10));
        out += static_cast<Unit>(0xDC00 + (cp & 0x3FF));
    }
}

// ICU's view of a Text, without copying it.
inline UText* openText(UText* ut, Text t, UErrorCode* status) noexcept {
    return utext_openUChars(ut, t.data(), static_cast<int64_t>(t.size()), status);
}

} // namespace halvo::json::query

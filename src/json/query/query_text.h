// The one place where the query engine touches the model's string representation: member names,
// string values, number literals and the query's own string literals are all Text here. The
// model holds UTF-16 today; a change to UTF-8 views changes this header (and the ICU input in
// query_regex.cpp, which takes Text through openText) and nothing else.
#pragma once

#include "halvo/text/utf.h"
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

// The code point rules are the program's one set (halvo/text/utf.h): a lone surrogate counts as
// itself, order is code point order.
using halvo::text::codePointCount;
using halvo::text::compareCodePoints;
using halvo::text::isHighSurrogate;
using halvo::text::isLowSurrogate;
using halvo::text::nextCodePoint;

inline void appendCodePoint(OwnedText& out, char32_t cp) {
    halvo::text::appendUtf16(out, cp);
}

// ICU's view of a Text, without copying it.
inline UText* openText(UText* ut, Text t, UErrorCode* status) noexcept {
    return utext_openUChars(ut, t.data(), static_cast<int64_t>(t.size()), status);
}

} // namespace halvo::json::query

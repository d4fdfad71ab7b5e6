// How this program writes a JSON string and a JSONPath path, whatever the text goes into: the
// copied value text, a query's results and their normalized paths, the path a tree node copies.
// Each is one writer with a quoting policy, so that the rules of an escape live in one place.
//
// Text goes out through a sink with put(char16_t) and put(std::u16string_view) (json_walk.h);
// the characters between escapes go out as one run, so a long string is copied, not re-read.
//
// Error contract: nothing here throws except what the sink throws (std::bad_alloc).
#pragma once

#include "halvo/text/utf.h"
#include "json_walk.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace halvo::json::detail {

enum class Quote : std::uint8_t {
    // A JSON string (RFC 8259): between double quotes, with every unpaired surrogate escaped
    // too, so that the text is well-formed Unicode and parses again to the same units.
    Double,
    // A string of a normalized path (RFC 9535, 2.7): between single quotes, escaping only the
    // quote, the backslash and the controls; every other unit stands as it is.
    Single,
};

namespace text_out {

template <class Out> void putHex4(Out& out, char16_t c) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    out.put(u'\\');
    out.put(u'u');
    for (int shift = 12; shift >= 0; shift -= 4)
        out.put(kDigits[(c >> shift) & 0xF]);
}

} // namespace text_out

// Writes text as a string quoted by quote, its quotes included.
template <class Out> void putJsonString(Out& out, std::u16string_view text, Quote quote) {
    const char16_t mark = quote == Quote::Double ? u'"' : u'\'';
    out.put(mark);
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool surrogate = quote == Quote::Double && halvo::text::isSurrogate(c);
        if (c >= 0x20 && c != mark && c != u'\\' && !surrogate)
            continue;
        // A surrogate pair stands for one character and needs no escape.
        if (surrogate && halvo::text::isHighSurrogate(c) && i + 1 < text.size() &&
            halvo::text::isLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        out.put(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case u'\\':
            out.put(u"\\\\");
            break;
        case u'\b':
            out.put(u"\\b");
            break;
        case u'\f':
            out.put(u"\\f");
            break;
        case u'\n':
            out.put(u"\\n");
            break;
        case u'\r':
            out.put(u"\\r");
            break;
        case u'\t':
            out.put(u"\\t");
            break;
        default:
            if (c == mark) {
                out.put(u'\\');
                out.put(mark);
            } else {
                text_out::putHex4(out, c); // other controls and unpaired surrogates
            }
            break;
        }
    }
    out.put(text.substr(run));
    out.put(mark);
}

enum class PathStyle : std::uint8_t {
    // RFC 9535's normalized path: every member name in brackets, as a single-quoted string.
    Normalized,
    // The path a person reads: ".name" for a member whose name is a plain ASCII identifier, any
    // other name in brackets as a JSON string (double quotes).
    Readable,
};

inline bool isPlainIdentifier(std::u16string_view name) noexcept {
    if (name.empty())
        return false;
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (!letter(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

// One step of a path from the root "$" (which the caller writes): a member by its name.
template <class Out> void putPathMember(Out& out, std::u16string_view name, PathStyle style) {
    if (style == PathStyle::Readable && isPlainIdentifier(name)) {
        out.put(u'.');
        out.put(name);
        return;
    }
    out.put(u'[');
    putJsonString(out, name, style == PathStyle::Normalized ? Quote::Single : Quote::Double);
    out.put(u']');
}

// One step of a path: an element by its index, the same in either style.
template <class Out> void putPathIndex(Out& out, std::uint32_t index) {
    std::u16string digits;
    appendDecimal(digits, index);
    out.put(u'[');
    out.put(digits);
    out.put(u']');
}

} // namespace halvo::json::detail

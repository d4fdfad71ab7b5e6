// The two kinds of whitespace a JSON text may hold outside its strings: RFC 8259's between
// tokens (space, tab, line feed, carriage return), and the wider set of the window's JSON
// document, which removes it anywhere outside strings before the text is read: U+0009..U+000D,
// U+0020, U+0085, U+00A0 and the Unicode space, line and paragraph separators (U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). The parse reads UTF-8 and the
// document's text is UTF-16; both ask here, so the two cannot drift apart. U+FEFF is no
// whitespace of either kind. Plain C++, no Qt; everything is inline for the parse's inner loop.
//
// Error contract: nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvo::text {

// RFC 8259's whitespace: U+0020, U+0009, U+000A, U+000D.
constexpr bool isJsonWhitespace(char32_t cp) noexcept {
    return cp == 0x20 || cp == 0x09 || cp == 0x0A || cp == 0x0D;
}

// The document's whitespace, a code point (or a UTF-16 unit: every one of them lies in the BMP
// and none is a surrogate).
constexpr bool isDocumentWhitespace(char32_t cp) noexcept {
    if (cp <= 0x00FF)
        return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0;
    return cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Whether the byte b of UTF-8 is the document's whitespace on its own (U+0009..U+000D, U+0020):
// the others take two or three bytes.
constexpr bool isDocumentWhitespaceByte(std::uint8_t b) noexcept {
    return b == 0x20 || (b >= 0x09 && b <= 0x0D);
}

// Whether the document's whitespace may start at the byte b of UTF-8: every one of it is at
// most 0x20 or starts with a byte in C2..E3, so one comparison says no for most bytes.
constexpr bool mayStartDocumentWhitespace(std::uint8_t b) noexcept {
    return b <= 0x20 || (b >= 0xC2 && b <= 0xE3);
}

// The length in bytes of the document's whitespace character at p (below end) in UTF-8, or 0.
// Above U+00A0 those are C2 85, C2 A0, E1 9A 80, E2 80 80..8A, E2 80 A8, E2 80 A9, E2 80 AF,
// E2 81 9F and E3 80 80.
constexpr std::size_t documentWhitespaceLength(const std::uint8_t* p,
                                               const std::uint8_t* end) noexcept {
    const std::uint8_t c = *p;
    if (isDocumentWhitespaceByte(c))
        return 1;
    if (c < 0xC2 || c > 0xE3)
        return 0;
    const std::ptrdiff_t left = end - p;
    if (c == 0xC2)
        return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    if (left < 3)
        return 0;
    const std::uint8_t b1 = p[1], b2 = p[2];
    bool space = false;
    if (c == 0xE1)
        space = b1 == 0x9A && b2 == 0x80;
    else if (c == 0xE2)
        space = (b1 == 0x80 &&
                 ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
                (b1 == 0x81 && b2 == 0x9F);
    else if (c == 0xE3)
        space = b1 == 0x80 && b2 == 0x80;
    return space ? 3 : 0;
}

} // namespace halvo::text

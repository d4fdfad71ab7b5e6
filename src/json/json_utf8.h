// UTF-8 decoding for the parse. Each maximal subpart of an ill-formed sequence becomes U+FFFD
// (the practice that the Unicode Standard recommends in its chapter 3). Nothing here throws,
// except std::bad_alloc from a growing result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::json::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one character starting at *P (which must be below End and hold a byte >= 0x80),
// advances *P past the bytes it used and returns the code point or U+FFFD.
inline char32_t decodeUtf8Char(const std::uint8_t*& p, const std::uint8_t* end) noexcept {
    const std::uint8_t lead = *p++;
    int needed;
    char32_t cp;
    // The range the second byte must fall in keeps out overlong forms, surrogates and code
    // points above U+10FFFF; the remaining bytes are plain continuation bytes.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return kReplacementCharacter; // a continuation byte alone, C0, C1 or F5..FF
    }
    for (int i = 0; i < needed; ++i) {
        if (p == end)
            return kReplacementCharacter;
        const std::uint8_t b = *p;
        const bool fits = i == 0 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
        if (!fits)
            return kReplacementCharacter; // the byte that breaks the sequence is read again
        cp = (cp << 6) | (b & 0x3F);
        ++p;
    }
    return cp;
}

// Appends Cp as one or two UTF-16 units.
inline void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

} // namespace halvo::json::detail

// The program's one text converter: UTF-8 to UTF-16 and back, UTF-8 validation and repair, and
// ISO-8859-1 (each byte the code point of its value). Plain C++, no Qt.
//
// One policy for bad input everywhere: each maximal subpart of an ill-formed UTF-8 sequence
// becomes one U+FFFD (the practice that the Unicode Standard recommends in its chapter 3, which
// ICU's converters follow as well), and a surrogate without its partner becomes U+FFFD when
// encoded as UTF-8. U+FEFF and U+FFFE are characters like any other, wherever they stand: no
// byte-order mark is looked for, added or dropped.
//
// Error contract: the functions that write into memory the caller provides never throw; those
// that return a std::string or std::u16string throw only std::bad_alloc (or std::length_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// U+D800..U+DBFF and U+DC00..U+DFFF, as code points or UTF-16 units.
constexpr bool isHighSurrogate(char32_t u) noexcept {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t u) noexcept {
    return u >= 0xDC00 && u <= 0xDFFF;
}
constexpr bool isSurrogate(char32_t u) noexcept {
    return u >= 0xD800 && u <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t combineSurrogates(char32_t high, char32_t low) noexcept {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point of the units at i (below text.size()), advancing i past it: a pair gives its
// code point, a surrogate without its partner comes back as itself.
constexpr char32_t nextCodePoint(std::u16string_view text, std::size_t& i) noexcept {
    const char32_t u = text[i++];
    if (isHighSurrogate(u) && i < text.size() && isLowSurrogate(text[i]))
        return combineSurrogates(u, text[i++]);
    return u;
}

// The code points of text, a lone surrogate counting as one.
constexpr std::size_t codePointCount(std::u16string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        nextCodePoint(text, i);
    return n;
}

// Orders two texts by code point, as UTF-8 bytes and UTF-32 order them (UTF-16 unit order puts
// U+10000 and above before U+E000..U+FFFF); a lone surrogate counts as its own value.
constexpr int compareCodePoints(std::u16string_view a, std::u16string_view b) noexcept {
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

// Decodes one character starting at *p (which must be below end and hold a byte >= 0x80),
// advances p past the bytes it used and returns the code point, or U+FFFD for a maximal
// subpart of an ill-formed sequence (p then stands on the byte that broke the sequence).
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
            return kReplacementCharacter;
        cp = (cp << 6) | (b & 0x3F);
        ++p;
    }
    return cp;
}

// The code point of the bytes at i (below utf8.size()), advancing i past them: U+FFFD for a
// maximal subpart of an ill-formed sequence, as decodeUtf8Char.
inline char32_t nextCodePoint(std::string_view utf8, std::size_t& i) noexcept {
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::uint8_t* p = begin + i;
    const char32_t cp = *p < 0x80 ? *p++ : decodeUtf8Char(p, begin + utf8.size());
    i = static_cast<std::size_t>(p - begin);
    return cp;
}

// Writes cp as one or two UTF-16 units at out and returns the position after them.
inline char16_t* putUtf16(char16_t* out, char32_t cp) noexcept {
    if (cp < 0x10000) {
        *out++ = static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return out;
}

inline void appendUtf16(std::u16string& out, char32_t cp) {
    char16_t units[2];
    out.append(units, static_cast<std::size_t>(putUtf16(units, cp) - units));
}

// Appends cp as UTF-8; a surrogate code point, which UTF-8 cannot carry, as U+FFFD.
inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 to UTF-16. A byte gives at most one unit (a four-byte character two, an ill-formed
// byte at most one U+FFFD), so out needs room for utf16Capacity(bytes) units.
constexpr std::size_t utf16Capacity(std::string_view bytes) noexcept {
    return bytes.size();
}
// Returns the number of units written.
std::size_t utf8ToUtf16(std::string_view bytes, char16_t* out) noexcept;
std::u16string utf8ToUtf16(std::string_view bytes);

// UTF-16 to UTF-8. A unit takes at most three bytes (a pair four for its two units, a lone
// surrogate the three of U+FFFD), so out needs room for utf8Capacity(text) bytes.
constexpr std::size_t utf8Capacity(std::u16string_view text) noexcept {
    return text.size() * 3;
}
// Returns the number of bytes written.
std::size_t utf16ToUtf8(std::u16string_view text, char* out) noexcept;
std::string utf16ToUtf8(std::u16string_view text);

// The length of the longest well-formed UTF-8 prefix of bytes; bytes.size() when all of it is.
std::size_t wellFormedUtf8Prefix(std::string_view bytes) noexcept;
inline bool isWellFormedUtf8(std::string_view bytes) noexcept {
    return wellFormedUtf8Prefix(bytes) == bytes.size();
}
// Makes bytes well-formed UTF-8 by the policy above. Well-formed bytes are left as they are,
// not copied; otherwise the repaired text replaces them. Returns whether anything changed.
bool repairUtf8(std::string& bytes);
// The repaired form of bytes, as a new string.
std::string repairedUtf8(std::string_view bytes);

// Whether utf8, decoded by the policy above, gives exactly the units of text (without making
// its UTF-16).
bool decodesTo(std::string_view utf8, std::u16string_view text) noexcept;
// Whether two byte strings decode to the same text by the policy above: two ill-formed
// sequences read alike when they give the same U+FFFDs in the same places.
bool decodeAlike(std::string_view a, std::string_view b) noexcept;

// ISO-8859-1 to UTF-16: out needs room for bytes.size() units.
void widenLatin1(std::string_view bytes, char16_t* out) noexcept;
std::u16string latin1ToUtf16(std::string_view bytes);
// ISO-8859-1 to UTF-8: a byte below 0x80 stays, any other takes two.
std::string latin1ToUtf8(std::string_view bytes);

} // namespace halvo::text

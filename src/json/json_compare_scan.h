// The comparison's reader of the earlier reply's bytes: a cursor that reads one token at a time,
// skips whole values, and decodes a string only when asked. The bytes were a JSON text once, so
// it takes no care to tell every fault apart; but it is handed whatever was kept, so every read
// is bounded by the end and any surprise sets the broken flag, after which the caller stops.
//
// The whitespace it skips is the document's (halvo/text/json_whitespace.h), anywhere outside
// strings, a number's or a word's inside too, as the window's parse skipped it.
#pragma once

#include "halvo/json/json_value.h"
#include "halvo/text/json_whitespace.h"
#include "halvo/text/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvo::json::detail::compare {

// A string's bytes between its quotes, and whether an escape stands among them.
struct StringSpan {
    const std::uint8_t* begin = nullptr;
    std::size_t size = 0;
    bool escaped = false;
};

struct NumberBytes {
    bool is[256] = {};
    constexpr NumberBytes() {
        for (const char c : std::string_view("0123456789+-.eE"))
            is[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr NumberBytes kNumberBytes{};

inline bool isNumberByte(std::uint8_t c) noexcept {
    return kNumberBytes.is[c];
}

// Whether Utf8 (no escapes) decodes to exactly Units by halvo/text/utf.h's policy. ASCII and
// two-byte characters (Persian and Arabic letters and digits) are compared in line; anything
// else from there on by the converter itself.
inline bool sameText(const std::uint8_t* p, std::size_t n, std::u16string_view units) noexcept {
    // A unit takes one to three bytes (a pair four for two), so the sizes alone tell most
    // different texts apart.
    if (n < units.size() || n > 3 * units.size())
        return false;
    const std::uint8_t* const end = p + n;
    std::size_t i = 0;
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes against sixteen units at a time.
        while (end - p >= 16 && units.size() - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(v) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
            const __m128i u1 =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i + 8));
            const __m128i eq = _mm_and_si128(_mm_cmpeq_epi16(_mm_unpacklo_epi8(v, zero), u0),
                                             _mm_cmpeq_epi16(_mm_unpackhi_epi8(v, zero), u1));
            if (_mm_movemask_epi8(eq) != 0xFFFF)
                return false;
            p += 16;
            i += 16;
        }
        if (p == end)
            break;
#endif
        const std::uint8_t b = *p;
        if (b < 0x80) {
            if (i == units.size() || units[i] != b)
                return false;
            ++p;
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            const char16_t c = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            if (i == units.size() || units[i] != c)
                return false;
            p += 2;
            ++i;
        } else {
            return halvo::text::decodesTo(std::string_view(reinterpret_cast<const char*>(p),
                                                           static_cast<std::size_t>(end - p)),
                                          units.substr(i));
        }
    }
    return i == units.size();
}

class Scanner {
public:
    enum class Token : std::uint8_t { Object, Array, String, Number, True, False, Null, Bad };

    Scanner(const std::uint8_t* begin, const std::uint8_t* end)
        : FBegin(begin), FP(begin), FEnd(end) {}

    bool broken() const noexcept { return FBroken; }
    void breakOff() noexcept {
        FBroken = true;
        FP = FEnd; // every later read then ends at once
    }
    const std::uint8_t* at() const noexcept { return FP; }
    void seek(const std::uint8_t* p) noexcept { FP = p; }
    std::size_t offsetOf(const std::uint8_t* p) const noexcept {
        return static_cast<std::size_t>(p - FBegin);
    }

    // The cursor is kept in a local in the loops: a store through a byte pointer could alias
    // it, so a member would be written back at every byte.
    void skipWs() noexcept {
        // Most places hold none: one comparison says so, in line.
        if (FP < FEnd && !halvo::text::mayStartDocumentWhitespace(*FP))
            return;
        skipSomeWs();
    }

    [[gnu::noinline]] void skipSomeWs() noexcept {
        const std::uint8_t* p = FP;
        while (p < FEnd) {
            const std::uint8_t c = *p;
            if (c <= 0x20) {
                ++p;
                continue;
            }
            if (!halvo::text::mayStartDocumentWhitespace(c))
                break;
            const std::size_t n = halvo::text::documentWhitespaceLength(p, FEnd);
            if (n == 0)
                break;
            p += n;
        }
        FP = p;
    }

    // The kind of the value that starts at the next token; the cursor then stands on it.
    Token peek() noexcept {
        skipWs();
        return peekHere();
    }
    // As peek, where the whitespace before it was skipped already.
    Token peekHere() const noexcept {
        if (FP == FEnd)
            return Token::Bad;
        switch (*FP) {
        case '{':
            return Token::Object;
        case '[':
            return Token::Array;
        case '"':
            return Token::String;
        case 't':
            return Token::True;
        case 'f':
            return Token::False;
        case 'n':
            return Token::Null;
        default:
            return isNumberByte(*FP) ? Token::Number : Token::Bad;
        }
    }

    // Past the opening bracket that peek saw.
    void enter() noexcept { ++FP; }

    // The next member of an object that has been entered: false at its end (the brace is then
    // consumed) or when broken; otherwise its name, with the cursor on its value. First: no
    // member has been read yet.
    // With Expected: Same says whether the name is written as exactly those characters without
    // an escape, found in one pass; Name is then read only when it is not.
    bool nextMember(bool first, StringSpan& name, std::u16string_view expected = {},
                    bool* same = nullptr) noexcept {
        if (!nextItem(first, '}'))
            return false;
        if (FP == FEnd || *FP != '"') {
            breakOff();
            return false;
        }
        if (same)
            *same = skipSameString(expected);
        if ((!same || !*same) && !readString(name)) {
            breakOff();
            return false;
        }
        skipWs();
        if (FP == FEnd || *FP != ':') {
            breakOff();
            return false;
        }
        ++FP;
        skipWs();
        return true;
    }

    // The next element of an array that has been entered, as nextMember.
    bool nextElement(bool first) noexcept { return nextItem(first, ']'); }

    // A string at the cursor (on its opening quote), the cursor then after it.
    bool readString(StringSpan& out) noexcept {
        const std::uint8_t* p = FP + 1;
        out.begin = p;
        out.escaped = false;
        while (true) {
            p = findQuoteOrBackslash(p, FEnd);
            if (p >= FEnd) {
                breakOff();
                return false;
            }
            if (*p == '"')
                break;
            out.escaped = true;
            if (FEnd - p < 2) {
                breakOff();
                return false;
            }
            p += 2; // past the backslash and the byte it escapes (a \uXXXX's hex is plain)
        }
        out.size = static_cast<std::size_t>(p - out.begin);
        FP = p + 1;
        return true;
    }

    // Whether the string at the cursor (on its opening quote) holds exactly Units, written
    // without an escape, the cursor then past it; otherwise the cursor stays, and the string is
    // read and decoded the long way (a four-byte character, an escape, a different text).
    bool skipSameString(std::u16string_view units) noexcept {
        const std::uint8_t* p = FP + 1;
        const std::uint8_t* const end = FEnd;
        const char16_t* u = units.data();
        const char16_t* const uend = u + units.size();
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16 && uend - u >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i stop =
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
            if (_mm_movemask_epi8(_mm_or_si128(v, stop)) != 0)
                break; // not sixteen plain ASCII bytes: character by character below
            const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
            const __m128i eq = _mm_and_si128(_mm_cmpeq_epi16(_mm_unpacklo_epi8(v, zero), u0),
                                             _mm_cmpeq_epi16(_mm_unpackhi_epi8(v, zero), u1));
            if (_mm_movemask_epi8(eq) != 0xFFFF)
                return false;
            p += 16;
            u += 16;
        }
#endif
        // Room for every unit at its longest: no bound is checked unit by unit.
        p = static_cast<std::size_t>(end - p) > 3 * static_cast<std::size_t>(uend - u)
                ? matchUnits<false>(p, end, u, uend)
                : matchUnits<true>(p, end, u, uend);
        if (!p)
            return false;
        if (p >= end || *p != '"')
            return false;
        FP = p + 1;
        return true;
    }

private:
    // Units against the bytes from P on, each against its UTF-8 encoding made here: bytes that
    // equal a character's one encoding are well formed and decode to it, and anything else (an
    // ill-formed sequence, a surrogate, a quote or an escape) is left to the long way (null).
    // Returns the position after the last unit's bytes.
    template <bool Bounded>
    static const std::uint8_t* matchUnits(const std::uint8_t* p, const std::uint8_t* end,
                                          const char16_t* u, const char16_t* uend) noexcept {
        while (u < uend) {
            const char16_t c = *u++;
            if (c < 0x80) {
                if ((Bounded && p == end) || *p != c || c == '"' || c == '\\')
                    return nullptr;
                ++p;
            } else if (c < 0x800) {
                if ((Bounded && end - p < 2) || p[0] != (0xC0 | (c >> 6)) ||
                    p[1] != (0x80 | (c & 0x3F)))
                    return nullptr;
                p += 2;
            } else if (c < 0xD800 || c > 0xDFFF) {
                if ((Bounded && end - p < 3) || p[0] != (0xE0 | (c >> 12)) ||
                    p[1] != (0x80 | ((c >> 6) & 0x3F)) || p[2] != (0x80 | (c & 0x3F)))
                    return nullptr;
                p += 3;
            } else {
                return nullptr;
            }
        }
        return p;
    }

public:
    // A number at the cursor, as its literal: a view of the bytes, or of Scratch when the
    // document's whitespace stood inside it and had to be left out.
    bool readNumber(std::string_view& literal, std::string& scratch) noexcept {
        const std::uint8_t* const start = FP;
        const std::uint8_t* p = FP;
        while (p < FEnd && isNumberByte(*p))
            ++p;
        const std::uint8_t* const plainEnd = p;
        FP = p;
        if (p == FEnd || !halvo::text::mayStartDocumentWhitespace(*p)) {
            literal = view(start, plainEnd);
            return plainEnd != start;
        }
        skipWs();
        if (FP == FEnd || !isNumberByte(*FP)) {
            literal = view(start, plainEnd);
            return plainEnd != start;
        }
        try {
            scratch.assign(reinterpret_cast<const char*>(start),
                           static_cast<std::size_t>(plainEnd - start));
            while (FP < FEnd && isNumberByte(*FP)) {
                while (FP < FEnd && isNumberByte(*FP))
                    scratch += static_cast<char>(*FP++);
                skipWs();
            }
        } catch (...) {
            breakOff();
            return false;
        }
        literal = scratch;
        return true;
    }

    // Whether the number at the cursor is written exactly as Units with nothing of it after them,
    // the cursor then past it; otherwise the cursor stays (whitespace after it may be inside it).
    bool skipSameAscii(std::u16string_view units) noexcept {
        const std::uint8_t* p = FP;
        if (static_cast<std::size_t>(FEnd - p) < units.size())
            return false;
        for (const char16_t u : units)
            if (*p++ != u)
                return false;
        if (p < FEnd && (isNumberByte(*p) || halvo::text::mayStartDocumentWhitespace(*p)))
            return false;
        FP = p;
        return true;
    }

    // true, false or null at the cursor, as peek named it.
    bool readWord(Token word) noexcept {
        const std::string_view letters = word == Token::True    ? std::string_view("true")
                                         : word == Token::False ? std::string_view("false")
                                                                : std::string_view("null");
        if (static_cast<std::size_t>(FEnd - FP) >= letters.size() &&
            std::memcmp(FP, letters.data(), letters.size()) == 0) {
            FP += letters.size();
            return true;
        }
        for (const char c : letters) {
            skipWs();
            if (FP == FEnd || *FP != static_cast<std::uint8_t>(c)) {
                breakOff();
                return false;
            }
            ++FP;
        }
        return true;
    }

    // Skips the value at the cursor; Count, when given, gets a container's members or elements.
    bool skipValue(std::uint32_t* count = nullptr) noexcept {
        const Token t = peek();
        switch (t) {
        case Token::Object:
        case Token::Array:
            return skipContainer(count);
        case Token::String: {
            StringSpan s;
            return readString(s);
        }
        case Token::Number: {
            std::string_view literal;
            return readNumber(literal, FNumberScratch);
        }
        case Token::True:
        case Token::False:
        case Token::Null:
            return readWord(t);
        default:
            breakOff();
            return false;
        }
    }

private:
    static std::string_view view(const std::uint8_t* a, const std::uint8_t* b) noexcept {
        return {reinterpret_cast<const char*>(a), static_cast<std::size_t>(b - a)};
    }

    bool nextItem(bool first, std::uint8_t close) noexcept {
        skipWs();
        if (FP == FEnd) {
            breakOff();
            return false;
        }
        if (*FP == close) {
            ++FP;
            return false;
        }
        if (!first) {
            if (*FP != ',') {
                breakOff();
                return false;
            }
            ++FP;
            skipWs();
        }
        if (FP == FEnd) {
            breakOff();
            return false;
        }
        return true;
    }

    static const std::uint8_t* findQuoteOrBackslash(const std::uint8_t* p,
                                                    const std::uint8_t* end) noexcept {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int mask = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
            if (mask != 0)
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        while (p < end && *p != '"' && *p != '\\')
            ++p;
        return p;
    }

    // The brackets are counted, not matched: the bytes were well formed once, and a count is
    // enough to end, whatever they hold now.
    bool skipContainer(std::uint32_t* count) noexcept {
        if (!count) {
            ++FP; // past the opening bracket that peek saw
            return skipRest();
        }
        std::size_t depth = 0;
        std::uint32_t children = 0;
        bool any = false;
        while (FP < FEnd) {
            const std::uint8_t c = *FP;
            if (halvo::text::mayStartDocumentWhitespace(c)) {
                // Whole, so that a space of three bytes does not read as something in an empty
                // container.
                const std::size_t n = halvo::text::documentWhitespaceLength(FP, FEnd);
                if (n != 0) {
                    FP += n;
                    continue;
                }
            }
            if (c == '"') {
                StringSpan s;
                if (!readString(s))
                    return false;
                if (depth == 1)
                    any = true;
                continue;
            }
            ++FP;
            if (c == '{' || c == '[') {
                if (depth == 1)
                    any = true;
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    if (count)
                        *count = any ? children + 1 : 0;
                    return true;
                }
            } else if (c == ',' && depth == 1) {
                ++children;
            } else if (depth == 1 && c > 0x20 && c != ':') {
                any = true;
            }
        }
        breakOff();
        return false;
    }

public:
    // Skips the rest of a container that has been entered, past its closing bracket: only
    // quotes and brackets matter, found sixteen bytes at a time.
    bool skipRest() noexcept {
        std::size_t depth = 1;
        const std::uint8_t* p = FP;
        const std::uint8_t* const end = FEnd;
        while (true) {
#if defined(__SSE2__)
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('['))),
                                 _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(']')),
                                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
                const int mask = _mm_movemask_epi8(hit);
                if (mask != 0) {
                    p += __builtin_ctz(static_cast<unsigned>(mask));
                    break;
                }
                p += 16;
            }
#endif
            while (p < end && *p != '"' && *p != '[' && *p != ']' && *p != '{' && *p != '}')
                ++p;
            if (p >= end)
                break;
            const std::uint8_t c = *p;
            if (c == '"') {
                FP = p;
                StringSpan str;
                if (!readString(str))
                    return false;
                p = FP;
                continue;
            }
            ++p;
            if (c == '[' || c == '{') {
                ++depth;
            } else if (--depth == 0) {
                FP = p;
                return true;
            }
        }
        breakOff();
        return false;
    }

private:
    const std::uint8_t* FBegin;
    const std::uint8_t* FP;
    const std::uint8_t* FEnd;
    bool FBroken = false;
    std::string FNumberScratch;
};

} // namespace halvo::json::detail::compare

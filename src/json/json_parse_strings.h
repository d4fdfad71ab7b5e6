// The parse's strings: plain runs found 16 bytes at a time, escapes, and other characters decoded
// by halvo/text/utf.h's policy into UTF-16 (see json_parse.h).
#pragma once

#include "halvo/text/utf.h"
#include "json_parse.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvo::json::detail::parse {
namespace {

// The first byte at or after P that ends a plain run inside a string: a quote, a backslash or a
// byte of a multi-byte character. End when there is none.
inline const std::uint8_t* scanPlainRun(const std::uint8_t* p, const std::uint8_t* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        // The sign bit of a byte of v marks a non-ASCII byte.
        const int mask = _mm_movemask_epi8(_mm_or_si128(hit, v));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p < 0x80)
        ++p;
    return p;
}

inline void widen(char16_t* dst, const std::uint8_t* src, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

inline int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <Ws Mode>
inline bool Parser<Mode>::finishText(TJSONKind kind, const std::uint8_t* s, std::size_t n,
                                     ValueRep& out) {
    if (n > kMaxCount)
        return false;
    if (n <= kInlineUnits) {
        out = {kind, kFlagInlineText, 0, static_cast<std::uint32_t>(n), {nullptr}};
        widen(out.units, s, n);
        return true;
    }
    auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
    widen(dst, s, n);
    out = {kind, 0, 0, static_cast<std::uint32_t>(n), {dst}};
    return true;
}

template <Ws Mode> inline bool Parser<Mode>::parseString(ValueRep& out) {
    const std::uint8_t* run = FP;
    const std::uint8_t* q = scanPlainRun(FP, FEnd);
    if (q == FEnd)
        return false;
    if (*q == '"') { // the common case: plain ASCII, nothing to decode
        FP = q + 1;
        return finishText(TJSONKind::String, run, static_cast<std::size_t>(q - run), out);
    }
    FScratch.clear();
    while (true) {
        const std::size_t old = FScratch.size();
        FScratch.resize(old + static_cast<std::size_t>(q - run));
        widen(FScratch.data() + old, run, static_cast<std::size_t>(q - run));
        FP = q;
        if (FP == FEnd)
            return false;
        const std::uint8_t c = *FP;
        if (c == '"') {
            ++FP;
            break;
        }
        if (c == '\\') {
            if (!parseEscape())
                return false;
        } else {
            halvo::text::appendUtf16(FScratch, halvo::text::decodeUtf8Char(FP, FEnd));
        }
        run = FP;
        q = scanPlainRun(FP, FEnd);
    }
    const std::size_t n = FScratch.size();
    if (n > kMaxCount)
        return false;
    if (n <= kInlineUnits) {
        out = {TJSONKind::String, kFlagInlineText, 0, static_cast<std::uint32_t>(n), {nullptr}};
        std::copy_n(FScratch.data(), n, out.units);
        return true;
    }
    auto* dst = static_cast<char16_t*>(FArena->allocate(n * sizeof(char16_t)));
    if (n != 0)
        std::memcpy(dst, FScratch.data(), n * sizeof(char16_t));
    out = {TJSONKind::String, 0, 0, static_cast<std::uint32_t>(n), {dst}};
    return true;
}

template <Ws Mode> inline bool Parser<Mode>::parseEscape() {
    ++FP;
    if (FP == FEnd)
        return false;
    char16_t unit;
    switch (*FP++) {
    case '"':
        unit = u'"';
        break;
    case '\\':
        unit = u'\\';
        break;
    case '/':
        unit = u'/';
        break;
    case 'b':
        unit = u'\b';
        break;
    case 'f':
        unit = u'\f';
        break;
    case 'n':
        unit = u'\n';
        break;
    case 'r':
        unit = u'\r';
        break;
    case 't':
        unit = u'\t';
        break;
    case 'u': {
        if (FEnd - FP < 4)
            return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(FP[i]);
            if (h < 0)
                return false;
            v = (v << 4) | static_cast<unsigned>(h);
        }
        FP += 4;
        // The unit as spelled: a surrogate stays a unit of its own, paired or not.
        unit = static_cast<char16_t>(v);
        break;
    }
    default:
        return false;
    }
    FScratch += unit;
    return true;
}

} // namespace
} // namespace halvo::json::detail::parse

#include "fast_decode.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvo::net {
namespace {

using Byte = unsigned char;

constexpr bool inRange(Byte b, Byte low, Byte high) {
    return b >= low && b <= high;
}

constexpr bool isTrail(Byte b) {
    return inRange(b, 0x80, 0xBF);
}

#if defined(__SSE2__)
// Widens 16 bytes into 16 units at to.
inline void widen16(__m128i bytes, char16_t* to) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
}
#endif

} // namespace

Utf8Run decodeUtf8Run(std::string_view bytes, std::size_t until, char16_t* out) noexcept {
    const Byte* const begin = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = begin + bytes.size();
    const Byte* const stop = begin + std::min(until, bytes.size());
    const Byte* p = begin;
    char16_t* q = out;
    const auto reached = [&](bool illFormed) {
        return Utf8Run{static_cast<std::size_t>(p - begin), static_cast<std::size_t>(q - out),
                       illFormed};
    };
    while (p < stop) {
#if defined(__SSE2__)
        // JSON replies are mostly ASCII: take it 16 bytes at a time while it lasts, then the
        // ASCII bytes before the first other one at once. All 16 units are written each time;
        // those past the ASCII ones lie beyond what the run reports, within the room asked for.
        while (stop - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto others = static_cast<unsigned>(_mm_movemask_epi8(chunk));
            widen16(chunk, q);
            if (others != 0) {
                const auto ascii = static_cast<unsigned>(__builtin_ctz(others));
                p += ascii;
                q += ascii;
                break;
            }
            p += 16;
            q += 16;
        }
        if (p >= stop) {
            break;
        }
#endif
        // One character at a time until the next ASCII one (Persian text comes in runs).
        do {
            const Byte lead = p[0];
            const std::ptrdiff_t left = end - p;
            if (lead < 0x80) {
                *q++ = lead;
                p += 1;
            } else if (inRange(lead, 0xC2, 0xDF)) {
                if (left < 2 || !isTrail(p[1])) {
                    return reached(true);
                }
                *q++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
                p += 2;
            } else if (inRange(lead, 0xE0, 0xEF)) {
                // No overlong forms (E0) and no surrogates (ED).
                const Byte low = lead == 0xE0 ? 0xA0 : 0x80;
                const Byte high = lead == 0xED ? 0x9F : 0xBF;
                if (left < 3 || !inRange(p[1], low, high) || !isTrail(p[2])) {
                    return reached(true);
                }
                *q++ = static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) |
                                             (p[2] & 0x3Fu));
                p += 3;
            } else if (inRange(lead, 0xF0, 0xF4)) {
                // No overlong forms (F0) and nothing above U+10FFFF (F4).
                const Byte low = lead == 0xF0 ? 0x90 : 0x80;
                const Byte high = lead == 0xF4 ? 0x8F : 0xBF;
                if (left < 4 || !inRange(p[1], low, high) || !isTrail(p[2]) || !isTrail(p[3])) {
                    return reached(true);
                }
                const char32_t code = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                      ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
                *q++ = static_cast<char16_t>(0xD800u + ((code - 0x10000u) >> 10));
                *q++ = static_cast<char16_t>(0xDC00u + (code & 0x3FFu));
                p += 4;
            } else {
                return reached(true);
            }
        } while (p < stop && p[0] >= 0x80);
    }
    return reached(false);
}

void widenLatin1(std::string_view bytes, char16_t* out) noexcept {
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = p + bytes.size();
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16, out += 16) {
        widen16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), out);
    }
#endif
    for (; p < end; ++p) {
        *out++ = *p;
    }
}

} // namespace halvo::net

// Hand-written rather than ICU's u_strFromUTF8WithSub, u_strToUTF8WithSub and ucnv, by
// bench/text_bench.cpp (text_bench, processor-time medians of 5-7 repetitions over 20 MB):
// on a rates-like JSON reply, mostly ASCII, taking the ASCII 16 bytes (or 8 units) at a time is
// 3.6x ICU's speed from UTF-8 to UTF-16, 1.9x back, 2.2-3x for the validation (ICU's nearest,
// UTF-8 to UTF-8, also copies), 1.5x for ISO-8859-1 to UTF-16 and 1.6x to UTF-8. On Persian
// prose, where a lone space between words does not restart the block path, ours is 1.1x ICU's
// speed from UTF-8 to UTF-16 and for the validation, and ICU's is 1.1x ours from UTF-16 to
// UTF-8: the program converts replies and JSON texts, not prose, so one path serves all.
#include "halvo/text/utf.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvo::text {
namespace {

using Byte = std::uint8_t;

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

const Byte* bytesOf(std::string_view text) {
    return reinterpret_cast<const Byte*>(text.data());
}

#if defined(__SSE2__)
__m128i load16(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// Widens 16 bytes into 16 units at to.
void widen16(__m128i bytes, char16_t* to) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
}
#endif

// The first byte at or after p that is not ASCII, or end.
const Byte* skipAscii(const Byte* p, const Byte* end) noexcept {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const auto others = static_cast<unsigned>(_mm_movemask_epi8(load16(p)));
        if (others != 0)
            return p + __builtin_ctz(others);
        p += 16;
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// Arabic-script text is two-byte sequences throughout, worth a path of their own.
bool isTwoByteSequence(const Byte* p, const Byte* end) {
    return p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80;
}

char* putUtf8(char* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool isTrailByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The units of the text a UTF-8 string decodes to, one character at a time.
class Utf16Reader {
public:
    explicit Utf16Reader(std::string_view utf8) noexcept : FText(utf8) {}
    bool atEnd() const noexcept { return FAt == FCount && FNext == FText.size(); }
    char16_t next() noexcept {
        if (FAt == FCount) {
            FAt = 0;
            FCount = static_cast<int>(putUtf16(FUnits, nextCodePoint(FText, FNext)) - FUnits);
        }
        return FUnits[FAt++];
    }

private:
    std::string_view FText;
    std::size_t FNext = 0;
    char16_t FUnits[2] = {};
    int FAt = 0;
    int FCount = 0;
};

// A string of at most n characters that write fills, returning how many it wrote.
template <class String, class Write> String makeString(std::size_t n, Write write) {
    String out(n, typename String::value_type{});
    out.resize(write(out.data()));
    return out;
}

} // namespace

std::size_t utf8ToUtf16(std::string_view bytes, char16_t* out) noexcept {
    const Byte* p = bytesOf(bytes);
    const Byte* const end = p + bytes.size();
    char16_t* q = out;
    while (p < end) {
#if defined(__SSE2__)
        // All 16 units are written each time; those past the ASCII ones are overwritten next,
        // and never lie beyond the room asked for, since a unit never needs less than a byte.
        while (end - p >= 16) {
            const __m128i chunk = load16(p);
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
#endif
        // One character at a time until the next ASCII one (Persian text comes in runs).
        while (p < end) {
            if (*p < 0x80) {
                *q++ = *p++;
                // A lone space between words is not worth a block.
                if (p < end && *p >= 0x80)
                    continue;
                break;
            }
            if (isTwoByteSequence(p, end)) {
                *q++ = static_cast<char16_t>(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
                p += 2;
                continue;
            }
            q = putUtf16(q, decodeUtf8Char(p, end));
        }
    }
    return static_cast<std::size_t>(q - out);
}

std::u16string utf8ToUtf16(std::string_view bytes) {
    return makeString<std::u16string>(utf16Capacity(bytes),
                                      [bytes](char16_t* data) { return utf8ToUtf16(bytes, data); });
}

std::size_t utf16ToUtf8(std::u16string_view text, char* out) noexcept {
    const char16_t* at = text.data();
    const char16_t* const end = at + text.size();
    char* const start = out;
    while (at < end) {
#if defined(__SSE2__)
        // Eight units at a time while they are ASCII, then the ASCII ones before the first
        // other one at once. All eight bytes are written each time; those past the ASCII ones
        // lie within the room asked for and are overwritten next.
        while (end - at >= 8) {
            const __m128i units = load16(at);
            const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
            const auto ascii = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            if (ascii != 0xFFFF) {
                const auto n = static_cast<unsigned>(__builtin_ctz(~ascii)) / 2;
                at += n;
                out += n;
                break;
            }
            at += 8;
            out += 8;
        }
#endif
        // One unit at a time until the next ASCII one (Persian text comes in runs).
        while (at < end) {
            const char16_t c = *at++;
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
                // A lone space between words is not worth a block.
                if (at < end && *at >= 0x80)
                    continue;
                break;
            }
            if (c < 0x800) {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (!isHighSurrogate(c) && !isLowSurrogate(c)) {
                out = putUtf8(out, c);
            } else if (isHighSurrogate(c) && at < end && isLowSurrogate(*at)) {
                out = putUtf8(out, combineSurrogates(c, *at++));
            } else {
                out = putUtf8(out, kReplacementCharacter);
            }
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::string utf16ToUtf8(std::u16string_view text) {
    return makeString<std::string>(utf8Capacity(text),
                                   [text](char* data) { return utf16ToUtf8(text, data); });
}

std::size_t wellFormedUtf8Prefix(std::string_view bytes) noexcept {
    const Byte* const begin = bytesOf(bytes);
    const Byte* const end = begin + bytes.size();
    const Byte* p = begin;
    while (true) {
        p = skipAscii(p, end);
        // Runs of other characters one at a time, until the next ASCII byte.
        while (p < end && *p >= 0x80) {
            if (isTwoByteSequence(p, end)) {
                p += 2;
                // A lone space between words is not worth a block.
                if (end - p >= 2 && *p < 0x80 && p[1] >= 0x80)
                    ++p;
                continue;
            }
            const Byte* const at = p;
            if (decodeUtf8Char(p, end) == kReplacementCharacter &&
                !(p - at == 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] == 0xBD))
                return static_cast<std::size_t>(at - begin);
        }
        if (p == end)
            return bytes.size();
    }
}

std::string repairedUtf8(std::string_view bytes) {
    std::string out;
    // Every byte of an ill-formed subpart may become the three bytes of U+FFFD.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t good = wellFormedUtf8Prefix(bytes);
        out.append(bytes.substr(0, good));
        bytes.remove_prefix(good);
        if (bytes.empty())
            break;
        const Byte* p = bytesOf(bytes);
        decodeUtf8Char(p, p + bytes.size());
        out.append(kReplacementUtf8, 3);
        bytes.remove_prefix(static_cast<std::size_t>(p - bytesOf(bytes)));
    }
    return out;
}

bool repairUtf8(std::string& bytes) {
    if (isWellFormedUtf8(bytes))
        return false;
    bytes = repairedUtf8(bytes);
    return true;
}

bool decodesTo(std::string_view utf8, std::u16string_view text) noexcept {
    Utf16Reader reader(utf8);
    std::size_t i = 0;
    while (!reader.atEnd())
        if (i == text.size() || text[i++] != reader.next())
            return false;
    return i == text.size();
}

// Up to their first different byte the two read alike; from the start of the character there
// on, they are decoded and compared. A cut before a byte that is no trail byte in either reads
// both prefixes as the whole texts read them, since an ill-formed sequence never reaches past
// such a byte, and more than three trail bytes in a row are each ill-formed on their own.
bool decodeAlike(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    const auto first = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
        a.begin());
    if (first == a.size() && first == b.size())
        return true;
    std::size_t at = first;
    const auto trailAt = [&](std::size_t i) {
        return (i < a.size() && isTrailByte(a[i])) || (i < b.size() && isTrailByte(b[i]));
    };
    while (at > 0 && first - at < 4 && trailAt(at))
        --at;
    if (at > 0 && trailAt(at))
        at = first; // four trail bytes in a row: the one at `first` starts afresh
    Utf16Reader left(a.substr(at));
    Utf16Reader right(b.substr(at));
    while (!left.atEnd() && !right.atEnd())
        if (left.next() != right.next())
            return false;
    return left.atEnd() && right.atEnd();
}

void widenLatin1(std::string_view bytes, char16_t* out) noexcept {
    const Byte* p = bytesOf(bytes);
    const Byte* const end = p + bytes.size();
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16, out += 16)
        widen16(load16(p), out);
#endif
    for (; p < end; ++p)
        *out++ = *p;
}

std::u16string latin1ToUtf16(std::string_view bytes) {
    return makeString<std::u16string>(bytes.size(), [bytes](char16_t* data) {
        widenLatin1(bytes, data);
        return bytes.size();
    });
}

std::string latin1ToUtf8(std::string_view bytes) {
    return makeString<std::string>(bytes.size() * 2, [bytes](char* data) {
        const Byte* p = bytesOf(bytes);
        const Byte* const end = p + bytes.size();
        char* out = data;
        while (p < end) {
            const Byte* const ascii = skipAscii(p, end);
            std::memcpy(out, p, static_cast<std::size_t>(ascii - p));
            out += ascii - p;
            for (p = ascii; p < end && *p >= 0x80; ++p)
                out = putUtf8(out, *p);
        }
        return static_cast<std::size_t>(out - data);
    });
}

} // namespace halvo::text

#include "halvo/rates/utf8_encode.h"

#include <cstdint>
#include <cstring>

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool isSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Four units at a time are all ASCII when no bit above the lowest seven is set in any of them.
constexpr std::uint64_t kNonAsciiBits = 0xFF80FF80FF80FF80ull;

std::uint64_t load4(const char16_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace

namespace halvo::rates {

std::size_t encodeUtf8(std::u16string_view text, char* out) noexcept {
    const char16_t* at = text.data();
    const char16_t* const end = at + text.size();
    char* const start = out;
    while (at < end) {
        if (end - at >= 4 && (load4(at) & kNonAsciiBits) == 0) {
            out[0] = static_cast<char>(at[0]);
            out[1] = static_cast<char>(at[1]);
            out[2] = static_cast<char>(at[2]);
            out[3] = static_cast<char>(at[3]);
            at += 4;
            out += 4;
            continue;
        }
        const char16_t c = *at++;
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!isSurrogate(c)) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (isHighSurrogate(c) && at < end && isLowSurrogate(*at)) {
            const char32_t point = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*at++ - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (point >> 18));
            *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            // U+FFFD, as the document's parse reads a lone surrogate: both parse the same reply.
            *out++ = static_cast<char>(0xEF);
            *out++ = static_cast<char>(0xBF);
            *out++ = static_cast<char>(0xBD);
        }
    }
    return static_cast<std::size_t>(out - start);
}

} // namespace halvo::rates

// The parse's numbers and the literals true, false and null (see json_parse.h). In the
// document's mode its whitespace may stand inside them too, and a number's text keeps none of it.
#pragma once

#include "json_parse.h"

#include <cstring>

namespace halvo::json::detail::parse {
namespace {

inline bool isNumberByte(std::uint8_t c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

template <Ws Mode> inline bool Parser<Mode>::literal(const char* word, std::size_t n) {
    if constexpr (Mode == Ws::Document) {
        for (std::size_t i = 0; i < n; ++i) {
            if (FP == FEnd || *FP != static_cast<std::uint8_t>(word[i]))
                return false;
            // Whitespace after the last letter is the next step's to skip.
            if (i + 1 < n) {
                const std::uint8_t* const past = FP + 1;
                next();
                FBeyondRfc |= FP != past;
            } else {
                ++FP;
            }
        }
        return true;
    }
    if (static_cast<std::size_t>(FEnd - FP) < n || std::memcmp(FP, word, n) != 0)
        return false;
    FP += n;
    return true;
}

template <Ws Mode> inline bool Parser<Mode>::parseNumber(ValueRep& out) {
    const std::uint8_t* s = FP;
    FInsideSkipped = false;
    if (*FP == '-')
        next();
    if (FP == FEnd)
        return false;
    if (*FP == '0') {
        next();
    } else if (*FP >= '1' && *FP <= '9') {
        digits();
    } else {
        return false;
    }
    if (atByte('.')) {
        next();
        if (FP == FEnd || !isDigit(*FP))
            return false;
        digits();
    }
    if (FP < FEnd && (*FP == 'e' || *FP == 'E')) {
        next();
        if (FP < FEnd && (*FP == '+' || *FP == '-'))
            next();
        if (FP == FEnd || !isDigit(*FP))
            return false;
        digits();
    }
    if constexpr (Mode == Ws::Document) {
        // The number's own bytes, without the whitespace between and after them.
        if (FInsideSkipped) {
            FNumber.clear();
            bool gap = false; // whitespace after some of the number's bytes
            for (const std::uint8_t* b = s; b < FP; ++b) {
                if (isNumberByte(*b)) {
                    FNumber += static_cast<char>(*b);
                    // Whitespace that only follows the number stands between tokens.
                    FBeyondRfc |= gap;
                } else {
                    gap = true;
                }
            }
            return finishText(TJSONKind::Number,
                              reinterpret_cast<const std::uint8_t*>(FNumber.data()), FNumber.size(),
                              out);
        }
    }
    return finishText(TJSONKind::Number, s, static_cast<std::size_t>(FP - s), out);
}

} // namespace
} // namespace halvo::json::detail::parse

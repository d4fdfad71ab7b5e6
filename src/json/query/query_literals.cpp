// Literals of the query: strings (RFC 9535 section 2.3.1.1: either quote, the JSON escapes and
// an escaped quote of the literal's own kind; a \u escape of a surrogate must come in a pair),
// integers for indexes and slices (section 2.3.3.1: exact in a double, no -0, no leading zero)
// and numbers (section 2.3.5.1).
#include "query_parse.h"

namespace halvo::json::query {

namespace {

// 2^53 - 1, or 9007199254740991: up to here a double holds every integer exactly.
constexpr std::int64_t kMaxExactInt = (std::int64_t{1} << 53) - 1;

// Reads one literal from the query's code points, starting at the caller's position and moving
// that position along through the reference FI. The functions at the end of the file each make a
// Literal for a single read. Errors leave as ParseFailure through fail(), in which case the
// position stays wherever reading stopped.
class Literal {
public:
    Literal(std::u32string_view in, std::size_t& at) : FIn(in), FI(at) {}

    // A string literal, quotes included in the text read (RFC 9535 section 2.3.1.1).
    OwnedText read() {
        const char32_t quote = FIn[FI++];
        OwnedText out;
        while (true) {
            if (atEnd())
                fail(FI, quote == '\'' ? "expected \"'\" to end the string"
                                       : "expected '\"' to end the string");
            const char32_t c = FIn[FI];
            if (c == quote) {
                ++FI;
                return out;
            }
            if (c < 0x20)
                fail(FI, "control character in a string");
            if (c != '\\') {
                appendCodePoint(out, c);
                ++FI;
                continue;
            }
            // Remembers where the backslash stands, because errors in the escape are reported
            // there and not at the character where reading stopped.
            const std::size_t escape = FI++;
            // If the text ends right after the backslash, the 0 matches no case and no quote, and
            // so ends as an invalid escape.
            const char32_t e = atEnd() ? 0 : FIn[FI++];
            switch (e) {
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case '/':
            case '\\':
                out += static_cast<Unit>(e);
                break;
            case 'u': {
                const char32_t unit = hex4(escape);
                if (isLowSurrogate(unit))
                    fail(escape, "lone low surrogate in a string");
                if (isHighSurrogate(unit)) {
                    if (peek() != '\\' || peek(1) != 'u')
                        fail(escape, "high surrogate without its low surrogate");
                    const std::size_t second = FI;
                    FI += 2;
                    const char32_t low = hex4(second);
                    if (!isLowSurrogate(low))
                        fail(escape, "high surrogate without its low surrogate");
                    out += static_cast<Unit>(unit);
                    out += static_cast<Unit>(low);
                } else {
                    out += static_cast<Unit>(unit);
                }
                break;
            }
            default:
                // Only the literal's own quote may be escaped: \' is valid between single quotes
                // and an error between double quotes.
                if (e == quote) {
                    out += static_cast<Unit>(e);
                    break;
                }
                fail(escape, "invalid escape in a string");
            }
        }
    }

    char32_t hex4(std::size_t escape) {
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = atEnd() ? -1 : hexValue(peek());
            if (h < 0)
                fail(escape, "expected four hexadecimal digits after \\u");
            v = (v << 4) | static_cast<char32_t>(h);
            ++FI;
        }
        return v;
    }

    std::int64_t readInt() {
        const std::size_t start = FI;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++FI;
        }
        if (atEnd() || !isDigit(peek()))
            fail(FI, "expected a digit");
        // A zero must stand alone, so 0 is read here and both -0 and 01 are rejected, with the
        // error at the start of the literal.
        if (peek() == '0') {
            ++FI;
            if (negative)
                fail(start, "-0 is not an integer here");
            if (!atEnd() && isDigit(peek()))
                fail(start, "leading zeros are not allowed");
            return 0;
        }
        std::int64_t v = 0;
        while (!atEnd() && isDigit(peek())) {
            v = v * 10 + static_cast<std::int64_t>(FIn[FI++] - '0');
            // Tested after every digit, which also keeps the next multiplication far inside 64
            // bits. The limit is applied before the sign, so the range is the same on both sides
            // of zero.
            if (v > kMaxExactInt)
                fail(start, "integer out of range");
        }
        return negative ? -v : v;
    }

    // Checks the form and moves past the number without computing its value. Unlike readInt() it
    // accepts -0 and sets no limit on size.
    void scanNumber() {
        const std::size_t start = FI;
        if (peek() == '-')
            ++FI;
        if (atEnd() || !isDigit(peek()))
            fail(FI, "expected a digit");
        if (peek() == '0') {
            ++FI;
            if (!atEnd() && isDigit(peek()))
                fail(start, "leading zeros are not allowed");
        } else {
            while (!atEnd() && isDigit(peek()))
                ++FI;
        }
        if (peek() == '.') {
            ++FI;
            // A point needs a digit after it, so 1. is an error while 1.0 passes.
            if (atEnd() || !isDigit(peek()))
                fail(FI, "expected a digit after '.'");
            while (!atEnd() && isDigit(peek()))
                ++FI;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++FI;
            if (peek() == '+' || peek() == '-')
                ++FI;
            if (atEnd() || !isDigit(peek()))
                fail(FI, "expected a digit in the exponent");
            while (!atEnd() && isDigit(peek()))
                ++FI;
        }
    }

private:
    bool atEnd() const { return FI >= FIn.size(); }
    // Gives 0 past the end, so comparing with a given character needs no separate test for the
    // end.
    char32_t peek(std::size_t ahead = 0) const {
        return FI + ahead < FIn.size() ? FIn[FI + ahead] : 0;
    }

    std::u32string_view FIn;
    // A reference to the caller's position, so progress is visible there without being returned.
    std::size_t& FI;
};

} // namespace

OwnedText readStringLiteral(std::u32string_view in, std::size_t& at) {
    return Literal(in, at).read();
}

std::int64_t readIntLiteral(std::u32string_view in, std::size_t& at) {
    return Literal(in, at).readInt();
}

void scanNumberLiteral(std::u32string_view in, std::size_t& at) {
    Literal(in, at).scanNumber();
}

} // namespace halvo::json::query

/*
 * Checks the low-level JSON text writers: how a string is quoted and how one step of a path is
 * spelled. The helpers give each call a fresh UTF-16 string behind a sink and return what was
 * written, and the tests compare that with tables of expected units. Both table tests put the same
 * input through two modes, so a rule that leaks from one mode into the other shows up in the
 * second comparison.
 */
#include "json_text_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halvo::json::detail::PathStyle;
using halvo::json::detail::Quote;

std::u16string quoted(std::u16string_view text, Quote quote) {
    std::u16string out;
    halvo::json::detail::StringSink sink{out};
    halvo::json::detail::putJsonString(sink, text, quote);
    return out;
}

std::u16string member(std::u16string_view name, PathStyle style) {
    std::u16string out;
    halvo::json::detail::StringSink sink{out};
    halvo::json::detail::putPathMember(sink, name, style);
    return out;
}

// The expected texts are spelled unit by unit, so that a case reads as what goes out.
std::u16string units(std::initializer_list<char16_t> list) {
    return std::u16string(list);
}

// Both expected texts include the enclosing marks, so even an empty text expects two units.
struct QuoteCase {
    const char* name;
    std::u16string text;
    std::u16string asDouble;
    std::u16string asSingle;
};

TEST(JsonTextOut, EachQuoteEscapesItsOwnMarkTheControlsAndTheBackslash) {
    const std::vector<QuoteCase> cases = {
        {"Empty", u"", units({'"', '"'}), units({'\'', '\''})},
        {"Plain", u"ab", units({'"', 'a', 'b', '"'}), units({'\'', 'a', 'b', '\''})},
        {"Quotes", units({'"', '\''}), units({'"', '\\', '"', '\'', '"'}),
         units({'\'', '"', '\\', '\'', '\''})},
        {"Backslash", units({'\\'}), units({'"', '\\', '\\', '"'}),
         units({'\'', '\\', '\\', '\''})},
        {"NamedControls", units({0x08, 0x0C, 0x0A, 0x0D, 0x09}),
         units({'"', '\\', 'b', '\\', 'f', '\\', 'n', '\\', 'r', '\\', 't', '"'}),
         units({'\'', '\\', 'b', '\\', 'f', '\\', 'n', '\\', 'r', '\\', 't', '\''})},
        {"OtherControlsInLowerHex", units({0x01, 0x1F, 0x7F}),
         units({'"', '\\', 'u', '0', '0', '0', '1', '\\', 'u', '0', '0', '1', 'f', 0x7F, '"'}),
         units({'\'', '\\', 'u', '0', '0', '0', '1', '\\', 'u', '0', '0', '1', 'f', 0x7F, '\''})},
        {"PairKeptLoneSurrogatesEscapedOnlyInDouble", units({0xD83D, 0xDE00, 0xDC00, 0xD800}),
         units({'"', 0xD83D, 0xDE00, '\\', 'u', 'd', 'c', '0', '0', '\\', 'u', 'd', '8', '0', '0',
                '"'}),
         units({'\'', 0xD83D, 0xDE00, 0xDC00, 0xD800, '\''})},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string d = quoted(c.text, Quote::Double);
        // The size is compared on its own as well, which helps when two printed texts differ only
        // in a unit that can't be seen.
        EXPECT_EQ(d.size(), c.asDouble.size());
        EXPECT_EQ(d, c.asDouble);
        const std::u16string s = quoted(c.text, Quote::Single);
        EXPECT_EQ(s.size(), c.asSingle.size());
        EXPECT_EQ(s, c.asSingle);
    }
}

struct PathCase {
    const char* name;
    std::u16string member;
    std::u16string normalized;
    std::u16string readable;
};

// The normalized style brackets each of these names in single quotes. The readable style writes
// _a9 as a dotted step, but falls back to double quotes in brackets for a leading digit, an empty
// name, a non-ASCII letter or a mark. The apostrophe needs a backslash only in the normalized
// form, where it is also the enclosing mark.
TEST(JsonTextOut, PathStylesDifferOnlyInHowAMemberIsNamed) {
    const std::vector<PathCase> cases = {
        {"Identifier", u"_a9", units({'[', '\'', '_', 'a', '9', '\'', ']'}),
         units({'.', '_', 'a', '9'})},
        {"LeadingDigit", u"9a", units({'[', '\'', '9', 'a', '\'', ']'}),
         units({'[', '"', '9', 'a', '"', ']'})},
        {"Empty", u"", units({'[', '\'', '\'', ']'}), units({'[', '"', '"', ']'})},
        {"NonAsciiLetter", units({0xE9}), units({'[', '\'', 0xE9, '\'', ']'}),
         units({'[', '"', 0xE9, '"', ']'})},
        {"Quote", units({'\''}), units({'[', '\'', '\\', '\'', '\'', ']'}),
         units({'[', '"', '\'', '"', ']'})},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(member(c.member, PathStyle::Normalized), c.normalized);
        EXPECT_EQ(member(c.member, PathStyle::Readable), c.readable);
    }
    std::u16string index;
    halvo::json::detail::StringSink sink{index};
    // The largest 32-bit unsigned index: ten digits and two brackets make twelve units.
    halvo::json::detail::putPathIndex(sink, 4294967295u);
    EXPECT_EQ(index, units({'[', '4', '2', '9', '4', '9', '6', '7', '2', '9', '5', ']'}));
}

} // namespace

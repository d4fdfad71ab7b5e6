/*
 * Pins trimming on raw UTF-8 bytes: what is cut at the ends, and that no multi-byte character
 * loses a byte. The second test checks the limit itself on code points, apart from any string.
 */
#include "halvo/text/trim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace halvo::text {
namespace {

using namespace std::string_view_literals;

struct TrimCase {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

TEST(TrimControlsUtf8, RemovesBytesUpToSpaceAtBothEndsOnly) {
    // The sv suffix takes the length from the literal, so \x00 counts as a byte of the input; a
    // view made from a plain pointer would end at the first one.
    const TrimCase cases[] = {
        {"Empty", ""sv, ""sv},
        {"OnlyControls", "\x00\x01\t\n\x0B\x0C\r\x1F \x20"sv, ""sv},
        {"BothEnds", "\t\r\n token \x00"sv, "token"sv},
        {"InsideKept", " a \t b "sv, "a \t b"sv},
        {"DeleteKept",
         "\x7F"
         "a\x7F"sv,
         "\x7F"
         "a\x7F"sv},
        // U+0085, U+00A0 and U+3000 are no controls up to U+0020: their bytes stay whole.
        {"NextLineKept",
         "\xC2\x85"
         "a"sv,
         "\xC2\x85"
         "a"sv},
        {"NoBreakSpaceKept", "a\xC2\xA0"sv, "a\xC2\xA0"sv},
        {"IdeographicSpaceKept",
         "\xE3\x80\x80"
         "a "sv,
         "\xE3\x80\x80"
         "a"sv},
        {"ByteOrderMarkKept",
         " \xEF\xBB\xBF"
         "a"sv,
         "\xEF\xBB\xBF"
         "a"sv},
        {"LoneSurrogateBytesKept", "\xED\xA0\x80 "sv, "\xED\xA0\x80"sv},
    };
    // Trail bytes are 80 to BF and so lie above 20, which is why a cut byte by byte cannot split a
    // character: in "a\xC2\xA0" the last byte A0 stops the trimming at once.
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view trimmed = trimControls(c.input);
        EXPECT_EQ(trimmed, c.expected);
        EXPECT_EQ(trimmed.size(), c.expected.size());
    }
}

// The limit is inclusive: 0x20 is trimmed and 0x21 is not.
TEST(TrimControlsUtf8, TrimmedCodePointsAreThoseUpToSpace) {
    EXPECT_TRUE(isTrimmedControl(0x0000));
    EXPECT_TRUE(isTrimmedControl(0x0009));
    EXPECT_TRUE(isTrimmedControl(0x000D));
    EXPECT_TRUE(isTrimmedControl(0x0020));
    EXPECT_FALSE(isTrimmedControl(0x0021));
    EXPECT_FALSE(isTrimmedControl(0x007F));
    EXPECT_FALSE(isTrimmedControl(0x00A0));
    EXPECT_FALSE(isTrimmedControl(0x3000));
    EXPECT_FALSE(isTrimmedControl(0xFEFF));
}

} // namespace
} // namespace halvo::text
